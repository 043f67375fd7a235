/*
 * Fills the information box Text3 with a description of the pump's working mode.
 * showmodedescription uses the text from builtindescription, chosen by the frmPump model flags,
 * when there is one. Otherwise it reads the description file in the current folder and searches
 * for the line holding "Switch position X". That line and each following one go through
 * appenddescriptionline until a line holding "---------". appenddescriptionline wraps each line
 * with wrapdescriptionline and uses its state counter so the first line replaces the box text and
 * later ones are appended.
 */
#include "descriptions.h"

#include "numbers.h"
#include "vbnumbers.h"

#include "driverlink.h"
#include "sharedstate.h"

#include <QDir>
#include <QFile>

namespace panel {

namespace {

// Fragments shared by several of the model texts below.
const char *const FP = "FLOWRATE is presetted in the pump.";
const char *const FS = "FLOWRATE can be SET in the SERVICE-CALIBRATE screen.";
const char *const BS = "Button on pump allows operator to toggle between Standby and Sleep.";
const char *const SL = "Sleep = stop Standby, set internal freeze protector ON to prevent ice clogging in risepipe.";
const char *const SP = "Sleep = stop Pumping, set internal freeze protector ON to prevent ice clogging in risepipe.";
const char *const T1 = "    pump can be put in STANDBY mode with TTL signal on 25D connector";
const char *const T2 = "    pump can be put in SLEEP mode with TTL signal on other pin of 25D connector";
const char *const RS = "    pump can be put in SLEEP mode with RS232'pof' and in STANBY with RS232'pon'";
const char *const ML = "maintain LN2 level at sensor height, keep dripping to hold that level";
const char *const SW = "Standby = pumping as long as sensor is warm, slower pumping when sensor is almost cold, stop "
                       "pumping when sensor is completely cold.";
const char *const FA = "Fill application repeatedly with timer";

// Ends every fragment with CR LF, the last one too; an empty list gives an empty string.
QString lines(std::initializer_list<const char *> l)
{
    QString text;
    for (const char *line : l)
        text += QLatin1String(line) + QStringLiteral("\r\n");
    return text;
}

const QString CrLf = QStringLiteral("\r\n");

} // namespace

// An empty result makes showmodedescription fall back to the description file.
QString builtindescription()
{
    const core::FrmPumpState &f = core::shared().frmPump;
    if (f.ISM20)
        return lines({" 2-point fill control (2 sensors) + temperature alarm at -140 ",
                      "keep application filled between 2 sensors ",
                      "Button on pump allows operator to start new filling action.",
                      "Standby = stop pumping = when sensor is below low setpoint.",
                      "pumping = when sensor is above high setpoint.",
                      "Temperatur alarm when extra sensor is above setpoint -140 ", "    ", FP, FS});
    if (f.ISM21)
        return lines({" 1-point level flow control (1 sensor)", ML, BS, SW, SL, T1, T2, FP, FS});
    if (f.ISM22)
        return lines({" local temperature control (2 sensors)",
                      "deliver LN2 as controlled by temperature setpoint in pump, and extra sensor for STOP.", BS,
                      "Standby = pumping as long as main sensor is above- , not- or soft-pumping when main sensor is "
                      "below temperature setpoint.",
                      "    pumping as long as extra sensor is warm, slower pumping when extra sensor is colder than -160.",
                      "    pumpingflow is depending of the speed of the temperature changements. (P.I.D.)", SL, FP, FS});
    if (f.ISM23)
        return lines({" automatic FILL control with timer (1 sensor)", FA, BS,
                      "Standby = start pumping on as long as sensor is warm, stop pumping when sensor is cold for xx "
                      "seconds, repeat after xx:xx hour.",
                      "If repeat time = 0, then pump switches to SLEEP after fill action.",
                      "Sleep = stop Standby, reset timer, set internal freeze protector ON to prevent ice clogging in "
                      "risepipe.",
                      "    timer setting can be changed in display screen on a computer in steps of 1 minute between 5 "
                      "minutes minimum and 7 days maximum.",
                      T1, T2, RS, FP, FS});
    if (f.ISM24)
        return lines({" filling controlled by 2 timers ", "", FA,
                      "Button on pump allows operator to toggle between Active and Sleep.",
                      "Active = start pumping on as long as timer1 is not elapsed, stop pumping when time1 is reached. "
                      "Restart pumping after repeat time2.",
                      "Sleep = stop Active, set internal freeze protector ON to prevent ice clogging in risepipe.",
                      "    timer1 setting can be changed in display screen on a computer in steps of 1 second between "
                      "30 seconds minimum and 59 minutes maximum.",
                      "    timer2 setting can be changed in display screen on a computer in steps of 1 minute between 3 "
                      "minutes minimum and 99 hours maximum.",
                      T1, T2, RS, FP, FS});
    if (f.ISM25)
        return lines({" maintain LN2 level between 2 sensors ", "",
                      "Start filling when both sensors are warm, stop filling when both sensors are cold", BS,
                      "Standby = start pumping when low sensor is warm, not pumping when high sensor is cold",
                      "Sleep = stop Standby, set internal freeze protector ON to prevent ice clogging in risepipe", T1, T2,
                      RS, FP, FS});
    if (f.ISM26)
        return lines({" 1-point level for injector", ML, BS, SW, SL, T1, T2, "PID is influenced by injector flow request ",
                      FP, FS});
    if (f.ISL30)
        return lines({" ON/OFF pump for LAr or LN2", "Button on pump allows operator to toggle between Pumping and Sleep.",
                      "Pumping = pumping until button is pressed again.", SP});
    if (f.ISM27)
        return lines({" FLOW control by external signal (no sensors)",
                      "deliver LN2 as controlled by external analog 0-5V signal", BS,
                      "Standby = pumping with flow as set by external 0-5 volt signal (0 volt = stop pumping)(*1)", SP, " ",
                      "0 - 5 Volt on pin 10 of 25 p D connector deliveres a flow of 0 - 250 mbar."});
    if (f.ISL31)
        return lines({" PWM controlled pump for LN2", "flowrate controlled by external analog 24V PWM signal",
                      "24V PWM signal allows to toggle between Pumping and Sleep.", "Pumping when PWM signal > 1%.",
                      "Sleep when PWM signal < 1%.", SP});
    return QString();
}

// Each pass finds the last blank within the width and cuts just after it, then drops the trailing
// blank. For a 50-character line with blanks at positions 40 and 46, the first output is the first
// 39 characters, and the next pass starts from four blanks plus character 41 onward.
QStringList wrapdescriptionline(const QString &text)
{
    QStringList out;
    // Separator lines give an empty list.
    if (text.contains(QLatin1String("_____")))
        return out;
    auto rtrim = [](QString s) {
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    // The appended blank makes the end of the text count as a blank, so a last word crossing the
    // width also forces a cut.
    QString line = text + QLatin1Char(' ');
    for (;;) {
        // The last blank at a position up to the width (positions from 1), and whether a blank
        // lies beyond it.
        qsizetype last = 0;
        bool beyond = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] != QLatin1Char(' '))
                continue;
            // i + 1 is the 1-based position of the blank being compared with the width.
            if (i + 1 > DescriptionWidth) {
                beyond = true;
                break;
            }
            last = i + 1;
        }
        // With no blank past the width, the whole remainder fits. A remainder of only blanks gives
        // no line.
        if (!beyond) {
            const QString rest = rtrim(line);
            if (!rest.isEmpty())
                out.append(rest);
            return out;
        }
        // A blank only within the indentation (or none) would give an empty line and no
        // progress: cut the run at the width instead.
        const bool nothingbefore = last == 0 || line.left(last).trimmed().isEmpty();
        // Continuation lines begin with four blanks, so a long run after them also takes this
        // path. A 60-character run without blanks gives 42 characters, then four blanks plus the
        // remaining 18.
        const qsizetype cut = nothingbefore ? DescriptionWidth : last;
        out.append(rtrim(line.left(cut)));
        line = QStringLiteral("    ") + line.mid(cut);
    }
}

