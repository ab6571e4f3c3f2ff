#include "shell/config/CInfoScript.h"

#include <cctype>
#include <limits>

#include "framework/core/NSyncObject.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/FatalError.h"
#include "shell/config/TextFileReader.h"

namespace {

// isspace is undefined for negative values, which a plain char can hold for bytes above 127; hence
// the cast.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next blank-separated word at or after `at`; empty when none is left.
std::string_view NextWord(std::string_view text, size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  const size_t start = at;
  while (at < text.size() && !IsBlank(text[at])) ++at;
  // `at` now stands just behind the word, so the next call continues with the following one.
  return text.substr(start, at - start);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

bool CInfoScript::Load(const std::string& path) {
  std::string text;
  if (!TextFileReader::ReadAll(path, text)) {
    FatalError(InstanceCCriticalErrorLog(), "InfoScript", __LINE__, "%s open failed!",
               path.c_str());
  }
  LoadFromText(text);
  return true;
}

void CInfoScript::LoadFromText(std::string_view text) {
  NSyncObject sync(lock_);
  values_.clear();
  entries_.clear();
  int line = 1;
  for (std::string_view piece : TextFileReader::SplitPieces(text, kMaxLineChars)) {
    AddLine(piece, line);
    if (piece.back() == '\n') ++line;
  }
}

std::vector<CInfoScript::Entry> CInfoScript::Entries() const {
  NSyncObject sync(lock_);
  return entries_;
}

std::set<std::string> CInfoScript::AskedKeys() const {
  NSyncObject sync(lock_);
  return asked_;
}

void CInfoScript::AddLine(std::string_view piece, int line_number) {
  const std::string_view line = TextFileReader::UpToZero(piece);
  if (line.size() < 3) return;
  if (line.find("//") != std::string_view::npos) return;  // no trailing comments: skip it all
  size_t at = 0;
  const std::string_view key = NextWord(line, at);
  if (key.empty()) return;
  const std::string_view value = NextWord(line, at);
  values_[UpperCase(key)] = std::string(value);
  entries_.push_back({std::string(key), std::string(value), line_number});
}

std::optional<std::string> CInfoScript::Get(std::string_view key) const {
  const std::string upper = UpperCase(key.substr(0, kMaxLineChars));
  NSyncObject sync(lock_);
  asked_.insert(upper);
  const auto found = values_.find(upper);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

int32_t CInfoScript::GetNumber(std::string_view key, int32_t absent) const {
  const std::optional<std::string> value = Get(key);
  // A key that is present does not fall back to `absent`: a value such as "abc" gives 0.
  return value ? ReadNumber(*value) : absent;
}

size_t CInfoScript::size() const {
  NSyncObject sync(lock_);
  return values_.size();
}

int32_t CInfoScript::ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap is one above kMax so that "-2147483648" still comes out exactly, while "99999999999"
    // is held at 2147483648 and returned as 2147483647. It also keeps the multiplication by ten
    // within 64 bits however many digits follow.
    if (value > kMax + 1) value = kMax + 1;  // stays beyond the range once past it
  }
  if (negative) value = -value;
  if (value > kMax) return static_cast<int32_t>(kMax);
  if (value < kMin) return static_cast<int32_t>(kMin);
  return static_cast<int32_t>(value);
}
