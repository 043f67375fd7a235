// The factory window's load, tab pages and layout, the state it shows and its small handlers.
#include "facsetform.h"

#include "factorylogic.h"

#include "errorform.h"
#include "followreplies.h"
#include "frmpump.h"
#include "tabstrips.h"

#include "commands.h"
#include "gating.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "paths.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>

namespace factory {

namespace {

// Fifteen twips per pixel: widget pixels are multiplied by this for the layout and mouse
// arithmetic, and the results are divided back before any widget is moved.
constexpr int Twips = 15;

// These overloads write only on a change, because showstate runs after every decoded reply;
// rewriting an unchanged line edit would reset its cursor and selection while the user types.
void settext(QLabel *l, const QString &t)
{
    if (l->text() != t)
        l->setText(t);
}

void settext(QLineEdit *e, const QString &t)
{
    if (e->text() != t)
        e->setText(t);
}

void settext(QAbstractButton *b, const QString &t)
{
    if (b->text() != t)
        b->setText(t);
}

// A label's background, 0x00BBGGRR; 0 is the window's own.
void setbackground(QLabel *l, quint32 colour)
{
    QPalette p = l->palette();
    // A value of 0 takes the application palette's window colour; any other value is converted by
    // core::toQColor.
    p.setColor(QPalette::Window, colour == 0 ? QApplication::palette().color(QPalette::Window) : core::toQColor(colour));
    l->setPalette(p);
}

using core::setchecked;

} // namespace

// Every handler and showstate read and write this single shared object, which the reply decoder
// also fills.
core::FacsetformState &fac()
{
    return core::shared().facsetform;
}

void facsetform::connecthandlers()
{
    // The page follows the current tab, however it was chosen.
    mainwindow::followcurrenttab(TabStrip1->tabs, [this] { return m_pageshown - 1; }, [this] { TabStrip1_Click(); });
    mainwindow::stripkeys(TabStrip1->tabs, this);
    // After each tick the timer is restarted only while page 4 is selected or the tab strip is
    // gone; on any other page it stays stopped until zettabblad starts it.
    connect(ztimer1, &platform::ClockTimer::timeout, this, [this] {
        ztimer1_Timer();
        if (!TabStrip1 || TabStrip1->selectedIndex() == 4)
            ztimer1->start();
    });
    connect(m_pingdeadline, &platform::ClockTimer::timeout, this, [this] { pingexpired(); });

    // Wraps each button's handler so that showstate follows it, and the state the handler changed
    // appears at once.
    const auto click = [this](QAbstractButton *b, void (facsetform::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] {
            (this->*handler)();
            showstate();
        });
    };
    click(errformviewbutton, &facsetform::errformviewbutton_Click);
    click(forcesinglecheck, &facsetform::forcesinglecheck_Click);
    click(blockhoogverzetCheck, &facsetform::blockhoogverzetCheck_Click);
    click(clearhoogverzetbutton, &facsetform::clearhoogverzetbutton_Click);
    click(Doautoheightbutton, &facsetform::Doautoheightbutton_Click);
    click(zeroflwritebutton, &facsetform::zeroflwritebutton_Click);
    click(ramoption, &facsetform::ramoption_Click);
    click(eepromoption, &facsetform::eepromoption_Click);
    click(ramromreadbutton, &facsetform::ramromreadbutton_Click);
    click(ramromwritebutton, &facsetform::ramromwritebutton_Click);
    click(pingbutton, &facsetform::pingbutton_Click);
    click(debugbutton, &facsetform::debugbutton_Click);
    click(loaddriverdebugcheck, &facsetform::loaddriverdebugcheck_Click);
    click(viewupdatefilesbutton, &facsetform::viewupdatefilesbutton_Click);
    click(zerobutton, &facsetform::zerobutton_Click);
    click(PIDscreenbutton, &facsetform::PIDscreenbutton_Click);
    click(ONbutton, &facsetform::ONbutton_Click);
    click(OFFbutton, &facsetform::OFFbutton_Click);
    click(maxoffbutton, &facsetform::maxoffbutton_Click);
    click(Onminclrbutton, &facsetform::Onminclrbutton_Click);
    click(PIDreadibutton, &facsetform::PIDreadibutton_Click);
    click(readfrozenbutton, &facsetform::readfrozenbutton_Click);
    click(presarrresetbutton, &facsetform::presarrresetbutton_Click);
    click(presscalbutton, &facsetform::presscalbutton_Click);
    click(timer8ONcheck, &facsetform::timer8ONcheck_Click);
    click(Mainbutton, &facsetform::Mainbutton_Click);
    click(Extrabutton, &facsetform::Extrabutton_Click);
    click(settempstpointbutton, &facsetform::settempstpointbutton_Click);
    click(rawISbutton, &facsetform::rawISbutton_Click);
    click(argonpumpcheck, &facsetform::argonpumpcheck_Click);
    click(autoflowcheck, &facsetform::autoflowcheck_Click);
    // The tick as the window shows it, for the calibration window's autoflow page.
    fac().autoflowcheck = autoflowcheck->isChecked();
    connect(autoflowcheck, &QCheckBox::toggled, this, [](bool on) { fac().autoflowcheck = on; });
    click(pumpmodelwritebutton, &facsetform::pumpmodelwritebutton_Click);
    click(resetbutton, &facsetform::resetbutton_Click);
    click(writegasheaterbutton, &facsetform::writegasheaterbutton_Click);
    click(valve12vcheck, &facsetform::valve12vcheck_Click);
    // The state is set directly, with no showstate after it.
    connect(graph2check, &QCheckBox::clicked, this, [](bool on) { fac().graph2check = on; });

