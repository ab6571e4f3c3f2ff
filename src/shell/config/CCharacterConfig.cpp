/*
 * Builds the configuration in two stages: the constructor loads the text file and decodes the
 * passwords, then the script run sets switches on the finished object. The script comes second
 * because its functions write into the object that RunScript hands over. Both files are located
 * through PathOf, so they come from the same directory.
 */
#include "shell/config/CCharacterConfig.h"

#include <optional>

#include "framework/platform/MessageBox.h"
#include "framework/platform/ProcessInfo.h"
#include "shell/config/CCharacterConfigScript.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/crypt/CStringCrypt.h"
#include "shell/log/TextFormat.h"

bool CCharacterConfig::CreateInstance() { return CreateInstanceIn(""); }

bool CCharacterConfig::CreateInstanceIn(const std::string& directory) {
  if (!CreateInstanceWith(directory)) return false;
  if (!InstanceCCharacterConfig()->RunScript()) {
    DestroyInstance();
    return false;
  }
  return true;
}

CCharacterConfig::CCharacterConfig(const std::string& directory) : directory_(directory) {
  executable_path_tail_ = ExecutablePathTail(platform::ProcessInfo::ExecutablePath());
  // A virtual call inside a constructor reaches the Load of this class, so the delete delay is
  // picked up here too. The passwords below need the loaded pairs.
  Load(PathOf(kFileName));
  // The chain stops at the first failure, so at most one box appears.
  ok_ = DecodePassword("GAME_DBPW", game_password_) &&
        DecodePassword("USER_DBPW", user_password_) &&
        DecodePassword("GLOBAL_DBPW", global_password_);
}

bool CCharacterConfig::Load(const std::string& path) {
  CInfoScript::Load(path);
  // Without the key the delay keeps its 60 seconds; a value without digits reads as 0.
  if (Get("CHARACTER_DELETE_DELAY_SECOND")) {
    delete_delay_second_ = GetNumber("CHARACTER_DELETE_DELAY_SECOND", delete_delay_second_);
  }
  return true;
}

bool CCharacterConfig::RunScript() { return CCharacterConfigScript::Run(*this, PathOf(kScriptName)); }

std::string CCharacterConfig::PathOf(const char* name) const {
  // An empty directory must not get the slash, or the name would point at the root directory.
  return directory_.empty() ? std::string(name) : directory_ + "/" + name;
}

bool CCharacterConfig::DecodePassword(const char* key, std::string& password) {
  const std::string missing = std::string("db password fail character.config.txt->") + key;
  std::string failure;
  const std::optional<std::string> encoded = Get(key);
  if (!encoded) {
    failure = missing;
  } else {
    std::string error;
    if (CStringCrypt().Decode(*encoded, password, error)) return true;
    failure = error + "\n" + missing;
  }
  LogWrite(InstanceCCriticalErrorLog(), __FILE__, __LINE__, "%s", failure.c_str());
  platform::MessageBox::Show(failure, "database password fail",
                             platform::MessageBox::Buttons::kOk);
  return false;
}

std::string CCharacterConfig::ExecutablePathTail(std::string path) {
  if (path.size() > 259) path.resize(259);
  size_t slashes = 0;
  for (const char c : path) slashes += c == '/' ? 1 : 0;
  if (slashes <= 3) return path;
  // Drop everything up to and including the slash after which exactly three remain.
  size_t seen = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // "/a/b/c/d/e" has five slashes, so the cut falls after the second and "b/c/d/e" remains.
    if (path[i] == '/' && ++seen == slashes - 3) return path.substr(i + 1);
  }
  return path;
}
