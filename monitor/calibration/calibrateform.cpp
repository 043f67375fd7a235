// The calibration window's load and unload, tab pages and layout, the state it shows and the
// factory page's small handlers.
#include "calibrateform.h"

#include "firmwareframe.h"
#include "followreplies.h"
#include "frmpump.h"
#include "maincontrols.h"
#include "tabstrips.h"

#include "commands.h"
#include "gating.h"
#include "powerup.h"
#include "pswform.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "paths.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>

#include <cmath>

namespace calibration {

namespace {

// Positions and sizes are kept in twips, 15 to a pixel; px divides and rounds, so px(960) = 64 and
// px(23550) = 1570.
constexpr int Twips = 15;

int px(int twips)
{
    return int(std::lround(double(twips) / Twips));
}

void settext(QLabel *l, const QString &t)
{
    // Only a different text is set, which keeps the frequent showstate calls from touching
    // unchanged labels.
    if (l->text() != t)
        l->setText(t);
}

void settext(QLineEdit *e, const QString &t)
{
    // What the user is typing stays while the box has the keys of its window, also while another
    // window has the keyboard a moment (a box of the program's): it is filled again once the user
    // has left it for another control.
    if (e->isModified() && e->window()->focusWidget() == e)
        return;
    if (e->text() != t)
        e->setText(t);
}

void settext(QAbstractButton *b, const QString &t)
{
    if (b->text() != t)
        b->setText(t);
}

using core::setchecked;

void setslider(QSlider *s, const core::SliderState &v)
{
    // Signals are blocked, so showing the state's range and value never runs the slider's change
    // handlers; the range goes first, since a new range may move the value.
    const QSignalBlocker quiet(s);
    if (s->minimum() != v.min || s->maximum() != v.max)
        s->setRange(v.min, v.max);
    if (s->value() != v.value)
        s->setValue(v.value);
}

// A caption of a label or a button.
void setcaption(QWidget *w, const QString &text)
{
    // A group box takes the text as its title; any other kind of widget is left as it is.
    if (auto *l = qobject_cast<QLabel *>(w))
        settext(l, text);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        settext(b, text);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(text);
}

} // namespace

// The window's state lives in the shared state and not in its widgets, so it outlasts an unload;
// showstate copies it to the controls.
core::CalibrateformState &cal()
{
    return core::shared().calibrateform;
}

// Builds every page, connects the handlers and records the design, in that order, so the record
// covers each control that a later unload restores.
calibrateform::calibrateform(QWidget *parent) : CalibrateformBase(parent)
{
    setWindowTitle(QStringLiteral("service settings"));
    setescapecloses(true);
    // Fixed border, no minimise or maximise, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    // The tab strip first, so that every page frame lies above it.
    TabStrip = new calibration::TabStrip(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    // Ten tabs; tab index i stands for page i + 1 in settabblad and pagelayout.
    for (const char *t : {"mode", "flow preset", "temp. preset", "cooldown boost", "autoflow", "RS232", "calibration",
                          "password", "firmware update", "factory"})
        TabStrip->addTab(QString::fromLatin1(t));
    TabStrip->setGeometry(0, 0, px(StripWidth), px(StripHeight));
    // Ten tabs across the strip, their row above the page frames' top.
    {
        QFont tabs = TabStrip->font();
        tabs.setPointSizeF(7.5);
        TabStrip->setFont(tabs);
        TabStrip->setStyleSheet(QStringLiteral(
            "QTabBar::tab { height: 17px; padding: 0px 4px; border: 1px solid #a0a0a0; border-bottom: none;"
            " border-top-left-radius: 3px; border-top-right-radius: 3px; background: #e4e4e4; margin-right: -1px; }"
            "QTabBar::tab:selected { background: #fafafa; margin-top: -1px; }"
            "QTabBar::tab:!selected { margin-top: 2px; }"));
    }

    buildmodepage();
    buildflowpages();
    buildtemppages();
    buildcooldownpage();
    buildautoflowpage();
    buildrs232page();
    buildcalibrationpage();
    buildpasswordpage();
    buildfirmwarepage();
    buildfactorypage();

    notavaillable = new QGroupBox(this);
    notavaillable->setObjectName(QStringLiteral("notavaillable"));
    // Left and top are given in twips (64 and 80 pixels); width and height are given in pixels.
    notavaillable->setGeometry(px(960), px(1200), 460, 60);
    notavaillablelabel = new QLabel(QStringLiteral("not available for this model pump or in this working mode"), notavaillable);
    notavaillablelabel->setGeometry(10, 18, 440, 34);
    notavaillablelabel->setAlignment(Qt::AlignCenter);

    connecthandlers();
    // Design size, until the first page sizes the window.
    resize(px(23550), px(10590));
    // Taken after every control exists; restoredesign puts these values back on each unload.
    rememberdesign();
}

calibrateform::~calibrateform() = default;

QWidget *calibrateform::control(const QString &name) const
{
    // The strip is returned by its member and every other control by object name among all
    // descendants; an unknown name gives nullptr, which every caller here skips.
    if (name == QLatin1String("TabStrip"))
        return TabStrip;
    return findChild<QWidget *>(name);
}

// For each strip, the first function gives the tab of the page now laid out and the second lays
// out the page for a changed tab.
void calibrateform::connecthandlers()
{
    // Each strip (this one and the mode page's) runs its Click whenever its current tab
    // changes, by mouse, keyboard or the accessibility interface.
    mainwindow::followcurrenttab(TabStrip, [this] { return m_pageshown - 1; }, [this] {
        TabStrip_Click();
        showstate();
    });
    mainwindow::stripkeys(TabStrip, this);

    const auto click = [this](QAbstractButton *b, void (calibrateform::*handler)()) {
        // A handler may unload or delete the window; the guarded pointer keeps both the call and
        // the following showstate from reaching a window that is gone.
        const QPointer<calibrateform> self(this);
        connect(b, &QAbstractButton::clicked, this, [self, handler] {
            if (!self)
                return;
            (self->*handler)();
            if (self)
                self->showstate();
        });
    };
    // Page 1.
    click(viewmodesbutton, &calibrateform::viewmodesbutton_Click);
    click(Dconnectorbutton, &calibrateform::Dconnectorbutton_Click);
    click(showprintbutton, &calibrateform::showprintbutton_Click);
    click(DCbutton, &calibrateform::DCbutton_Click);
    click(SleepmodesSETbutton, &calibrateform::SleepmodesSETbutton_Click);
    mainwindow::followcurrenttab(modetabstrip, [this] { return m_modeshown - 1; }, [this] { modetabstrip_Click(); });
    // Page 2.
    click(writeflowpresetbutton, &calibrateform::writeflowpresetbutton_Click);
    click(readflowbutton, &calibrateform::readflowbutton_Click);
    click(logaritmcheck, &calibrateform::logaritmcheck_Click);
    click(thumbwheelbutton, &calibrateform::thumbwheelbutton_Click);
    connect(thumbwheelcombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only a user's choice is stored: while showstate sets the index, m_showing keeps the
        // state from being written back.
        if (!m_showing)
            cal().thumbwheelcombo = qint16(index);
    });
    // Page 3.
    click(writetemppresetbutton, &calibrateform::writetemppresetbutton_Click);
    click(readtempbutton, &calibrateform::readtempbutton_Click);
    // Page 4.
    click(writecooldownbutton, &calibrateform::writecooldownbutton_Click);
    click(readcooldownbutton, &calibrateform::readcooldownbutton_Click);
    // Page 5.
    click(autoflowcheck, &calibrateform::autoflowcheck_Click);
    // Page 6.
    click(SetTemp, &calibrateform::SetTemp_Click);
    click(SetFlow, &calibrateform::SetFlow_Click);
    click(SetContr, &calibrateform::SetContr_Click);
    click(ponbutton, &calibrateform::ponbutton_Click);
    click(pofbutton, &calibrateform::pofbutton_Click);
    click(RM19createbutton, &calibrateform::RM19createbutton_Click);
    // Page 7.
    click(main33, &calibrateform::main33_Click);
    click(main1, &calibrateform::main1_Click);
    click(maindouble, &calibrateform::maindouble_Click);
    click(extra33, &calibrateform::extra33_Click);
    click(extra1, &calibrateform::extra1_Click);
    click(extradouble, &calibrateform::extradouble_Click);
    click(calibratevesselbutton, &calibrateform::calibratevesselbutton_Click);
    click(calibratevessel30button, &calibrateform::calibratevessel30button_Click);
    click(calmain196button, &calibrateform::calmain196button_Click);
    click(calmain20button, &calibrateform::calmain20button_Click);
    click(calmain30button, &calibrateform::calmain30button_Click);
    click(calextra196button, &calibrateform::calextra196button_Click);
    click(calextra20button, &calibrateform::calextra20button_Click);
    click(calextra30button, &calibrateform::calextra30button_Click);
    click(calibratepressurebutton, &calibrateform::calibratepressurebutton_Click);
    click(writepresscalbutton, &calibrateform::writepresscalbutton_Click);
    click(restartbutton, &calibrateform::restartbutton_Click);
    connect(MainSlider, &QSlider::valueChanged, this, [this] { MainSlider_Change(); });
    connect(ExtraSlider, &QSlider::valueChanged, this, [this] { ExtraSlider_Change(); });
    // textEdited fires only on the user's typing and never on showstate's setText, so here and for
    // pswbox the state takes only what was typed.
    connect(pressenscalbox, &QLineEdit::textEdited, this, [](const QString &t) { cal().pressenscalbox = t; });
    // Page 8.
    click(pswenterbutton, &calibrateform::pswenterbutton_Click);
    click(clrpswbutton, &calibrateform::clrpswbutton_Click);
    connect(pswbox, &QLineEdit::textEdited, this, [](const QString &t) { cal().pswbox = t; });
    pswbox->installEventFilter(this);
    // Page 10.
    click(CalM00button, &calibrateform::CalM00button_Click);
    click(ContM20ONbutton, &calibrateform::ContM20ONbutton_Click);
    click(ContM20OFFbutton, &calibrateform::ContM20OFFbutton_Click);
    click(facsetbutton, &calibrateform::facsetbutton_Click);
    click(nozzcalibrbutton, &calibrateform::nozzcalibrbutton_Click);
    click(newpumpbutton, &calibrateform::newpumpbutton_Click);
    click(fahrenheitbutton, &calibrateform::fahrenheitbutton_Click);
    click(activepressbutton, &calibrateform::activepressbutton_Click);
    click(setpointsreadbutton, &calibrateform::setpointsreadbutton_Click);
    click(OptionActive0, &calibrateform::OptionActive0_Click);
    click(OptionActivePrepress, &calibrateform::OptionActivePrepress_Click);
    click(orvekcomputercheck, &calibrateform::orvekcomputercheck_Click);
    click(braskocomputercheck, &calibrateform::braskocomputercheck_Click);
    // The boxes' values live with the window state, which the rebuild on a mode change keeps.
    connect(orvekcomputercheck, &QCheckBox::toggled, this, [](bool on) { cal().orvekcomputercheck = on; });
    // toggled also fires on a change made from code; restoredesign therefore blocks it and clears
    // these state values itself.
    connect(braskocomputercheck, &QCheckBox::toggled, this, [](bool on) { cal().braskocomputercheck = on; });
    factoryframe->installEventFilter(this);

    // The sliders: a user's move goes through the state's setter (its change handling); the
    // values the state holds are shown with the sliders' signals blocked.
    connect(flowpresetslider, &QSlider::valueChanged, this, [this] {
        // m_showing keeps a change made while the state is being shown from counting as the
        // user's.
        if (!m_showing)
            flowpresetslider_Change();
    });
    connect(temppresetslider, &QSlider::valueChanged, this, [this] {
        if (!m_showing)
            temppresetslider_Change();
    });
    connect(cooldownslider, &QSlider::valueChanged, this, [this] {
        if (!m_showing)
            cooldownslider_Change();
    });
    for (QSlider *s : {static_cast<QSlider *>(flowpresetslider), static_cast<QSlider *>(temppresetslider), cooldownslider})
        s->installEventFilter(this);
    // A range set on the slider (the page layout, the firmware features) is the state's range;
    // a value outside it moves to its end, as a change.
    flowpresetslider->rangechanged = [this](int min, int max) {
        // With a range of 0 to 255 and a held value of 400, the value becomes 255 through the
        // setter, which handles it as a change; the result is then shown.
        core::SliderState &s = cal().flowpresetslider;
        s.min = min;
        s.max = max;
        if (s.value < min || s.value > max)
            (void)cal().setflowpresetslider(std::clamp(s.value, min, max));
        showstate();
    };
    temppresetslider->rangechanged = [this](int min, int max) {
        core::SliderState &s = cal().temppresetslider;
        s.min = min;
        s.max = max;
        if (s.value < min || s.value > max)
            (void)cal().settemppresetslider(std::clamp(s.value, min, max));
        showstate();
    };

    // Each reply refreshes the controls, but only while the window is loaded.
    core::followreplies(this, [this] {
        if (isLoaded())
            showstate();
    });
    // The request zeroes the temperature preset through its setter, so the usual change handling
    // runs even when the window is not loaded.
    connect(&core::shared().events, &core::CoreEvents::temppresetsliderToZero, this, [this] {
        (void)cal().settemppresetslider(0);
        if (isLoaded())
            showstate();
    });
}

bool calibrateform::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // Focus changes of the three preset sliders go to their GotFocus and LostFocus handlers; every
    // other event falls through to the base filter.
    if (t == QEvent::FocusIn || t == QEvent::FocusOut) {
        const bool in = t == QEvent::FocusIn;
        if (watched == flowpresetslider)
            in ? flowpresetslider_GotFocus() : flowpresetslider_LostFocus();
        else if (watched == temppresetslider)
            in ? temppresetslider_GotFocus() : temppresetslider_LostFocus();
        else if (watched == cooldownslider)
            in ? cooldownslider_GotFocus() : cooldownslider_LostFocus();
    } else if (t == QEvent::MouseMove && watched == factoryframe) {
        const auto *m = static_cast<QMouseEvent *>(event);
        // The pixel position on the frame is passed on in twips: 10 pixels becomes 150.
        factoryframe_MouseMove(int(m->position().x()) * Twips, int(m->position().y()) * Twips);
    } else if (t == QEvent::KeyPress && watched == pswbox) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            pswbox_KeyPress(13);
            showstate();
            // Return and Enter are handled here as key code 13 and not passed on, so the box does
            // nothing more with them.
            return true;
        }
    }
    return CalibrateformBase::eventFilter(watched, event);
}