    // A user's pick in a list runs its click; a selection shown by the code does not.
    connect(modelistbox, &QListWidget::itemClicked, this, [this] {
        modelistbox_Click();
        showstate();
    });
    connect(pumptypecombo, &QComboBox::activated, this, [this] {
        pumptypecombo_Click();
        showstate();
    });
    // Neither combo is followed by showstate, unlike the pumptypecombo connection above.
    connect(PIDforcecombo, &QComboBox::activated, this, [this] { PIDforcecombo_Click(); });
    connect(Largestepcombo, &QComboBox::activated, this, [this] { Largestepcombo_Click(); });

    // The sliders' changes, the user's and the code's alike, run their change handling.
    connect(MainSlider, &QScrollBar::valueChanged, this, [this] { MainSlider_Change(); });
    connect(ExtraSlider, &QScrollBar::valueChanged, this, [this] { ExtraSlider_Change(); });
    connect(tempslider, &QScrollBar::valueChanged, this, [this] { tempslider_Change(); });

    click(writeemptycalbutton, &facsetform::writeemptycalbutton_Click);
    click(reademptycalbutton, &facsetform::reademptycalbutton_Click);
    click(write_196calbutton, &facsetform::write_196calbutton_Click);

    // Text boxes the decoder fills: a user's edit goes to the state through its setter; the
    // calibration boxes of item 13 hold it while they are edited.
    for (const CalibrationBox &b : calibrationboxes()) {
        // The setter is captured as a pointer to member, so each box writes its own field of the
        // state.
        connect(b.box, &QLineEdit::textEdited, this, [set = b.set](const QString &t) { (fac().*set)(t); });
        // The filter sees these boxes' focus events and calls holdrefresh for them.
        b.box->installEventFilter(this);
    }
    connect(cal_196box, &QLineEdit::textEdited, this, [](const QString &t) { fac().cal_196box = t; });
    connect(databox, &QLineEdit::textEdited, this, [](const QString &t) { fac().databox = t; });
    connect(gasheaterbox, &QLineEdit::textEdited, this, [](const QString &t) { fac().gasheaterbox = t; });
    connect(pumpmodelbox, &QLineEdit::textEdited, this, [](const QString &t) { fac().pumpmodelbox = t; });
    for (QWidget *w : {static_cast<QWidget *>(pumpmodelbox), static_cast<QWidget *>(levelsetframe),
                       static_cast<QWidget *>(tempsetpointframe)})
        w->installEventFilter(this);
    // With tracking on, move events arrive without a button held; the window's own moves feed
    // Form_MouseMove, and moves over the frames reset the block counter.
    levelsetframe->setMouseTracking(true);
    tempsetpointframe->setMouseTracking(true);
    setMouseTracking(true);

