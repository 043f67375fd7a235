/*
 * The fill-line height and length window: two group boxes, each with an entry box, an mBar label
 * and a write button. Each edit copies the box's text into the shared state's opvoerform record,
 * and showstate pulls that record back into the widgets when the window is shown and through
 * followreplies. Focus and edits on the boxes set hold counters in the shared tool state and pause
 * or reschedule refresh slots 4 and 5. The write buttons check and convert input through
 * leadingnumber, lengthentry and feedingheightvalue before the core setters run. On an M26, a
 * length write runs the height write again in its rewrite mode. Closing only hides the window
 * unless the program is closing down.
 */
#include "opvoerform.h"

#include "followreplies.h"
#include "frmpump.h"

#include "commands.h"
#include "conversions.h"
#include "driverlink.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include "numbers.h"
#include "panelmodel.h"
#include "scales.h"

#include "replydecoder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <cmath>

namespace calibration {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The window of the current shared state; it goes with the state's registry.
QPointer<opvoerform> &current()
{
    // A single static pointer: each new window replaces the last, and QPointer turns null once the
    // window is destroyed.
    static QPointer<opvoerform> w;
    return w;
}

template <class W>
W *put(W *w, QWidget *parent, const char *name, int left, int top, int width, int height)
{
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const char *text, int left, int top, int width, int height)
{
    auto *l = put(new QLabel(QString::fromLatin1(text)), parent, name, left, top, width, height);
    // Labels taller than 18 pixels wrap and align to the top; single-row labels are centred
    // vertically.
    l->setWordWrap(height > 18);
    l->setAlignment(Qt::AlignLeft | (height > 18 ? Qt::AlignTop : Qt::AlignVCenter));
    return l;
}

QLineEdit *box(QWidget *parent, const char *name, int left, int top)
{
    auto *b = put(new QLineEdit(QStringLiteral("...")), parent, name, left, top, 56, 20);
    b->setAlignment(Qt::AlignCenter);
    return b;
}

// A caption as a label shows it (line ends as the label breaks them).
QString shown(const QString &text)
{
    QString t = text;
    // QLabel breaks lines at "\n", so the CR LF pairs in the built texts are reduced to "\n".
    return t.replace(CrLf, QStringLiteral("\n"));
}

double whole(double v)
{
    return panel::wholenumber(v);
}

} // namespace

std::optional<double> leadingnumber(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    const bool digit = i < t.size() && t[i].isDigit();
    const bool pointdigit = i + 1 < t.size() && t[i] == QLatin1Char('.') && t[i + 1].isDigit();
    if (!digit && !pointdigit)
        return std::nullopt;
    return core::valoftext(text);
}

QString maakuitlegtext(bool gaspump)
{
    QStringList lines;
    if (gaspump) {
        lines = {QStringLiteral("is pumping, is  "), QStringLiteral("  the required pumping flow "),
                 QStringLiteral("   (actual pumping flow)"), QStringLiteral("       Determined by the flow potmeter on the pump"),
                 QStringLiteral("       (thumbwheel) and/or external signals")};
    } else {
        lines = {QStringLiteral("is pumping, is the sum of:"),
                 QStringLiteral("1 the prepressure"),
                 QStringLiteral("   (pressure to reach the pump head)"),
                 QStringLiteral("       Depending of the dewar height"),
                 QStringLiteral("2 the rising height calibration"),
                 QStringLiteral("   (pressure needed to reach the highest point"),
                 QStringLiteral("    in the fill line)"),
                 QStringLiteral("       A number that can be set below, to"),
                 QStringLiteral("       compensate for the feeding height"),
                 QStringLiteral("3 the required pumping flow "),
                 QStringLiteral("   (actual pumping flow)"),
                 QStringLiteral("       Determined by the flow potmeter on the pump"),
                 QStringLiteral("       (thumbwheel) and/or external signals")};
    }
    // The opening sentence is followed by each line after CR LF, so the caption's line breaks are
    // fixed by the text.
    QString text = QStringLiteral("The pressure in the dewar when the pump");
    for (const QString &line : std::as_const(lines))
        text += CrLf + line;
    return text;
}

