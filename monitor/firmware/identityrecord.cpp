/*
 * Builds and parses the parts of a pump identity from the production window's text boxes. Number
 * reading (leadingvalue, leadinghex, roundhalfeven) underlies the counters and the special-dewar
 * arithmetic. compose assembles the label, the open line's head, the re-padded remark and the
 * identity line in one pass; the remark's room depends on the head and label already built.
 * invalidfield checks the boxes in a fixed order and reports only the first failure. The boxesfrom
 * functions read boxes back from an open line, a driver identity text or eight raw bytes, and
 * isproductionidentity runs the byte form through the same checks.
 */
#include "identityrecord.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace firmware::identity {

namespace {

const QString crlf = QStringLiteral("\r\n");

// The last n characters (all of a shorter text).
QString right(const QString &text, int n)
{
    return text.size() <= n ? text : text.right(n);
}

// A text's number for the counters: the leading value of the text from its third character on.
int boxnumber(const QString &box)
{
    // Boxes hold "0x" and two digits, so mid(2) drops the prefix and the digits are read as
    // decimal. "0x09" gives 9, and a text with no number, such as "Text1", gives 0.
    return roundhalfeven(leadingvalue(box.mid(2)));
}

// Str(): the number with a leading blank when it is not negative.
QString strofnumber(double value)
{
    // Up to 15 significant digits, with 'g' dropping trailing zeros: 58.0 gives " 58".
    const QString digits = QString::number(value, 'g', 15);
    return value >= 0 ? QLatin1Char(' ') + digits : digits;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// SerialNr.inc holds 8-bit text: a character beyond Latin-1 would be booked as "?".
bool beyondLatin1(const QString &text)
{
    // Checks each UTF-16 unit; any unit above 0xff counts.
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return true;
    }
    return false;
}

// What a free text of the open line must be: one line of Latin-1 characters.
std::optional<QString> freetextrule(const QString &text)
{
    if (hasLineBreak(text))
        return QStringLiteral("it must be one line");
    if (beyondLatin1(text))
        return QStringLiteral("it must hold Latin-1 characters only (SerialNr.inc is 8-bit text)");
    return std::nullopt;
}

} // namespace

const QStringList &modellist()
{
    // Each entry is the model character, '=', and the designation that identitylabel takes from
    // the third character on.
    static const QStringList list = {
        QStringLiteral("A=R60"), QStringLiteral("B=R61"), QStringLiteral("C=R62"), QStringLiteral("4=M23"),
        QStringLiteral("7=P50"), QStringLiteral("G=M26"), QStringLiteral("6=M25"), QStringLiteral("5=M24"),
        QStringLiteral("2=M21"), QStringLiteral("I=M27"), QStringLiteral("H=L30"), QStringLiteral("J=L31"),
        QStringLiteral("-----"), QStringLiteral("D=P40"), QStringLiteral("E=P41"), QStringLiteral("F=P42"),
        QStringLiteral("8=P51"), QStringLiteral("9=P52"), QStringLiteral("1=M20"), QStringLiteral("3=M22"),
    };
    return list;
}

const QStringList &dewartable()
{
    // dewarindex indexes this table, so entry k belongs to dewar code k. The 16 entries cover 0x0
    // to 0xf, and entry 15 is SpecialDewar.
    static const QStringList table = {
        QStringLiteral("0=35L 52cm cal=50"),
        QStringLiteral("1=50L 60cm cal=58"),
        QStringLiteral("2=75L 68cm cal=69"),
        QStringLiteral("3=90L 86cm cal=80"),
        QStringLiteral("4=120L ??cm cal=94"),
        QStringLiteral("5=???L ??cm cal=153"),
        QStringLiteral("6=60L 69cm cal=70"),
        QStringLiteral("7=100L 98cm cal=110"),
        QStringLiteral("8=25L 62cm cal=61"),
        QStringLiteral("9=35L KD35 65cm cal=69"),
        QStringLiteral("a=60L KD60 80cm cal=91"),
        QStringLiteral("b=100L KD100 98cm cal=117"),
        QStringLiteral("c=    cal=153"),
        QStringLiteral("d=    cal=153"),
        QStringLiteral("e=    cal=0"),
        QStringLiteral("f=specialdewar "),
    };
    return table;
}