    for (int r = 0; r < 8; ++r) {
        // Only the option being turned on calls Toption_Click, so the one that exclusivity turns
        // off does not call it a second time.
        connect(Toption[std::size_t(r)], &QRadioButton::toggled, this, [this, r](bool on) {
            if (on)
                Toption_Click(r);
        });
        // With tracking off, a box receives move events only while a button is held, so
        // tablebox_MouseMove runs during drags only.
        Ibox[std::size_t(r)]->setMouseTracking(false);
    }
    connect(Pic1, &ChartPicture::mouseDown, this, [this](Qt::MouseButton b, int x, int y) { Pic1_MouseDown(b, x, y); });
    // After each decoded reply the controls are refreshed, but only once the window has loaded.
    core::followreplies(this, [this] {
        if (isLoaded())
            showstate();
    });
}

bool facsetform::eventFilter(QObject *watched, QEvent *event)
{
    // The table boxes and row options of page 4.
    for (int r = 0; r < 8; ++r) {
        const std::size_t i = std::size_t(r);
        const bool in = watched == Ibox[i], out = watched == Outbox[i];
        if (watched == Toption[i] && event->type() == QEvent::MouseButtonPress) {
            // A press on the selected option raises only this; a press on another one is
            // followed by its selection.
            Toption_MouseDown(r);
        } else if ((in || out)
                   && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                       || event->type() == QEvent::MouseButtonRelease)) {
            auto *m = static_cast<QMouseEvent *>(event);
            // Mouse y is converted to twips at 15 per pixel for the table handlers.
            const int y = int(m->position().y()) * 15;
            if (event->type() == QEvent::MouseButtonPress)
                tablebox_MouseDown(y);
            else if (event->type() == QEvent::MouseMove)
                tablebox_MouseMove(out, r, m->buttons(), y);
            else
                tablebox_MouseUp(out, r, m->button());
        }
    }
    const auto calibration = [this, watched] {
        for (const CalibrationBox &b : calibrationboxes()) {
            if (watched == b.box)
                return true;
        }
        return false;
    };
    // A calibration box taking focus calls holdrefresh(13); a press on feedingheihtCorrbox also
    // calls it, which catches a click on that box even while it already has focus.
    if (event->type() == QEvent::FocusIn) {
        if (calibration())
            core::holdrefresh(13);
        else if (watched == pumpmodelbox)
            pumpmodelbox_GotFocus();
    } else if (event->type() == QEvent::MouseButtonPress && watched == feedingheihtCorrbox) {
        core::holdrefresh(13);
    } else if (event->type() == QEvent::MouseMove) {
        if (watched == levelsetframe)
            levelsetframe_MouseMove();
        else if (watched == tempsetpointframe)
            tempsetpointframe_MouseMove();
    }
    // No event is consumed here: every event also reaches the base class.
    return FacsetformBase::eventFilter(watched, event);
}

// Twelve boxes, each with its state text and setter; connecthandlers, eventFilter and showstate
// all walk this list, which is built afresh on each call.
QList<facsetform::CalibrationBox> facsetform::calibrationboxes() const
{
    using S = core::FacsetformState;
    return {
        {dewaremptyboxR, &S::dewaremptyboxR, &S::setdewaremptyboxR}, {dewaremptyboxS, &S::dewaremptyboxS, &S::setdewaremptyboxS},
        {NozzEmptybox, &S::NozzEmptybox, &S::setNozzEmptybox},       {dewarmidboxR, &S::dewarmidboxR, &S::setdewarmidboxR},
        {dewarmidboxS, &S::dewarmidboxS, &S::setdewarmidboxS},       {Nozzmidbox, &S::Nozzmidbox, &S::setNozzmidbox},
        {dewarfullboxR, &S::dewarfullboxR, &S::setdewarfullboxR},    {dewarfullboxS, &S::dewarfullboxS, &S::setdewarfullboxS},
        {NozzFullbox, &S::NozzFullbox, &S::setNozzFullbox},          {feedingheihtCorrbox, &S::feedingheihtCorrbox, &S::setfeedingheihtCorrbox},
        {nozzCalbox, &S::nozzCalbox, &S::setnozzCalbox},             {multiheadbox, &S::multiheadbox, &S::setmultiheadbox},
    };
}

