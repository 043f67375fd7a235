/*
 * Converts between the pump image's fixed-size arrays and the list-based snapshot sent on the bus.
 * snapshotOf copies each qint16 array into a short list, and passes each variant array through
 * toWire so that empty and null variants travel as tag bytes. loadSnapshot reverses this with
 * fromWire, but first checks every array's size. The templates take N from the array type, so
 * neither the checks nor the copies need separate size constants.
 */
#include "imagewire.h"

#include "variantwire.h"

#include <QDBusVariant>

namespace hadrel {

namespace {

template <std::size_t N>
QList<short> listOf(const std::array<qint16, N> &values)
{
    return QList<short>(values.begin(), values.end());
}

template <std::size_t N>
QVariantList wireListOf(const std::array<QVariant, N> &values)
{
    QVariantList out;
    out.reserve(qsizetype(N));
    for (const QVariant &v : values)
        out << toWire(v).variant();
    return out;
}

template <std::size_t N>
bool fits(const QList<short> &list, const std::array<qint16, N> &)
{
    // The array argument only supplies N; its contents are not read.
    return list.size() == qsizetype(N);
}

template <std::size_t N>
bool fits(const QVariantList &list, const std::array<QVariant, N> &)
{
    return list.size() == qsizetype(N);
}

template <std::size_t N>
void copy(const QList<short> &from, std::array<qint16, N> &to)
{
    // Relies on fits having passed: from must hold exactly N elements, or std::copy would write
    // past the array.
    std::copy(from.begin(), from.end(), to.begin());
}

template <std::size_t N>
void copy(const QVariantList &from, std::array<QVariant, N> &to)
{
    for (std::size_t i = 0; i < N; ++i) {
        const QVariant &v = from[qsizetype(i)];
        // An element may come as the bare value or still wrapped as a bus variant.
        to[i] = fromWire(v.metaType() == QMetaType::fromType<QDBusVariant>() ? v.value<QDBusVariant>()
                                                                             : QDBusVariant(v));
    }
}

} // namespace

ImageSnapshot snapshotOf(const PumpImage &image)
{
    ImageSnapshot s;
    s.analogcounts = listOf(image.analogcounts);
    s.presetimage = listOf(image.presetimage);
    s.registerimage = listOf(image.registerimage);
    s.rs232registers = listOf(image.rs232registers);
    s.timertexts = wireListOf(image.timertexts);
    s.portimage = wireListOf(image.portimage);
    s.identitytext = image.identitytext;
    return s;
}

bool loadSnapshot(const ImageSnapshot &s, PumpImage *image)
{
    // Every size is checked before anything is copied, so a single wrong length leaves the whole
    // image unchanged.
    if (!fits(s.analogcounts, image->analogcounts) || !fits(s.presetimage, image->presetimage)
        || !fits(s.registerimage, image->registerimage) || !fits(s.rs232registers, image->rs232registers)
        || !fits(s.timertexts, image->timertexts) || !fits(s.portimage, image->portimage))
        return false;
    copy(s.analogcounts, image->analogcounts);
    copy(s.presetimage, image->presetimage);
    copy(s.registerimage, image->registerimage);
    copy(s.rs232registers, image->rs232registers);
    copy(s.timertexts, image->timertexts);
    copy(s.portimage, image->portimage);
    // The identity text has no fixed size, so it is taken as it is.
    image->identitytext = s.identitytext;
    return true;
}

} // namespace hadrel
