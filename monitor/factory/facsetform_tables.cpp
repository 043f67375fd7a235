// Page 4: the nozzle time tables. Every value is drawn as a box at a height that follows it
// (y = B - value on the table picture); the boxes are dragged or stepped, each changed row is
// written to the pump, and the selected row's out time can follow the PID I term.
#include "facsetform.h"

#include "nozzletables.h"

#include "commands.h"
#include "handlerhelpers.h"
#include "vbnumbers.h"
#include "sharedstate.h"

#include "clock.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace factory {

namespace {

// The picture's columns: the rows' in and out boxes (an out box widens to 75 while it is
// edited) with their option buttons, the edit controls beside the selected row, the present in
// and out times, the open time in ms in a column of its own (it stands 220 units above the in
// time, where the out time usually is), the running pressure.
constexpr int BoxWidth = 46, EditedWidth = 75;
// Left edges, in pixels, of the picture's columns. The controls' heights and vertical places are
// given in table units, and TablePicture::pixel turns them into pixels.
constexpr int InLeft = 8, OutLeft = 76, OptionLeft = 154, StatusLeft = 236, PresentLeft = 316, MsLeft = 364, RunLeft = 414;

// Creates a child widget of type W under parent and sets its object name and geometry in one step;
// the parent owns it through Qt's object tree.
template <class W>
W *placed(QWidget *parent, const QString &name, int x, int y, int w, int h)
{
    auto *c = new W(parent);
    c->setObjectName(name);
    c->setGeometry(x, y, w, h);
    return c;
}

} // namespace

// Creates eight row lines, one per table row, and the three lines for the present times. They keep
// LineControl's defaults until buildtimetables, showtables and placestatus set their ends and
// visibility.
TablePicture::TablePicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    for (int r = 0; r < 8; ++r)
        boxline[std::size_t(r)] = new LineControl(this, QStringLiteral("boxline(%1)").arg(r));
    Line4 = new LineControl(this, QStringLiteral("Line4"));
    Line5 = new LineControl(this, QStringLiteral("Line5"));
    Line6 = new LineControl(this, QStringLiteral("Line6"));
}

// Converts a height in table units to pixels, rounded to the nearest pixel; every vertical place
// on the picture goes through this.
int TablePicture::pixel(double units) const
{
    return int(std::lround(units / UnitsPerPixel));
}

// Draws only the lines; the boxes, options and labels are child widgets on top of it. A line's X
// ends are already pixels while its Y ends are table units passed through pixel, and a line whose
// Visible is false is skipped.
void TablePicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(200, 200, 200));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const auto line = [&](const LineControl *l) {
        if (l->Visible)
            p.drawLine(l->X1, pixel(l->Y1), l->X2, pixel(l->Y2));
    };
    p.setPen(QPen(QColor(0, 0, 160), 1));
    // A solid dark blue line per row runs from its in box to its out box. Then the present in and
    // out levels are drawn dashed green across the picture, and a thicker green upright joins
    // them.
    for (const LineControl *l : boxline)
        line(l);
    p.setPen(QPen(QColor(0, 160, 0), 1, Qt::DashLine));
    line(Line4);
    line(Line5);
    p.setPen(QPen(QColor(0, 160, 0), 2));
    line(Line6);
}