void facsetform::Form_Load()
{
    core::SharedState &s = core::shared();
    core::FacsetformState &f = s.facsetform;
    // 1. The main window's icon.
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    // 2. Nozzle table page: base line and zero-flow set point.
    B = 4350;
    // The caption becomes "set 24.00".
    f.SetZeroflow = 24;
    f.zset24button = QStringLiteral("set ") + QString::number(f.SetZeroflow, 'f', 2);
    // 3. Controls shown by firmware and model.
    core::applyfirmwarefeatures();
    // 4. "clear hoogverzet" is never shown.
    clearhoogverzetbutton->hide();
    // 5. The selected tab's layout.
    TabStrip1_Click();
    // 6. The driver-debug marker ticks "load on start"; its click then finds the file present.
    if (QFile::exists(platform::dataFolder() + QStringLiteral("/debugdriver.sys")) && !loaddriverdebugcheck->isChecked()) {
        loaddriverdebugcheck->setChecked(true);
        loaddriverdebugcheck_Click();
    }
    // 7. Both cursors above the chart.
    Cursery = -1;
    // Y -1 for the first cursor and Cursery - 30 = -31 for the second place both lines above row 0
    // of the chart.
    Pic1->cursorline->Y1 = Pic1->cursorline->Y2 = -1;
    Pic1->cursorline2->Y1 = Pic1->cursorline2->Y2 = Cursery - 30;
    // 8. The mode-overrule list "0" to "F", hidden until the model allows an overrule.
    {
        // The blocker keeps the list's selection signals quiet while it is refilled.
        const QSignalBlocker quiet(modelistbox);
        modelistbox->clear();
        for (int m = 0; m < 16; ++m)
            modelistbox->addItem(QString::number(m, 16).toUpper());
    }
    f.modelistboxvisible = false;
    f.overrulelabelvisible = false;
    // 9. Page 1, or the selected tab's page on an M26.
    qint16 page = s.frmPump.ISM26 ? 0 : 1;
    zettabblad(page);
    // 10. The model-code list.
    pumptypecombo->clear();
    pumptypecombo->addItems(pumptypeentries());
    // Index -1 leaves no model code selected.
    pumptypecombo->setCurrentIndex(-1);
    // 11. The PID force list: "8" selected.
    PIDforcecombo->clear();
    // This gives nine items, 1, 2, 4 up to 256; index 3 is "8", and the handler then applies it.
    for (int v = 1; v <= 256; v *= 2)
        PIDforcecombo->addItem(QString::number(v));
    PIDforcecombo->setCurrentIndex(3);
    PIDforcecombo_Click();
    // 12. The large step list: 30.
    Largestepcombo->clear();
    for (int v : {10, 20, 30, 40, 50, 75, 100})
        Largestepcombo->addItem(QString::number(v));
    // Index 2 is "30", which matches the value of Largestep set next.
    Largestepcombo->setCurrentIndex(2);
    Largestep = 30;
    // 13. The working mode.
    const QString mode = QStringLiteral("pumpmode = ") + QString::number(s.frmPump.PUMPINGMOODE);
    pumpmodelabel->setText(mode);
    pumpmodelabel2->setText(mode);
    // 14. The strip chart's segments: x i to i + 1; the traces the chart never moves parked.
    for (int i = 0; i < ChartPicture::Segments; ++i) {
        for (ChartPicture::Trace *t : {&Pic1->flwantlijn, &Pic1->PIDcopylijn, &Pic1->pressline, &Pic1->zeroflowline, &Pic1->Lein}) {
            (*t)[std::size_t(i)]->X1 = i;
            (*t)[std::size_t(i)]->X2 = i + 1;
        }
        for (ChartPicture::Trace *t : {&Pic1->pressline, &Pic1->heaterline, &Pic1->TMBline, &Pic1->PIDerbijlijn})
            (*t)[std::size_t(i)]->Y1 = (*t)[std::size_t(i)]->Y2 = -1;
    }
    Pic1->update();
    // Runs last, so the controls show the state as all the steps above left it.
    showstate();
}

void facsetform::Form_Unload()
{
    // Both timers are stopped, so no tick or ping deadline runs after the window unloads.
    ztimer1->stop();
    m_pingdeadline->stop();
}

