#pragma once
// Stand-in of the AVR programmer window updatefirmwareform until that window is built: its log,
// path box and "skip calibr." box, the port repair that the bootloader programming runs, and the
// preparation of an upgrade's file set. The package choice of the developer function stays
// inert here.

#include "boxlog.h"
#include "updatefirmwareformbase.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace firmware {

class updatefirmwareform : public mainwindow::UpdatefirmwareformBase {
    Q_OBJECT
public:
    explicit updatefirmwareform(QWidget *parent = nullptr);

    void setlog(const QString &text) override;
    void setskipcalibration(bool on) override;
    void textadd(const QString &display);
    LogSink &log() { return m_log; }

    // Closes and opens the bootload window's port again (its log shows the retries);
    // portisok 1 once the port is open.
    void repairport(int &portisok);
    // The file set of an upgrade: the running version's list made ThisVerEEcal.sys, the target
    // package chosen and unpacked.
    void haalfilenamenEEN();
    void haalfilenamenenextract(int moode, const QString &pakfile);
    // The chosen package's version token ("8_63").
    QString sernr() const;

    QLineEdit *padbox;
    QPlainTextEdit *Text1;
    QCheckBox *skipcalcheck;

protected:
    void Form_Unload() override;

private:
    BoxLog m_log;
};

} // namespace firmware