// ---- Design state ----------------------------------------------------------------------------

void calibrateform::rememberdesign()
{
    m_design.clear();
    for (QWidget *w : findChildren<QWidget *>()) {
        // Records, for every descendant, whether it is hidden and enabled, its geometry and, for
        // labels and buttons, its text as designed.
        Design d{w, w->isHidden(), w->isEnabled(), w->geometry(), {}};
        if (auto *l = qobject_cast<QLabel *>(w))
            d.text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            d.text = b->text();
        m_design.append(d);
    }
}

void calibrateform::restoredesign()
{
    for (const Design &d : m_design) {
        // A control deleted since the record was taken is skipped.
        if (!d.widget)
            continue;
        d.widget->setHidden(d.hidden);
        d.widget->setEnabled(d.enabled);
        d.widget->setGeometry(d.geometry);
        if (auto *l = qobject_cast<QLabel *>(d.widget.data()))
            settext(l, d.text);
        else if (auto *b = qobject_cast<QAbstractButton *>(d.widget.data()))
            settext(b, d.text);
    }
    // Page and mode tabs go back to the first with their signals blocked, so no page is laid out
    // during the unload; 0 marks that no page is shown.
    const QSignalBlocker quiet(TabStrip);
    TabStrip->setCurrentIndex(0);
    const QSignalBlocker quietmodes(modetabstrip);
    modetabstrip->setCurrentIndex(0);
    modestext->clear();
    m_pageshown = 0;
    m_modeshown = 0;
    thumbwheelcombo->clear();
    // Back to the design tick interval, which a model block may have set to 83.
    flowpresetslider->setTickInterval(32);
    // The design ranges (the layout and the firmware features narrow or widen them).
    flowpresetslider->setRange(0, 511);
    temppresetslider->setRange(0, 255);
    {
        const QSignalBlocker a(MainSlider), b(ExtraSlider);
        MainSlider->setValue(0);
        ExtraSlider->setValue(0);
    }
    // The RS232 entry boxes start empty at the next load.
    for (QLineEdit *e : {TempSet, FlowSet, ContrSet})
        e->clear();
    {
        // The workstation boxes are cleared quietly and their state is set to false by hand, since
        // the toggled handlers do not run.
        const QSignalBlocker a(orvekcomputercheck), b(braskocomputercheck), c(AVRCheck);
        orvekcomputercheck->setChecked(false);
        braskocomputercheck->setChecked(false);
        AVRCheck->setChecked(false);
    }
    cal().orvekcomputercheck = false;
    cal().braskocomputercheck = false;
}

