/*
 * Builds the "PID info" help window: a fixed-size form laid out in twips, a drawn sketch of a
 * regulation curve, eight caption labels and a read-only text pane. The constructor and
 * Form_Unload both go through setdesigncaptions, which puts the labels back to their design
 * captions and empties the text. Form_Load then places the window next to the PID window, writes
 * the defaults of the current pumping mode into the labels and appends the help lines. addinfoline
 * keeps two copies of the text in step: the CR LF string that Ttext returns and the pane's
 * contents.
 */
#include "pidinfoform.h"

#include "frmpump.h"
#include "pidform.h"
#include "sharedstate.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>

namespace pid {

namespace {

// Converts twips to pixels at 15 twips per pixel, truncating: the window's 5130 x 6690 twips
// become 342 x 446 pixels.
constexpr int infopx(int twips)
{
    return twips / 15;
}

// The help text, line by line.
const char *const HelpLines[] = {
    "            PID information",
    "",
    "PID regulation for LN2 is not so easy as for normal direct responce heater or cooling.",
    "Because of the long delays, and the boil effect of the LN2 in the fill hose, some extra regulation parameters are build-in.",
    "Make sure that the end of the fill hose is higher than the pump, so that the fill hose can be filled with LN2.",
    "",
    "If the application is lower, bend the fill hose so that just before the end a reservoir of LN2 is in the fill hose, and "
    "that the pump fills this reservoir, and the reservoir gently overflows into the application",
    "The shorter the fill hose is, the better the regulation will be.",
    "",
    "When the regulation starts, the pump uses the first PID time constant, Td_B, the 'boost' constant.",
    "The regulation reacts relative fast when the temperature comes near the wanted temperature.",
    "",
    "When the wanted temperature is almost reached, during the next 80 seconds the TD time contant will increase upto the "
    "second time constant, Td_S.",
    "This reacts a little smoother.",
    "",
    "When temperature changes from too high to too low, or back, a new boost will extra increase or decrease the pressure.",
    "",
    "If the temperature goes much out of reach, or when a new wanted temperature is set, it will go into 'boost' again.",
    "",
    "Very slow variations of the wanted temperature do not cause a boost.",
    "",
    "The Dfactor can be adjusted for more influence when the cold capacity of the application is higher.",
    "",
    "             Adjusting Flowrate",
    "For optimising, the flowrate should be set so, that in the steady situation the pump is regulating on about 50% of the "
    "maximum flowrate. (Flow allowed x%) ",
    "During boost, it will use the maximum flowrate to fill, until the temperature reaches the wanted temperature.",
    "If the flowrate is set too high, the pump can not regulate back fast enough to prevent an undershoot.",
    "",
    "             External heater",
    "To make the temperature more stable, using an extra heater could improve a lot.",
    "The pump can drive an external heater, connected on two pins of the 25pD connector on the pump.",
    "These pins can drive a transistor, steering a power supply.",
    "For very small samples, a halogeen lamp could do perfect warming up during undershoots.",
    "For bigger applications, a heating coil could be steered from this powersupply.",
    "The powersupply would be steered ON and OFF with a duty cycle of 1 second.",
    "Contact us for more details",
};

// A regulation curve as the help draws it: the temperature falls in a boost and settles around
// the wanted temperature; the small square marks the set point.
class RegulationPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const int w = width(), h = height();
        p.drawLine(10, 8, 10, h - 10);          // temperature axis
        p.drawLine(10, h - 10, w - 8, h - 10);  // time axis
        p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
        // The picture is 1815 twips, so 121 pixels, high, which puts the wanted line at y 80.
        const int wanted = h * 2 / 3;
        p.drawLine(10, wanted, w - 8, wanted);
        p.setPen(QPen(QColor(0, 0, 192), 1));
        // Screen y grows downward, so the curve starts high at the top left and swings 8 below, 6
        // above, 4 below and 2 above the wanted line. It then runs flat on that line, and its last
        // point follows the width.
        const QPoint curve[] = {{12, 14}, {40, 40}, {62, wanted + 8}, {78, wanted - 6}, {96, wanted + 4},
                                {114, wanted - 2}, {w - 10, wanted}};
        p.drawPolyline(curve, int(std::size(curve)));
        p.setBrush(QColor(192, 0, 0));
        p.drawRect(w - 16, wanted - 3, 6, 6);
    }
};

} // namespace

