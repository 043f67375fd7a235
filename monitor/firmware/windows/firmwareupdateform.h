#pragma once
// firmwareupdateform, the firmware developer window: lets factory staff look into the firmware
// files without programming anything. It shows the file set chosen, dumps Intel HEX files as
// checked hexadecimal and ASCII lines, shows and saves the calibration list as it stands, and
// reads a pump's flash or EEPROM back through the external AVR programmer into files it can
// then show. Opened through the password gate (function 89) from the factory window.
//
// The window also houses the daily calibration backup of the start-up and the patch of the
// calibration into the EEPROM image of an upgrade; they show nothing here.

#include "avrdude.h"
#include "fileset.h"
#include "firmwareupdateformbase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace firmware {

class firmwareupdateform : public mainwindow::FirmwareupdateformBase {
    Q_OBJECT
public:
    explicit firmwareupdateform(QWidget *parent = nullptr);

    // Run by the password gate before the file set is chosen: back to the program folder (with
    // "wrong path " when it was elsewhere).
    void Form_Load() override;
    void Form_Terminate();

    void maakcalbrsysfile() override;
    void putPumpCalibrSysInThiseepromfile(int scherm);
    // The file set's names in the four name boxes.
    void shownames(const FileSet &set);

    void blockcomcheck_Click();
    void leeshexbutton_Click();
    void leesEEPbutton_Click();
    void leescalibhexbutton_Click();
    void filereadbutton_Click();
    void refreshbutton_Click();
    void readcalsysbutton_Click();
    void savecalsysbutton_Click();
    void readflasbutton_Click();
    void readeeprombutton_Click();
    void copytobutton_Click();

    QLineEdit *mapbox;
    QLineEdit *hexfilebox;
    QLineEdit *eepfilebox;
    QLineEdit *calibsysbox;
    QLineEdit *calibrhexbox;
    QCheckBox *blockcomcheck;
    QPushButton *leeshexbutton;
    QPlainTextEdit *hexbox;
    QPushButton *leesEEPbutton;
    QPlainTextEdit *eepbox;
    QPushButton *leescalibhexbutton;
    QPlainTextEdit *calibrbox;
    QPushButton *refreshbutton;
    QListWidget *File1;
    QPushButton *filereadbutton;
    QPushButton *readcalsysbutton;
    QPushButton *savecalsysbutton;
    QPushButton *readflasbutton;
    QPushButton *readeeprombutton;
    QLabel *cuurdirlabel;
    QPushButton *copytobutton;
    QLineEdit *filenaambox;

protected:
    void Form_Unload() override;

private:
    void designstate();
    // The file of a name box in the folder of mapbox.
    QString filepath(const QString &name) const;
    // Dumps the file into the box; a missing file gets a box naming it and changes nothing.
    void dump(QPlainTextEdit *box, const QString &name);
    // A box naming the missing file, or its folder when that is missing.
    void missing(const QString &path);
    void listfiles(const QString &folder);
    void readback(AvrdudeRun run, const QString &file);
};

} // namespace firmware