// Builds page 4 once, creating every table widget at y = 0; showtables and placestatus later move
// them to their heights. Each row's in box, out box and option get this form as event filter, so
// their mouse events reach the handlers below. Row 0's option is captioned "normal" and the others
// "off".
void facsetform::buildtimetables()
{
    QGroupBox *f = timeframe;
    Picture1 = new TablePicture(f);
    Picture1->setGeometry(8, 20, 470, 410);
    QWidget *p = Picture1;
    for (int r = 0; r < 8; ++r) {
        Ibox[std::size_t(r)] = placed<QLineEdit>(p, QStringLiteral("Ibox(%1)").arg(r), InLeft, 0, BoxWidth, Picture1->pixel(256));
        Outbox[std::size_t(r)] = placed<QLineEdit>(p, QStringLiteral("Outbox(%1)").arg(r), OutLeft, 0, BoxWidth, Picture1->pixel(256));
        Toption[std::size_t(r)] = placed<QRadioButton>(p, QStringLiteral("Toption(%1)").arg(r), OptionLeft, 0, StatusLeft - OptionLeft - 2, Picture1->pixel(256));
        Toption[std::size_t(r)]->setText(r == 0 ? QStringLiteral("normal") : QStringLiteral("off"));
        // A row line starts at the in box's right edge and ends at the out box's left edge, both
        // in pixels.
        Picture1->boxline[std::size_t(r)]->X1 = InLeft + BoxWidth;
        Picture1->boxline[std::size_t(r)]->X2 = OutLeft;
        for (QWidget *w : {static_cast<QWidget *>(Ibox[std::size_t(r)]), static_cast<QWidget *>(Outbox[std::size_t(r)]),
                           static_cast<QWidget *>(Toption[std::size_t(r)])})
            w->installEventFilter(this);
    }
    Intijdbox = placed<QLineEdit>(p, QStringLiteral("Intijdbox"), PresentLeft, 0, BoxWidth, Picture1->pixel(256));
    outtijdbox = placed<QLineEdit>(p, QStringLiteral("outtijdbox"), PresentLeft, 0, BoxWidth, Picture1->pixel(256));
    mslabel = placed<QLabel>(p, QStringLiteral("mslabel"), MsLeft, 0, RunLeft - MsLeft - 2, 16);
    runpresslabel = placed<QLabel>(p, QStringLiteral("runpresslabel"), RunLeft, 0, 46, 16);
    runlabeltxt = placed<QLabel>(p, QStringLiteral("runlabeltxt"), RunLeft, 0, 470 - RunLeft, 16);
    runlabeltxt->setText(QStringLiteral("runpress"));
    // Line4 and Line5 span the whole width, while Line6 stands upright just left of the present
    // times' column.
    Picture1->Line4->X1 = Picture1->Line5->X1 = 0;
    Picture1->Line4->X2 = Picture1->Line5->X2 = Picture1->width();
    Picture1->Line6->X1 = Picture1->Line6->X2 = PresentLeft - 4;
    // The present times' lines run across the table behind the rows: the captions at their
    // level (a row's option, the open time, the running pressure) are printed on the picture's
    // white, not struck through.
    QList<QWidget *> captions{mslabel, runpresslabel, runlabeltxt};
    for (QRadioButton *o : Toption)
        captions << o;
    for (QWidget *w : captions) {
        QPalette white = w->palette();
        white.setColor(QPalette::Window, Qt::white);
        w->setPalette(white);
        w->setBackgroundRole(QPalette::Window);
        w->setAutoFillBackground(true);
    }
    // greenbox, the "save" label and the "+" and "-" buttons stay hidden until Toption_Click
    // selects a row other than 0, or a write shows "save".
    greenbox = placed<QLabel>(p, QStringLiteral("greenbox"), StatusLeft, 0, BoxWidth, Picture1->pixel(256));
    greenbox->setFrameShape(QFrame::Box);
    greenbox->setAutoFillBackground(true);
    greenbox->setText(QStringLiteral("-"));
    Zsavelabel = placed<QLabel>(p, QStringLiteral("Zsavelabel"), StatusLeft, 0, 40, 16);
    Zsavelabel->setText(QStringLiteral("save"));
    zplusbutton = placed<QPushButton>(p, QStringLiteral("zplusbutton"), StatusLeft + BoxWidth + 4, 0, 22, 20);
    zplusbutton->setText(QStringLiteral("+"));
    zminbutton = placed<QPushButton>(p, QStringLiteral("zminbutton"), StatusLeft + BoxWidth + 4, 0, 22, 20);
    zminbutton->setText(QStringLiteral("-"));
    for (QWidget *w : {static_cast<QWidget *>(greenbox), static_cast<QWidget *>(Zsavelabel), static_cast<QWidget *>(zplusbutton),
                       static_cast<QWidget *>(zminbutton)})
        w->hide();

    // The right column.
    const int x = 490;
    const auto caption = [](QWidget *parent, int cx, int cy, const QString &text) {
        auto *l = new QLabel(text, parent);
        l->setGeometry(cx, cy, 100, 16);
        return l;
    };
    caption(f, x, 78, QStringLiteral("I term"));
    PIDIlabel = placed<QLabel>(f, QStringLiteral("PIDIlabel"), x + 100, 76, 80, 19);
    caption(f, x, 100, QStringLiteral("edit register"));
    editregbox = placed<QLineEdit>(f, QStringLiteral("editregbox"), x + 100, 98, 80, 21);
    caption(f, x, 124, QStringLiteral("polls"));
    testlabel = placed<QLabel>(f, QStringLiteral("testlabel"), x + 100, 122, 80, 19);
    caption(f, x, 146, QStringLiteral("seconds"));
    ztimerlabel = placed<QLabel>(f, QStringLiteral("ztimerlabel"), x + 100, 144, 80, 19);
    caption(f, x, 168, QStringLiteral("flow wanted"));
    pidflwantlabel = placed<QLabel>(f, QStringLiteral("pidflwantlabel"), x + 100, 166, 80, 19);
    caption(f, x, 190, QStringLiteral("zero flow"));
    zeroflowlabel = placed<QLabel>(f, QStringLiteral("zeroflowlabel"), x + 100, 188, 80, 19);
    for (QLabel *l : {PIDIlabel, testlabel, ztimerlabel, pidflwantlabel, zeroflowlabel}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAutoFillBackground(true);
    }
    caption(f, x, 224, QStringLiteral("in times"));
    Ztijdnreadbutton = placed<QPushButton>(f, QStringLiteral("Ztijdnreadbutton"), x + 100, 220, 80, 24);
    Ztijdnreadbutton->setText(QStringLiteral("read"));
    caption(f, x, 252, QStringLiteral("out times"));
    Ztijdreadoutbutton = placed<QPushButton>(f, QStringLiteral("Ztijdreadoutbutton"), x + 100, 248, 80, 24);
    Ztijdreadoutbutton->setText(QStringLiteral("read"));
    zsetineeprombutton = placed<QPushButton>(f, QStringLiteral("zsetineeprombutton"), x, 280, 180, 24);
    zsetineeprombutton->setText(QStringLiteral("set in EEprom"));
    zsetminbutton = placed<QPushButton>(f, QStringLiteral("zsetminbutton"), x, 316, 24, 24);
    zsetminbutton->setText(QStringLiteral("-"));
    // zset24button already exists, so it is only moved into the frame and placed here.
    zset24button->setParent(f);
    zset24button->setGeometry(x + 28, 316, 124, 24);
    zsetplusbutton = placed<QPushButton>(f, QStringLiteral("zsetplusbutton"), x + 156, 316, 24, 24);
    zsetplusbutton->setText(QStringLiteral("+"));
    Istbox = placed<QLineEdit>(f, QStringLiteral("Istbox"), 8, 436, 674, 21);
    Ostbox = placed<QLineEdit>(f, QStringLiteral("Ostbox"), 8, 460, 674, 21);

    // Each read button only sends its read request; nothing else happens on the click.
    connect(Ztijdnreadbutton, &QPushButton::clicked, this, [] { core::sendpumpcommand(QStringLiteral("rm 720 10")); });
    connect(Ztijdreadoutbutton, &QPushButton::clicked, this, [] { core::sendpumpcommand(QStringLiteral("rm 730 10")); });
    connect(zsetineeprombutton, &QPushButton::clicked, this, [this] { zsetineeprombutton_Click(); });
    connect(zset24button, &QPushButton::clicked, this, [this] { zset24button_Click(); });
    connect(zsetplusbutton, &QPushButton::clicked, this, [this] { zsetstep(0.5f); });
    connect(zsetminbutton, &QPushButton::clicked, this, [this] { zsetstep(-0.5f); });
    connect(zplusbutton, &QPushButton::clicked, this, [this] { zstep(1); });
    connect(zminbutton, &QPushButton::clicked, this, [this] { zstep(-1); });
    // Installs the shared hook that runs regelauto on this form, found through the shared form
    // registry; while no facsetform is loaded, qobject_cast gives null and the hook does nothing.
    core::shared().hooks.regelauto = [] {
        if (auto *w = qobject_cast<facsetform *>(core::shared().forms.loaded(QStringLiteral("facsetform"))))
            w->regelauto();
    };
}