QString heightwarningtext(bool ISM00)
{
    const QString x = ISM00 ? QStringLiteral(" the 'flowset preset' in the service settings ")
                            : QStringLiteral(" the white thumbwheel setting on the side of the pump ");
    const QStringList lines = {
        QStringLiteral("WARNING "),
        QStringLiteral("Do NOT set this height higher than the actual mechanical height of the fil line.")
            + QStringLiteral(" (is height from pump to highest point in fill line, in cm)"),
        QStringLiteral("If you want to achieve a higher fill flow, please use ") + x + QStringLiteral("to adjust the pumpflow."),
        QStringLiteral("This height setting here must be so, that NO LN2 comes out when this pressure is reached."),
        QString(),
        QStringLiteral("This value is important so that during certain regulations 0% flowrate means that indeed NO LN2 comes out."),
        QStringLiteral("A too high setting here lets LN2 flow when the regulation wants 0% flow, so is incorrect."),
    };
    // The empty entry joins as a blank line between the paragraphs.
    return lines.join(CrLf);
}

// For an M26, a fill line of 5 m or more adds whole((length−5)·factor/3); shorter lines add
// nothing. For example, cm 90, length 5 and correction 0 give schaalbarmin(30+11+0−0) =
// schaalbarmin(41). Other models scale cm·1.25/5 and divide the result by 0.53.
qint32 feedingheightvalue(double cm, bool ISM26, qint16 feedinglength, qint16 lengthfactor, qint16 feedingheightcorr)
{
    if (ISM26) {
        const double c = feedinglength >= 5 ? whole((feedinglength - 5) * double(lengthfactor) / 3) : 0;
        return qint32(whole(panel::schaalbarmin(whole(cm) / 3 + 11 + c - feedingheightcorr / 3.0)));
    }
    return qint32(whole(panel::schaalbarmin(cm * 1.25 / 5) / 0.53));
}

