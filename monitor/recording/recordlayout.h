#pragma once
// The record layouts of the recording files (*.frc). A file is a row of fixed-length records;
// each holds one pixel column of a chart, a 20-character note and the pump's values of that
// sample. Every layout is one table of fields (name, offset, width, kind); records are read and
// written field by field, little-endian, so no compiler packing rule can shift a field (the
// Integer at 1664 of type 4 leaves the Longs after it unaligned).

#include <QByteArray>
#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace recording {

enum class FieldKind : std::uint8_t {
    Byte,     // 8-bit unsigned
    Integer,  // 16-bit signed
    Long,     // 32-bit signed
    Longs,    // an array of Longs (pixels, reserved words)
    Chars,    // the 20-byte note
    Block,    // the 40-byte pidblock
};

enum class Field : std::uint8_t {
    pixels, note, pidblock, reserved,
    // type 4 and type 3
    maintemp, extratemp, feedheight, dewarln2, serialnr, tmbtemp, press, heater, alarm, pstatus,
    pidflwant, linelength, presscall, barsteps, presscalh, flowpct, flowadjust, flowwant,
    prepress, waitmin, coldsec, tempwant, vessel, boostadd, versionnr, suppvoltl, suppvolth,
    setpoint, mode, opencounts, closedcounts, nozzcal, singcor, tmbcounts, onmin, tempstep,
    automode, td, injalarm, totalflowwant,
    // pidblock
    pidverhoog, injboosterbij, dezedruk, zeroflow, minboost, dosentel, blockdosing, sens1busy,
    druknu1s, injonsec, runpressniv, erbij, daaldose, volumemoet, volumecount, begindruk,
    boostminaftel, volumenastop,
};

struct FieldSpec {
    Field field;
    std::string_view name;
    int offset;
    int width;
    FieldKind kind;
};

constexpr int kindWidth(FieldKind k)
{
    switch (k) {
    case FieldKind::Byte: return 1;
    case FieldKind::Integer: return 2;
    case FieldKind::Long: return 4;
    case FieldKind::Chars: return 20;
    case FieldKind::Block: return 40;
    case FieldKind::Longs: return 0;   // any multiple of 4
    }
    return -1;
}

// True when the fields follow each other without gaps from offset 0 to length and each width
// fits its kind.
template <std::size_t N>
constexpr bool isPacked(const std::array<FieldSpec, N> &fields, int length)
{
    int at = 0;
    for (const FieldSpec &f : fields) {
        if (f.offset != at)
            return false;
        const int w = kindWidth(f.kind);
        if (w == 0 ? (f.width <= 0 || f.width % 4 != 0) : f.width != w)
            return false;
        at += f.width;
    }
    return at == length;
}

template <std::size_t N>
constexpr int offsetOf(const std::array<FieldSpec, N> &fields, Field f)
{
    for (const FieldSpec &s : fields)
        if (s.field == f)
            return s.offset;
    return -1;
}

using K = FieldKind;

inline constexpr auto pidBlockFields = std::to_array<FieldSpec>({
    {Field::pidverhoog, "pidverhoog", 0, 2, K::Integer},
    {Field::injboosterbij, "injboosterbij", 2, 2, K::Integer},
    {Field::dezedruk, "dezedruk", 4, 2, K::Integer},
    {Field::zeroflow, "zeroflow", 6, 2, K::Integer},
    {Field::minboost, "minboost", 8, 2, K::Integer},
    {Field::dosentel, "dosentel", 10, 1, K::Byte},
    {Field::blockdosing, "blockdosing", 11, 1, K::Byte},
    {Field::pidflwant, "pidflwant", 12, 2, K::Integer},
    {Field::sens1busy, "sens1busy", 14, 2, K::Integer},
    {Field::druknu1s, "druknu1s", 16, 2, K::Integer},
    {Field::injonsec, "injonsec", 18, 2, K::Integer},
    {Field::runpressniv, "runpressniv", 20, 2, K::Integer},
    {Field::erbij, "erbij", 22, 2, K::Integer},
    {Field::daaldose, "daaldose", 24, 2, K::Integer},
    {Field::volumemoet, "volumemoet", 26, 2, K::Integer},
    {Field::volumecount, "volumecount", 28, 2, K::Integer},
    {Field::begindruk, "begindruk", 30, 4, K::Long},
    {Field::boostminaftel, "boostminaftel", 34, 4, K::Long},
    {Field::volumenastop, "volumenastop", 38, 2, K::Integer},
});

