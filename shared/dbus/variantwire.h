#pragma once
// Variants of the pump object on the bus. D-Bus has no word for an empty or a null variant, so
// those two travel as a byte: 0 = empty (nothing read yet), 1 = null (a conversion that does
// not apply). Every other value travels as itself.

#include <QDBusVariant>
#include <QVariant>

namespace hadrel {

// The null variant: a conversion that does not apply to the sensor asked for.
struct NullValue {
    bool operator==(const NullValue &) const { return true; }
};

QVariant nullVariant();
bool isNullVariant(const QVariant &v);
bool isEmptyVariant(const QVariant &v);   // nothing read yet

QDBusVariant toWire(const QVariant &v);
QVariant fromWire(const QDBusVariant &v);

} // namespace hadrel

Q_DECLARE_METATYPE(hadrel::NullValue)
