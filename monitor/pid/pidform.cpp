// The PID window's load and close, its display options, and the showing of its state.

#include "pidform.h"

#include "chartbox.h"
#include "followreplies.h"
#include "framepacer.h"
#include "frmpump.h"
#include "gating.h"
#include "handlerhelpers.h"
#include "sharedstate.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QWindow>

namespace pid {

namespace {

// Sizes are in twips at 15 per pixel. For example, the narrow width 7000 / 15 is 466 pixels and
// the height 5910 / 15 is 394 pixels.
constexpr int HeightTwips = 5910;
constexpr int NarrowTwips = 7000;
constexpr int ValuesTwips = 7160;
constexpr int InjectorValuesTwips = 10520;
constexpr int ExtendedTwips = 17230;   // the factory readings and the copy chart side by side

core::PIDformState &state()
{
    return core::shared().PIDform;
}

void settext(QLabel *l, const QString &text)
{
    // The text is set only on a change. showstate runs after every reply, and unchanged labels are
    // then left alone.
    if (l->text() != text)
        l->setText(text);
}

void settext(QLineEdit *e, const QString &text)
{
    // Signals are blocked, so a text set from the state runs no handler connected to the box.
    if (e->text() != text) {
        const QSignalBlocker quiet(e);
        e->setText(text);
    }
}

using core::setchecked;

void setshown(QWidget *w, bool shown)
{
    // isHidden() equal to shown means the widget's visibility is the opposite of what is wanted,
    // so setVisible runs only on a real change.
    if (w->isHidden() == shown)
        w->setVisible(shown);
}

void setslider(QSlider *s, const core::SliderState &v)
{
    // Signals are blocked so that mirroring the state does not fire usermoved and the slider's
    // Click. The range is set before the value so that the new value is not clamped to the old
    // range.
    const QSignalBlocker quiet(s);
    if (s->minimum() != v.min || s->maximum() != v.max)
        s->setRange(v.min, v.max);
    if (s->value() != v.value)
        s->setValue(v.value);
}

// A background of 0x00BBGGRR; 0 keeps the given default.
void setback(QWidget *w, quint32 colour, QColor fallback)
{
    const QColor c = colour == 0 ? fallback : core::toQColor(colour);
    // Both palette roles already hold the colour, so nothing is touched.
    if (w->palette().color(QPalette::Window) == c && w->palette().color(QPalette::Base) == c)
        return;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

QPointer<PIDform> &current()
{
    // The one pointer to the last constructed window. QPointer becomes null when that window is
    // destroyed, and loadedinstance then returns null.
    static QPointer<PIDform> window;
    return window;
}

} // namespace

PIDform::PIDform(QWidget *parent)
    : mainwindow::PIDformBase(parent),
      m_recordingpicimage(65, 17, recording::ChartImage::pidBackground)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setescapecloses(true);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    buildcontrols();
    wirecontrols();
    // The window starts narrow. applywidth widens it later.
    setFixedSize(NarrowTwips / 15, HeightTwips / 15);
    // Its values follow every reply while it is shown: one paint per frame.
    platform::paceframes(this);
    current() = this;
    // After every reply the window repaints from the state, but only once loaded, because the
    // lists and combos are filled in Form_Load.
    core::followreplies(this, [this] {
        if (isLoaded())
            showstate();
    });
    // The main loop's work reaches the window through these.
    m_loop = &core::shared().PIDform;
    m_loop->onshowvalues = [this] { showvaluesbutton_Click(); };
    m_loop->onextend = [this] { extendcheck_Click(); };
    m_loop->onrefresh = [this] {
        if (isLoaded())
            showstate();
    };
}

PIDform::~PIDform()
{
    // The state outlives its windows.
    m_loop->onshowvalues = nullptr;
    m_loop->onextend = nullptr;
    m_loop->onrefresh = nullptr;
}

PIDform *PIDform::loadedinstance()
{
    PIDform *w = current();
    return w && w->isLoaded() ? w : nullptr;
}

void PIDform::settwipswidth(int twips)
{
    // For example, 10520 twips gives 701 pixels.
    setFixedSize(twips / 15, HeightTwips / 15);
    // Widened beside the main window, it must not reach past the screen's edge.
    if (isVisible())
        platform::keeponscreen(this);
}

int PIDform::twipswidth() const
{
    // The result is not always the width that was set: 7000 twips is 466 pixels, and 466 * 15 =
    // 6990.
    return width() * 15;
}

void PIDform::Form_Load()
{
    core::SharedState &s = core::shared();
    core::PIDformState &st = s.PIDform;
    // 1. Narrow, beside the main window's right edge.
    settwipswidth(NarrowTwips);
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance()) {
        setWindowIcon(main->windowIcon());
        // 300 / 15 = 20, so the left edge lies 20 pixels inside the main window's right edge, at
        // the main window's top.
        move(main->x() + main->width() - 300 / 15, main->y());
    }
    // 2.-3. The chart and its marks.
    st.recordingpic = QStringLiteral("Livedata");
    recordingpic->show();
    st.xcoord = 0;
    st.PIXsaveplek = 0;
    st.Pic1.clear();
    // 4. No pumping start, no recording, no stop pending.
    st.PumpingOnTime = core::PIDloopState::NotSet;
    st.RecordingOnStartTimeM26 = core::PIDloopState::NotSet;
    st.SetRecordOffTimeM26 = core::PIDloopState::NotSet;
    // 5.
    core::applyfirmwarefeatures();
    // 6.
    st.dezeschaal = 1.0f;
    // 7. Hidden at load.
    st.sensbusyshape1visible = false;
    st.sensbusyshape2visible = false;
    st.notecontrolsvisible = false;
    st.heatershowcheck = false;
    // The flag is cleared first, so the Click's showstate hides the heater's sliders and label.
    heatershowcheck_Click();
    // 8.
    st.Cursery = -1;
    // Row -1 puts the cursor line just above the visible chart until a click on Pic1 sets it.
    cursorline->move(0, -1);
    // 9.
    {
        // Signals are blocked while the list is refilled, so clear and addItems run no handler.
        // The selection comes from the state.
        const QSignalBlocker quiet(dosingspeedcombox);
        dosingspeedcombox->clear();
        dosingspeedcombox->addItems(core::PIDformState::dosingspeedentries());
        dosingspeedcombox->setCurrentIndex(st.dosingspeedcombox);
    }
    // 10.
    {
        const QSignalBlocker quiet(displayscaleCombo);
        displayscaleCombo->clear();
        displayscaleCombo->addItems({QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2"),
                                     QStringLiteral("2.5"), QStringLiteral("3")});
    }
    st.displayscaleCombo = 1;
    // Index 1 goes through the Click, giving dezeschaal = 1, which agrees with step 6.
    displayscaleCombo_Click();
    // 11.
    forceLfwantslider_Click();
    monitordosingcheck_Click();
    // 12.
    showstate();
    Pic1->update();
}

