#pragma once
// updatefirmwareform, the AVR programmer window: puts new firmware into a pump through an
// external AVR programmer driven by avrdude. Its Start prepares the file set, carries the
// pump's calibration over into the new EEPROM image, hands the line over from the driver,
// tests the connection to the programmer by reading the chip's signature (with help for the
// USB programmers' access when that fails), reads the chip's identity record (EEPROM 0x80 to
// 0x87) so that only that pump's calibration goes into the image (the pump read through the
// driver must be that chip; without that read, the newest backup naming the chip is patched in,
// and another pump's is refused; where the identity names no pump the operator decides, shown
// the backup and the pump), reads the flash as a check, writes the pump's marker line, then
// writes flash, EEPROM, fuses and lock bits one avrdude run at a time, each judged by its log.
// Only when all four were written good does the upgrade finish (ThisVerEEcal.sys becomes the new
// version's list, the pump's marker line goes, and the monitor ends); every other way out makes
// the driver link again, the line standing where the pump may be half written.
//
// The window also serves the other firmware windows: its log, the file-set selection, the
// bootload window's port repair, and the avrdude runs with their judgement (the developer
// window's read-backs and production use them).

#include "avrdude.h"
#include "boxlog.h"
#include "fileset.h"
#include "upgrademarkers.h"
#include "updatefirmwareformbase.h"

#include "dialogs.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace firmware {

class SequenceGuard;

class updatefirmwareform : public mainwindow::UpdatefirmwareformBase {
    Q_OBJECT
public:
    explicit updatefirmwareform(QWidget *parent = nullptr);

    void setlog(const QString &text) override;
    void setskipcalibration(bool on) override;
    // Appends to the log box unchanged, caret at the end, repainted.
    void textadd(const QString &display);
    LogSink &log() { return m_log; }

    // The upgrade. Returns after a cancel or failure, the driver link made again; after a good
    // upgrade it ends the program. A click while a firmware sequence runs does nothing.
    void startbutton_Click();
    // The production programming run of the production window's identity (braskoform).
    void braskostartprogram();
    void Form_Terminate();

    // Closes and opens the bootload window's port again (its log shows the retries);
    // portisok 1 once the port is open.
    void repairport(int &portisok);
    // The file set of an upgrade: the running version's list made ThisVerEEcal.sys, the target
    // package chosen and unpacked, the firmware folder left current.
    void haalfilenamenEEN();
    // moode 1: unpacks pakfile; otherwise the operator chooses among the folder's packages.
    void haalfilenamenenextract(int moode, const QString &pakfile);
    // The chosen package's version token ("8_63").
    QString sernr() const;

    // One avrdude run of the file set with the programmer chosen, in the firmware folder,
    // judged by its log (marks in this window's log, the log in the log viewer): 0 good,
    // 1 failed. A run asked for while another is judged is refused (1). Without a set, the
    // one the windows show.
    int runavrdude(AvrdudeRun run);
    int runavrdude(AvrdudeRun run, const FileSet &set);
    // The identity record (EEPROM 0x80 to 0x87) of the chip on the programmer chosen, read by an
    // avrdude run that shows nothing (no box, no pause, no log viewer); none, with the reason,
    // when it cannot be read. The caller holds the firmware folder.
    std::optional<QByteArray> readchipidentity(QString *why);
    // The last run's avrdude was started: whatever its verdict, it may have written the chip.
    bool avrdudestarted() const { return m_started; }
    // Tests: runs answered by this function instead of avrdude (nullptr: avrdude again).
    using RunHook = std::function<int(AvrdudeRun run, const AvrdudeFiles &files)>;
    void setRunHook(RunHook hook) { m_runhook = std::move(hook); }

    QCheckBox *skipcalcheck;
    QCheckBox *pausecheck;
    QCheckBox *logshowcheck;
    QPushButton *startbutton;
    QPlainTextEdit *filebox;
    QLineEdit *padbox;
    QPlainTextEdit *Text1;
    QLabel *Label2;
    QLabel *Label1;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Next { Attempt, Closing, End, Done };

