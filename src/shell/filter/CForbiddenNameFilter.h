// The character-name filter: forbidden words (character.preventName.txt) and a
// class per byte value (character.preventAscii.txt: kept, ignored, or
// forbidden outright). Loaded on the main thread during start-up, read-only
// afterwards, when the process-manager thread checks names without a lock; a
// reload (SIGHUP) replaces its parts on that thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CForbiddenNameFilter {
 public:
  enum Class : uint8_t { kKept = 1, kIgnored = 2, kForbidden = 3 };

  CForbiddenNameFilter();
  CForbiddenNameFilter(const CForbiddenNameFilter&) = delete;
  CForbiddenNameFilter& operator=(const CForbiddenNameFilter&) = delete;

  // Reads the words of the file (text after "//" on a line is a comment),
  // stores them in lower case ordered by length and prints each to standard
  // output. False only when the file cannot be opened.
  bool LoadForbiddenWords(const std::string& path);
  // Reads exactly 256 words (commas separate too), one per byte value: a word
  // starting with '0' keeps the byte, '1' ignores it, '2' forbids it. A missing
  // file switches the class check off; a wrong count or word fails (classes
  // set before a wrong word stay set).
  bool LoadCharacterClasses(const std::string& path);
  // A reload's replacements, each taking one file's part of `fresh` whole
  // (the words, or the byte classes with the class switch). Run on the
  // thread that reads the filter.
  void TakeWordsFrom(CForbiddenNameFilter& fresh) { words_ = std::move(fresh.words_); }
  void TakeClassesFrom(const CForbiddenNameFilter& fresh) {
    classes_ = fresh.classes_;
    class_check_ = fresh.class_check_;
  }

  // The same two from the file's content (a fuzzer and tests).
  void LoadForbiddenWordsFromText(std::string_view text);
  bool LoadCharacterClassesFromText(std::string_view text);

  // True when the name must be refused: it holds a forbidden byte, it has
  // nothing left after dropping the ignored bytes, or what is left (in lower
  // case) contains a forbidden word starting where a character starts. Names
  // and words are CP949: "lower case" lowers single-byte characters only.
  bool IsForbidden(std::string_view name) const;

  bool IsClassCheckOn() const { return class_check_; }
  const std::vector<std::string>& words() const { return words_; }
  uint8_t ClassOf(unsigned char byte) const { return classes_[byte]; }

 private:
  std::array<uint8_t, 256> classes_;
  bool class_check_ = true;
  std::vector<std::string> words_;
};

// The filter of the process (constructed before start-up begins).
CForbiddenNameFilter& InstanceCForbiddenNameFilter();