QString modellegend()
{
    // The empty last line ends the legend with a bare CR LF.
    static const char *const lines[] = {
        "A=R60  B=R61  C=R62  LN2 ",
        "D=P40  E=P41  F=P42  gas ",
        "7=P50  8=P51  9=P52  gas 12A  ",
        "1=M20  2-point fill ",
        "2=M21  mode6 ",
        "3=M22  temperature control ",
        "4=M23  FTIR ",
        "5=M24  china ",
        "6=M25  2points level ",
        "G=M26  injector ",
        "I=M27  mode 9 ",
        "H=L30  Argon/LN2 ",
        "J=L31  PWM LN2 ",
        "",
    };
    QString text;
    for (const char *line : lines)
        text += QString::fromLatin1(line) + crlf;
    return text;
}

QStringList portlist()
{
    QStringList ports{QStringLiteral("----")};
    for (int n = 1; n <= 8; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    return ports;
}

double leadingvalue(const QString &text)
{
    // Blanks are skipped anywhere, as Val does.
    QString compact;
    // Tabs and line ends are dropped along with spaces, so " 1 2.5" reads as 12.5.
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            compact += c;
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(compact);
    if (!m.hasMatch())
        return 0;
    QString digits = m.captured(0);
    digits.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    // A value too large for a double, such as "1e999", gives 0.
    return ok && std::isfinite(value) ? value : 0;
}

std::optional<int> leadinghex(const QString &text)
{
    qsizetype n = 0;
    auto ishex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    while (n < text.size() && ishex(text.at(n)))
        ++n;
    // More than seven digits could overflow an int, so such text gives none rather than a value.
    // For example, "ff" gives 255.
    if (n == 0 || n > 7)
        return std::nullopt;
    return text.left(n).toInt(nullptr, 16);
}

int roundhalfeven(double value)
{
    if (!std::isfinite(value))
        return 0;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value);
    // Results are clamped to the qint16 range: 40000 gives 32767.
    if (r > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (r < std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    return static_cast<int>(r);
}

QString identitylabel(const Boxes &b)
{
    const QString modelchar = b.modelchar();
    QString head = modelchar;
    if (!modelchar.isEmpty()) {
        for (const QString &entry : modellist()) {
            if (entry.left(1) == modelchar) {
                // Entry "A=R60" gives the head "#R60-".
                head = QStringLiteral("#") + entry.mid(2) + QStringLiteral("-");
                break;
            }
        }
    }
    // right(…, 2) takes the digits of each box: year "0x22" gives "2022".
    return head + QStringLiteral("20") + right(b.year, 2) + QLatin1Char('-') + right(b.month, 2) + QLatin1Char('-')
           + right(b.serialH, 2) + QLatin1Char('-') + right(b.serialL, 2) + QLatin1Char('-') + right(b.day, 2);
}

std::optional<int> dewarindex(const QString &dewarbox, int from)
{
    const QString digits = dewarbox.mid(from);
    if (digits.isEmpty())
        return 0;   // "0x": no digits read as 0, as the pump software reads them
    const std::optional<int> value = leadinghex(digits);
    // Values above 15 have no table entry. For example, "0x10" read from index 2 is 16 and gives
    // none.
    if (!value || *value > SpecialDewar)
        return std::nullopt;
    return value;
}

bool isspecialdewar(const QString &dewarbox)
{
    // From the fourth character on: for "0x0f" that is "f", which is 15.
    return dewarindex(dewarbox, 3) == SpecialDewar;
}

QString dewartext(const QString &dewarbox, const QString &heightbox, const QString &volumebox, int progversion)
{
    const std::optional<int> index = dewarindex(dewarbox, 3);
    if (!index)
        return QStringLiteral("?");
    // The index is 0 to 15 here, so at() stays within the table.
    const QString entry = dewartable().at(*index);
    if (*index != SpecialDewar)
        return entry.mid(entry.indexOf(QLatin1Char('=')) + 1);
    // The trailing blank of the table entry is trimmed; the height and volume boxes are only
    // trimmed, so the volume box's own wording comes before the final "L".
    QString text = entry.mid(entry.indexOf(QLatin1Char('=')) + 1).trimmed() + QStringLiteral(" H=") + heightbox.trimmed()
                   + QStringLiteral("cm ");
    if (progversion > 861)
        text += volumebox.trimmed() + QStringLiteral("L");
    return text;
}

QString openlinehead(const Boxes &b, const QDate &today, const QString &versionpart, const QString &dewartext)
{
    // The identity part ends with ';', which the openline parsers below use as its end.
    const QString identitypart = QStringLiteral("ESerialL: .DB  ") + b.model + QLatin1Char(',') + b.year + QLatin1Char(',')
                                 + b.month + QLatin1Char(',') + b.serialH + QLatin1Char(',') + b.serialL + QLatin1Char(',')
                                 + b.day + QLatin1Char(',') + b.prsensT + QLatin1Char(',') + b.dewar + QLatin1Char(';');
    // versionpartfromopenline skips runs of underscores, so these five are never taken for the
    // version part.
    return identitypart + QStringLiteral("_____") + today.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char(' ') + versionpart
           + QLatin1Char(' ') + dewartext + QStringLiteral(" | ");
}

int remarkroom(const QString &head, const QString &label)
{
    // Example: a 100-character head and a 21-character label give 51.
    return 130 - int(head.size()) + int(label.size());
}

QString repadremark(const QString &remarkbox, int room, const QString &label)
{
    QString text = remarkbox;
    if (text.size() > 24)
        text.chop(24);
    if (room <= 30)
        return text;
    // With room 51 the remark field is 27 characters wide.
    const int width = room - 24;
    text = text.left(width).leftJustified(width, QLatin1Char(' '));
    return text + QStringLiteral("  ") + label;
}

QString identityline(const Boxes &b)
{
    const QString modelchar = b.modelchar();
    // The model character's Latin-1 code as two upper-case hex digits: 'A' gives 41, and an empty
    // model gives 00.
    const int code = modelchar.isEmpty() ? 0 : (modelchar.at(0).unicode() & 0xff);
    QString line = QStringLiteral("re 80 8;sernr*") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    // Each box's last two characters, upper-cased: "0x0a" gives "0A".
    for (const QString *box : {&b.year, &b.month, &b.serialH, &b.serialL, &b.day, &b.prsensT, &b.dewar})
        line += QLatin1Char(' ') + right(*box, 2).toUpper();
    return line + QLatin1Char(' ');
}

Composed compose(const Boxes &b, const Extras &x)
{
    // The label and the head must exist before remarkroom, and the room before the re-pad.
    Composed c;
    c.label = identitylabel(b);
    const QString head = openlinehead(b, x.today, x.versionpart, dewartext(b.dewar, x.heightbox, x.volumebox, x.progversion));
    c.remarkroom = remarkroom(head, c.label);
    c.remark = repadremark(x.remark, c.remarkroom, c.label);
    c.openline = head + c.remark;
    c.identityline = identityline(b);
    return c;
}

QString twodigits(int number)
{
    // abs and % 100 keep exactly two digits: 123 gives "0x23" and -5 gives "0x05".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(std::abs(number) % 100, 2, 10, QLatin1Char('0'));
}

QString countdown(const QString &box)
{
    int n = boxnumber(box);
    // Values of 1 and below are left as they are.
    if (n > 1)
        --n;
    return twodigits(n);
}

QString dayup(const QString &box)
{
    return twodigits(qMin(boxnumber(box) + 1, 31));
}

void serialup(QString &serialH, QString &serialL)
{
    // Example: serials 0x12 and 0x99 become 0x13 and 0x00; serials 0x99 and 0x99 are left
    // unchanged.
    const int low = boxnumber(serialL) + 1;
    if (low <= 99) {
        serialL = twodigits(low);
        return;
    }
    const int high = boxnumber(serialH);
    if (high >= 99)
        return;   // 9999 is the last serial number
    serialH = twodigits(high + 1);
    serialL = twodigits(0);
}

QString heighttext(const QString &heightbox)
{
    return strofnumber(leadingvalue(heightbox));
}

int specialdewarcal(const QString &heightbox)
{
    // Height 58 gives (58 - 18) * 1.38 = 55.2, which rounds to 55.
    const int cm = roundhalfeven(leadingvalue(heightbox));
    return roundhalfeven((cm - 18) * 1.38);
}

int heightfromcal(int pumpdewarcal)
{
    // Cal 55 gives 55 / 1.38 + 18 ≈ 57.86, which rounds to 58, so this example goes back to its
    // height.
    return roundhalfeven(pumpdewarcal / 1.38 + 18);
}

QString volumetext(int liters)
{
    return strofnumber(liters) + QStringLiteral(" liter");
}

QString volumeup(const QString &volumebox)
{
    const int n = roundhalfeven(leadingvalue(volumebox));
    // A box below 5, including one that reads "special" as 0, jumps to 5 instead of going up by
    // one.
    if (n < 5)
        return QStringLiteral("5 liter");
    if (n + 1 > 230)
        return QStringLiteral("230 liter");
    return volumetext(n + 1);
}

QString volumedown(const QString &volumebox)
{
    const int n = roundhalfeven(leadingvalue(volumebox));
    if (n < 5)
        return QStringLiteral("special");
    return volumetext(n - 1);
}

int volumeliters(const QString &volumebox)
{
    return roundhalfeven(leadingvalue(volumebox));
}

QString Invalid::message() const
{
    return QStringLiteral("%1 is not valid: \"%2\"").arg(field, text) + crlf + rule;
}

namespace {

bool decimalpair(const QString &box, int low, int high)
{
    // Exactly "0x" and two decimal digits, read as decimal: "0x12" is 12, which is valid for
    // month.
    static const QRegularExpression form(QStringLiteral("^0x[0-9]{2}$"));
    if (!form.match(box).hasMatch())
        return false;
    const int n = box.mid(2).toInt();
    return n >= low && n <= high;
}

} // namespace

std::optional<Invalid> invaliddewar(const QString &dewarbox)
{
    // Only 0x00 to 0x0f, with the last digit in either case.
    static const QRegularExpression form(QStringLiteral("^0x0[0-9a-fA-F]$"));
    if (form.match(dewarbox).hasMatch())
        return std::nullopt;
    return Invalid{QStringLiteral("dewar"), dewarbox, QStringLiteral("it must be 0x0 and one hexadecimal digit (0x00 to 0x0f)")};
}

std::optional<Invalid> invalidfield(const Boxes &b, const QString &remark, const QString &versionpart)
{
    bool modelknown = false;
    // The separator entry starts with '-' and so never counts as a known model.
    if (b.model.size() == 3 && b.model.startsWith(QLatin1Char('\'')) && b.model.endsWith(QLatin1Char('\''))) {
        for (const QString &entry : modellist())
            modelknown = modelknown || (entry.at(0) != QLatin1Char('-') && entry.left(1) == b.modelchar());
    }
    if (!modelknown)
        return Invalid{QStringLiteral("model"), b.model, QStringLiteral("it must be 'X' with X a model code of the list")};
    // Fields are checked in this order, and only the first failure is returned.
    const QString twodecimal = QStringLiteral("it must be 0x and two decimal digits");
    if (!decimalpair(b.year, 0, 99))
        return Invalid{QStringLiteral("year"), b.year, twodecimal};
    if (!decimalpair(b.month, 1, 12))
        return Invalid{QStringLiteral("month"), b.month, QStringLiteral("it must be 0x01 to 0x12")};
    if (!decimalpair(b.serialH, 0, 99))
        return Invalid{QStringLiteral("serialH"), b.serialH, twodecimal};
    if (!decimalpair(b.serialL, 0, 99))
        return Invalid{QStringLiteral("serialL"), b.serialL, twodecimal};
    if (!decimalpair(b.day, 1, 31))
        return Invalid{QStringLiteral("day"), b.day, QStringLiteral("it must be 0x01 to 0x31")};
    static const QRegularExpression hexpair(QStringLiteral("^0x[0-9a-fA-F]{2}$"));
    if (!hexpair.match(b.prsensT).hasMatch())
        return Invalid{QStringLiteral("pressenstype"), b.prsensT, QStringLiteral("it must be 0x and two hexadecimal digits")};
    if (std::optional<Invalid> dewar = invaliddewar(b.dewar))
        return dewar;
    // The remark and the version part are checked only for line breaks and Latin-1.
    if (std::optional<QString> rule = freetextrule(remark))
        return Invalid{QStringLiteral("remark"), remark, *rule};
    if (std::optional<QString> rule = freetextrule(versionpart))
        return Invalid{QStringLiteral("version"), versionpart, *rule};
    return std::nullopt;
}

Boxes boxesfromopenline(const QString &line)
{
    Boxes b;
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    // Only the text up to and including the first ';' is parsed.
    const QString first = semicolon < 0 ? line : line.left(semicolon + 1);
    // indexOf gives -1 when there is no apostrophe, and qMax then keeps the whole text.
    QString rest = first.mid(qMax<qsizetype>(0, first.indexOf(QLatin1Char('\''))));
    b.model = rest.left(3);
    for (QString *box : {&b.year, &b.month, &b.serialH, &b.serialL, &b.day, &b.prsensT, &b.dewar}) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        // Example: "'A',0x22, 0x12" gives year "0x22" and month "0x12". Boxes after the last comma
        // are empty, and left(4) drops the ';' after the dewar.
        rest = comma < 0 ? QString() : rest.mid(comma + 1).trimmed();
        *box = rest.left(4);
    }
    return b;
}

QString remarkfromopenline(const QString &line)
{
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    const QString rest = semicolon < 0 ? QString() : line.mid(semicolon + 1);
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    // Without a '|', the whole rest after ';' is the remark.
    return bar < 0 ? rest : rest.mid(bar + 1);
}

QString versionpartfromopenline(const QString &line)
{
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return QString();
    const QString rest = line.mid(semicolon + 1);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) != QLatin1Char('_'))
            continue;
        // Only a lone underscore counts, as in "8_63".
        const bool before = i > 0 && rest.at(i - 1) == QLatin1Char('_');
        const bool after = i + 1 < rest.size() && rest.at(i + 1) == QLatin1Char('_');
        if (before || after)
            continue;
        // The part starts two characters before the underscore and is trimmed, then taken up to
        // the next blank: " 8_63 …" gives "8_63".
        const QString part = rest.mid(qMax<qsizetype>(0, i - 2)).trimmed();
        const qsizetype blank = part.indexOf(QLatin1Char(' '));
        return blank < 0 ? part : part.left(blank);
    }
    return QString();
}