// ---- Load and unload -------------------------------------------------------------------------

void calibrateform::Form_Load()
{
    core::SharedState &s = core::shared();
    // The pumping mode is taken before any page is laid out. Left and Top are in twips, so 1500
    // and 3000 place the window at pixels 100 and 200.
    cal().builtfor = core::answeringpump(s.frmPump.PUMPINGMOODE);
    // The place the window had.
    move(px(cal().Left), px(cal().Top));
    // 1. The main window's icon.
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    // 2. Shown at once when the window is kept.
    if (s.tools.keepcalibrateform == 1)
        show();
    // 3. The description's background.
    {
        QPalette p = modestext->palette();
        p.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
        modestext->setPalette(p);
    }
    // 4. Every page frame hidden.
    tabstripclear();
    // 5. The workstation boxes: one of them on a production computer.
    orvekcomputercheck->hide();
    braskocomputercheck->hide();
    // On a production computer exactly one workstation box shows, chosen by whether that folder
    // exists.
    if (s.paths.productioncomputer) {
        if (QFileInfo::exists(platform::fromWindowsPath(QStringLiteral("c:\\Pelmarproject"))))
            orvekcomputercheck->show();
        else
            braskocomputercheck->show();
    }
    // 6. Controls by firmware version.
    core::applyfirmwarefeatures();
    // 7. The thumbwheel ranges.
    {
        const QSignalBlocker quiet(thumbwheelcombo);
        thumbwheelcombo->clear();
        thumbwheelcombo->addItems({QStringLiteral("0 to 280 mBar"), QStringLiteral("0 to 138 mBar"), QStringLiteral("0 to 70 mBar"),
                                   QStringLiteral("0 to 35 mBar"), QStringLiteral("0 to 18 mBar")});
        // The combo is filled and its index set with signals blocked, so the refill does not
        // rewrite the stored index.
        thumbwheelcombo->setCurrentIndex(cal().thumbwheelcombo);
    }
    // 8. Hidden until a model or a view shows them.
    for (QWidget *w : {static_cast<QWidget *>(powerupframe), static_cast<QWidget *>(CalM00button),
                       static_cast<QWidget *>(FrameM20extrsens), static_cast<QWidget *>(printpicture),
                       static_cast<QWidget *>(DCbutton), static_cast<QWidget *>(DCpicture)})
        w->hide();
    // 9. The selected page: the one the user had open when the window is built again.
    if (const qint16 page = std::exchange(cal().pageatload, qint16(0)); page >= 1 && page <= TabStrip->count()) {
        const QSignalBlocker quiet(TabStrip);
        TabStrip->setCurrentIndex(page - 1);
    }
    // Lays out the page of whichever tab is now current.
    TabStrip_Click();
    // 10, 11, 12. The factory text and the autoflow explanation.
    calllabel->clear();
    autofllabel1->clear();
    autofllabel1->setText(autoflowtext(s.GraphicsForm2.AutoFlsetpoint));
    autofllabel2->setText(autoflowdefault(s.frmPump.ISM23));
    // 13. The model blocks.
    applymodelblocks();
    // 14.
    calllabel2->setVisible(!CalM00button->isHidden());
    showstate();
}

