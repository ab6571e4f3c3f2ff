#include "shell/filter/CForbiddenNameFilter.h"

#include <algorithm>
#include <cstdio>

#include "framework/platform/CodePage.h"
#include "shell/config/TextFileReader.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A word in lower case: the single-byte characters lowered, the second bytes
// of CP949 double-byte characters kept (they only look like letters).
void LowerWord(std::string& word) {
  for (size_t i = 0; i < word.size();) {
    const size_t length = platform::CodePage::Cp949CharLength(static_cast<unsigned char>(word[i]));
    if (length == 1) word[i] = Lower(word[i]);
    i += length;
  }
}

// The words of a word file: comments from "//" to the end of a line removed,
// lines joined, and the text split at the delimiters.
std::vector<std::string> ReadWords(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> words;
  std::string word;
  for (std::string_view line : TextFileReader::SplitLines(text)) {
    const size_t comment = line.find("//");
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    for (const char c : line) {
      if (delimiters.find(c) != std::string_view::npos) {
        if (!word.empty()) words.push_back(std::move(word));
        // A moved-from string has unspecified content, so it is cleared before the next word.
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    // The line break (or the blank that joins lines) ends a word.
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  }
  return words;
}

}  // namespace

CForbiddenNameFilter& InstanceCForbiddenNameFilter() {
  static CForbiddenNameFilter filter;
  return filter;
}

CForbiddenNameFilter::CForbiddenNameFilter() { classes_.fill(kKept); }

bool CForbiddenNameFilter::LoadForbiddenWords(const std::string& path) {
  std::string text;
  if (!TextFileReader::ReadAll(path, text)) return false;
  LoadForbiddenWordsFromText(text);
  for (const std::string& word : words_) std::printf("Forbidden Word : %s\n", word.c_str());
  std::fflush(stdout);
  return true;
}

void CForbiddenNameFilter::LoadForbiddenWordsFromText(std::string_view text) {
  words_ = ReadWords(text, std::string_view(" \t\n\r", 4));
  for (std::string& word : words_) LowerWord(word);
  std::stable_sort(words_.begin(), words_.end(), [](const std::string& a, const std::string& b) {
    return a.size() < b.size();
  });
}

bool CForbiddenNameFilter::LoadCharacterClasses(const std::string& path) {
  std::string text;
  if (!TextFileReader::ReadAll(path, text)) {
    // Without the table IsForbidden keeps all bytes and checks only for listed words and an empty
    // name.
    class_check_ = false;
    return false;
  }
  return LoadCharacterClassesFromText(text);
}

bool CForbiddenNameFilter::LoadCharacterClassesFromText(std::string_view text) {
  const std::vector<std::string> words = ReadWords(text, std::string_view(" \t\n\r,", 5));
  // The count is tested before any entry changes, so a wrong count leaves the table as it was.
  if (words.size() != classes_.size()) return false;
  for (size_t i = 0; i < words.size(); ++i) {
    // ReadWords returns no empty words, so the first character exists; the file's digit is one
    // less than the enum value.
    switch (words[i][0]) {
      case '0': classes_[i] = kKept; break;
      case '1': classes_[i] = kIgnored; break;
      case '2': classes_[i] = kForbidden; break;
      default: return false;
    }
  }
  return true;
}

bool CForbiddenNameFilter::IsForbidden(std::string_view name) const {
  // Names are CP949, taken a character at a time: only single-byte characters
  // are lowered (the second byte of a double-byte character may look like an
  // ASCII letter), a double-byte character takes the stronger class of its
  // bytes (a second byte below 0x80 is part of the character, not a letter,
  // and has none), and words match only where a character starts (a word
  // found across the boundary of two Hangul characters is not in the name).
  std::string compared;
  std::vector<size_t> starts;  // where each character of `compared` starts
  compared.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = std::min(platform::CodePage::Cp949CharLength(lead), name.size() - i);
    if (class_check_) {
      uint8_t strongest = classes_[lead];
      const auto second = length == 2 ? static_cast<unsigned char>(name[i + 1]) : 0;
      if (second >= 0x80) strongest = std::max(strongest, classes_[second]);
      if (strongest == kForbidden) return true;
      if (strongest == kIgnored) {
        i += length;
        continue;
      }
    }
    starts.push_back(compared.size());
    if (length == 1) {
      compared.push_back(Lower(name[i]));
    } else {
      compared.append(name.substr(i, length));
    }
    i += length;
  }
  if (compared.empty()) return true;
  return std::any_of(words_.begin(), words_.end(), [&](const std::string& word) {
    for (size_t at = compared.find(word); at != std::string::npos; at = compared.find(word, at + 1)) {
      if (std::binary_search(starts.begin(), starts.end(), at)) return true;
    }
    return false;
  });
}
