/*
 * Maps the two variants D-Bus cannot carry onto tag bytes and back. toWire sends an invalid
 * variant as byte 0 and a NullValue variant as byte 1; fromWire turns exactly those uchar values
 * back.
 */
#include "variantwire.h"

namespace hadrel {

namespace {
constexpr uchar EmptyTag = 0;
constexpr uchar NullTag = 1;
} // namespace

QVariant nullVariant()
{
    return QVariant::fromValue(NullValue{});
}

bool isNullVariant(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<NullValue>();
}

bool isEmptyVariant(const QVariant &v)
{
    return !v.isValid();
}

QDBusVariant toWire(const QVariant &v)
{
    if (!v.isValid())
        return QDBusVariant(QVariant::fromValue(EmptyTag));
    if (isNullVariant(v))
        return QDBusVariant(QVariant::fromValue(NullTag));
    return QDBusVariant(v);
}

QVariant fromWire(const QDBusVariant &v)
{
    const QVariant inner = v.variant();
    // Any uchar 0 or 1 read here decodes as empty or null, even one sent as a plain byte value;
    // other uchar values pass through unchanged.
    if (inner.metaType() == QMetaType::fromType<uchar>()) {
        const uchar tag = inner.value<uchar>();
        if (tag == EmptyTag)
            return QVariant();
        if (tag == NullTag)
            return nullVariant();
    }
    return inner;
}

} // namespace hadrel