void facsetform::TabStrip1_Click()
{
    // Page 0 makes zettabblad lay out the selected tab.
    qint16 page = 0;
    zettabblad(page);
}

void facsetform::zettabblad(qint16 &page)
{
    core::SharedState &s = core::shared();
    // 1., 2. Captions; the model box is no longer being edited.
    const QString mode = QStringLiteral("pumpmode = ") + QString::number(s.frmPump.PUMPINGMOODE);
    pumpmodelabel->setText(mode);
    pumpmodelabel2->setText(mode);
    s.tools.pumpmodelboxedit = false;
    // 3. The in-house legend, built afresh.
    eigenlabel->clear();
    if (s.paths.inhousecomputer) {
        QString legend;
        for (const QString &line : inhouselegend())
            legend += line + QStringLiteral("\r\n");
        eigenlabel->setText(legend);
    }
    eigenlabel->setVisible(s.paths.inhousecomputer);
    // 4. Page 0: the selected tab.
    if (page == 0)
        page = qint16(TabStrip1->selectedIndex());
    // Outside 1 to 4 the captions and legend are updated, but the layout, m_pageshown and the
    // timer are left unchanged.
    if (page < 1 || page > 4)
        return;
    // Read back by the tab follower's lambda as m_pageshown - 1.
    m_pageshown = page;

    // 5. The page's frame F beside the tab strip, the strip and the window around it (twips).
    const int stripLeft = TabStrip1->x() * Twips;
    const int stripTop = TabStrip1->y() * Twips;
    QGroupBox *pages[] = {frameM26, levelsetframe, tempsetpointframe, vesselframe, pumptypeframe, timeframe};
    QGroupBox *F = nullptr;
    QGroupBox *shown = nullptr;
    switch (page) {
    case 1:
        F = shown = frameM26;
        break;
    case 2:
        switch (page2frame(s.frmPump.ISM21, s.frmPump.ISM23, s.frmPump.ISM26, s.frmPump.PUMPINGMOODE, s.pump.firmwareversion)) {
        case SetpointFrame::Level:
            F = shown = levelsetframe;
            break;
        case SetpointFrame::Temperature:
            F = shown = tempsetpointframe;
            break;
        // No frame is shown, but levelsetframe still supplies the size for the layout below.
        case SetpointFrame::None:
            F = levelsetframe;
            break;
        }
        break;
    case 3:
        F = shown = pumptypeframe;
        break;
    default:
        F = shown = timeframe;
        break;
    }
    // Every frame except the one shown is hidden; on page 2 vesselframe is hidden here and shown
    // again below.
    for (QGroupBox *p : pages) {
        if (p != shown)
            p->hide();
    }
    // On pages 1 and 4 the frame sits 40 twips higher than the strip's top; it is placed 380 twips
    // to the right of the strip's left edge.
    const int frameTop = (page == 1 || page == 4) ? stripTop - 40 : stripTop;
    F->move((stripLeft + 380) / Twips, frameTop / Twips);
    const int fw = F->width() * Twips;
    const int fh = F->height() * Twips;
    // For example, a 400 x 300 pixel frame gives 6000 x 4500 twips, so the strip is 6500 x 4600
    // (433 x 306 pixels after integer division) and the window is 6650 x 5120 (443 x 341 pixels).
    int stripWidth = fw + 500;
    const int stripHeight = fh + 100;
    int windowWidth = fw + 650;
    const int windowHeight = fh + 620;
    if (shown)
        shown->show();
    // Page 2 places the vessel frame right of the strip, widens the strip by its width plus 100
    // twips, and sets the window 100 twips wider than the strip.
    if (page == 2) {
        vesselframe->move((stripWidth + stripLeft + 40) / Twips, stripTop / Twips);
        vesselframe->show();
        stripWidth += vesselframe->width() * Twips + 100;
        windowWidth = stripWidth + 100;
    }
    TabStrip1->resize(stripWidth / Twips, stripHeight / Twips);
    setFixedSize(windowWidth / Twips, windowHeight / Twips);
    if (isVisible())
        platform::keeponscreen(this);
    // The nozzle tables' status poll runs on page 4 only.
    if (page == 4) {
        // A timer that is already running is left as it is rather than started again.
        if (!ztimer1->isActive())
            ztimer1->start();
    } else {
        ztimer1->stop();
    }
    TabStrip1->update();
}

