// The result of every database call: its outcome (it succeeded, found
// nothing, or failed) with the value it yields and, for a failure, the text
// that says why. A value type; any thread.
//
// A call documents what its value is when it does not succeed (0, -1, an
// empty text...): value() returns that, so a caller that logs or passes on the
// value of a failed call gets the documented one, never garbage.
#pragma once

#include <string>
#include <utility>

// Success and success-with-information succeed; no data is a quiet failure
// (the procedure found nothing, or a fetch ran past the last row); anything
// else is an error.
enum class DBOutcome { kSuccess, kNoData, kError };

template <class T = void>
class DBResult {
 public:
  // A call that has not run yet: an error without text.
  DBResult() = default;

  static DBResult Success(T value) { return DBResult(DBOutcome::kSuccess, std::move(value), {}); }
  // No data or an error, with the value the call documents for it.
  static DBResult NoData(T value = T{}) { return DBResult(DBOutcome::kNoData, std::move(value), {}); }
  static DBResult Error(std::string text = {}, T value = T{}) {
    return DBResult(DBOutcome::kError, std::move(value), std::move(text));
  }
  // The same outcome and text as `other`, with `value`.
  template <class U>
  static DBResult Like(const DBResult<U>& other, T value) {
    return DBResult(other.outcome(), std::move(value), other.error());
  }

  DBOutcome outcome() const { return outcome_; }
  bool ok() const { return outcome_ == DBOutcome::kSuccess; }
  bool IsNoData() const { return outcome_ == DBOutcome::kNoData; }
  bool IsError() const { return outcome_ == DBOutcome::kError; }
  const T& value() const { return value_; }
  // The value when the call succeeded, `fallback` otherwise.
  T value_or(T fallback) const { return ok() ? value_ : std::move(fallback); }
  // Why an error failed (empty when nobody said, or when it did not fail).
  const std::string& error() const { return text_; }

 private:
  DBResult(DBOutcome outcome, T value, std::string text)
      : outcome_(outcome), value_(std::move(value)), text_(std::move(text)) {}

  DBOutcome outcome_ = DBOutcome::kError;
  T value_{};
  std::string text_;
};

// A call that yields nothing but its outcome.
template <>
class DBResult<void> {
 public:
  DBResult() = default;

  static DBResult Success() { return DBResult(DBOutcome::kSuccess, {}); }
  static DBResult NoData() { return DBResult(DBOutcome::kNoData, {}); }
  static DBResult Error(std::string text = {}) { return DBResult(DBOutcome::kError, std::move(text)); }
  static DBResult Of(DBOutcome outcome) { return DBResult(outcome, {}); }
  template <class U>
  static DBResult Like(const DBResult<U>& other) {
    return DBResult(other.outcome(), other.error());
  }

  DBOutcome outcome() const { return outcome_; }
  bool ok() const { return outcome_ == DBOutcome::kSuccess; }
  bool IsNoData() const { return outcome_ == DBOutcome::kNoData; }
  bool IsError() const { return outcome_ == DBOutcome::kError; }
  const std::string& error() const { return text_; }

 private:
  DBResult(DBOutcome outcome, std::string text) : outcome_(outcome), text_(std::move(text)) {}

  DBOutcome outcome_ = DBOutcome::kError;
  std::string text_;
};

using DBStatus = DBResult<void>;