void calibrateform::applymodelblocks()
{
    // Each model block whose flag in the pump state is set is applied in list order, so a later
    // block may show again, hide or recaption what an earlier one set.
    const core::SharedState &s = core::shared();
    mainwindow::frmPump *main = mainwindow::frmPump::instance();
    for (const ModelBlock &b : modelblocks()) {
        if (!(s.frmPump.*b.flag))
            continue;
        // A block with a model name gives the factory button that model's caption and hides the
        // rough calibration.
        if (!b.model.isEmpty()) {
            CalM00button->setText(factorybuttoncaption(b.model));
            CalM00button->show();
            calllabel->setText(b.calllabel);
            hideroughcalibration();
        }
        for (const auto &[name, caption] : b.shown) {
            if (QWidget *w = control(name)) {
                w->show();
                if (!caption.isEmpty())
                    setcaption(w, caption);
            }
        }
        for (const QString &name : b.hidden) {
            // Names starting with frmPump. (eight characters, which mid(8) drops) are main-window
            // controls hidden through its panel model; an unknown name is logged, and nothing
            // happens without a main window.
            if (name.startsWith(QLatin1String("frmPump."))) {
                panel::MainControl c;
                if (main && panel::maincontrol(name.mid(8), c))
                    panel::MainControls(main->panelmodel()).setVisible(c, false);
                else if (main)
                    qCritical("calibration window: no main-window control %s", qPrintable(name));
            } else if (QWidget *w = control(name)) {
                w->hide();
            }
        }
        if (b.flowslidertick83)
            flowpresetslider->setTickInterval(83);
    }
}

