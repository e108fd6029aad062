#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "filter/error_texts.h"

namespace filter {

// A failure: its kind, the numbers its text shows, and the exact text that
// the error report prints.
class Error {
 public:
  explicit Error(ErrorKind kind, ErrorDetail detail = {})
      : kind_(kind), detail_(detail), text_(ErrorText(kind, detail)) {}
  // The error of a byte source or sink outside this library, with its own text.
  explicit Error(std::string text) : kind_(ErrorKind::kForeign), text_(std::move(text)) {}

  ErrorKind Kind() const { return kind_; }
  const ErrorDetail& Detail() const { return detail_; }
  // Whether the end-of-data check of the image data reported it.
  bool AtEndOfData() const { return at_end_of_data_; }
  const std::string& Text() const { return text_; }

  // The same error as the end-of-data check reports it: behind the
  // invalid-format prefix, even when its own text already has one.
  Error AsEndOfData() const {
    Error wrapped = *this;
    wrapped.at_end_of_data_ = true;
    wrapped.text_ = std::string(kFormatPrefix) + text_;
    return wrapped;
  }

  bool operator==(const Error&) const = default;

 private:
  ErrorKind kind_;
  ErrorDetail detail_;
  bool at_end_of_data_ = false;
  std::string text_;
};

// Success, or the first error met.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value or an error, never both.
template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Expected(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace filter