// ---- Placing from the values

namespace {

// A table box's number, rounded (0 when it is no number).
int boxnumber(const QString &text)
{
    // std::lround rounds halves away from zero, so a value of 12.5 gives 13.
    return int(std::lround(core::valoftext(text)));
}

} // namespace

// Moves a widget vertically only. Its top goes 128 units above the level B - value, so a box 256
// units high is centred on its row line's end, and a larger value sits higher on the picture.
void facsetform::placebox(QWidget *w, double value)
{
    w->move(w->x(), Picture1->pixel(B - value - 128));
}

// Copies the shared page state onto the widgets and places every row from it. It runs after each
// change made on this page and after each adjustment, so the state, not the widgets, holds the
// values.
void facsetform::showtables()
{
    const core::FacsetformState &f = fac();
    for (int r = 0; r < 8; ++r) {
        const std::size_t i = std::size_t(r);
        // setText is skipped when the text is unchanged, because it would also move the cursor of
        // a box being typed in and clear its undo history.
        if (Ibox[i]->text() != f.Ibox[i])
            Ibox[i]->setText(f.Ibox[i]);
        if (Outbox[i]->text() != f.Outbox[i])
            Outbox[i]->setText(f.Outbox[i]);
        const int in = boxnumber(f.Ibox[i]), out = boxnumber(f.Outbox[i]);
        placebox(Ibox[i], in);
        placebox(Outbox[i], out);
        // The option sits level with its row's out box.
        placebox(Toption[i], out);
        Picture1->boxline[i]->Y1 = B - in;
        Picture1->boxline[i]->Y2 = B - out;
        // Until its table was read a row has no place of its own: all would lie on one line.
        const bool inread = !f.Ibox[i].isEmpty(), outread = !f.Outbox[i].isEmpty();
        Ibox[i]->setVisible(inread);
        Outbox[i]->setVisible(outread);
        Toption[i]->setVisible(outread);
        Picture1->boxline[i]->Visible = inread && outread;
    }
    // The present times likewise, until the first status reply.
    const bool inat = !f.Intijdbox.isEmpty(), outat = !f.outtijdbox.isEmpty();
    // Intijdbox and mslabel follow the in time. outtijdbox and both pressure labels follow the out
    // time.
    for (QWidget *w : {static_cast<QWidget *>(Intijdbox), static_cast<QWidget *>(mslabel)})
        w->setVisible(inat);
    for (QWidget *w : {static_cast<QWidget *>(outtijdbox), static_cast<QWidget *>(runpresslabel), static_cast<QWidget *>(runlabeltxt)})
        w->setVisible(outat);
    Picture1->Line4->Visible = inat;
    Picture1->Line5->Visible = outat;
    Picture1->Line6->Visible = inat && outat;
    Istbox->setText(f.Istbox);
    Ostbox->setText(f.Ostbox);
    Intijdbox->setText(f.Intijdbox);
    outtijdbox->setText(f.outtijdbox);
    PIDIlabel->setText(f.PIDIlabel);
    pidflwantlabel->setText(f.pidflwantlabel);
    zeroflowlabel->setText(f.zeroflowlabel);
    mslabel->setText(f.mslabel);
    runpresslabel->setText(f.runpresslabel);
    testlabel->setText(f.testlabel);
    // The edit register is shown in lower-case hex, the same text sendeditregister writes.
    editregbox->setText(core::hexlower(f.EditIndex));
    for (QLabel *l : {PIDIlabel, greenbox}) {
        QPalette p = l->palette();
        // The two labels take their background colour from colours held in the state.
        p.setColor(QPalette::Window, core::toQColor(l == greenbox ? f.greenboxcolour : f.PIDIlabelcolour));
        l->setPalette(p);
    }
    // "save" stays shown from a table write until the next regelauto clears the flag.
    Zsavelabel->setVisible(m_zsaveshown);
    Picture1->update();
}

