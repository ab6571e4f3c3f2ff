/*
 * Decides whether a character name is refused, using a word list and a table with one class per
 * byte value. Both files pass through ReadWords, which strips comments and splits at delimiters;
 * the words then replace the list, while the classes are written into the table. IsForbidden
 * reduces the name to its lower-case kept bytes and searches that for each word, so the words must
 * be lower case as well.
 */
#include "shell/filter/CForbiddenNameFilter.h"

#include <algorithm>
#include <cstdio>

#include "shell/config/TextFileReader.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
  for (std::string& word : words_) std::transform(word.begin(), word.end(), word.begin(), Lower);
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
  std::string compared;
  compared.reserve(name.size());
  for (const char c : name) {
    if (!class_check_) {
      compared.push_back(Lower(c));
      continue;
    }
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    switch (classes_[static_cast<unsigned char>(c)]) {
      case kIgnored: break;
      case kForbidden: return true;
      default: compared.push_back(Lower(c)); break;
    }
  }
  if (compared.empty()) return true;
  // If '-' is ignored and "adm" is listed, "A-Dm1" becomes "adm1" and is refused.
  return std::any_of(words_.begin(), words_.end(), [&compared](const std::string& word) {
    return compared.find(word) != std::string::npos;
  });
}
