// A value or the reason it could not be made, for operations that fail in ordinary
// ways (files, packages, media, pages). The reason is a short English text meant for
// the log; callers that must tell failures apart compare `code`.
//
//   base::Result<std::string> r = base::readFile(path);
//   if (!r) { LOG_WARN("cannot read: " + r.error().message); return; }
//   use(*r);
//
// Value type; no thread rules of its own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
    std::string message;
    int code = 0;  // 0 unless the operation names its failures
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The value, or `fallback` when there is none (for callers to whom a failure
    // reads as an empty value). Returns a copy, so it is safe on a temporary.
    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }
    T value_or(T fallback) && { return ok() ? std::move(*this).value() : std::move(fallback); }

    const Error& error() const { return std::get<1>(v_); }

    // Equal when there is a value and it equals `value`.
    friend bool operator==(const Result& r, const T& value) { return r.ok() && r.value() == value; }

private:
    std::variant<T, Error> v_;
};

// For operations that give nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

inline Error fail(std::string message, int code = 0) { return Error{std::move(message), code}; }

}  // namespace base