// The status reply's places (the decoder has filled the values).
void facsetform::placestatus()
{
    // Places the present in and out times at their levels the same way rows are placed. mslabel
    // goes 220 units above the in box, and runlabeltxt goes 180 units below runpresslabel.
    const core::FacsetformState &f = fac();
    const int in = boxnumber(f.Intijdbox), out = boxnumber(f.outtijdbox);
    placebox(Intijdbox, in);
    mslabel->move(mslabel->x(), Picture1->pixel(B - in - 128 - 220));
    Picture1->Line4->Y1 = Picture1->Line4->Y2 = B - in;
    placebox(outtijdbox, out);
    Picture1->Line5->Y1 = Picture1->Line5->Y2 = B - out;
    Picture1->Line6->Y1 = B - in;
    Picture1->Line6->Y2 = B - out;
    runpresslabel->move(runpresslabel->x(), Picture1->pixel(B - out - 128));
    runlabeltxt->move(runlabeltxt->x(), Picture1->pixel(B - out - 128 + 180));
    // While a row is selected, its edit controls follow its out box, which the adjustment may have
    // moved.
    const int s = m_edit.row();
    if (s != 0)
        placeeditcontrols(s);
}

// greenbox, "save", "+" and "-" beside the selected row's option.
void facsetform::placeeditcontrols(int row)
{
    // The out value comes from the box's own text, not from the state. greenbox is level with the
    // option, "save" sits 225 units above it, "+" 108 units above and "-" 108 units below.
    const std::size_t r = std::size_t(row);
    const int out = boxnumber(Outbox[r]->text());
    placebox(Outbox[r], out);
    placebox(Toption[r], out);
    const int top = Toption[r]->y();
    greenbox->move(greenbox->x(), top);
    Zsavelabel->move(Zsavelabel->x(), top - Picture1->pixel(225));
    zplusbutton->move(zplusbutton->x(), top - Picture1->pixel(108));
    zminbutton->move(zminbutton->x(), top + Picture1->pixel(108));
}