    void designstate();
    void line(const QString &text);   // text and CR LF
    platform::Answer box(const QString &text, platform::Buttons buttons = platform::Buttons::Ok);
    std::optional<QString> input(const QString &prompt);
    // The steps of the upgrade.
    void sequence();
    bool filecheck(bool second);
    void carryover();
    bool handoff();
    Next attempt();
    // The chip's identity read, and the calibration that goes into the image chosen by it; none
    // to go on, else where the attempt leads.
    std::optional<QByteArray> readchipidentity(const QString &outcome);
    std::optional<Next> chipcalibration();
    // The calibration of the chip read first patched into the image: its own pump's (for a chip
    // that names none, the pump of the marker line the operator says it is). None to go on.
    std::optional<Next> choosecalibration(const QByteArray &chip);
    // "another chip on the programmer, aborting": the chip read and the identity in the image.
    Next anotherchip(const QString &chiptext, const QByteArray &written);
    // The backup whose calibration goes into the image of the chip first read this run (pump:
    // the pump it is, none when its identity names none); none after a refusal or a cancel.
    std::optional<QString> backupforchip(const QByteArray &chip, const std::optional<QByteArray> &pump, bool fresh);
    // A chip read again in this run: none when it is the chip read first, else where the
    // attempt leads. ask: a chip that names no pump is asked about (else it is let through, to
    // be asked about once it is read again right before it is written).
    std::optional<Next> laterchip(const QByteArray &chip, bool ask);
    // The chip read again before it is written: none while it is the chip read first.
    std::optional<Next> samechip();
    // A chip whose identity names no pump, while marker lines stand of pumps whose identity it
    // may be (every byte of it not erased theirs): the pump of the line the operator types it
    // is ("yes"); none when it is none of them ("no" to each). End after anything else.
    std::optional<QByteArray> markedpump(const QByteArray &chip, bool *cancelled);
    // The marker lines of pumps the chip may be.
    QList<markers::Marker> markedpumps(const QByteArray &chip) const;
    // A refusal in the log and a box; the upgrade ends.
    Next refuse(const QString &text);
    bool programming();
    Next finish();
    Next closingquestion();
    bool usbhelp();
    void countdown();
    // "unknown ERROR", "no file created" and what to do next.
    void unknownerror(const QString &next);
    // A run as runavrdude; with told, quiet: what the judgement would show goes there.
    int judgedrun(AvrdudeRun run, const FileSet &set, QString *told);
    // restoredriver: the driver link is made again when it is down.
    void endsteps(bool restoredriver = true);

    BoxLog m_log;
    RunHook m_runhook;
    FileSet m_set;                    // the upgrade's own file set, as chosen at its start
    SequenceGuard *m_guard = nullptr; // the guard of the upgrade under way
    bool m_freshread = false;                // the pump's calibration was read through the driver
    std::optional<QByteArray> m_freshpump;   // the identity that read holds (none: not known)
    QString m_freshapart;                    // where that read was kept apart (a marker line named the pump)
    std::optional<QByteArray> m_chip;        // the chip as first read this run
    std::optional<QByteArray> m_imageid;     // the identity in the image patched for it
    bool m_erased = false;                   // a flash write of this run began: the chip was erased
    bool m_undecided = false;                // the chip read first names no pump and is asked about right
                                             // before the writes; its calibration goes in then
    bool m_notabackup = false;               // a read that is no backup went in, typed
    int m_boxes = 0;                         // boxes shown so far
    int m_boxesatchoice = 0;                 // ... when the operator said which pump the chip is
    std::optional<Next> m_stopped;           // where a programming pass that met another chip leads
    markers::UpgradeMark m_mark;             // the pump's marker line of this upgrade
    bool m_judging = false;
    bool m_started = false;
};

} // namespace firmware
