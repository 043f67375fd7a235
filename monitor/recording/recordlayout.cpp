/*
 * Implements the layout lookup, the five fixed layouts, Windows-1252 conversion for notes and the
 * Record accessors. find searches a layout's own fields first, then the pidblock fields shifted by
 * the Block's offset. Record relies on find for every note and value access and reads or writes
 * little-endian at the offset it returns. Each layout is a function-local static, built on first
 * use.
 */
#include "recordlayout.h"

#include <QtEndian>

namespace recording {

std::optional<FieldSpec> Layout::find(Field f) const
{
    // Top-level fields are searched first, so they win over a pidblock field of the same name.
    for (const FieldSpec &s : fields) {
        if (s.field == f)
            return s;
    }
    for (const FieldSpec &s : fields) {
        if (s.kind != FieldKind::Block)
            continue;
        for (FieldSpec b : pidBlockFields) {
            if (b.field == f) {
                // Block fields are relative to the block: in type 3 the pidblock sits at 700, so
                // dezedruk (4) is found at 704.
                b.offset += s.offset;
                return b;
            }
        }
    }
    return std::nullopt;
}

const Layout &type4Layout()
{
    // The order is type, length, pixelRows, paintedRows, hasHeader, fields.
    static const Layout l{4, 1758, 401, 401, true, type4Fields};
    return l;
}

const Layout &type3Layout()
{
    static const Layout l{3, 868, 170, 170, true, type3Fields};
    return l;
}

const Layout &type3OldLayout()
{
    static const Layout l{3, 860, 170, 170, true, type3OldFields};
    return l;
}

const Layout &type2Layout()
{
    static const Layout l{2, 1604, 386, 170, false, type2Fields};
    return l;
}

const Layout &type1Layout()
{
    static const Layout l{1, 1564, 386, 386, false, type1Fields};
    return l;
}

// Null for type 0 (no file shown) and any other unknown type.
const Layout *layoutFor(int type, bool oldLayout)
{
    switch (type) {
    case 1: return &type1Layout();
    case 2: return &type2Layout();
    case 3: return oldLayout ? &type3OldLayout() : &type3Layout();
    case 4: return &type4Layout();
    default: return nullptr;
    }
}

namespace {

// Windows-1252 0x80..0x9F; the five codes the code page leaves open map to the same code point.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char toAnsi(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII and 0xA0..0xFF have the same value in Windows-1252 and Unicode, so they pass through
    // unchanged; only the 0x80..0x9F range needs the table.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (int i = 0; i < 32; ++i) {
        if (cp1252High[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray encodeNote(const QString &text)
{
    // The note starts as 20 blanks, so "abc" becomes "abc" followed by 17 blanks, and a longer
    // text is cut at 20.
    QByteArray out(noteLength, ' ');
    for (int i = 0; i < noteLength && i < text.size(); ++i)
        out[i] = toAnsi(text.at(i));
    return out;
}

QByteArray encodeAnsi(const QString &text)
{
    QByteArray out(text.size(), ' ');
    for (int i = 0; i < text.size(); ++i)
        out[i] = toAnsi(text.at(i));
    return out;
}

QString decodeAnsi(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // This is the reverse of toAnsi: bytes 0x80..0x9F go through the table and all others keep
        // their value as the code point.
        out.append(b >= 0x80 && b < 0xA0 ? QChar(cp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

Record::Record(const Layout &layout) : m_layout(&layout), m_bytes(layout.length, '\0') {}

// Short input is zero-filled, so every field offset up to the layout's length can be read.
Record::Record(const Layout &layout, const QByteArray &bytes)
    : m_layout(&layout), m_bytes(bytes.left(layout.length))
{
    if (m_bytes.size() < layout.length)
        m_bytes.append(QByteArray(layout.length - m_bytes.size(), '\0'));
}

qint32 Record::pixel(int row) const
{
    if (row < 0 || row >= m_layout->pixelRows)
        return 0;
    // Row r is the Long at byte 4 * r; rows are bounded by pixelRows, not by the size of the pixel
    // field.
    return qFromLittleEndian<qint32>(m_bytes.constData() + 4 * row);
}

void Record::setPixel(int row, qint32 value)
{
    if (row < 0 || row >= m_layout->pixelRows)
        return;
    qToLittleEndian<qint32>(value, m_bytes.data() + 4 * row);
}

QByteArray Record::noteBytes() const
{
    const auto f = m_layout->find(Field::note);
    // There is no check for a missing note: all five layouts have one.
    return m_bytes.mid(f->offset, f->width);
}

QString Record::note() const
{
    return decodeAnsi(noteBytes());
}

void Record::setNote(const QString &text)
{
    const auto f = m_layout->find(Field::note);
    m_bytes.replace(f->offset, f->width, encodeNote(text));
}

qint32 Record::value(Field f) const
{
    const auto s = m_layout->find(f);
    if (!s)
        return 0;
    const char *p = m_bytes.constData() + s->offset;
    switch (s->kind) {
    case FieldKind::Byte: return static_cast<unsigned char>(*p);
    // Integer is sign-extended to 32 bits, while Byte is read unsigned (0..255).
    case FieldKind::Integer: return qFromLittleEndian<qint16>(p);
    case FieldKind::Long: return qFromLittleEndian<qint32>(p);
    default: return 0;
    }
}

void Record::setValue(Field f, qint32 v)
{
    const auto s = m_layout->find(f);
    if (!s)
        return;
    char *p = m_bytes.data() + s->offset;
    switch (s->kind) {
    case FieldKind::Byte: *p = static_cast<char>(v & 0xff); break;
    // Only the low 16 bits are kept: 70000 is stored, and read back, as 4464.
    case FieldKind::Integer: qToLittleEndian<qint16>(static_cast<qint16>(v), p); break;
    case FieldKind::Long: qToLittleEndian<qint32>(v, p); break;
    default: break;
    }
}

} // namespace recording