// ---- The adjustment, run at the end of each status reply

void facsetform::regelauto()
{
    // The "save" flag is cleared before the adjustment, so a write made in this pass through
    // zsendoutbox sets it again and it stays shown. ztimerlabel shows the seconds since the
    // previous reply, to one decimal.
    core::FacsetformState &f = fac();
    const double now = platform::clock().secondsSinceMidnight();
    ztimerlabel->setText(QString::number(now - ZLastTimer, 'f', 1));
    ZLastTimer = now;
    m_zsaveshown = false;
    placestatus();
    QString green = greenbox->text();
    // factory::regelauto may change the selected out value and greenbox's text through these
    // references. It returns a row only when that row must be written to the pump.
    const std::optional<int> row = factory::regelauto(m_edit, f.Outbox, green, f.IfacNU, EditFactor, Largestep);
    greenbox->setText(green);
    if (row)
        zsendoutbox(*row);
    showtables();
}

// ---- Row selection

void facsetform::Toption_Click(int index)
{
    // m_blocktopoption stops the setChecked below from running this handler again.
    if (m_blocktopoption)
        return;
    // The periodic read is stopped while the selection changes and is restarted on each way out.
    ztimer1->stop();
    core::FacsetformState &f = fac();
    const int s = m_edit.row();
    if (s != 0 && s != index && !m_edit.paused()) {
        // A click on another row only pauses the editing one.
        m_edit.EditIndex = qint16(m_edit.EditIndex + 16);
        Toption[std::size_t(s)]->setText(QStringLiteral("pause"));
        sendeditregister();
        // The clicked option's signals are blocked and the editing row is checked again, so the
        // selection stays on it; the radio buttons' auto-exclusivity unchecks the clicked one.
        const QSignalBlocker quiet(Toption[std::size_t(index)]);
        m_blocktopoption = true;
        Toption[std::size_t(s)]->setChecked(true);
        m_blocktopoption = false;
        ztimer1->start();
        return;
    }
    // The row left behind gets the caption "off", its normal width, and its out value rounded to a
    // whole number. Its greenbox count is reset to "-".
    if (s != 0) {
        Toption[std::size_t(s)]->setText(QStringLiteral("off"));
        Outbox[std::size_t(s)]->resize(BoxWidth, Outbox[std::size_t(s)]->height());
        f.Outbox[std::size_t(s)] = QString::number(boxnumber(f.Outbox[std::size_t(s)]));
        greenbox->setText(QStringLiteral("-"));
        f.greenboxcolour = core::rgb(255, 255, 255);
    }
    // A new row starts paused: the register takes row + 16, the same offset that Toption_MouseDown
    // adds to pause. Row 0 gives 16 and shows no edit controls.
    m_edit.EditIndex = qint16(index + 16);
    const bool row = index != 0;
    for (QWidget *w : {static_cast<QWidget *>(greenbox), static_cast<QWidget *>(zplusbutton), static_cast<QWidget *>(zminbutton)})
        w->setVisible(row);
    if (row) {
        greenbox->setText(QStringLiteral("-"));
        f.greenboxcolour = core::rgb(255, 255, 255);
        Toption[std::size_t(index)]->setText(QStringLiteral("pause"));
        Outbox[std::size_t(index)]->resize(EditedWidth, Outbox[std::size_t(index)]->height());
        placeeditcontrols(index);
    }
    sendeditregister();
    // Selecting any row also resends the zero-flow setpoint through zset24button_Click.
    zset24button_Click();
    ztimer1->start();
    showtables();
}