inline constexpr auto type4Fields = std::to_array<FieldSpec>({
    {Field::pixels, "pixels", 0, 1604, K::Longs},
    {Field::note, "note", 1604, 20, K::Chars},
    {Field::maintemp, "maintemp", 1624, 4, K::Long},
    {Field::extratemp, "extratemp", 1628, 4, K::Long},
    {Field::feedheight, "feedheight", 1632, 4, K::Long},
    {Field::dewarln2, "dewarln2", 1636, 4, K::Long},
    {Field::serialnr, "serialnr", 1640, 4, K::Long},
    {Field::tmbtemp, "tmbtemp", 1644, 4, K::Long},
    {Field::press, "press", 1648, 4, K::Long},
    {Field::heater, "heater", 1652, 4, K::Long},
    {Field::alarm, "alarm", 1656, 4, K::Long},
    {Field::pstatus, "pstatus", 1660, 4, K::Long},
    {Field::pidflwant, "pidflwant", 1664, 2, K::Integer},
    {Field::linelength, "linelength", 1666, 4, K::Long},
    {Field::presscall, "presscall", 1670, 4, K::Long},
    {Field::barsteps, "barsteps", 1674, 4, K::Long},
    {Field::presscalh, "presscalh", 1678, 4, K::Long},
    {Field::flowpct, "flowpct", 1682, 4, K::Long},
    {Field::flowadjust, "flowadjust", 1686, 4, K::Long},
    {Field::flowwant, "flowwant", 1690, 4, K::Long},
    {Field::prepress, "prepress", 1694, 4, K::Long},
    {Field::waitmin, "waitmin", 1698, 4, K::Long},
    {Field::coldsec, "coldsec", 1702, 4, K::Long},
    {Field::tempwant, "tempwant", 1706, 4, K::Long},
    {Field::vessel, "vessel", 1710, 4, K::Long},
    {Field::boostadd, "boostadd", 1714, 4, K::Long},
    {Field::versionnr, "versionnr", 1718, 4, K::Long},
    {Field::suppvoltl, "suppvoltl", 1722, 4, K::Long},
    {Field::suppvolth, "suppvolth", 1726, 4, K::Long},
    {Field::setpoint, "setpoint", 1730, 4, K::Long},
    {Field::mode, "mode", 1734, 4, K::Long},
    {Field::reserved, "reserved", 1738, 20, K::Longs},
});

inline constexpr auto type3Fields = std::to_array<FieldSpec>({
    {Field::pixels, "pixels", 0, 680, K::Longs},
    {Field::note, "note", 680, 20, K::Chars},
    {Field::pidblock, "pidblock", 700, 40, K::Block},
    {Field::maintemp, "maintemp", 740, 4, K::Long},
    {Field::opencounts, "opencounts", 744, 4, K::Long},
    {Field::closedcounts, "closedcounts", 748, 4, K::Long},
    {Field::feedheight, "feedheight", 752, 4, K::Long},
    {Field::dewarln2, "dewarln2", 756, 4, K::Long},
    {Field::serialnr, "serialnr", 760, 4, K::Long},
    {Field::nozzcal, "nozzcal", 764, 4, K::Long},
    {Field::singcor, "singcor", 768, 4, K::Long},
    {Field::tmbcounts, "tmbcounts", 772, 4, K::Long},
    {Field::press, "press", 776, 4, K::Long},
    {Field::linelength, "linelength", 780, 4, K::Long},
    {Field::presscall, "presscall", 784, 4, K::Long},
    {Field::barsteps, "barsteps", 788, 4, K::Long},
    {Field::extratemp, "extratemp", 792, 4, K::Long},
    {Field::presscalh, "presscalh", 796, 4, K::Long},
    {Field::heater, "heater", 800, 4, K::Long},
    {Field::alarm, "alarm", 804, 4, K::Long},
    {Field::pstatus, "pstatus", 808, 4, K::Long},
    {Field::onmin, "onmin", 812, 4, K::Long},
    {Field::boostadd, "boostadd", 816, 4, K::Long},
    {Field::versionnr, "versionnr", 820, 4, K::Long},
    {Field::vessel, "vessel", 824, 4, K::Long},
    {Field::prepress, "prepress", 828, 4, K::Long},
    {Field::suppvoltl, "suppvoltl", 832, 4, K::Long},
    {Field::suppvolth, "suppvolth", 836, 4, K::Long},
    {Field::tempwant, "tempwant", 840, 4, K::Long},
    {Field::mode, "mode", 844, 4, K::Long},
    {Field::tempstep, "tempstep", 848, 4, K::Long},
    {Field::automode, "automode", 852, 4, K::Long},
    {Field::td, "td", 856, 4, K::Long},
    {Field::injalarm, "injalarm", 860, 4, K::Long},
    {Field::totalflowwant, "totalflowwant", 864, 4, K::Long},
});

