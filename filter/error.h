#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "filter/report/error_kind.h"

namespace filter {

// A failure: its kind, the numbers its text shows, and the exact text that
// the error report prints.
class Error {
 public:
  explicit Error(ErrorKind kind, ErrorDetail detail = {});

  ErrorKind Kind() const { return kind_; }
  const ErrorDetail& Detail() const { return detail_; }
  const std::string& Text() const { return text_; }

  // The same error as the end-of-data check reports it: behind the
  // invalid-format prefix, even when its own text already has one.
  Error AsEndOfData() const;

  bool operator==(const Error&) const = default;

 private:
  ErrorKind kind_;
  ErrorDetail detail_;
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
  // Success, or the error, without the value.
  Status status() const { return has_value() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace filter
