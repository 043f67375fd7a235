// panelshots OUTDIR: puts the main window into each state of a list through its display procedures,
// as the reply decoder would, and saves a PNG of each. Run as a test with its screen check, and a
// program to look at the panel (under Xvfb, or offscreen). Each picture's screen check is printed;
// the exit status is 1 when any found something.
#include "fakedriver.h"
#include "frmpump.h"
#include "paneldesign.h"
#include "screencheck.h"
#include "windowplace.h"

#include "conversions.h"
#include "driverlink.h"
#include "sharedstate.h"

#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <functional>

namespace {

using mainwindow::frmPump;

// Identity text stored as the pump's information string by typical(), in the form an identity
// reply gives it.
const QString R62info =
    QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042");

// Each picture in run() starts from typical(), changes a few values or controls, then save();
// findings adds up the screen check's results over all pictures.
struct Shots {
    // Created and deleted by main; Shots only uses it.
    frmPump *w;
    QString folder;
    // Sum of what screencheck::shot returns for each picture; main turns any nonzero total into
    // exit status 1.
    int findings = 0;

    panel::PanelModel &m() { return w->panelmodel(); }
    // The process-wide shared state that the window's display procedures read, so values written
    // here change what the next display call draws.
    core::SharedState &s() { return core::shared(); }

    // Hands a status value to the status display procedure as text, the way a decoded status reply
    // arrives.
    void status(const char *value)
    {
        QString text = QLatin1String(value);
        w->PStatTxt(text);
    }
    // Sends the working mode as decimal text, so mode(20) passes "20" to the mode display
    // procedure.
    void mode(int value)
    {
        QString text = QString::number(value);
        w->PumpModeTxt(text);
    }
    // The display procedure takes the value first, as a QVariant, and then row and column.
    void preset(int row, int column, int value)
    {
        QVariant v = value;
        w->Preset(v, row, column);
    }
    // Clears all twelve model flags before the callback sets this model's own, so no flag set for
    // an earlier picture carries over; calling it with no callback leaves a plain model.
    void model(const char *letter, std::function<void(core::FrmPumpState &)> flags = {})
    {
        core::FrmPumpState &f = s().frmPump;
        f.GASPUMP = f.ISM00 = f.ISM20 = f.ISM21 = f.ISM22 = f.ISM23 = f.ISM24 = f.ISM25 = f.ISM26 = f.ISM27 =
            f.ISL30 = f.ISL31 = false;
        if (flags)
            flags(f);
        s().pump.serialletter = QLatin1String(letter);
        // As the identity reply does: the M00 pumps have no external inputs.
        m().setVisible(QStringLiteral("extinputframe"), !f.ISM00);
    }