// The position is read here because a hidden window got no move events to store it; restoredesign
// then returns every control to its design.
void calibrateform::Form_Unload()
{
    // The place goes with the window state (a hidden window has had no move events).
    cal().Left = x() * Twips;
    cal().Top = y() * Twips;
    restoredesign();
}

void calibrateform::closeEvent(QCloseEvent *event)
{
    core::SharedState &s = core::shared();
    // While the program closes down, the window really closes; otherwise it is only hidden.
    if (s.link.closingdown) {
        event->accept();
        return;
    }
    // Closing hides; with keepcalibrateform 0 the window unloads as well.
    event->ignore();
    hide();
    if (s.tools.keepcalibrateform != 1)
        s.forms.unload(objectName());
}

void calibrateform::moveEvent(QMoveEvent *event)
{
    CalibrateformBase::moveEvent(event);
    // Every move stores the position in twips, so x = 100 becomes Left 1500.
    cal().Left = x() * Twips;
    cal().Top = y() * Twips;
}

void calibrateform::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab reaches the window from whichever control has the focus.
    if (!mainwindow::ctrltab(TabStrip, event))
        CalibrateformBase::keyPressEvent(event);
}

// ---- Pages -----------------------------------------------------------------------------------

void calibrateform::place(QWidget *w, int lefttwips, int toptwips, std::optional<int> heighttwips)
{
    // Only the height may change; the width stays as designed.
    w->move(px(lefttwips), px(toptwips));
    if (heighttwips)
        w->resize(w->width(), px(*heighttwips));
}