void PIDform::Form_Unload()
{
    // Only the window's own controls go back to design. The loop's state stays as it is.
    setdesignstate();
}

// Back to the design state of the controls that belong to the window alone; what the state
// holds stays with it.
void PIDform::setdesignstate()
{
    settwipswidth(NarrowTwips);
    extendedarea->hide();
    core::PIDformState &st = state();
    // A default-constructed state supplies the design values. Only these five fields are copied,
    // and everything else the loop holds stays.
    const core::PIDformState design;
    st.extend = design.extend;
    st.monitortiming = design.monitortiming;
    st.hexdump = design.hexdump;
    st.dumpaddress = design.dumpaddress;
    st.intervaloptionsvisible = design.intervaloptionsvisible;
    setchecked(extendcheck, st.extend);
    setchecked(monitordosingcheck, st.monitortiming);
    setchecked(dumpcheck, st.hexdump);
    settext(dumpbox, core::hexlower(st.dumpaddress));
    const QSignalBlocker quiet(forceLfwantslider);
    // The slider moves to its maximum with signals blocked, so forceLfwantslider_Change and
    // forceLfwantslider_Click do not run.
    forceLfwantslider->setValue(forceLfwantslider->maximum());
}

void PIDform::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window, so that its chart, recording and values live on; it
    // unloads only when the program closes down.
    if (core::shared().link.closingdown) {
        // While the program closes down, the close goes ahead and the window is destroyed.
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

void PIDform::showEvent(QShowEvent *event)
{
    mainwindow::PIDformBase::showEvent(event);
    // Checked on each show, since the width may have grown while the window was hidden.
    platform::keeponscreen(this);
    // A tool window of the main window: no task-bar entry, kept above its owner.
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance()) {
        // Either native window can still be null before it is created, so both are checked.
        if (windowHandle() && main->windowHandle())
            windowHandle()->setTransientParent(main->windowHandle());
    }
    showstate();
}

