#pragma once
// Failures of core operations. Nothing in the core throws: an operation that can fail returns
// its value or an Error, which the caller handles (the reply decoder logs it with its number).

#include <QString>
#include <utility>
#include <variant>

namespace core {

struct Error {
    // The run-time error numbers that the decoder's log shows.
    static constexpr int InvalidArgument = 5;
    static constexpr int Overflow = 6;
    static constexpr int SubscriptOutOfRange = 9;
    static constexpr int DivisionByZero = 11;
    static constexpr int TypeMismatch = 13;
    static constexpr int NoDriver = -1;   // no driver link, or the driver went away
    static constexpr int TimedOut = -3;   // the driver did not answer in time; it is still there

    int number = 0;
    QString description;

    static Error invalidArgument() { return {InvalidArgument, QStringLiteral("Invalid procedure call or argument")}; }
    static Error overflow() { return {Overflow, QStringLiteral("Overflow")}; }
    static Error subscriptOutOfRange() { return {SubscriptOutOfRange, QStringLiteral("Subscript out of range")}; }
    static Error divisionByZero() { return {DivisionByZero, QStringLiteral("Division by zero")}; }
    static Error typeMismatch() { return {TypeMismatch, QStringLiteral("Type mismatch")}; }
    static Error noDriver() { return {NoDriver, QStringLiteral("no driver link")}; }
};

// A value or the Error that kept it from being computed. Test ok(): there is no conversion to
// bool, so that an Expected<bool> cannot be mistaken for its value.
template <class T>
class Expected {
public:
    Expected(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    const T &value() const { return std::get<0>(m_v); }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    const Error &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

// The outcome of an operation without a value.
template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : m_failed(true), m_error(std::move(error)) {}

    bool ok() const { return !m_failed; }
    const Error &error() const { return m_error; }

private:
    bool m_failed = false;
    Error m_error;
};

using Status = Expected<void>;

} // namespace core
