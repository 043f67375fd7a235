/*
 * Turns typed text and raw pump readings into pump command strings and display text, and maps Qt
 * keys to key codes, without touching any widget or shared state. The checks return std::nullopt
 * on bad input so that callers can beep or do nothing, and numbers go out in lower-case hex
 * through hexlower. Most chart helpers turn a value into a height of 3 per unit from ChartBase.
 * Nothing is kept between calls except a static key table, so calls can come in any order.
 */
#include "factorylogic.h"

#include "handlerhelpers.h"
#include "vbnumbers.h"

#include <QHash>
#include <QKeySequence>
#include <QLocale>
#include <cmath>

namespace factory {

using core::hexlower;

// Only a pump that is none of m21, m23 and m26, and not in working mode 6, gets the level frame.
// The others get the temperature frame from firmware 801 up and no frame below that; for example,
// m23 with firmware 800 gives None.
SetpointFrame page2frame(bool ism21, bool ism23, bool ism26, int workingmode, int firmwareversion)
{
    if (!ism23 && !ism21 && !ism26 && workingmode != 6)
        return SetpointFrame::Level;
    if (firmwareversion > 800)
        return SetpointFrame::Temperature;
    return SetpointFrame::None;
}

QStringList inhouselegend()
{
    return {
        QStringLiteral("A=R60  B=R61  C=R62  LN2 "),
        QStringLiteral("D=P40  E=P41  F=P42  gas "),
        QStringLiteral("7=P50  8=P51  9=P52  gas 12A  "),
        QStringLiteral("1=M20  dual sensor "),
        QStringLiteral("2=M21  mode6 "),
        QStringLiteral("3=M22  5 mA sensor "),
        QStringLiteral("4=M23  FTIR "),
        QStringLiteral("5=M24  china "),
        QStringLiteral("6=M25  2points level "),
        QStringLiteral("G=M26  injector "),
        QStringLiteral("H=L30  Ar/LN2 mode 1 "),
        QStringLiteral("I=M27  LN2 mode 9 "),
        QStringLiteral("J=L31  LN2 PWM steering "),
        QStringLiteral("    ! restart monitor to update screens ! "),
    };
}

QStringList pumptypeentries()
{
    return {
        QStringLiteral("A=R60"), QStringLiteral("B=R61"), QStringLiteral("C=R62"), QStringLiteral("4=M23"),
        QStringLiteral("7=P50"), QStringLiteral("G=M26"), QStringLiteral("H=L30"), QStringLiteral("I=M27"),
        QStringLiteral("J=L31"), QStringLiteral("6=M25"), QStringLiteral("5=M24"), QStringLiteral("2=M21"),
        QStringLiteral("-----"), QStringLiteral("D=P40"), QStringLiteral("E=P41"), QStringLiteral("F=P42"),
        QStringLiteral("8=P51"), QStringLiteral("9=P52"), QStringLiteral("1=M20"), QStringLiteral("3=M22"),
    };
}

namespace {

// Hexadecimal digits only, nothing else; -1 otherwise.
qint64 hexdigits(const QString &text, int maxdigits)
{
    // The text must have 1..maxdigits characters, each an ASCII hex digit, so signs, spaces and
    // "0x" are rejected. For example, with maxdigits 2, "1F" gives 31 and "1F0" gives -1.
    if (text.isEmpty() || text.size() > maxdigits)
        return -1;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 16);
    for (QChar c : text) {
        if (!std::isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return -1;
    }
    return ok ? v : -1;
}

QString volts(int hundredths)
{
    // Hundredths become volts in the user's locale with the shortest digits; for example, 1270
    // gives "12.7 V".
    return QLocale().toString(hundredths / 100.0, 'f', QLocale::FloatingPointShortest) + QStringLiteral(" V");
}

int halfeven(double v)
{
    // Under the default rounding mode, nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives
    // 4.
    return int(std::nearbyint(v));
}

} // namespace

std::optional<SupplyVoltage> supplyvoltage(const QString &hexword)
{
    if (hexdigits(hexword, 4) < 0)
        return std::nullopt;
    // A three-digit word is a single reading. For example, "268" is 616, which gives 1200 and "12
    // V", with "0" as the second field.
    if (hexword.size() == 3) {
        const int n = int(hexdigits(hexword, 3));
        return SupplyVoltage{volts(halfeven((n - 616) * 100 / 14.6) + 1200), QStringLiteral("0")};
    }
    // Two 8-bit readings, the high byte first; their scale sits on 12.70 V.
    const auto reading = [](const QString &digits) {
        return volts(halfeven((hexdigits(digits, 2) - 150) * 100 / 3.67) + 1270);
    };
    // Words of any other length, up to four digits, are read as two bytes, with the right two
    // digits as the first field. With one or two digits both halves are the same text; "96" is
    // 150, giving "12.7 V" twice.
    return SupplyVoltage{reading(hexword.right(2)), reading(hexword.left(2))};
}

QString levelsetpointcommand(const QString &head, qint32 slidervalue, bool argon)
{
    // Argon lowers the slider value by 22 before it is written in hex; for example, 100 gives
    // "4e".
    return head + hexlower(slidervalue - (argon ? 22 : 0));
}

QString temperaturesetpointcommand(bool ism23, bool ism26, qint32 slidervalue, bool argon)
{
    // Only the m23 command takes the argon offset.
    if (ism23)
        return QStringLiteral("we 23 ") + hexlower(slidervalue - (argon ? 22 : 0));
    if (ism26)
        return QStringLiteral("we 7f ") + hexlower(slidervalue);
    return QStringLiteral("we 7e ") + hexlower(slidervalue);
}

std::optional<QString> freeaddress(const QString &text, bool eeprom)
{
    const QString a = text.trimmed().toLower();
    const qint64 v = hexdigits(a, 4);
    // Address zero and anything past the RAM or EEPROM limit are refused. The text goes back
    // trimmed and lower-case as typed, with leading zeros kept.
    if (v < 1 || v > (eeprom ? LastEepromAddress : LastRamAddress))
        return std::nullopt;
    return a;
}

std::optional<QString> freedata(const QString &text)
{
    const QString d = text.trimmed().toLower();
    const qint64 v = hexdigits(d, 4);
    if (v < 0 || v > 0xff)
        return std::nullopt;
    // The data is one byte, returned as two digits; for example, "a" gives "0a".
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

std::optional<QString> persecondread(const QString &text)
{
    const QStringList parts = text.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // One word is an address alone. A second word is a hex count from 1 to MaxPerSecondBytes whose
    // last byte must stay in RAM; for example, "100 10" covers 100..10f and keeps "10" as typed.
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    const std::optional<QString> address = freeaddress(parts.at(0), false);
    if (!address)
        return std::nullopt;
    QString command = QStringLiteral("rm ") + *address;
    if (parts.size() == 2) {
        const qint64 count = hexdigits(parts.at(1), 2);
        if (count < 1 || count > MaxPerSecondBytes || hexdigits(*address, 4) + count - 1 > LastRamAddress)
            return std::nullopt;
        command += QLatin1Char(' ') + parts.at(1);
    }
    return command;
}

std::optional<QString> modelcodehex(const QString &box)
{
    if (box.isEmpty())
        return std::nullopt;
    const QChar c = box.at(0);
    const bool listed = (c >= QLatin1Char('A') && c <= QLatin1Char('J')) || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    if (!listed)
        return std::nullopt;
    // Returns the first character's code in hex; for example, "A=R60" gives "41".
    return hexlower(c.unicode());
}

namespace {

std::optional<int> wholenumber(const QString &text, int low, int high)
{
    // Both bounds are inclusive, and text that cintoftext rejects gives nullopt.
    const core::Expected<qint16> v = core::cintoftext(text);
    if (!v.ok() || *v < low || *v > high)
        return std::nullopt;
    return *v;
}

} // namespace

std::optional<int> gasheatervalue(const QString &text)
{
    return wholenumber(text, 101, 255);
}

std::optional<int> zeroflowvalue(const QString &text)
{
    return wholenumber(text, 0, 255);
}

std::optional<PressureCalibration> pressurecalibration(const QString &text, int prepressure)
{
    const std::optional<int> v = wholenumber(text, 1, 255);
    if (!v)
        return std::nullopt;
    // The sum with the pre-pressure must fit in a byte. For example, pre-pressure 20 with "30"
    // gives "1e" and "32".
    const int total = prepressure + *v;
    if (total < 0 || total > 255)
        return std::nullopt;
    return PressureCalibration{hexlower(*v), hexlower(total)};
}

QStringList pressarrayresetcommands()
{
    return {QStringLiteral("wm 140 80"), QStringLiteral("wm 142 80"), QStringLiteral("wm 144 80"),
            QStringLiteral("wm 146 80"), QStringLiteral("wm 148 80"), QStringLiteral("wm 14a 80"),
            QStringLiteral("wm 14c 80"), QStringLiteral("wm 14e 80"), QStringLiteral("wm ce 0"),
            QStringLiteral("wm 43f 1"),  QStringLiteral("wm 140 10")};
}

float chartinterval(int timer8slider)
{
    // For example, slider 3 gives 0.7.
    return 1.0f - 0.1f * float(timer8slider);
}

int flowheight(int flowwanted, int slider1, int slider3)
{
    // Three per unit away from ChartBase; for example, a flow 10 above slider1 with slider3 at 0
    // gives ChartBase - 30.
    return ChartBase - (flowwanted - slider1) * 3 + slider3;
}

int pressureheight(int pressure, int slider1)
{
    return ChartBase - (pressure - slider1) * 3;
}

int rawheight(int raw, int slider1, int slider3)
{
    return ChartBase - (raw - slider1) * 3 + 2 * slider3;
}

int pidheight(int maincount, int setpointinsteps)
{
    // One per step away from ChartPidLine.
    return ChartPidLine - (maincount - setpointinsteps);
}

QString pressfractiontext(int fineheatcounter, int pressfraction)
{
    // The counter in upper-case hex, then 16 less the fraction over 16. For example, fraction 40
    // gives 2.5, which rounds to 2, so "E"; with counter 10 the result is "A E".
    return QString::number(fineheatcounter, 16).toUpper() + QLatin1Char(' ')
           + QString::number(16 - halfeven(pressfraction / 16.0), 16).toUpper();
}

QString part3text(int preswwnu, int pressfraction)
{
    // The fraction over 256 with two decimals in the locale; for example, 128 gives "0.50".
    return QString::number(preswwnu) + QLatin1Char('~') + QLocale().toString(pressfraction / 256.0, 'f', 2);
}

int windowskeycode(int qtkey)
{
    // Digits, letters and space keep their Qt value, and F1..F24 map to 112 onward. The table
    // covers the listed keys, and any other key gives 0.
    if ((qtkey >= Qt::Key_0 && qtkey <= Qt::Key_9) || (qtkey >= Qt::Key_A && qtkey <= Qt::Key_Z) || qtkey == Qt::Key_Space)
        return qtkey;
    if (qtkey >= Qt::Key_F1 && qtkey <= Qt::Key_F24)
        return 112 + (qtkey - Qt::Key_F1);
    static const QHash<int, int> codes = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},      {Qt::Key_Backtab, 9},  {Qt::Key_Return, 13},  {Qt::Key_Enter, 13},
        {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},     {Qt::Key_Pause, 19},   {Qt::Key_CapsLock, 20},
        {Qt::Key_Escape, 27},   {Qt::Key_PageUp, 33},  {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},    {Qt::Key_Home, 36},
        {Qt::Key_Left, 37},     {Qt::Key_Up, 38},      {Qt::Key_Right, 39},   {Qt::Key_Down, 40},    {Qt::Key_Print, 44},
        {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},  {Qt::Key_Meta, 91},    {Qt::Key_Menu, 93},    {Qt::Key_NumLock, 144},
        {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186}, {Qt::Key_Equal, 187}, {Qt::Key_Comma, 188},
        {Qt::Key_Minus, 189},   {Qt::Key_Period, 190}, {Qt::Key_Slash, 191},  {Qt::Key_QuoteLeft, 192},
        {Qt::Key_BracketLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_BracketRight, 221}, {Qt::Key_Apostrophe, 222},
    };
    return codes.value(qtkey, 0);
}

QString keylabeltext(int qtkey)
{
    const QString name = QKeySequence(qtkey).toString(QKeySequence::NativeText);
    const int code = windowskeycode(qtkey);
    if (code == 0)
        return name;
    // Gives the code followed by the native key name when there is one; an unmapped key gives only
    // the name.
    return name.isEmpty() ? QString::number(code) : QString::number(code) + QLatin1Char(' ') + name;
}

} // namespace factory