// The older 860-byte type 3: the same up to suppvolth, then five Longs no reader interprets.
inline constexpr auto type3OldFields = [] {
    std::array<FieldSpec, 29> f{};
    for (std::size_t i = 0; i < 28; ++i)
        f[i] = type3Fields[i];
    f[28] = {Field::reserved, "reserved", 840, 20, K::Longs};
    return f;
}();

inline constexpr auto type2Fields = std::to_array<FieldSpec>({
    {Field::pixels, "pixels", 0, 1544, K::Longs},
    {Field::note, "note", 1544, 20, K::Chars},
    {Field::pidblock, "pidblock", 1564, 40, K::Block},
});

inline constexpr auto type1Fields = std::to_array<FieldSpec>({
    {Field::pixels, "pixels", 0, 1544, K::Longs},
    {Field::note, "note", 1544, 20, K::Chars},
});

static_assert(isPacked(pidBlockFields, 40));
static_assert(isPacked(type4Fields, 1758));
static_assert(isPacked(type3Fields, 868));
static_assert(isPacked(type3OldFields, 860));
static_assert(isPacked(type2Fields, 1604));
static_assert(isPacked(type1Fields, 1564));
static_assert(type3OldFields[27].field == Field::suppvolth);
static_assert(offsetOf(type4Fields, Field::pidflwant) == 1664);
static_assert(offsetOf(type4Fields, Field::linelength) == 1666);
static_assert(offsetOf(type4Fields, Field::mode) == 1734);
static_assert(offsetOf(type3Fields, Field::totalflowwant) == 864);
static_assert(offsetOf(pidBlockFields, Field::volumenastop) == 38);

// One record layout.
struct Layout {
    int type;            // 1..4
    int length;          // record length in bytes
    int pixelRows;       // pixel elements held
    int paintedRows;     // rows the viewer paints (types 2 and 3: 170)
    bool hasHeader;      // record 1 is the header record
    std::span<const FieldSpec> fields;

    // The field with its offset in the record (pidblock fields resolved inside the block);
    // nothing when the layout has no such field.
    std::optional<FieldSpec> find(Field f) const;
};

inline constexpr int noteLength = 20;

const Layout &type4Layout();      // 1758 bytes
const Layout &type3Layout();      // 868 bytes
const Layout &type3OldLayout();   // 860 bytes
const Layout &type2Layout();      // 1604 bytes
const Layout &type1Layout();      // 1564 bytes

// The layout of a file of the given type; for type 3 the 860-byte form when oldLayout is set.
// Nothing for any other type.
const Layout *layoutFor(int type, bool oldLayout = false);

// Pixels: the files store Windows colour values 0x00BBGGRR (red in the low byte).
constexpr qint32 toStoredColour(QRgb c)
{
    return static_cast<qint32>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}
constexpr QRgb fromStoredColour(qint32 v)
{
    const auto u = static_cast<quint32>(v);
    return qRgb(u & 0xff, (u >> 8) & 0xff, (u >> 16) & 0xff);
}

// Notes: single-byte characters of Windows-1252, blank-padded, a longer text cut to 20.
// A character the code page cannot hold is stored as '?'.
QByteArray encodeNote(const QString &text);
// A whole text in Windows-1252, '?' for what the code page cannot hold.
QByteArray encodeAnsi(const QString &text);
QString decodeAnsi(const QByteArray &bytes);

// One record of a layout: its bytes and field-by-field access. Byte, Integer and Long fields
// read sign-extended (a Byte as 0..255); a write keeps the low bytes of the value, so the
// caller rounds and checks the range first.
class Record {
public:
    explicit Record(const Layout &layout);                    // all zero
    Record(const Layout &layout, const QByteArray &bytes);    // bytes cut or zero-filled to the length

    const Layout &layout() const { return *m_layout; }
    const QByteArray &bytes() const { return m_bytes; }

    qint32 pixel(int row) const;                 // 0 outside 0..pixelRows-1
    void setPixel(int row, qint32 value);
    QByteArray noteBytes() const;
    QString note() const;                        // decoded, blanks kept
    void setNote(const QString &text);

    bool has(Field f) const { return m_layout->find(f).has_value(); }
    qint32 value(Field f) const;                 // 0 when the layout has no such field
    void setValue(Field f, qint32 v);            // ignored when the layout has no such field

private:
    const Layout *m_layout;
    QByteArray m_bytes;
};

} // namespace recording