void PIDform::showstate()
{
    // Mirrors the state into the widgets. Every setter compares first, so running this after each
    // reply changes only what differs.
    const core::PIDformState &st = state();

    // PID sliders and their labels.
    setslider(TB_Bslider, st.TB_Bslider);
    setslider(TB_S_Lslider, st.TB_S_Lslider);
    setslider(TB_Burstslider, st.TB_Burstslider);
    setslider(Pfacslider, st.Pfacslider);
    setslider(Ifacslider, st.Ifacslider);
    setslider(Coldcapslider, st.Coldcapslider);
    setslider(afterboostslider, st.afterboostslider);
    setslider(injInfluenceSlider, st.injInfluenceSlider);
    setslider(inflsingledoseslider, st.inflsingledoseslider);
    setslider(Sens1boostminslider, st.Sens1boostminslider);
    // Each label is paired with its text in the state. The pointers stay valid through the loop
    // below because the state is referenced, not copied.
    const std::pair<QLabel *, const QString *> labels[] = {
        {TD_Binpumplabel, &st.TD_Binpumplabel}, {TD_S_Linpumplabel, &st.TD_S_Linpumplabel},
        {TD_Burstinpumplabel, &st.TD_Burstinpumplabel}, {PfacInPumpLabel, &st.PfacInPumpLabel},
        {IfacInPumpLabel, &st.IfacInPumpLabel}, {ColdcapInPumpLabel, &st.ColdcapInPumpLabel},
        {AfterboostInPumpLabel, &st.AfterboostInPumpLabel}, {TB_Bsliderlabel, &st.TB_Bsliderlabel},
        {TB_S_LsliderLabel, &st.TB_S_LsliderLabel}, {TB_BurstsliderLabel, &st.TB_BurstsliderLabel},
        {Pfaclabel, &st.Pfaclabel}, {Ifaclabel, &st.Ifaclabel}, {ColdcapLabel, &st.ColdcapLabel},
        {afterboostlabel, &st.afterboostlabel}, {InjecInfluencelabel, &st.InjecInfluencelabel},
        {sens1boostminlabel, &st.sens1boostminlabel}, {inflsingledoselabel, &st.inflsingledoselabel},
        {singlelabel, &st.singlelabel}, {TDlabel, &st.TDlabel}, {PIDnotreadylabel, &st.PIDnotreadylabel},
        {dosingblockedlabel, &st.dosingblockedlabel},
        // Chart readings.
        {mainlabel, &st.mainlabel}, {txtTemp, &st.txtTemp}, {verschilstepslabel, &st.verschilstepslabel},
        {busylabel33, &st.busylabel33}, {zerolabel, &st.zerolabel}, {PIDFlwantlabel, &st.pidflwantlabel},
        {pidflwant2label, &st.pidflwant2label}, {injlevlmmlabel, &st.injlevlmmlabel},
        // Values.
        {PID_Plabel, &st.PID_Plabel}, {PID_Ilabel, &st.PID_Ilabel}, {PID_Dlabel, &st.PID_Dlabel},
        {PIDtotallabel, &st.PIDtotallabel}, {PIDflerbijlabel, &st.PIDflerbijlabel}, {PIDFlgewlabel, &st.PIDFlgewlabel},
        {pidflmbarlabel, &st.pidflmbarlabel}, {zeroPIDlabel, &st.zeroPIDlabel}, {InjectorInvloedLabel, &st.InjectorInvloedLabel},
        {recminlabel, &st.recminlabel}, {updatedelaylabel, &st.updatedelaylabel}, {modelabel, &st.modelabel},
        {displayscalebox, &st.displayscalebox}, {Groflabel, &st.Groflabel},
        // Factory area.
        {sens1hoogenlaagtellabel, &st.sens1hoogenlaagtellabel}, {sens1hoogenlaagcountlabel, &st.sens1hoogenlaagcountlabel},
        {sens1mshoogenlaagcountlabel, &st.sens1mshoogenlaagcountlabel}, {adcpin2resultlabel, &st.adcpin2resultlabel},
        {sensormainlabel, &st.sensormainlabel}, {sens1busylabel2, &st.sens1busylabel2},
        {pressintlabel, &st.pressintlabel}, {pressmbarlabel, &st.pressmbarlabel},
        {dumplabel, &st.dumplabel}, {dumplabel2, &st.dumplabel2}, {dumplabel3, &st.dumplabel3},
        {PIDflwanSaveLbox, &st.PIDflwanSaveLbox}, {PIDFlltotlabel, &st.PIDFlltotlabel},
        {PIDverhooglabel, &st.PIDverhooglabel}, {InjBoostErbijlabel, &st.InjBoostErbijlabel}, {DezeDrukbox, &st.DezeDrukbox},
        {BoostminTallabel, &st.BoostminTallabel}, {BoostMinAftellabel, &st.BoostMinAftellabel},
        {DosenTellerlabel, &st.DosenTellerlabel}, {BlockDosinglabel, &st.BlockDosinglabel}, {sens1busylabel, &st.sens1busylabel},
        {DrukNU_1label, &st.DrukNU_1label}, {InjONsecondlabel, &st.InjONsecondlabel},
        {RunPressNiveaulabel, &st.RunPressNiveaulabel}, {VolumeNaStoplabel, &st.VolumeNaStoplabel},
        {erbijlabel, &st.erbijlabel}, {daalerbijlabel, &st.daalerbijlabel}, {volumeMoetlabel, &st.volumeMoetlabel},
        {volumeCountlabel, &st.volumeCountlabel}, {volcountdisplaylabel, &st.volcountdisplaylabel},
        {Begindruklabel, &st.Begindruklabel},
    };
    for (const auto &[label, text] : labels)
        settext(label, *text);
    const QColor face = palette().color(QPalette::Window);
    setback(singlelabel, st.singlelabelcolour, face);
    setback(dosingblockedlabel, st.dosingblockedlabelcolour, face);
    // With colour 0 this label falls back to yellow, while the others keep the window's face or
    // their own default.
    setback(PIDnotreadylabel, st.PIDnotreadylabelcolour, QColor(255, 255, 0));
    setback(Groflabel, st.Groflabelcolour, face);
    setback(zeroPIDlabel, st.zeroPIDlabelcolour, palette().color(QPalette::Button));
    setback(speedlabelbox, st.speedlabelboxcolour, QColor(224, 224, 224));
    sensbusyshape1->setFill(core::toQColor(st.sensbusyshape1colour));
    sensbusyshape2->setFill(core::toQColor(st.sensbusyshape2colour));

    // Boxes.
    settext(primevolbox, st.primevolbox);
    settext(baselevelSbox, st.baselevelSbox);
    settext(blocklevelbox, st.blocklevelbox);
    settext(speedlabelbox, st.speedlabelbox);
    settext(InjFlwantbox, st.InjFlwantbox);
    settext(pidcounterbox, st.pidcounterbox);
    settext(naamfilebox, st.naamfilebox);
    settext(textinfilebox, st.textinfilebox);
    // The caption and colour come from startrecording and showidle in the loop.
    if (recordbutton->text() != st.recordbutton)
        recordbutton->setText(st.recordbutton);
    if (const QColor face = core::toQColor(st.recordbuttoncolour); recordbutton->palette().color(QPalette::Button) != face) {
        QPalette p = recordbutton->palette();
        p.setColor(QPalette::Button, face);
        recordbutton->setPalette(p);
    }
    // Skipped while the list is still empty, before Form_Load fills it, because no index could be
    // selected then.
    if (dosingspeedcombox->count() > 0 && dosingspeedcombox->currentIndex() != st.dosingspeedcombox) {
        const QSignalBlocker quiet(dosingspeedcombox);
        dosingspeedcombox->setCurrentIndex(st.dosingspeedcombox);
    }
    if (displayscaleCombo->count() > 0 && displayscaleCombo->currentIndex() != st.displayscaleCombo) {
        const QSignalBlocker quiet(displayscaleCombo);
        displayscaleCombo->setCurrentIndex(st.displayscaleCombo);
    }

    // Check boxes.
    setchecked(showvaluesbutton, st.showvaluesbutton);
    setchecked(extendcheck, st.extend);
    setchecked(monitordosingcheck, st.monitortiming);
    setchecked(dumpcheck, st.hexdump);
    // The address box is the user's while it has the focus or holds an edit not yet ended.
    if (!dumpbox->hasFocus() && !dumpbox->isModified())
        settext(dumpbox, core::hexlower(st.dumpaddress));
    // The three interval options are shown or hidden together from one flag.
    for (QRadioButton *o : {Option07sec, Option1sec, Option2sec})
        setshown(o, st.intervaloptionsvisible);
    setchecked(primecheck, st.primecheck);
    setchecked(extBlockingenabledCheck, st.extBlockingenabledCheck);
    setchecked(lockwitcheck, st.lockwitcheck);
    setchecked(autoscalecheck, st.autoscalecheck);
    setchecked(TMBCheck, st.TMBCheck);
    setchecked(copycheck, st.copycheck);
    setchecked(heatershowcheck, st.heatershowcheck);
    setchecked(degreescheck, st.degreescheck);
    if (degreescheck->text() != st.degreescheckcaption)
        degreescheck->setText(st.degreescheckcaption);

    // What the main window's mode display, the decoder and the loop show or hide.
    setshown(injectorframe, st.injectorframe);
    setshown(speedframe, st.speedframe);
    setshown(extendcheck, st.extendcheck);
    setshown(flowwantposslider, st.flowwantposslider);
    setshown(Line23, st.Line23);
    setshown(Label22, st.Label22);
    setshown(primecheck, st.primecheckvisible);
    setshown(primevollabel, st.primevollabelvisible);
    setshown(primevolbox, st.primevolboxvisible);
    setshown(writeprimevolbutton, st.writeprimevolbuttonvisible);
    setshown(primebusylabel, st.primebusylabelvisible);
    setshown(sensbusyshape1, st.sensbusyshape1visible);
    setshown(sensbusyshape2, st.sensbusyshape2visible);
    for (QWidget *w : std::initializer_list<QWidget *>{injInfluenceSlider, inflsingledoseslider, Sens1boostminslider, Label12,
                                                       Label13, Label14, InjecInfluencelabel, inflsingledoselabel,
                                                       sens1boostminlabel})
        setshown(w, st.injectorslidersvisible);
    setshown(PIDvaluesframe, st.PIDvaluesframe);
    setshown(PIDvaluesframe2, st.PIDvaluesframe2);
    setshown(PIDvaluesframe3, st.PIDvaluesframe3);
    setshown(dosingblockedlabel, st.dosingblockedlabelvisible);
    setshown(singlelabel, st.singlelabelvisible);
    setshown(PIDnotreadylabel, st.PIDnotreadylabelvisible);
    setshown(flushforcetbutton, st.flushforcetbuttonvisible);
    setshown(zerolabel, st.zerolabelvisible);
    setshown(zerolabel2, st.zerolabel2visible);
    setshown(busylabel33, st.busylabel33visible);
    setshown(verschilstepslabel, st.verschilstepslabelvisible);
    setshown(PIDFlwantlabel, st.pidflwantlabelvisible);
    setshown(pidflwant2label, st.pidflwant2labelvisible);
    setshown(dubblabel, st.dubblabelvisible);
    setshown(cursorline, st.cursorlinevisible);
    for (QWidget *w : std::initializer_list<QWidget *>{savetextbutton, zeeftekstlabel, textinfilebox})
        setshown(w, st.notecontrolsvisible);
    for (QWidget *w : std::initializer_list<QWidget *>{pressposslider, heatposslider, positionheaterlabel, Line31})
        setshown(w, st.heatershowcheck);

    // Places the loop moves.
    const auto twips = [](int t) { return t / 15; };
    if (recordframe->x() != twips(st.recordframeleft))
        recordframe->move(twips(st.recordframeleft), recordframe->y());
    // The display options' frame moves into the value area outside working mode 22: there it
    // belongs to the window, in its design place to the extended area.
    const QPoint displayat(twips(st.displayframeleft), twips(st.displayframetop));
    // The frame belongs to the extended area when its x is at or right of that area's left edge,
    // and to the window otherwise.
    QWidget *displayarea = displayat.x() >= extendedarea->x() ? extendedarea : static_cast<QWidget *>(this);
    if (displayframe->parentWidget() != displayarea) {
        const bool hidden = displayframe->isHidden();
        // setParent hides a widget, so its former hidden flag is put back afterwards.
        displayframe->setParent(displayarea);
        displayframe->setHidden(hidden);
    }
    // Inside the extended area the position is made relative to that area by subtracting the
    // area's position.
    const QPoint displayplace = displayarea == this ? displayat : displayat - extendedarea->pos();
    if (displayframe->pos() != displayplace)
        displayframe->move(displayplace);
    InjLN2levelshape->setGeometry(InjLN2levelshape->x(), twips(st.InjLN2levelshapetop), InjLN2levelshape->width(),
                                  std::max(1, twips(st.InjLN2levelshapeheight)));
    // The recording mark follows the chart's newest column underneath it.
    if (recordingpic->pos() != QPoint(twips(st.recordingpicleft), twips(st.recordingpictop)))
        recordingpic->move(twips(st.recordingpicleft), twips(st.recordingpictop));
    if (cursorline->y() != st.Cursery)
        cursorline->move(0, st.Cursery);
    {
        // The position sliders are set without signals, so their handlers do not write the same
        // values back.
        const QSignalBlocker q1(flowwantposslider), q2(pressposslider), q3(heatposslider);
        flowwantposslider->setValue(st.flowwantposition);
        pressposslider->setValue(st.pressposition);
        heatposslider->setValue(st.heatposition);
    }
    // The state's value is clamped into the bar's range before comparing, so an out-of-range value
    // is not set again on every reply.
    if (PIDtellerbar->value() != std::clamp(st.PIDtellerbar, PIDtellerbar->minimum(), PIDtellerbar->maximum()))
        PIDtellerbar->setValue(std::clamp(st.PIDtellerbar, PIDtellerbar->minimum(), PIDtellerbar->maximum()));

    // Pictures.
    if (m_recordingpictext != st.recordingpic) {
        // Printed at (75, 4) twips of the box.
        m_recordingpicimage.clear();
        // In pixels, 75 / 15 = 5 and 4 / 15 = 0, so the caption is printed at (5, 0).
        m_recordingpicimage.text(75 / 15, 4 / 15, st.recordingpic);
        // The caption image is redrawn only when its text changes.
        m_recordingpictext = st.recordingpic;
        recordingpic->update();
    }
    Pic1->showchanges();
    kopiepic->showchanges();
}