LengthEntry lengthentry(const QString &text, bool quarters, const QLocale &locale)
{
    LengthEntry e;
    e.boxtext = text;
    // Without quarters the box's number, made whole, is taken only from 1 to 10. The box text is
    // left as typed.
    if (!quarters) {
        const double b = whole(core::valoftext(text));
        if (b >= 1 && b <= 10)
            e.value = qint32(b);
        return e;
    }
    // The text as the PC reads a number, or with a comma taken as the decimal sign; a text that
    // is no number at all is refused.
    bool ok = false;
    double metres = locale.toDouble(text.trimmed(), &ok);
    if (!ok) {
        QString c = text.trimmed();
        metres = QLocale::c().toDouble(c.replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    }
    // Non-finite or huge values are refused before the multiplication by 4.
    if (!ok || !std::isfinite(metres) || std::fabs(metres) > 1e6)
        return e;
    double b = whole(metres * 4);
    // Two digits after the decimal sign count in quarters; the box shows what was taken.
    for (const QChar sign : {QLatin1Char('.'), QLatin1Char(',')}) {
        const qsizetype k = e.boxtext.indexOf(sign);
        if (k < 0)
            continue;
        e.boxtext += QStringLiteral("00");
        const double c = whole(core::valoftext(e.boxtext.left(k)) * 4);
        b = whole(core::valoftext(e.boxtext.mid(k + 1, 2)) / 25 + c);
        QLocale l = locale;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        e.boxtext = l.toString(b / 4, 'f', QLocale::FloatingPointShortest);
    }
    // Only 4 to 8 quarters are taken, that is 1 to 2 metres; anything else leaves value empty.
    if (b >= 4 && b <= 8)
        e.value = qint32(b);
    return e;
}

opvoerform::opvoerform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("Fill line height/length compensation"));
    setescapecloses(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    // The size is given in twips at 15 twips a pixel, giving 272×362 pixels.
    setFixedSize(4080 / 15, 5430 / 15);

    setopvoerhoogteframe = put(new QGroupBox, this, "setopvoerhoogteframe", 4, 2, 264, 262);
    Label50 = label(setopvoerhoogteframe, "Label50", "", 6, 10, 254, 168);
    Label50->setWordWrap(false);   // its lines are broken where the text says
    Label51 = label(setopvoerhoogteframe, "Label51",
                    "Give highest point in the fill line, measured from the exhaust on the pump.", 6, 180, 254, 28);
    opvoerhoogtebox = box(setopvoerhoogteframe, "opvoerhoogtebox", 6, 210);
    Label53 = label(setopvoerhoogteframe, "Label53", "cm.", 66, 210, 24, 20);
    opvoerhoogtelabel3 = label(setopvoerhoogteframe, "opvoerhoogtelabel3", "....", 108, 210, 70, 20);
    opvoerhoogtelabel3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label52 = label(setopvoerhoogteframe, "Label52", "mBar", 182, 210, 40, 20);
    writeopvoerhoogte = put(new QPushButton(QStringLiteral("write in pump")), setopvoerhoogteframe, "writeopvoerhoogte", 6,
                            234, 252, 22);

    afvoerlengteframe = put(new QGroupBox, this, "afvoerlengteframe", 4, 266, 264, 92);
    Label1 = label(afvoerlengteframe, "Label1",
                   "Give length of fill line, in meters. This sets the 'exhaust blocked' alarm value.", 6, 8, 254, 28);
    afvoerlengtebox = box(afvoerlengteframe, "afvoerlengtebox", 6, 40);
    Label3 = label(afvoerlengteframe, "Label3", "meter", 66, 40, 36, 20);
    afvoerlengtelabel3 = label(afvoerlengteframe, "afvoerlengtelabel3", "....", 108, 40, 70, 20);
    afvoerlengtelabel3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = label(afvoerlengteframe, "Label2", "mBar", 182, 40, 40, 20);
    writeafvoerlengte = put(new QPushButton(QStringLiteral("write in pump")), afvoerlengteframe, "writeafvoerlengte", 6, 64,
                            252, 22);

    // QLineEdit has no focus signals, so focus in and out reach the hold handlers through this
    // window's event filter.
    for (QLineEdit *b : {opvoerhoogtebox, afvoerlengtebox})
        b->installEventFilter(this);
    // textEdited fires only for user edits, not for setText. The typed text reaches the shared
    // record before the change handler runs, so showstate finds it equal and leaves the box alone.
    connect(opvoerhoogtebox, &QLineEdit::textEdited, this, [this](const QString &t) {
        core::shared().opvoerform.opvoerhoogtebox = t;
        opvoerhoogtebox_Change();
    });
    connect(afvoerlengtebox, &QLineEdit::textEdited, this, [this](const QString &t) {
        core::shared().opvoerform.afvoerlengtebox = t;
        afvoerlengtebox_Change();
    });
    connect(writeopvoerhoogte, &QPushButton::clicked, this, [this] { writeopvoerhoogte_Click(); });
    connect(writeafvoerlengte, &QPushButton::clicked, this, [this] { writeafvoerlengte_Click(); });
    // showstate is skipped until the window has been loaded.
    core::followreplies(this, [this] {
        if (isLoaded())
            showstate();
    });
    current() = this;
}

opvoerform *opvoerform::loadedinstance()
{
    opvoerform *w = current().data();
    // A window that exists but is not loaded counts as no window.
    return w && w->isLoaded() ? w : nullptr;
}

void opvoerform::Form_Load()
{
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    maakuitleg();
    showstate();
}

void opvoerform::Form_Activate()
{
    maakuitleg();
}

void opvoerform::maakuitleg()
{
    const bool gas = core::shared().frmPump.GASPUMP;
    Label50->setText(shown(maakuitlegtext(gas)));
    // A gas pump has no feeding height; what a gas pass hid stays hidden.
    if (gas) {
        for (QWidget *w : std::initializer_list<QWidget *>{Label51, Label52, Label53, opvoerhoogtebox, opvoerhoogtelabel3,
                                                            writeopvoerhoogte})
            w->hide();
    }
}

void opvoerform::showstate()
{
    const core::OpvoerformState &st = core::shared().opvoerform;
    // setText runs only on a difference, so a box being typed in keeps its cursor and selection.
    if (opvoerhoogtebox->text() != st.opvoerhoogtebox)
        opvoerhoogtebox->setText(st.opvoerhoogtebox);
    if (afvoerlengtebox->text() != st.afvoerlengtebox)
        afvoerlengtebox->setText(st.afvoerlengtebox);
    opvoerhoogtelabel3->setText(st.opvoerhoogtelabel3);
    afvoerlengtelabel3->setText(st.afvoerlengtelabel3);
}

