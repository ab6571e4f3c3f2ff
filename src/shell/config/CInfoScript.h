// Reader of the key/value text files (character.config.txt, the permission
// address list): one "KEY value" pair per line, keys compared without regard
// to case. Owns the map of pairs. Load runs on the main thread during
// start-up; Get is safe from any thread afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class CInfoScript {
 public:
  // Lines are read in pieces of at most this many characters.
  static constexpr size_t kMaxLineChars = 255;

  CInfoScript() = default;
  virtual ~CInfoScript() = default;
  CInfoScript(const CInfoScript&) = delete;
  CInfoScript& operator=(const CInfoScript&) = delete;

  // Replaces the pairs with those of the file. A file that cannot be opened is
  // a fatal stop ("<path> open failed!"); returns true otherwise.
  virtual bool Load(const std::string& path);
  // Replaces the pairs with those of the text (the file's content).
  void LoadFromText(std::string_view text);

  // One pair as the file has it: the key as written, its value, its line
  // (counted from 1).
  struct Entry {
    std::string key;
    std::string value;
    int line = 0;
  };
  // Every pair read, in file order, repeated keys included.
  std::vector<Entry> Entries() const;
  // Every key Get or GetNumber was asked for so far, upper-case, whether the
  // file has it or not.
  std::set<std::string> AskedKeys() const;

  // The value of the key (its first 255 characters, in any case), or none.
  std::optional<std::string> Get(std::string_view key) const;
  // The key's value read as a number (ReadNumber), or `absent` without the key.
  int32_t GetNumber(std::string_view key, int32_t absent) const;
  size_t size() const;

  // A decimal number the way the C runtime reads one: leading blanks, an
  // optional sign, digits up to the first other character; no digits give 0
  // and values beyond the 32-bit range stop at its ends.
  static int32_t ReadNumber(std::string_view text);

 private:
  void AddLine(std::string_view piece, int line_number) REQUIRES(lock_);

  mutable platform::CriticalSection lock_;
  // Guarded by lock_:
  std::map<std::string, std::string> values_ GUARDED_BY(lock_);
  std::vector<Entry> entries_ GUARDED_BY(lock_);
  mutable std::set<std::string> asked_ GUARDED_BY(lock_);
};