// --- Display options ---

void PIDform::setsliders()
{
    // The state recomputes its slider values, and the window then shows them.
    state().setsliders();
    showstate();
}

void PIDform::displayscaleCombo_Click()
{
    core::PIDformState &st = state();
    // The same mapping as setdisplayscaleCombo, but from the index the combo handler has already
    // stored.
    st.dezeschaal = float(st.displayscaleCombo + 1) / 2;
    showstate();
}

// The width follows "show values", "extend" and the working mode.
void PIDform::applywidth()
{
    const bool values = state().showvaluesbutton;
    // Extend takes precedence: 17230 twips whatever "show values" says. Otherwise the width is
    // narrow without values, 10520 in mode 22, and 7160 in any other mode.
    const bool injector = core::shared().frmPump.PUMPINGMOODE == 22;
    extendedarea->setVisible(state().extend);
    if (state().extend)
        settwipswidth(ExtendedTwips);
    else if (!values)
        settwipswidth(NarrowTwips);
    else
        settwipswidth(injector ? InjectorValuesTwips : ValuesTwips);
}

void PIDform::showvaluesbutton_Click()
{
    core::PIDformState &st = state();
    if (!st.showvaluesbutton) {
        // Hiding the values hides the three value frames and the speed frame. It also clears
        // extend and runs extendcheck_Click, which narrows the window but, as always, turns
        // TMBCheck, copycheck and monitortiming on.
        st.PIDvaluesframe = false;
        st.PIDvaluesframe2 = false;
        st.PIDvaluesframe3 = false;
        st.speedframe = false;
        if (st.extend) {
            st.extend = false;
            extendcheck_Click();
        }
    } else {
        // Outside the dosing mode the value frame moves in beside the sliders.
        const bool injector = core::shared().frmPump.PUMPINGMOODE == 22;
        // The value frame is placed at 464 pixels in mode 22 and at 384 pixels otherwise.
        PIDvaluesframe->move((injector ? 6960 : 5760) / 15, PIDvaluesframe->y());
    }
    applywidth();
    showstate();
}