void opvoerform::opvoerhoogtebox_GotFocus()
{
    // Focus on the height box sets its hold to 4 and holds refresh slot 4. Change calls this
    // again, so every keystroke renews the hold.
    core::shared().tools.heightboxhold = 4;
    core::holdrefresh(4);
}

void opvoerform::opvoerhoogtebox_Change()
{
    opvoerhoogtebox_GotFocus();
}

void opvoerform::opvoerhoogtebox_LostFocus()
{
    // Losing focus asks for slot 4 to refresh soon and lowers the hold to 2. The length box
    // mirrors this with slot 5.
    core::refreshsoon(4);
    core::shared().tools.heightboxhold = 2;
}

void opvoerform::afvoerlengtebox_GotFocus()
{
    core::shared().tools.lengthboxhold = 4;
    core::holdrefresh(5);
}

void opvoerform::afvoerlengtebox_Change()
{
    afvoerlengtebox_GotFocus();
}

void opvoerform::afvoerlengtebox_LostFocus()
{
    core::refreshsoon(5);
    core::shared().tools.lengthboxhold = 2;
}

bool opvoerform::modelknown(const QString &what)
{
    if (core::shownmodelknown())
        return true;
    // Its bytes depend on the model (quarter metres and the height's rewrite on an M26): not
    // written for the model of another pump, nor for one guessed. Refused as a bad entry is, with
    // a beep, and told why; the box keeps what was typed.
    beep();
    core::corebox(what + QStringLiteral(" not written: the model of the pump shown is not read yet. "
                                        "Write it again once the pump has answered its identity."),
                  QStringLiteral("Kaliver"));
    return false;
}

void opvoerform::writeopvoerhoogte_Click()
{
    core::SharedState &s = core::shared();
    // A blocked link drops the click without a beep or message.
    if (s.link.blockpumpcommands)
        return;
    // The length's rewrite too: the bars before it let the monitor lay out another pump, whose
    // model the flags decoded last need not be.
    if (!modelknown(s.tools.heightrewrite ? QStringLiteral("Feeding height for the new fill-line length")
                                          : QStringLiteral("Feeding height")))
        return;
    // The hold is raised to 5 before any check, so it stays set even when the entry is refused.
    s.tools.heightboxhold = 5;
    core::ToolState &t = s.tools;
    const std::optional<double> typed = leadingnumber(s.opvoerform.opvoerhoogtebox);
    // The length write's rewrite of an M26's height puts the last height back into the box.
    const bool rewrite = t.heightrewrite && t.lastheightcm != 0;
    // A box without a number ("...", "??") would write height 0.
    if (!typed && !rewrite) {
        beep();
        return;
    }
    double number = typed.value_or(0);
    // Heights are taken from 0 to 410 cm; anything outside that range only beeps.
    if (number < 0 || number > 410) {
        beep();
        return;
    }
    // A typed write records the height for later rewrites and shows the warning unless
    // deferredaction is 2. Refresh counter 4 is set to 20 while the box is up and to 8 after it.
    if (!t.heightrewrite) {
        t.lastheightcm = float(whole(number));
        if (s.link.deferredaction != 2) {
            s.refresh.refreshcounters[4] = 20;
            core::corebox(heightwarningtext(s.frmPump.ISM00));
            core::shared().refresh.refreshcounters[4] = 8;
        }
    } else if (t.lastheightcm != 0) {
        s.opvoerform.opvoerhoogtebox = QString::number(double(t.lastheightcm));
        number = t.lastheightcm;
        if (opvoerhoogtebox)
            opvoerhoogtebox->setText(s.opvoerform.opvoerhoogtebox);
    }
    const core::LiveValues &live = s.live;
    // Missing parameters only raise a message; the write still goes ahead with the zeros.
    if (live.feedinglength == 0 || live.lengthfactor == 0 || live.pressensheightcal == 0)
        core::corebox(QStringLiteral("height parameters not set yet"), QStringLiteral("Kaliver"));
    const qint32 v = feedingheightvalue(number, s.frmPump.ISM26, live.feedinglength, live.lengthfactor,
                                        live.feedingheightcorr);
    core::setfeedingheight(qint16(v));
    writeanimation(writeopvoerhoogte);
    replydecoder::maincontrols().setText(panel::MainControl::feedingheightlabel, QStringLiteral("??"));
}

