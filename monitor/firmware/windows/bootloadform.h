#pragma once
// bootloadform, the bootload window: puts new firmware into a pump through the pump's own
// serial bootloader. Its Start runs the whole upgrade: the line checked, the file set chosen
// and unpacked, the pump's calibration read into thispumpcalibr.sys and patched into the new
// EEPROM image, both images checked, the line taken over from the driver and the pump switched
// into its bootloader; then programming passes (erase, flash, verify, EEPROM, verify) until
// the operator declares the pump ready. Only when flash and EEPROM were both programmed and
// verified good does the upgrade finish: the bootloader is left, ThisVerEEcal.sys becomes the
// new version's list and the monitor ends. Every failure or cancel ends in the cleanup, which
// leaves the bootloader only while the flash holds a whole verified image (or was not touched),
// closes the port and, when the driver had let go, makes the driver link again.
//
// Before anything is programmed the images must be sound: a flash image with data from address
// 0 on, an EEPROM image with data, and (once the link tells the pump's page limit) no flash data
// beyond what the pump may write. Before the first erase or programming a marker line naming
// the pump (its identity as the bootloader reads it) is written beside the firmware files; it
// goes when the upgrade finishes or the bootloader is left with nothing half written, the lines
// of other pumps stay, and while any line stands the start-up keeps a pump found in its
// bootloader there.
//
// The window also starts from the main window's start-up, with the port open, when the pump
// was found waiting in its bootloader. That path reads the pump's identity through the
// bootloader and patches the pump's own backup (thispumpcalibr_<identity>.sys, or
// thispumpcalibr.sys when that one names it); without one, and while no upgrade's marker stands
// (its EEPROM untouched), it reads the calibration through the bootloader; it refuses a backup
// of another pump.

#include "bootline.h"
#include "bootloadformbase.h"
#include "bootloadercommands.h"
#include "bootloaderprogramming.h"
#include "boxlog.h"
#include "fileset.h"
#include "intelhex.h"
#include "linksetup.h"
#include "upgradeledger.h"
#include "upgrademarkers.h"

#include "dialogs.h"

#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace firmware {

class SequenceGuard;

class bootloadform : public mainwindow::BootloadformBase {
    Q_OBJECT
public:
    explicit bootloadform(QWidget *parent = nullptr);
    ~bootloadform() override;

    // The upgrade. Returns after a failure or cancel, the cleanup done; after a good upgrade
    // it ends the program.
    void startbutton_Click() override;
    void setlog(const QString &text) override;
    std::optional<QByteArray> readidentity() override;
    // Appends to the log box, caret at the end, repainted at once.
    void textadd(const QString &display);
    void selectstartbutton_Click();
    void clrtxtbutton_Click();
    void Form_Terminate();

    // The upgrade's routines on this window's line and log.
    void closeandopen(int &caancel);
    void erasechip(int &FailedProg);
    void putinflash(int &FailedProg);
    bool verifyflash();
    void putineeprom(int &FailedProg);
    bool verifyeeprom();
    // Reads the pump's calibration through the driver into thispumpcalibr.sys, with the list
    // zoekfile (empty: the file set's calibsysfilename). False when it failed; the old backup
    // is then kept.
    bool maakThisPumpCalibrSysfile(int scherm, const QString &zoekfile);

    LogSink &log() { return m_log; }
    BootloaderCommands &commands() { return *m_commands; }
    bool bootloadermodeactive() const { return m_link->bootloadermodeactive; }
    int writablepages() const { return m_link->writablepages; }
    // Tests: the line to the pump in place of MSComm1 (nullptr: MSComm1 again).
    void setLine(BootLine *line);

    QLabel *Label1;
    QLineEdit *padbox;
    QPushButton *startbutton;
    QLabel *Label2;
    QPlainTextEdit *filebox;
    QPlainTextEdit *Text1;
    QPushButton *selectstartbutton;
    QCheckBox *eraseCheck;
    QCheckBox *progflashCheck;
    QCheckBox *verflashCheck;
    QCheckBox *progeepromCheck;
    QCheckBox *vereepromCheck;
    QCheckBox *fulltextcheck;
    QCheckBox *skipcalcheck;
    QCheckBox *pausecheck;
    QCheckBox *logformcheck;
    QPushButton *clrtxtbutton;
    QPushButton *abortbutton;

    bool selectstartclicked = false;

signals:
    // A programming pass waits for "select and START".
    void passwaiting();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Pass { Done, Again, Broken };

    void designstate();
    void line(const QString &text);   // text and CR LF
    platform::Answer box(const QString &text, platform::Buttons buttons = platform::Buttons::Ok);
    std::optional<QString> input(const QString &prompt);
    // The steps of the upgrade; false when the upgrade ended (the cleanup is done).
    void upgrade();
    bool prepare();
    bool carryover();
    bool checkimages();
    bool takeline();
    bool checkpagelimit();
    bool identitycheck();
    // A pump found in its bootloader: the backup to patch in (its own, the newest that names
    // it, or one read now through the bootloader while no upgrade was interrupted), once the
    // operator has seen where it comes from; none when the upgrade ended.
    std::optional<QString> bootcalibration(const QByteArray &pump);
    // The read lines of the list that a read through the bootloader leaves out.
    QStringList unreadranges() const;
    // The calibration read through the bootloader: the backup that holds it; none when it failed.
    std::optional<QString> readbootcalibration(const QByteArray &pump);
    // The pump's marker line of an upgrade that has begun to change it: written before the
    // first step that changes it, removed when nothing is left half written.
    bool markupgrade();
    void unmarkupgrade();
    void passes();
    Pass pass();
    bool waitselectstart();
    void finish();
    void failureB();
    // The line a failure's box adds: what to do next, by where the cleanup leaves the pump.
    QString nextstep() const;
    void cleanupA();
    void cleanupfrom27();
    // The seven files present in the firmware folder; the names found go to the file box.
    int missingfiles(bool listfound);
    QStringList missingnames() const;

    SerialBootLine m_serialline;
    RoutedBootLine m_routedline;
    BootLine *m_line;
    BoxLog m_log;
    std::unique_ptr<BootloaderCommands> m_commands;
    std::unique_ptr<LinkSetup> m_link;
    std::unique_ptr<BootloaderProgrammer> m_programmer;
    UpgradeLedger m_ledger;
    std::optional<QByteArray> m_pump;   // the identity record the bootloader read
    markers::UpgradeMark m_mark;        // the pump's marker line of this upgrade
    bool m_eepromuntouched = true;      // no marker that may be of the pump found in its bootloader
    bool m_notabackup = false;          // a read that is no backup went in, typed
    FileSet m_set;                // the upgrade's own file set, as chosen at its start
    HexImage m_flash;
    HexImage m_eeprom;
    // The guard of the upgrade under way (one may start inside another's cleanup, once that
    // one has given the guard up to make the driver link again).
    SequenceGuard *m_guard = nullptr;
    QEventLoop *m_passwait = nullptr;
};

} // namespace firmware