void PIDform::extendcheck_Click()
{
    core::PIDformState &st = state();
    applywidth();
    // Either way the factory area's options come on.
    st.TMBCheck = true;
    st.copycheck = true;
    // monitordosingcheck_Click runs only when the flag actually changes here.
    if (!st.monitortiming) {
        st.monitortiming = true;
        monitordosingcheck_Click();
    }
    showstate();
}

void PIDform::heatershowcheck_Click()
{
    showstate();
}

void PIDform::monitordosingcheck_Click()
{
    const bool shown = state().monitortiming;
    // These six labels are shown or hidden only here. showstate sets their texts but not their
    // visibility.
    for (QWidget *w : std::initializer_list<QWidget *>{pressintlabel, pressmbarlabel, sens1hoogenlaagcountlabel,
                                                       adcpin2resultlabel, sens1hoogenlaagtellabel, sens1busylabel})
        setshown(w, shown);
}

void PIDform::Pic1_MouseDown(int Button, int Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    // Only Y is used. It is stored so that showstate places the cursor line at the same row.
    state().Cursery = qint16(Y);
    cursorline->move(0, Y);
}

void PIDform::infobutton_Click()
{
    // touch can return null, and the info window is shown and raised only when it returns one.
    if (core::Form *info = core::shared().forms.touch(QStringLiteral("PIDinfoform"))) {
        info->show();
        platform::bringtofront(info);
    }
}

