#pragma once
// A new pump's identity as the production window composes it from its boxes: the eight EEPROM
// bytes at 0x80 (model code, year, month, serial high, serial low, day, pressure-sensor type,
// dewar code), the special dewar's height value and volume, and the three texts made of them:
// the open line of the serial-number file, the identity line patched into the EEPROM image, and
// the identity label ("#R60-2022-12-01-23-14"). Everything here is a function of the box texts;
// the window holds the boxes.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace firmware::identity {

// What a box shows until it is filled.
inline constexpr char Unset[] = "Text1";
inline constexpr int SpecialDewar = 15;

// The model list ("A=R60", ..., the separator "-----", ...), the dewar table ("0=35L 52cm
// cal=50", ..., "f=specialdewar "), the model legend and the programmer port list.
const QStringList &modellist();
const QStringList &dewartable();
QString modellegend();
QStringList portlist();

struct Boxes {
    QString model = QString::fromLatin1(Unset);   // 'A'
    QString year = QString::fromLatin1(Unset);    // 0x22
    QString month = QString::fromLatin1(Unset);
    QString serialH = QString::fromLatin1(Unset);
    QString serialL = QString::fromLatin1(Unset);
    QString day = QString::fromLatin1(Unset);
    QString prsensT = QString::fromLatin1(Unset);
    QString dewar = QString::fromLatin1(Unset);   // 0x0a

    // The model character: the second character of the model box.
    QString modelchar() const { return model.mid(1, 1); }
};

// The leading number of a text as the pump software reads one (blanks skipped, a sign, digits,
// a fraction and an exponent; 0 when there is none).
double leadingvalue(const QString &text);
// The leading hexadecimal digits of a text; none when it starts with none or does not fit.
std::optional<int> leadinghex(const QString &text);
// Rounds to a whole number, halves to the even one, kept within 16 bits.
int roundhalfeven(double value);

// "#" + designation + "-20yy-mm-hh-ll-dd"; a model character not in the list stands bare in
// place of "#", designation and "-".
QString identitylabel(const Boxes &b);

// The dewar table index a dewar box names: the hexadecimal value of its text from the third
// character on (the list choice) or from the fourth (the open line's dewar text). None when
// that is no hexadecimal number of the table.
std::optional<int> dewarindex(const QString &dewarbox, int from = 2);
bool isspecialdewar(const QString &dewarbox);

// The open line's dewar text: the table entry after its "="; the special dewar with its height
// and, for versions above 861, its volume ("specialdewar H=58cm 36 literL").
QString dewartext(const QString &dewarbox, const QString &heightbox, const QString &volumebox,
                  int progversion);

// The open line up to the remark: identity part, date, version part, dewar text, " | ".
QString openlinehead(const Boxes &b, const QDate &today, const QString &versionpart,
                     const QString &dewartext);
int remarkroom(const QString &head, const QString &label);
// The remark padded or cut to its width, two blanks and the label; the remark unchanged when
// the room is 30 or less.
QString repadremark(const QString &remarkbox, int remarkroom, const QString &label);
// "re 80 8;sernr*41 22 12 01 23 14 00 0A " (a filled calibration line of the eight bytes).
QString identityline(const Boxes &b);

// The whole refresh.
struct Composed {
    QString label;
    QString openline;
    QString remark;        // the remark box after its re-pad
    QString identityline;
    int remarkroom = 0;
};
struct Extras {
    QString remark;
    QString versionpart;
    QString heightbox;
    QString volumebox;
    int progversion = 0;
    QDate today;
};
Composed compose(const Boxes &b, const Extras &x);

// The counters. "-1" stops at 1; "+1" on the day stops at 31; "+1" on serial low past 99
// gives 00 and carries into serial high (9999 stays).
QString countdown(const QString &box);
QString dayup(const QString &box);
void serialup(QString &serialH, QString &serialL);
QString twodigits(int number);   // "0x" and the last two decimal digits

// The special dewar. The height box holds a number of centimetres; its value is
// CInt((cm - 18) * 1.38).
QString heighttext(const QString &heightbox);         // " 58" for "58cm"
int specialdewarcal(const QString &heightbox);
int heightfromcal(int pumpdewarcal);                  // CInt(cal / 1.38 + 18)
// "+1" and "-1" on the volume box: below 5 litres "+1" gives 5 and "-1" "special"; at most
// 230.
QString volumeup(const QString &volumebox);
QString volumedown(const QString &volumebox);
int volumeliters(const QString &volumebox);
QString volumetext(int liters);                       // " 36 liter"

// The first field that may not go into the file or the pump, with what it must be; none when
// every one is sound.
struct Invalid {
    QString field;
    QString text;
    QString rule;
    QString message() const;
};
std::optional<Invalid> invalidfield(const Boxes &b, const QString &remark, const QString &versionpart);
std::optional<Invalid> invaliddewar(const QString &dewarbox);

// The boxes an open line gives (from its first apostrophe: the model, then each field after
// the next ",", trimmed, its first four characters).
Boxes boxesfromopenline(const QString &line);
// The remark an open line carries: the rest after its first ";" from the character after the
// first "|" (the whole rest without one).
QString remarkfromopenline(const QString &line);
// The version part an open line names (8_63); empty when it names none.
QString versionpartfromopenline(const QString &line);
// The boxes of the driver's identity text ("C 22 12 01 23 14 00 0a"): the model between
// apostrophes, each other field "0x" and its two characters.
Boxes boxesfrompumpidentity(const QString &identity);
// The boxes of an identity record's eight bytes (EEPROM 0x80 to 0x87): the model between
// apostrophes, each other field "0x" and its two hexadecimal digits.
Boxes boxesfrombytes(const QByteArray &identity);
// The eight bytes are an identity as the production window writes one: every field in its form.
bool isproductionidentity(const QByteArray &identity);
// "version8_63" for 863.
QString versionfoldername(int firmwareversion);

} // namespace firmware::identity