void facsetform::Toption_MouseDown(int index)
{
    // Only a press on the selected row's option acts, and never on row 0. It toggles between
    // paused (register row + 16, caption "pause") and automatic editing (register equal to the
    // row, caption "autoEDIT"); for row 3 the register goes 3, 19, 3.
    if (index == 0 || index != m_edit.row())
        return;
    if (!m_edit.paused()) {
        m_edit.EditIndex = qint16(m_edit.EditIndex + 16);
        Toption[std::size_t(index)]->setText(QStringLiteral("pause"));
    } else {
        m_edit.EditIndex = qint16(index);
        Toption[std::size_t(index)]->setText(QStringLiteral("autoEDIT"));
    }
    sendeditregister();
}

void facsetform::sendeditregister()
{
    // The register value goes to the state, to the pump and to editregbox, so all three agree. For
    // example, 19 sends "wm 74a 13".
    fac().EditIndex = m_edit.EditIndex;
    core::sendpumpcommand(QStringLiteral("wm 74a ") + core::hexlower(m_edit.EditIndex));
    editregbox->setText(core::hexlower(m_edit.EditIndex));
}

// ---- Dragging and steps

void facsetform::tablebox_MouseDown(int y)
{
    // Stores the press's y less 1000 as a mark of a new press. The move handler adds the 1000 back
    // while the mark is below -400.
    m_ycatch = y - 1000;
}

void facsetform::tablebox_MouseMove(bool out, int index, Qt::MouseButtons buttons, int y)
{
    if (!(buttons & Qt::LeftButton) || index == 0)
        return;
    if (m_ycatch < -400)
        m_ycatch += 1000;
    // One step per 200 of y between the press and the pointer, and moving up raises the value. For
    // example, with the mark at 300, a pointer at 100 gives d = round(200 / 200) = 1.
    const int d = int(std::lround((m_ycatch - y) / 200.0));
    if (d == 0)
        return;
    core::FacsetformState &f = fac();
    const std::size_t r = std::size_t(index);
    QString &box = out ? f.Outbox[r] : f.Ibox[r];
    // The value stays within 0..LongestTime, and moved is the change left after clamping, so at a
    // limit nothing is added to the tallies.
    const int value = std::clamp(boxnumber(box) + d, 0, LongestTime);
    const int moved = value - boxnumber(box);
    box = QString::number(value);
    // Only out values feed the edit tallies and greenbox's running count.
    if (out) {
        m_edit.BoxWaardeSchoon += float(moved);
        m_edit.BoxWaarde += float(moved);
        greenbox->setText(QString::number(boxnumber(greenbox->text()) + moved));
    }
    showtables();
    if (out && m_edit.row() == index)
        placeeditcontrols(index);
}