// --- Wiring of the user's events ---

void PIDform::usermoved(PidSlider *slider, void (PIDform::*click)())
{
    core::PIDformState &st = state();
    // Finds the slider's state entry and stores the value clamped to that entry's min and max. The
    // Click runs even when no entry matches.
    const std::pair<PidSlider *, core::SliderState *> map[] = {
        {TB_Bslider, &st.TB_Bslider},       {TB_S_Lslider, &st.TB_S_Lslider},
        {TB_Burstslider, &st.TB_Burstslider}, {Pfacslider, &st.Pfacslider},
        {Ifacslider, &st.Ifacslider},       {Coldcapslider, &st.Coldcapslider},
        {afterboostslider, &st.afterboostslider}, {injInfluenceSlider, &st.injInfluenceSlider},
        {inflsingledoseslider, &st.inflsingledoseslider}, {Sens1boostminslider, &st.Sens1boostminslider},
    };
    for (const auto &[w, v] : map) {
        if (w == slider)
            v->value = std::clamp(slider->value(), v->min, v->max);
    }
    (this->*click)();
}

void PIDform::wirecontrols()
{
    const std::pair<PidSlider *, void (PIDform::*)()> sliders[] = {
        {TB_Bslider, &PIDform::TB_Bslider_Click},
        {TB_S_Lslider, &PIDform::TB_S_Lslider_Click},
        {TB_Burstslider, &PIDform::TB_Burstslider_Click},
        {Pfacslider, &PIDform::Pfacslider_Click},
        {Ifacslider, &PIDform::Ifacslider_Click},
        {Coldcapslider, &PIDform::Coldcapslider_Click},
        {afterboostslider, &PIDform::afterboostslider_Click},
        {injInfluenceSlider, &PIDform::injInfluenceSlider_Click},
        {inflsingledoseslider, &PIDform::inflsingledoseslider_Click},
        {Sens1boostminslider, &PIDform::Sens1boostminslider_Click},
    };
    for (const auto &[slider, click] : sliders) {
        PidSlider *s = slider;
        auto handler = click;
        // A value change, a hover and a press each store the value and run the slider's Click.
        // setslider blocks signals, so showstate's own updates do not loop back into here.
        connect(s, &QSlider::valueChanged, this, [this, s, handler] { usermoved(s, handler); });
        connect(s, &PidSlider::hovered, this, [this, s, handler] { usermoved(s, handler); });
        connect(s, &QSlider::sliderPressed, this, [this, s, handler] { usermoved(s, handler); });
    }
    // A value change runs forceLfwantslider_Change and then forceLfwantslider_Click, while a hover
    // runs only the Click.
    connect(forceLfwantslider, &QSlider::valueChanged, this, [this] {
        forceLfwantslider_Change();
        forceLfwantslider_Click();
    });
    connect(forceLfwantslider, &PidSlider::hovered, this, [this] { forceLfwantslider_Click(); });
    const std::pair<PidSlider *, qint32 core::PIDformState::*> positions[] = {
        {flowwantposslider, &core::PIDformState::flowwantposition},
        {pressposslider, &core::PIDformState::pressposition},
        {heatposslider, &core::PIDformState::heatposition},
    };
    for (const auto &[slider, field] : positions) {
        auto member = field;
        PidSlider *s = slider;
        // The value goes straight into the state's member through a pointer to member, with no
        // Click. moderows and heaterrow read it when they next compute rows.
        connect(s, &QSlider::valueChanged, this, [s, member] { state().*member = s->value(); });
    }
    // Mouse tracking is needed so that MouseMove reaches eventFilter without a button held down.
    PIDsliderframe->setMouseTracking(true);
    PIDsliderframe->installEventFilter(this);

    // clicked comes only from the user, not from setChecked in showstate. It stores the tick and
    // then runs the matching Click.
    connect(showvaluesbutton, &QCheckBox::clicked, this, [this](bool ticked) {
        state().showvaluesbutton = ticked;
        showvaluesbutton_Click();
    });
    connect(extendcheck, &QCheckBox::clicked, this, [this](bool ticked) {
        state().extend = ticked;
        extendcheck_Click();
    });
    connect(dumpcheck, &QCheckBox::clicked, this, [](bool ticked) { state().hexdump = ticked; });
    connect(dumpbox, &QLineEdit::editingFinished, this, [this] { dumpbox_Accept(); });
    connect(heatershowcheck, &QCheckBox::clicked, this, [this](bool ticked) {
        state().heatershowcheck = ticked;
        heatershowcheck_Click();
    });
    connect(monitordosingcheck, &QCheckBox::clicked, this, [this](bool ticked) {
        state().monitortiming = ticked;
        monitordosingcheck_Click();
    });
    connect(lockwitcheck, &QCheckBox::clicked, this, [this] { lockwitcheck_Click(); });
    connect(autoscalecheck, &QCheckBox::clicked, this, [](bool ticked) { state().autoscalecheck = ticked; });
    connect(TMBCheck, &QCheckBox::clicked, this, [](bool ticked) { state().TMBCheck = ticked; });
    connect(copycheck, &QCheckBox::clicked, this, [](bool ticked) { state().copycheck = ticked; });
    connect(degreescheck, &QCheckBox::clicked, this, [](bool ticked) { state().degreescheck = ticked; });
    connect(primecheck, &QCheckBox::clicked, this, [this](bool ticked) {
        state().setprimecheck(ticked);
        showstate();
    });
    connect(extBlockingenabledCheck, &QCheckBox::clicked, this, [this](bool ticked) {
        state().setextBlockingenabledCheck(ticked);
        showstate();
    });
    // activated comes only from the user. Choosing the current index again runs
    // dosingspeedcombox_Click instead of the setter.
    connect(dosingspeedcombox, &QComboBox::activated, this, [this](int index) {
        core::PIDformState &st = state();
        if (index != st.dosingspeedcombox)
            st.setdosingspeedcombox(qint16(index));
        else
            dosingspeedcombox_Click();
        showstate();
    });
    connect(displayscaleCombo, &QComboBox::activated, this, [this](int index) {
        state().displayscaleCombo = qint16(index);
        displayscaleCombo_Click();
    });
    // An option selected, by the user or from code (the viewer's options), runs its Click.
    const std::pair<QRadioButton *, void (PIDform::*)()> options[] = {
        {Option07sec, &PIDform::Option07sec_Click},
        {Option1sec, &PIDform::Option1sec_Click},
        {Option2sec, &PIDform::Option2sec_Click},
    };
    for (const auto &[option, click] : options) {
        auto handler = click;
        // toggled fires for the option being switched off as well, so only the one that turns on
        // runs its Click.
        connect(option, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    }

    connect(primevolbox, &QLineEdit::textEdited, this, [](const QString &text) { state().setprimevolbox(text); });
    connect(baselevelSbox, &QLineEdit::textEdited, this, [](const QString &text) { state().setbaselevelSbox(text); });
    connect(blocklevelbox, &QLineEdit::textEdited, this, [](const QString &text) { state().setblocklevelbox(text); });
    // The typed text goes to the state as it is. savetextbutton_Click trims it when the note is
    // saved.
    connect(textinfilebox, &QLineEdit::textEdited, this, [](const QString &text) { state().textinfilebox = text; });
    // The focus and press events of these three boxes go through eventFilter.
    for (QWidget *w : std::initializer_list<QWidget *>{primevolbox, baselevelSbox, blocklevelbox})
        w->installEventFilter(this);

    const std::pair<QPushButton *, void (PIDform::*)()> buttons[] = {
        {writeTDbutton, &PIDform::writeTDbutton_Click},
        {writemultibutton, &PIDform::writemultibutton_Click},
        {writesens1levelsbutton, &PIDform::writesens1levelsbutton_Click},
        {writeprimevolbutton, &PIDform::writeprimevolbutton_Click},
        {flushforcetbutton, &PIDform::flushforcetbutton_Click},
        {PIDresetbutton, &PIDform::PIDresetbutton_Click},
        {forceFlwantbutton, &PIDform::forceFlwantbutton_Click},
        {infobutton, &PIDform::infobutton_Click},
        {dumpplusbutton, &PIDform::dumpplusbutton_Click},
        {dumpminbutton, &PIDform::dumpminbutton_Click},
        {clearbuffbutton, &PIDform::clearbuffbutton_Click},
        {recordbutton, &PIDform::recordbutton_Click},
        {savetextbutton, &PIDform::savetextbutton_Click},
    };
    for (const auto &[button, click] : buttons) {
        auto handler = click;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
}

bool PIDform::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (watched == Pic1 && t == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(event);
        // The buttons map to 1 for left, 2 for right and 4 for any other. The modifiers combine 1
        // for Shift, 2 for Ctrl and 4 for Alt, so Ctrl+Shift gives 3.
        const int button = m->button() == Qt::LeftButton ? 1 : m->button() == Qt::RightButton ? 2 : 4;
        const int shift = (m->modifiers() & Qt::ShiftModifier ? 1 : 0) | (m->modifiers() & Qt::ControlModifier ? 2 : 0) |
                          (m->modifiers() & Qt::AltModifier ? 4 : 0);
        Pic1_MouseDown(button, shift, int(m->position().x()), int(m->position().y()));
    } else if (watched == PIDsliderframe && t == QEvent::MouseMove) {
        PIDsliderframe_MouseMove();
    } else if (t == QEvent::FocusIn || t == QEvent::FocusOut || t == QEvent::MouseButtonPress) {
        // primevolbox reacts to presses as well as focus changes, while the other two boxes react
        // only to focus in and out.
        const bool in = t == QEvent::FocusIn;
        if (watched == primevolbox) {
            if (t == QEvent::MouseButtonPress)
                primevolbox_Click();
            else
                in ? primevolbox_GotFocus() : primevolbox_LostFocus();
        } else if (watched == baselevelSbox && t != QEvent::MouseButtonPress) {
            in ? baselevelSbox_GotFocus() : baselevelSbox_LostFocus();
        } else if (watched == blocklevelbox && t != QEvent::MouseButtonPress) {
            in ? blocklevelbox_GotFocus() : blocklevelbox_LostFocus();
        }
    }
    // The filter never consumes an event: each one also goes on to the base class.
    return mainwindow::PIDformBase::eventFilter(watched, event);
}

} // namespace pid
