// The functions that CharacterConfig.lua may call, and the run of that script
// against one configuration object. Runs on the main thread during start-up.
#pragma once

#include <string>

class CCharacterConfig;

class CCharacterConfigScript {
 public:
  // Runs the script at `path`; its functions set the switches of `config`.
  // Failures are shown in boxes titled "CAccountConfigMgr".
  static bool Run(CCharacterConfig& config, const std::string& path);
};