void calibrateform::tabstripclear()
{
    // The pages go by a copy of the firmware version, taken here once for each layout.
    core::SharedState &s = core::shared();
    // 1. The firmware version the pages (and the pressure scaling) go by.
    s.pump.firmwareversioncopy = s.pump.firmwareversion;
    // 2.
    TabStrip->setGeometry(0, 0, px(StripWidth), px(StripHeight));
    // 3.
    notavaillable->hide();
    place(notavaillable, 960, 1200);
    // 4.
    for (const QString &name : pagecontrols()) {
        if (QWidget *w = control(name))
            w->hide();
    }
    // 5. The user password is kept hashed and never shown: the box starts empty.
    cal().pswbox.clear();
    pswbox->clear();
}

// Collects from the shared state what decides a page's layout; the calibration frame's size is
// passed in twips.
PageInputs calibrateform::pageinputs() const
{
    const core::SharedState &s = core::shared();
    PageInputs in;
    in.ISM00 = s.frmPump.ISM00;
    in.ISM23 = s.frmPump.ISM23;
    in.ISL30 = s.frmPump.ISL30;
    in.ISM27 = s.frmPump.ISM27;
    in.ISL31 = s.frmPump.ISL31;
    in.mode = s.frmPump.PUMPINGMOODE;
    in.optionbits = s.live.pumpoptionbits;
    in.firmware = s.pump.firmwareversion;
    in.autoflsetpoint = s.GraphicsForm2.AutoFlsetpoint;
    in.calibrationframe = calibrationframe->size() * Twips;
    return in;
}

void calibrateform::TabStrip_Click()
{
    // 0 asks settabblad for the strip's current tab.
    qint16 welke = 0;
    settabblad(welke);
}

void calibrateform::settabblad(qint16 &welke)
{
    tabstripclear();
    // welke is both read and written: 0 becomes the current tab + 1, so tab index 4 gives page 5.
    // A number outside 1 to the tab count leaves m_pageshown at 0, yet still goes to pagelayout.
    if (welke == 0)
        welke = qint16(TabStrip->currentIndex() + 1);
    m_pageshown = welke >= 1 && welke <= TabStrip->count() ? welke : 0;
    cal().pageshown = m_pageshown;
    // A page laid out by number (the workstation boxes, the rebuild after a mode change) puts
    // the strip on its tab, so no tab stands over another tab's page; quietly, since the page
    // is being laid out here already.
    if (m_pageshown > 0 && TabStrip->currentIndex() != m_pageshown - 1) {
        const QSignalBlocker quiet(TabStrip);
        TabStrip->setCurrentIndex(m_pageshown - 1);
    }
    PageInputs in = pageinputs();
    if (welke == 5) {
        // The factory window's "autoflow on" (reading it loads that window).
        if (core::shared().forms.touch(QStringLiteral("facsetform")))
            in.factoryautoflow = core::shared().facsetform.autoflowcheck;
    }
    applylayout(pagelayout(welke, in));
}