Boxes boxesfrompumpidentity(const QString &identity)
{
    Boxes b;
    // The first character is the model character.
    b.model = QStringLiteral("'") + identity.left(1) + QStringLiteral("'");
    QString rest = identity;
    for (QString *box : {&b.year, &b.month, &b.serialH, &b.serialL, &b.day, &b.prsensT, &b.dewar}) {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        // Each step drops the text up to the first blank. Without a blank, indexOf gives -1 and
        // mid(0) keeps the rest: "C 22 12" gives year "0x22".
        rest = rest.mid(blank + 1).toLower().trimmed();
        *box = QStringLiteral("0x") + rest.left(2);
    }
    return b;
}

Boxes boxesfrombytes(const QByteArray &identity)
{
    Boxes b;
    // A record of the wrong size leaves every box "Text1".
    if (identity.size() != 8)
        return b;
    b.model = QStringLiteral("'") + QChar::fromLatin1(identity.at(0)) + QStringLiteral("'");
    QString *boxes[] = {&b.year, &b.month, &b.serialH, &b.serialL, &b.day, &b.prsensT, &b.dewar};
    for (int k = 1; k < 8; ++k)
        *boxes[k - 1] = QStringLiteral("0x%1").arg(quint8(identity.at(k)), 2, 16, QLatin1Char('0'));
    return b;
}

bool isproductionidentity(const QByteArray &identity)
{
    // An empty remark and version part always pass, so only the eight fields decide. Because dates
    // are checked as decimal, byte 0x22 is a valid year, but 0x0a is not.
    return identity.size() == 8 && !invalidfield(boxesfrombytes(identity), QString(), QString());
}

QString versionfoldername(int firmwareversion)
{
    const QString digits = QString::number(firmwareversion);
    return QStringLiteral("version") + digits.left(1) + QLatin1Char('_') + digits.mid(1);
}

} // namespace firmware::identity