PIDinfoform::PIDinfoform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("PID info"));
    setescapecloses(true);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    setFixedSize(infopx(5130), infopx(6690));
    Picture1 = new RegulationPicture(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(infopx(120), infopx(120), infopx(2355), infopx(1815));
    Label1 = new QLabel(QStringLiteral("Defaults"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(infopx(2640), infopx(60), infopx(780), infopx(240));
    modelabel4 = new QLabel(this);
    modelabel4->setObjectName(QStringLiteral("modelabel4"));
    modelabel4->setGeometry(infopx(3420), infopx(60), infopx(1560), infopx(240));
    // Eight labels stacked 16 pixels (240 twips) apart; Form_Load writes the mode's defaults into
    // the first five or seven of them.
    for (int k = 0; k < 8; ++k) {
        Td_Blabel[k] = new QLabel(this);
        Td_Blabel[k]->setObjectName(QStringLiteral("Td_Blabel(%1)").arg(k));
        Td_Blabel[k]->setGeometry(infopx(2580), infopx(420 + 240 * k), infopx(2400), infopx(240));
    }
    T = new QPlainTextEdit(this);
    T->setObjectName(QStringLiteral("T"));
    T->setGeometry(infopx(0), infopx(2160), infopx(5055), infopx(4395));
    T->setReadOnly(true);
    T->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setdesigncaptions();
}

void PIDinfoform::setdesigncaptions()
{
    // Indices 0 to 3 read Td_B = 8sec, 4 to 6 a single blank and 7 nothing. Form_Load overwrites
    // at least the first five, so only the blanks of 5 and 6 and the empty 7 can remain.
    for (int k = 0; k < 8; ++k)
        Td_Blabel[k]->setText(k < 4 ? QStringLiteral("Td_B = 8sec") : k < 7 ? QStringLiteral(" ") : QString());
    modelabel4->clear();
    m_text.clear();
    T->clear();
}

void PIDinfoform::addinfoline(const QString &line)
{
    // m_text gets CR LF after every line, the last included; the pane gets the line as a new
    // paragraph.
    m_text += line + QStringLiteral("\r\n");
    T->appendPlainText(line);
}

void PIDinfoform::Form_Load()
{
    // 1. Below and left of the PID window, with the main window's icon.
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    // Runs only when the PID window is loaded: 1000 twips left and 3500 down become 66 and 233
    // pixels. Otherwise the window keeps its position.
    if (const QWidget *pid = PIDform::loadedinstance())
        move(pid->x() - infopx(1000), pid->y() + infopx(3500));
    // 2.
    m_text.clear();
    // Cleared here so that loading again does not append the help lines to the previous copy.
    T->clear();
    // 3. The defaults of the working mode.
    const qint16 mode = core::shared().frmPump.PUMPINGMOODE;
    QStringList defaults;
    // Modes 6 and 17 share one list and both show as 6. Mode 22 gets seven entries, including the
    // two injection values. Any other mode shows its own number with the third list, e.g. mode 3
    // reads "pumpmode= 3".
    if (mode == 6 || mode == 17) {
        modelabel4->setText(QStringLiteral("pumpmode=") + QStringLiteral("   6"));
        defaults = {QStringLiteral("Td_B =  4 sec."), QStringLiteral("Td_S = 11 sec."), QStringLiteral("P_factor = 8"),
                    QStringLiteral("I_factor = 8"), QStringLiteral("D_factor = 8")};
    } else if (mode == 22) {
        modelabel4->setText(QStringLiteral("pumpmode= 22"));
        defaults = {QStringLiteral("Td_B = 4 sec."),          QStringLiteral("Td_S = 12 sec."),
                    QStringLiteral("P_factor = 16"),          QStringLiteral("I_factor = 8"),
                    QStringLiteral("D_factor = 0"),           QStringLiteral("InjectInfluences = 16 "),
                    QStringLiteral("InjectBoost = 16 ")};
    } else {
        modelabel4->setText(QStringLiteral("pumpmode= ") + QString::number(mode));
        defaults = {QStringLiteral("Td_B = 5 sec."), QStringLiteral("Td_S = 14 sec."), QStringLiteral("P_factor = 8"),
                    QStringLiteral("I_factor = 8"), QStringLiteral("D_factor = 10")};
    }
    // Writes as many labels as the list has entries, five or seven, so it stays within the eight
    // labels; the rest keep their design captions.
    for (int k = 0; k < defaults.size(); ++k)
        Td_Blabel[k]->setText(defaults[k]);
    // 4. The help text.
    for (const char *line : HelpLines)
        addinfoline(QString::fromLatin1(line));
    // Appending leaves the cursor at the end; moving it to the start opens the pane on the first
    // help line.
    T->moveCursor(QTextCursor::Start);
}

void PIDinfoform::Form_Unload()
{
    // Restores the constructor's state, so a window that is loaded again shows only the new mode's
    // defaults.
    setdesigncaptions();
}

void PIDinfoform::closeEvent(QCloseEvent *event)
{
    // Closed, the window unloads: the next "Info" builds it for the mode of that moment.
    event->accept();
    core::shared().forms.unload(objectName());
}

} // namespace pid