// The order is: flow range, strip size, the not-available box, page frames placed and shown, then
// the shown, hidden and caption lists, and the window size last; a name that is both shown and
// hidden ends up hidden.
void calibrateform::applylayout(const PageLayout &layout)
{
    if (layout.flowrange)
        flowpresetslider->setRange(layout.flowrange->first, layout.flowrange->second);
    TabStrip->setGeometry(0, 0, px(layout.stripwidth), px(layout.stripheight));
    if (layout.notavailable) {
        // The box goes back to its design place before it shows.
        place(notavaillable, 960, 1200);
        notavaillable->show();
    }
    for (const FramePlace &f : layout.frames) {
        if (QWidget *w = control(f.name)) {
            // Left and top come in twips, and the height only when the layout gives one.
            place(w, f.left, f.top, f.height);
            w->show();
        }
    }
    for (const QString &name : layout.shown) {
        if (QWidget *w = control(name))
            w->show();
    }
    for (const QString &name : layout.hidden) {
        if (QWidget *w = control(name))
            w->hide();
    }
    for (const auto &[name, text] : layout.texts) {
        if (QWidget *w = control(name))
            setcaption(w, text);
    }
    const QSize size = layout.windowsize();
    // The page's size in twips becomes a fixed pixel size: 23550 by 10590 twips gives 1570 by 706
    // pixels.
    setFixedSize(px(size.width()), px(size.height()));
    // A larger page must not take the window past the screen's edge.
    if (isVisible())
        platform::keeponscreen(this);
}

// ---- Factory page ----------------------------------------------------------------------------

void calibrateform::factoryframe_MouseMove(int x, int y)
{
    core::PasswordState &p = core::shared().password;
    // The password window will open 1000 twips to the right of and above the mouse, measured from
    // this window's Left and Top: Left 1500 with x = 300 gives 2800.
    p.pswformleft = qint32(std::lround(double(cal().Left) + x + 1000));
    p.pswformtop = qint32(std::lround(double(cal().Top) + y - 1000));
}

void calibrateform::nozzcalibrbutton_Click()
{
    core::paswordcall(79);
}

void calibrateform::facsetbutton_Click()
{
    core::paswordcall(77);
}

void calibrateform::newpumpbutton_Click()
{
    mainwindow::firmwareframe::opennewpumpwindow();
}

void calibrateform::logaritmcheck_Click()
{
    cal().setlogaritmcheck(logaritmcheck->isChecked());
}

void calibrateform::fahrenheitbutton_Click()
{
    // The display setting and the window state take the box's value first.
    const bool on = fahrenheitbutton->isChecked();
    core::shared().display.fahrenheit = on;
    cal().fahrenheitbutton = on;
    // The main window's box takes the same value; a change runs its handler.
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance()) {
        panel::MainControls m(main->panelmodel());
        // The main window's handler runs only when its box held the other value, so one change
        // does not run it twice.
        if ((m.value(panel::MainControl::fahrenheitbutton) != 0) != on) {
            m.setValue(panel::MainControl::fahrenheitbutton, on ? 1 : 0);
            main->fahrenheitbutton_Click();
        }
    }
}

void calibrateform::ContM20ONbutton_Click()
{
    // The on and off buttons share one handler, which is told the state and given the button.
    core::powerupbutton_Click(true, ContM20ONbutton);
}

void calibrateform::ContM20OFFbutton_Click()
{
    core::powerupbutton_Click(false, ContM20OFFbutton);
}

// ---- The state shown -------------------------------------------------------------------------