void facsetform::tablebox_MouseUp(bool out, int index, Qt::MouseButton button)
{
    // Releasing the left button writes the dragged row to the pump; row 0 is never dragged or
    // written here.
    if (button != Qt::LeftButton || index == 0)
        return;
    if (out)
        zsendoutbox(index);
    else
        zsendibox(index);
}

// Steps the selected row's out value with the same clamping and tallies as a drag, then writes it
// at once. Nothing happens while no row is selected.
void facsetform::zstep(int step)
{
    const int s = m_edit.row();
    if (s == 0)
        return;
    core::FacsetformState &f = fac();
    const std::size_t r = std::size_t(s);
    const int value = std::clamp(boxnumber(f.Outbox[r]) + step, 0, LongestTime);
    const int moved = value - boxnumber(f.Outbox[r]);
    m_edit.BoxWaardeSchoon += float(moved);
    m_edit.BoxWaarde += float(moved);
    greenbox->setText(QString::number(boxnumber(greenbox->text()) + moved));
    f.Outbox[r] = QString::number(value);
    zsendoutbox(s);
    showtables();
}

// ---- Writes

void facsetform::zsendibox(int row)
{
    // tabletime checks the row's in value; a rejected value beeps and sends nothing. Otherwise the
    // row's commands go out, Istbox is rebuilt from the whole in table, and "save" is shown.
    core::FacsetformState &f = fac();
    const std::optional<int> v = tabletime(f.Ibox[std::size_t(row)]);
    if (!v) {
        beep();
        return;
    }
    for (const QString &c : inrowcommands(row, *v))
        core::sendpumpcommand(c);
    f.Istbox = tablebyteline(f.Ibox);
    m_zsaveshown = true;
    showtables();
}

// Works like zsendibox for the out table. It also moves the row line's out end to the checked
// value before sending.
void facsetform::zsendoutbox(int row)
{
    core::FacsetformState &f = fac();
    const std::optional<int> v = tabletime(f.Outbox[std::size_t(row)]);
    if (!v) {
        beep();
        return;
    }
    Picture1->boxline[std::size_t(row)]->Y2 = B - *v;
    for (const QString &c : outrowcommands(row, *v))
        core::sendpumpcommand(c);
    f.Ostbox = tablebyteline(f.Outbox);
    m_zsaveshown = true;
    showtables();
}

void facsetform::zsetineeprombutton_Click()
{
    // The out table goes to EEPROM only when outtimeseepromcommands accepts all of it; otherwise
    // it beeps and sends nothing.
    const std::optional<QStringList> c = outtimeseepromcommands(fac().Outbox);
    if (!c) {
        beep();
        return;
    }
    for (const QString &line : *c)
        core::sendpumpcommand(line);
}

// Shows the zero-flow setpoint on the button with two decimals and sends its commands.
void facsetform::zset24button_Click()
{
    core::FacsetformState &f = fac();
    f.zset24button = QStringLiteral("set ") + QString::number(double(f.SetZeroflow), 'f', 2);
    zset24button->setText(f.zset24button);
    for (const QString &c : zeroflowcommands(f.SetZeroflow))
        core::sendpumpcommand(c);
}

// Moves the setpoint in half steps within 0..255.5 and shows it without sending anything; only the
// button sends it. For example, 255.0 + 0.5 gives 255.5, and a further "+" stays at 255.5.
void facsetform::zsetstep(float step)
{
    core::FacsetformState &f = fac();
    f.SetZeroflow = std::clamp(f.SetZeroflow + step, 0.0f, 255.5f);
    f.zset24button = QStringLiteral("set ") + QString::number(double(f.SetZeroflow));
    zset24button->setText(f.zset24button);
}

} // namespace factory