void facsetform::Form_MouseMove(int x, int y)
{
    // The position arrives in twips from mouseMoveEvent and is stored in the shared password
    // state.
    core::shared().password.pswformleft = x;
    core::shared().password.pswformtop = y;
}

void facsetform::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    Form_MouseMove(at.x() * Twips, at.y() * Twips);
    FacsetformBase::mouseMoveEvent(event);
}

void facsetform::levelsetframe_MouseMove()
{
    // Moving over either set point frame resets the counter that bloktellerlabel and
    // bloktellerlabel2 show.
    fac().BlokSendrmTeller = 0;
}

void facsetform::tempsetpointframe_MouseMove()
{
    fac().BlokSendrmTeller = 0;
}

void facsetform::errformviewbutton_Click()
{
    // The error window is shown only when forms.touch returns one.
    if (core::Form *w = core::shared().forms.touch(QStringLiteral("Errorform")))
        w->show();
}

void facsetform::forcesinglecheck_Click()
{
    // A ticked box sends 0, an unticked one sends 1.
    core::sendpumpcommand(QStringLiteral("wm 819 ") + (forcesinglecheck->isChecked() ? QStringLiteral("0") : QStringLiteral("1")));
}

void facsetform::autoflowcheck_Click()
{
    autoflowcheck->setText(autoflowcheck->isChecked() ? QStringLiteral("autoflow on") : QStringLiteral("autoflow off"));
}

void facsetform::setARofLNteksten()
{
    core::setARofLNteksten();
    // The signal makes every reply follower refresh, this window's followreplies among them, so
    // the new texts appear.
    emit core::shared().events.replydecoded();
}

void facsetform::beep(int times)
{
    for (int i = 0; i < times; ++i) {
        // Every beep is counted, so tests can check refused inputs.
        ++m_beeps;
        QApplication::beep();
    }
}

void facsetform::growcaption(QAbstractButton *button, int length)
{
    // The button is held through QPointer and checked after every wait, since it can be destroyed
    // meanwhile; in that case the function returns without restoring the caption.
    QPointer<QAbstractButton> b(button);
    const QString saved = button->text();
    QString caption = QStringLiteral("|");
    button->setText(caption);
    // For length 5 the caption grows from "|" to "|||||" over four waits of a tenth of a second,
    // then the saved text returns.
    while (caption.size() < length) {
        core::waittenth();
        if (!b)
            return;
        caption.prepend(QLatin1Char('|'));
        b->setText(caption);
    }
    b->setText(saved);
}