void calibrateform::showstate()
{
    // Setting a control can lead back here through its handlers; the flag stops that nesting, and
    // the change handlers read it to ignore values put in while the state is shown.
    if (m_showing)
        return;
    m_showing = true;
    const core::SharedState &s = core::shared();
    const core::CalibrateformState &c = s.calibrateform;

    // Page 1.
    settext(thispumpkanmodeslabel, c.thispumpkanmodeslabel);
    // Page 2.
    setslider(flowpresetslider, c.flowpresetslider);
    settext(flowslidervaluelabel, c.flowslidervaluelabel);
    settext(flowpresetsliderlabel, c.flowpresetsliderlabel);
    // setToolTip sends a change event even for the same text; this runs on every reply.
    if (flowpresetsliderlabel->toolTip() != c.flowpresetslidertip)
        flowpresetsliderlabel->setToolTip(c.flowpresetslidertip);
    settext(flowpresetlabel, c.flowpresetlabel);
    settext(readflowbutton, c.readflowbutton);
    setchecked(logaritmcheck, c.logaritmcheck);
    settext(logaritmcheck, c.logaritmcheckcaption);
    // An index the combo does not hold is not set; the combo is empty after an unload.
    if (thumbwheelcombo->currentIndex() != c.thumbwheelcombo && c.thumbwheelcombo < thumbwheelcombo->count())
        thumbwheelcombo->setCurrentIndex(c.thumbwheelcombo);
    settext(currflowsetlabel, c.currflowsetlabel);
    // Page 3.
    setslider(temppresetslider, c.temppresetslider);
    settext(temppresetsliderlabel, c.temppresetsliderlabel);
    settext(tempslidervaluelabel, c.tempslidervaluelabel);
    settext(temppresetlabel, c.temppresetlabel);
    settext(readtempbutton, c.readtempbutton);
    settext(hextemplabel, c.hextemplabel);
    hextemplabel->setVisible(c.hextemplabelvisible);
    settext(currtemplabel, c.currtemplabel);
    // Page 4.
    setslider(cooldownslider, c.cooldownslider);
    // Dots until the boost was read or moved.
    settext(newpresserbijllabel, c.newpresserbijllabel.isEmpty() ? QStringLiteral(".........") : c.newpresserbijllabel);
    settext(cooldownlabel, c.cooldownlabel);
    settext(readcooldownbutton, c.readcooldownbutton);
    // Page 5.
    setchecked(autoflowcheck, c.autoflowcheck);
    // Page 6.
    settext(rsTemprbox, c.rsTemprbox.isEmpty() ? QStringLiteral("?") : c.rsTemprbox);
    // As in the box above, an empty value shows as "?".
    settext(rsFlowbox, c.rsFlowbox.isEmpty() ? QStringLiteral("?") : c.rsFlowbox);
    settext(rsControlbox, c.rsControlbox.isEmpty() ? QStringLiteral("?") : c.rsControlbox);
    // Page 7.
    settext(maintempboxcal, c.maintempboxcal);
    settext(extratempboxcal, c.extratempboxcal);
    settext(vesseltempboxcal, c.vesseltempboxcal);
    settext(mainoffsetLN2box, c.mainoffsetLN2box);
    settext(extraoffsetLN2box, c.extraoffsetLN2box);
    settext(vesseloffsetLN2box, c.vesseloffsetLN2box);
    settext(mainoffset30box, c.mainoffset30box);
    settext(extraoffset30box, c.extraoffset30box);
    settext(vesseloffset30box, c.vesseloffset30box);
    settext(maindefaultlabel, c.maindefaultlabel);
    settext(extradefaultlabel, c.extradefaultlabel);
    settext(pressureoffset0mbarbox, c.pressureoffset0mbarbox);
    settext(pressureombarboxcal, c.pressureombarboxcal);
    // An empty state value leaves these boxes as they are instead of blanking them.
    if (!c.pressenscalbox.isEmpty())
        settext(pressenscalbox, c.pressenscalbox);
    if (!c.pressensLabel2.isEmpty())
        settext(pressensLabel2, c.pressensLabel2);
    settext(calmain196button, c.calmain196button);
    settext(calextra196button, c.calextra196button);
    settext(calibratevesselbutton, c.calibratevesselbutton);
    settext(Label13, c.Label13);
    settext(Label23, c.Label23);
    // Page 8.
    settext(pswbox, c.pswbox);
    // Page 10.
    setchecked(CheckM20on, c.CheckM20on);
    setchecked(CheckM20off, c.CheckM20off);
    setchecked(OptionActive0, c.OptionActive0);
    // The two options are shown as opposites of the one state value.
    setchecked(OptionActivePrepress, !c.OptionActive0);
    setchecked(fahrenheitbutton, c.fahrenheitbutton);
    settext(setptempval, c.setptempval);
    settext(setptempdegree, c.setptempdegree);
    settext(setptemp, c.setptemp);
    settext(presschoonbox, c.presschoonbox);
    settext(Mainsensval, c.Mainsensval);
    settext(MainsensU, c.MainsensU);
    settext(extrasensval, c.extrasensval);
    settext(extrasensU, c.extrasensU);
    settext(extrasensval16, c.extrasensval16);
    settext(extrasensU16, c.extrasensU16);
    // Cleared only at the end, once every control has its value.
    m_showing = false;
}

} // namespace calibration
