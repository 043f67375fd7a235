#pragma once
// A failure of a member of the pump object, with the automation code and description that the
// client receives. Thrown by the image readers and the sensor conversions; the bus adaptor turns
// it into the error reply.

#include <QString>
#include <stdexcept>

class MemberError : public std::runtime_error {
public:
    static constexpr int InvalidArgument = 5;
    static constexpr int Overflow = 6;
    static constexpr int SubscriptOutOfRange = 9;
    static constexpr int DivisionByZero = 11;
    static constexpr int WrongSensor = static_cast<int>(0x80047D70u);

    MemberError(int code, const QString &description)
        : std::runtime_error(description.toStdString()), m_code(code), m_description(description)
    {
    }

    int code() const { return m_code; }
    QString description() const { return m_description; }

    static MemberError invalidArgument()
    {
        return {InvalidArgument, QStringLiteral("Invalid procedure call or argument")};
    }
    static MemberError overflow() { return {Overflow, QStringLiteral("Overflow")}; }
    static MemberError subscriptOutOfRange()
    {
        return {SubscriptOutOfRange, QStringLiteral("Subscript out of range")};
    }
    static MemberError divisionByZero() { return {DivisionByZero, QStringLiteral("Division by zero")}; }
    static MemberError wrongSensor() { return {WrongSensor, QStringLiteral("Wrong sensor request")}; }

private:
    int m_code;
    QString m_description;
};
