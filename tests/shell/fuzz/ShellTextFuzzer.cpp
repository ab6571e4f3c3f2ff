// Feeds arbitrary bytes to the readers of the operator's files: the key/value
// reader with the settings read from it and the password decoder, the name
// filter's two loaders and its check, and the restricted map list. Traps when
// a result breaks the readers' own rules; the sanitizers catch any read
// outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/config/CInfoScript.h"
#include "shell/filter/CRestrictedMapList.h"
#include "shell/crypt/CStringCrypt.h"
#include "shell/config/ServerSettings.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Cuts the input at the first two 0xFF bytes into up to three parts.
std::string_view Part(std::string_view data, int index) {
  for (int i = 0; i < index; ++i) {
    const size_t cut = data.find('\xff');
    if (cut == std::string_view::npos) return {};
    data.remove_prefix(cut + 1);
  }
  return data.substr(0, data.find('\xff'));
}

void FuzzConfiguration(std::string_view text) {
  CInfoScript config;
  config.LoadFromText(text);
  // Keys and values are words of at most 255 characters; keys are upper case.
  for (std::string_view key : {"GAME_DBPW", "SERVER_TYPE", "KELVANE_PUBLIC_IP", "adult_check"}) {
    const std::optional<std::string> value = config.Get(key);
    if (!value) continue;
    Check(value->size() < CInfoScript::kMaxLineChars);
    Check(value->find_first_of(" \t\n\r\v\f") == std::string::npos);
    std::string plain;
    std::string error;
    if (CStringCrypt().Decode(*value, plain, error)) {
      Check(plain.size() <= value->size() / 3);
    } else {
      Check(value->size() % 3 != 0 && error == "radix error");
    }
    CInfoScript::ReadNumber(*value);
  }
  ServerSettings settings;
  settings.Read(config, nullptr);
  ServerSettings::ParseAddress(settings.public_address);
}

void FuzzNameFilter(std::string_view words, std::string_view classes, std::string_view name) {
  CForbiddenNameFilter filter;
  filter.LoadForbiddenWordsFromText(words);
  for (const std::string& word : filter.words()) Check(!word.empty());
  const bool loaded = filter.LoadCharacterClassesFromText(classes);
  const bool forbidden = filter.IsForbidden(name);
  if (!loaded) {
    // All bytes kept unless a wrong word came late: a listed word in the name is found.
    bool all_kept = true;
    for (int b = 0; b < 256; ++b) all_kept = all_kept && filter.ClassOf(static_cast<uint8_t>(b)) == 1;
    if (all_kept && name.empty()) Check(forbidden);
  }

  CRestrictedMapList maps;
  const int32_t count = maps.LoadRestrictedMapsFromText(words);
  Check(count == static_cast<int32_t>(maps.names().size()));
  for (const std::string& map : maps.names()) {
    Check(!map.empty() && map.size() <= CRestrictedMapList::kMaxNameChars);
    if (map.find('\0') == std::string::npos) Check(maps.IsRestrictedMap(map));
  }
  maps.IsRestrictedMap(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzConfiguration(input);
  FuzzNameFilter(Part(input, 0), Part(input, 1), Part(input, 2));
  return 0;
}
