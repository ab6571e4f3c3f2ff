// The configuration of the server: character.config.txt (key lookups for the
// rest of the run), its three decoded database passwords, the executable path
// tail shown by the status window, and the switches that CharacterConfig.lua
// sets. Created and filled on the main thread in start-up; read from any
// thread afterwards (Get takes the reader's lock, the rest no longer changes).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/NSingleton.h"
#include "shell/config/CInfoScript.h"

class CCharacterConfig : public CInfoScript, public NSingleton<CCharacterConfig> {
 public:
  static constexpr const char* kFileName = "character.config.txt";
  static constexpr const char* kScriptName = "CharacterConfig.lua";

  // Reads the files of the working directory, then runs CharacterConfig.lua;
  // a failed script destroys the object again.
  static bool CreateInstance();
  // The same with the files of `directory` (tests).
  static bool CreateInstanceIn(const std::string& directory);

  // Sets the defaults, computes the path tail, loads the file of `directory`
  // ("" = working directory) and decodes the passwords. A password that cannot
  // be decoded is logged, shown in a box titled "database password fail", and
  // leaves the object not ok.
  explicit CCharacterConfig(const std::string& directory = "");

  bool Load(const std::string& path) override;
  bool IsOk() const { return ok_; }

  // Runs CharacterConfig.lua of the object's directory with this object as the target.
  bool RunScript();

  int32_t GetDeleteDelaySecond() const { return delete_delay_second_; }
  const std::string& GetExecutablePathTail() const { return executable_path_tail_; }
  bool IsIndoor() const { return indoor_; }
  void SetIndoor(bool on) { indoor_ = on; }
  bool IsOutputCriticalLog() const { return output_critical_log_; }
  void SetOutputCriticalLog(bool on) { output_critical_log_ = on; }
  // Decoded passwords: the game database's serves the character, characterlog
  // and ipinfo databases; the global database's the global database and the
  // second-password connection; the user database's is only checked.
  const std::string& GetGameDBPassword() const { return game_password_; }
  const std::string& GetUserDBPassword() const { return user_password_; }
  const std::string& GetGlobalDBPassword() const { return global_password_; }

  // The last three folders and the file name of an executable path (the whole
  // path when it has three slashes or fewer); the path is first cut to 259 characters.
  static std::string ExecutablePathTail(std::string path);

 private:
  std::string PathOf(const char* name) const;
  // Decodes one password key; on failure writes its text to the log and shows it.
  bool DecodePassword(const char* key, std::string& password);

  std::string directory_;
  bool ok_ = false;
  int32_t delete_delay_second_ = 60;
  std::string executable_path_tail_;
  bool indoor_ = false;
  bool output_critical_log_ = false;
  std::string game_password_;
  std::string user_password_;
  std::string global_password_;
};

inline CCharacterConfig* InstanceCCharacterConfig() { return CCharacterConfig::GetInstance(); }