// Text3 is changed only through the wrapped lines.
void appenddescriptionline(PanelModel &m, qint16 &state, QString &line)
{
    const QStringList wrapped = wrapdescriptionline(line);
    if (wrapped.isEmpty() && line.contains(QLatin1String("_____")))
        return;
    const QString text3 = QStringLiteral("Text3");
    // A blank or empty input line wraps to nothing, so it adds no empty line and leaves state
    // unchanged.
    for (const QString &out : wrapped) {
        if (state == 1) {
            m.setText(text3, out);
            state = 2;
        } else {
            m.setText(text3, m.text(text3) + CrLf + out);
        }
    }
}

// The built-in text wins whenever it is not empty, and the file is then not opened at all.
void showmodedescription(PanelModel &m, const QString &mode)
{
    const QString text3 = QStringLiteral("Text3");
    const QString builtin = builtindescription();
    if (!builtin.isEmpty()) {
        m.setText(text3, builtin);
        m.setBackColour(text3, DescriptionColour);
        return;
    }
    // If the file cannot be opened, a message box appears and Text3 keeps its previous text.
    QFile file(QDir::current().filePath(QLatin1String(ModeDescriptionFile)));
    if (!file.open(QIODevice::ReadOnly)) {
        core::corebox(QStringLiteral("KV_systemspecs.sys file not found here"), QStringLiteral("Kaliver"));
        return;
    }
    // Leading blanks are removed and the text is uppercased. n is the numeric value used for the
    // model check below, or 0 when it does not convert.
    QString s = mode;
    while (s.startsWith(QLatin1Char(' ')))
        s.remove(0, 1);
    s = s.toUpper();
    const qint16 n = core::roundtoint16(core::valoftext(s)).valueOr(0);
    // Only the exact text "0" is caught here; Text3 is not recoloured in this case.
    if (s == QLatin1String("0")) {
        m.setText(text3, QStringLiteral("Mode 0 is not used"));
        return;
    }
    // "10" to "15" become the letters A to F; for example "12" searches for "Switch position C".
    static const QStringList hex = {QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                                    QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15")};
    if (const qsizetype i = hex.indexOf(s); i >= 0)
        s = QString(QLatin1Char(char('A' + i)));
    const QString key = QStringLiteral("Switch position ") + s;

    // Lines end in CR LF; a bare LF ends one too.
    auto readline = [&file](QString *line) {
        if (file.atEnd())
            return false;
        QByteArray bytes = file.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        *line = QString::fromLatin1(bytes);
        return true;
    };
    QString line;
    bool found = false;
    // Searches from the start of the file for the first line containing the key. If no line
    // matches, Text3 is left untouched.
    while (readline(&line)) {
        if (line.contains(key)) {
            found = true;
            break;
        }
    }
    if (!found)
        return;

    // Text3 is cleared and state starts at 1, so the matching header line becomes the first line
    // of the box.
    qint16 state = 1;
    m.setText(text3, QString());
    appenddescriptionline(m, state, line);
    m.setBackColour(text3, DescriptionColour);
    const QString letter = core::shared().pump.serialletter;
    // Serial letters A and D allow modes up to 7, and B and E up to 13. Beyond those, the box is
    // recoloured and the note is placed right after the header line. Any other letter has no
    // limit.
    const bool upto7 = letter == QLatin1String("A") || letter == QLatin1String("D");
    const bool upto13 = letter == QLatin1String("B") || letter == QLatin1String("E");
    if ((upto7 && n > 7) || (upto13 && n > 13)) {
        m.setBackColour(text3, NotAvailableColour);
        QString note = QStringLiteral("  THIS MODE IS NOT AVAILABLE FOR         THIS MODEL OF PUMP  ");
        appenddescriptionline(m, state, note);
    }
    // Copies lines until one contains "---------", which is not shown, or until the end of the
    // file.
    while (readline(&line)) {
        if (line.contains(QLatin1String("---------")))
            return;
        appenddescriptionline(m, state, line);
    }
}

} // namespace panel