void facsetform::showstate()
{
    const core::SharedState &s = core::shared();
    const core::FacsetformState &f = s.facsetform;

    // Page 1.
    for (const CalibrationBox &b : calibrationboxes())
        settext(b.box, f.*b.text);
    settext(singlcorrbox, f.singlcorrbox);
    setbackground(singlcorrbox, f.singlcorrboxcolour);
    settext(singlcalnow, f.singlcalnow);
    settext(autocalnow, f.autocalnow);
    settext(nozzfactornow, f.nozzfactornow);
    settext(flushminutbox, f.flushminutbox);
    settext(ZflowStartlabel, f.ZflowStartlabel);
    settext(frozenseclabel, f.frozenseclabel);
    settext(onseclabel, f.onseclabel);
    setbackground(onseclabel, f.onseclabelcolour);
    settext(OnMinlabel, f.OnMinlabel);
    setbackground(OnMinlabel, f.OnMinlabelcolour);
    settext(offminlabel, f.offminlabel);
    settext(Offseclabel, f.Offseclabel);
    settext(bverschillabel2, f.bverschillabel2);
    settext(flwanttotallabel, f.flwanttotallabel);
    settext(boostminseclabel, f.boostminseclabel);
    settext(pipewarmlabel, f.pipewarmlabel);
    settext(rawvolumelabel, f.rawvolumelabel);
    settext(VolumeNaStoplabel, f.VolumeNaStoplabel);
    settext(volumenastopbox, f.volumenastopbox);
    setchecked(blockhoogverzetCheck, f.blockhoogverzetCheck);
    setchecked(graph2check, f.graph2check);
    settext(databox, f.databox);
    settext(Decdatalabel, f.Decdatalabel);
    setchecked(ramoption, f.ramoption);
    setchecked(eepromoption, f.eepromoption);
    settext(pingbox, f.pingbox);
    settext(dat35dbox, f.dat35dbox);
    settext(dat35dlabel, f.dat35dlabel);
    settext(echtetijdlabel, f.echtetijdlabel);
    settext(verschillabel, f.verschillabel);
    setbackground(verschillabel, f.verschillabelcolour);
    settext(seceventlabel, f.seceventlabel);
    setbackground(seceventlabel, f.seceventlabelcolour);
    settext(maxeventlabel, f.maxeventlabel);
    settext(seceventlabel9, f.seceventlabel9);
    setbackground(seceventlabel9, f.seceventlabel9colour);
    settext(maxeventlabel9, f.maxeventlabel9);
    settext(seceventlabelA, f.seceventlabelA);
    setbackground(seceventlabelA, f.seceventlabelAcolour);
    settext(maxeventlabelA, f.maxeventlabelA);
    settext(updatedelaylabel2, f.updatedelaylabel2);
    settext(comherinitsbox, f.comherinitsbox);
    settext(tijdtestlabel, f.tijdtestlabel);
    setchecked(timer8ONcheck, f.timer8ONcheck);

    // Page 2.
    settext(cal_196box, f.cal_196box);
    settext(bloktellerlabel, QString::number(f.BlokSendrmTeller));
    settext(bloktellerlabel2, QString::number(f.BlokSendrmTeller));
    // The value is written with signals blocked, so the slider's change handler does not run for
    // showstate's own copy.
    const auto slider = [](QScrollBar *bar, const core::FacsetformState::SetpointSlider &st) {
        if (bar->value() != st.value) {
            const QSignalBlocker quiet(bar);
            bar->setValue(st.value);
        }
    };
    slider(MainSlider, f.MainSlider);
    slider(ExtraSlider, f.ExtraSlider);
    slider(tempslider, f.tempslider);
    settext(mainstringbox, f.mainstring);
    settext(extrastringbox, f.extrastring);
    settext(tempstringbox, f.temperatstring);

    // Page 3.
    setchecked(argonpumpcheck, f.argonpumpcheck);
    settext(pumpmodellabel, f.pumpmodellabel);
    settext(pumpmodelbox, f.pumpmodelbox);
    // Empty state texts fall back to the default captions "mode =", "Heater" and "Valve".
    settext(modelabel, f.modelabel.isEmpty() ? QStringLiteral("mode =") : f.modelabel);
    // The working mode as read: a new mode or pump shows without a tab clicked first.
    if (s.frmPump.PUMPINGMOODE != 255) {
        const QString pumpmode = QStringLiteral("pumpmode = ") + QString::number(s.frmPump.PUMPINGMOODE);
        settext(pumpmodelabel, pumpmode);
        settext(pumpmodelabel2, pumpmode);
    }
    settext(heatlabel, f.heatlabel.isEmpty() ? QStringLiteral("Heater") : f.heatlabel);
    settext(valvelabel, f.valvelabel.isEmpty() ? QStringLiteral("Valve") : f.valvelabel);
    modelistbox->setVisible(f.modelistboxvisible);
    overrulelabel->setVisible(f.overrulelabelvisible);
    if (modelistbox->currentRow() != f.modelistbox) {
        const QSignalBlocker quiet(modelistbox);
        // A stored row outside the list clears the selection with row -1.
        if (f.modelistbox >= 0 && f.modelistbox < modelistbox->count())
            modelistbox->setCurrentRow(f.modelistbox);
        else
            modelistbox->setCurrentRow(-1);
    }
    settext(gasheaterbox, f.gasheaterbox);
    setchecked(valve12vcheck, f.valve12vcheck);
    settext(valve12vcheck, f.valve12vcheckcaption);
    valve12vcheck->setVisible(f.valve12vcheckvisible);
    valve12vlabel->setVisible(f.valve12vlabelvisible);

    // Page 4.
    settext(zset24button, f.zset24button);
    // The page 4 tables are drawn last, by showtables.
    showtables();
}

} // namespace factory