    // An R62 in working mode 2 after its first replies.
    void typical()
    {
        core::SharedState &st = s();
        // Back to the design state, so visibility, texts and places changed for the previous
        // picture are gone before the next one is built.
        m().reset(panel::designpanel());
        // Fresh flag and live-value structs, so alarm bits, animation positions and counters start
        // from their defaults for every picture.
        st.frmPump = core::FrmPumpState{};
        st.live = core::LiveValues{};
        st.live.pressurescale = 1;
        // Both firmware fields get the same number, 863.
        st.pump.firmwareversion = st.pump.firmwareversioncopy = 863;
        st.pump.firmwaresubversion = 12;
        st.pump.pumpinfostring = R62info;
        st.pump.pumpserialnr = 42;
        st.pump.mediumtype = 0;
        st.pump.dewartype = 0;
        st.link.pumpinitialised = true;
        // Model "C" with no flags set, so the external input frame stays visible.
        model("C");
        st.live.alarmregister = 0;
        st.live.injectorflags = 0;

        // Texts that the identity, sensor and measurement replies would normally fill in, set
        // straight on the panel model.
        m().setText(QStringLiteral("PumpInfoBox"), QStringLiteral("Brevok  Model #R62 LN2 pump"));
        m().setText(QStringLiteral("serialnumberlabel"), QStringLiteral("#R62 2019 05 00 42 17"));
        m().setText(QStringLiteral("MainSensTypelabel"), QStringLiteral("main: Pt100 sensor 33 mA"));
        m().setText(QStringLiteral("ExtraSensTypelabel"), QStringLiteral("extra: Pt100 sensor 33 mA"));
        m().setText(QStringLiteral("txtSens1"), QStringLiteral("-150") + QChar(176) + QLatin1Char('C'));
        m().setText(QStringLiteral("txtSens2"), QStringLiteral("-190") + QChar(176) + QLatin1Char('C'));
        m().setText(QStringLiteral("txtTemp"), QStringLiteral("-180") + QChar(176) + QLatin1Char('C'));
        m().setText(QStringLiteral("txtFlowP"), QStringLiteral("60"));
        m().setText(QStringLiteral("txtPress"), QStringLiteral("48"));
        m().setText(QStringLiteral("txtPress2"), QStringLiteral("48 mBar"));
        m().setText(QStringLiteral("flpercentlabel"), QStringLiteral("31 %"));
        m().setValue(QStringLiteral("barFlpercent"), 31);
        m().setText(QStringLiteral("afvoerlengtelabel"), QStringLiteral("L=2 meter"));
        m().setText(QStringLiteral("comportlabelbox"), QStringLiteral("com. port"));
        m().setText(QStringLiteral("combusylabel"), QStringLiteral("...."));
        m().setVisible(QStringLiteral("Servicebutton"), true);

        // With no further call this gives the "standby" picture in run(); other pictures call
        // status() again after typical() to replace it.
        status("16");
        w->PortC(QStringLiteral("250"));
        w->AlarmTxt(0);
        mode(2);
        w->Heater(128);
        w->PumpOnTime(QStringLiteral("12 - 03:45:10"));
        w->TimCur(QStringLiteral("0 - 00:00:00"));
        w->TimPre(QStringLiteral("0 - 01:00:00"));
        w->setdewartype();
        qint16 flow = 60;
        w->setpressurescale(flow);
        // Eight rows of two presets each, written in row order through the same procedure the
        // decoder uses.
        const int presets[8][2] = {{300, 350}, {150, 200}, {200, 250}, {180, 230},
                                   {260, 320}, {160, 190}, {50, 90}, {35, 110}};
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 2; ++column)
                preset(row, column, presets[row][column]);
        w->Esetbarvalues(2, 300);
        w->Esetbarvalues(3, 200);
        w->Esetbarvalues(4, 140);
        w->Esetbarvalues(6, 221);
        // Row 7, column 1 is written a second time after tussendruk becomes 30, so that call draws
        // with the new value. run() passes 50, 60, 110 or 160 here to show the level states.
        st.frmPump.tussendruk = 30;
        preset(7, 1, 110);
    }

    void save(const QString &name)
    {
        // Lets pending paint and layout events run, so the saved image shows the latest display
        // calls.
        QApplication::processEvents();
        // screencheck::shot saves the PNG and returns a count of its findings, which is added to
        // the total.
        findings += screencheck::shot(w, folder, name);
    }