void opvoerform::writeafvoerlengte_Click()
{
    core::SharedState &s = core::shared();
    if (s.link.blockpumpcommands || !modelknown(QStringLiteral("Fill-line length")))
        return;
    // The pump and model the length is counted and given for; its height's rewrite goes with them.
    const bool m26 = s.frmPump.ISM26;
    const QString identity = s.shown.identity;
    const quint32 link = s.shown.link;
    // The box text is replaced by what lengthentry took, shown back even when the value is
    // refused.
    const LengthEntry e = lengthentry(s.opvoerform.afvoerlengtebox, core::lengthinquarters());
    s.opvoerform.afvoerlengtebox = e.boxtext;
    showstate();
    if (!e.value) {
        beep();
        return;
    }
    core::setfeedinglength(qint16(*e.value));
    // The live length is updated at once, so the height rewrite below converts with the new
    // length.
    s.live.feedinglength = qint16(*e.value);
    writeanimation(writeafvoerlengte);
    core::SharedState &after = core::shared();
    replydecoder::maincontrols().setText(panel::MainControl::afvoerlengtelabel,
                                            QStringLiteral("L=") + after.opvoerform.afvoerlengtebox + QStringLiteral(" meter"));
    // After the write, slot 5 is held and the length hold is set to 4, as when the box has focus.
    core::holdrefresh(5);
    after.tools.lengthboxhold = 4;
    if (!m26)
        return;
    // The bars let the monitor lay out another pump: the rewrite is given for the pump shown then,
    // which must be the one whose length was written.
    if (after.shown.identity != identity || after.shown.link != link) {
        beep();
        core::corebox(QStringLiteral("Feeding height for the new fill-line length not written: the pump shown changed "
                                     "while the length was written. Write the height again on the pump whose length "
                                     "was written."),
                      QStringLiteral("Kaliver"));
        return;
    }
    const core::ScopedGuard rewriting(after.tools.heightrewrite);
    // The nested height write takes its rewrite path only while heightrewrite is set. There it
    // uses lastheightcm and skips the warning; with lastheightcm 0 and no number in the box it
    // beeps.
    writeopvoerhoogte_Click();
}

void opvoerform::beep()
{
    // Every refusal or warning beep is counted in m_beeps before the sound.
    ++m_beeps;
    QApplication::beep();
}

void opvoerform::writeanimation(QPushButton *button)
{
    // The button is reached through a QPointer and checked after each wait, so a button destroyed
    // meanwhile ends the animation.
    const QPointer<QPushButton> b(button);
    const QString saved = b->text();
    QString caption = QStringLiteral("|");
    b->setText(caption);
    // One bar is added every tenth of a second until there are 15, that is 14 waits; then the
    // saved caption comes back.
    while (caption.size() < 15) {
        core::waittenth();
        if (!b)
            return;
        caption.prepend(QLatin1Char('|'));
        b->setText(caption);
    }
    b->setText(saved);
}

void opvoerform::showEvent(QShowEvent *event)
{
    core::Form::showEvent(event);
    // Showing refreshes the explanation and the boxes; a later activation only refreshes the
    // explanation.
    Form_Activate();
    showstate();
}

void opvoerform::changeEvent(QEvent *event)
{
    core::Form::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void opvoerform::closeEvent(QCloseEvent *event)
{
    // Closing hides the window; it unloads only while the program closes down.
    if (core::shared().link.closingdown) {
        event->accept();
        return;
    }
    // The close is refused and the window hidden, so its state and the static pointer survive for
    // the next opening.
    event->ignore();
    hide();
}

bool opvoerform::eventFilter(QObject *watched, QEvent *event)
{
    const bool height = watched == opvoerhoogtebox;
    if (height || watched == afvoerlengtebox) {
        if (event->type() == QEvent::FocusIn)
            height ? opvoerhoogtebox_GotFocus() : afvoerlengtebox_GotFocus();
        else if (event->type() == QEvent::FocusOut)
            height ? opvoerhoogtebox_LostFocus() : afvoerlengtebox_LostFocus();
    }
    // The filter only watches focus changes; every event still goes on to the base filter.
    return core::Form::eventFilter(watched, event);
}

} // namespace calibration