    void run()
    {
        typical();
        // Each status text is passed unchanged; the name given to save() records the state the
        // picture is meant to show.
        status("32");
        save(QStringLiteral("sleep"));

        typical();
        save(QStringLiteral("standby"));

        typical();
        status("18");
        // Steps both animations a few times, so the picture shows drops and cloud partway through
        // their cycles and not at the start.
        for (int i = 0; i < 6; ++i)
            w->animatedrips();
        for (int i = 0; i < 7; ++i)
            w->animaterisingln2();
        save(QStringLiteral("pumping"));

        typical();
        status("20");
        save(QStringLiteral("valveclosed"));

        typical();
        status("80");
        save(QStringLiteral("nearlyempty"));

        typical();
        // The alarm register is changed first and the alarm procedure called after it, so the
        // alarm frame is redrawn from the new bits.
        s().live.alarmregister = 0x10;
        w->AlarmTxt(0);
        status("208");
        save(QStringLiteral("nearlyempty_alarm"));

        typical();
        s().live.alarmregister = 0x18;
        w->AlarmTxt(0);
        status("144");
        save(QStringLiteral("alarm3lines"));

        typical();
        // ISM00 is set, so model() hides the external input frame for this picture.
        model("5", [](core::FrmPumpState &f) { f.ISM00 = f.ISM24 = true; });
        mode(20);
        // Timer captions are written straight into their boxes in their short form, as this mode
        // shows them.
        m().setText(QStringLiteral("txtTimPre"), QStringLiteral("01:10"));
        m().setText(QStringLiteral("txtTimCur"), QStringLiteral("00:45"));
        m().setText(QStringLiteral("repeattimebox"), QStringLiteral("12 - 00"));
        save(QStringLiteral("mode20_M24"));

        // The alarm frame below the pump information's frame pushes the information line down.
        typical();
        model("1", [](core::FrmPumpState &f) { f.ISM00 = f.ISM20 = true; });
        mode(20);
        s().live.alarmregister = 0x18;
        w->AlarmTxt(0);
        status("208");
        save(QStringLiteral("mode20_M20_alarm"));

        // The loop variable hides the member function mode, hence this->mode; names are padded to
        // two digits, so mode 3 is saved as "mode03".
        for (int mode : {0, 1, 2, 3, 8, 9, 10, 13, 14, 15, 16}) {
            typical();
            this->mode(mode);
            save(QStringLiteral("mode%1").arg(mode, 2, 10, QLatin1Char('0')));
        }
        // Mode 6 is drawn once for each of sensor 1 and sensor 3, with the sensor set before the
        // mode call that reads it.
        for (qint16 sensor : {1, 3}) {
            typical();
            s().frmPump.mode6sensor = sensor;
            mode(6);
            save(QStringLiteral("mode06_sensor%1").arg(sensor));
        }

        typical();
        model("G", [](core::FrmPumpState &f) { f.ISM00 = f.ISM26 = true; });
        mode(22);
        // The PID state as the PID window's loop shows it in this mode.
        m().setText(QStringLiteral("notreadylabel"), QStringLiteral("notready 5"));
        m().setVisible(QStringLiteral("notreadylabel"), true);
        save(QStringLiteral("mode22_M26"));

        typical();
        model("G", [](core::FrmPumpState &f) { f.ISM00 = f.ISM26 = true; });
        mode(22);
        status("18");
        preset(7, 1, 110);
        save(QStringLiteral("M26_pumping"));

        typical();
        // Only row 7, column 1 differs between the level pictures; level_ln2 keeps 110 from
        // typical(), and level_argonlow also sets mediumtype to 1.
        preset(7, 1, 50);
        save(QStringLiteral("level_unknown"));

        typical();
        save(QStringLiteral("level_ln2"));

        typical();
        s().pump.mediumtype = 1;
        preset(7, 1, 60);
        save(QStringLiteral("level_argonlow"));

        typical();
        preset(7, 1, 160);
        save(QStringLiteral("level_overfill"));

        typical();
        model("F", [](core::FrmPumpState &f) { f.GASPUMP = true; });
        mode(5);
        // Hidden by hand after the mode call, because the picture is meant to show the gas pump
        // without this label.
        m().setVisible(QStringLiteral("feedingheightlabel"), false);
        preset(7, 1, 110);
        save(QStringLiteral("gaspump"));

        typical();
        model("G", [](core::FrmPumpState &f) { f.ISM00 = f.ISM26 = true; });
        mode(22);
        status("32");
        s().frmPump.FlushMinutes = 12;
        preset(7, 1, 110);
        save(QStringLiteral("M26_flushing"));

        // Dewar types 0, 3 and 15 are drawn with the same calibration and litre values;
        // setdewartype runs again after they change so the dewar controls are redrawn.
        for (qint16 dewar : {0, 3, 15}) {
            typical();
            s().pump.dewartype = dewar;
            s().live.pumpdewarcal = 69;
            s().live.pumpdewarliters = 36;
            w->setdewartype();
            preset(7, 1, 110);
            save(QStringLiteral("dewar%1").arg(dewar));
        }

        typical();
        model("4", [](core::FrmPumpState &f) { f.ISM00 = f.ISM23 = true; });
        mode(19);
        // The preset time is set to zero after typical() had set one hour.
        w->TimPre(QStringLiteral("0 - 00:00:00"));
        save(QStringLiteral("M23_builtin"));

        typical();
        model("D", [](core::FrmPumpState &f) { f.GASPUMP = true; });
        mode(8);
        save(QStringLiteral("mode08_P40_note"));

        typical();
        // Builds the state shown when no pump is found by setting the texts and colour directly,
        // without going through the decoder.
        m().setBackColour(QStringLiteral("Text3"), 0xF0);
        m().setText(QStringLiteral("Text3"), QStringLiteral("no pump, only dataview is available\r\nand AVR programmer"));
        m().setText(QStringLiteral("PumpInfoBox"), QStringLiteral("----"));
        m().setText(QStringLiteral("comportlabelbox"), QStringLiteral("com. port    not found"));
        status("32");
        save(QStringLiteral("nopump"));

        typical();
        m().setText(QStringLiteral("nocommlabel(0)"), QStringLiteral("NO communication  7"));
        m().setVisible(QStringLiteral("nocommlabel(0)"), true);
        m().setText(QStringLiteral("nocommlabel(1)"), QStringLiteral("0"));
        save(QStringLiteral("nocommunication"));
        // From 100 quiet ticks on the three digits follow without a blank.
        m().setText(QStringLiteral("nocommlabel(0)"), QStringLiteral("NO communication100"));
        save(QStringLiteral("nocommunication100"));

        // The time below the cold set point, in its longest captions: the seconds (the pump
        // counts them in 16 bits) and the pumping-off note.
        const std::pair<const char *, const char *> coldcaptions[] = {
            {"time192_seconds", "<-196 for 32767 sec"}, {"time192_pumpingoff", "<-196   pumping = off"}};
        for (const auto &[name, caption] : coldcaptions) {
            typical();
            m().setVisible(QStringLiteral("time192frame"), true);
            m().setText(QStringLiteral("time192label"), QLatin1String(caption));
            // The frame, its caption and both lines are made visible together, as the panel shows
            // them for this display.
            for (const char *line : {"line30(7)", "line30(8)"})
                m().setVisible(QLatin1String(line), true);
            save(QLatin1String(name));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    // The first argument is the output folder; without one it is "panelshots". mkpath also creates
    // any missing parent folders.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("panelshots");
    QDir().mkpath(folder);
    // Changes the working directory to the build's binary folder, so relative paths used
    // afterwards resolve against it.
    QDir::setCurrent(QStringLiteral(BREVOK_BIN_DIR));
    core::ScopedSharedState scope;
    // Dialogs go into a queue and are not shown. The hook is reset to nullptr before this object
    // goes out of scope.
    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    // Display procedures meet a fake driver and not a pump; it is detached before main returns and
    // destroys it.
    coretest::FakeDriver driver;
    core::attachDriver(&driver);
    // Display tables are set up before the window exists, since its display procedures use them.
    core::initdisplaytables();
    auto *w = new frmPump;
    w->show();
    Shots shots{w, QDir(folder).absolutePath()};
    shots.run();
    core::detachDriver();
    platform::setDialogs(nullptr);
    delete w;
    // 0 when no picture had a finding, otherwise 1.
    return shots.findings == 0 ? 0 : 1;
}
