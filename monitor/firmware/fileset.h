#pragma once
// The firmware file set: the seven files of one version in the firmware folder, found by
// choosing a package there and unpacking it, with the names derived from the package's name
// (BrevokPump8_63.pak gives BrevokPump8_63.hex/.eep/.sys, BrevokPFuseH8_63.hex,
// BrevokPFuseL8_63.hex, BrevokPLock8_63.hex and the working image thiseeprom.eep). For an
// upgrade the calibration list of the version running in the pump, ThisVerEEcal.sys, is made
// from that version's own list or package whenever they are there, so the pump is read at its
// own version's addresses.

#include "firmwarelog.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace firmware {

// Names relative to the firmware folder (production sets full paths); an empty eepfilename
// means there is no usable set.
struct FileSet {
    QString pakfilename;
    QString hexfilename;
    QString eepfilename;
    QString calibsysfilename;
    QString ThisEEpromfile;
    QString fusehfilename;
    QString fuselfilename;
    QString lockfilename;
    QString newcalibsysfilename;
    QString devicename;
    QString sernr;             // the version token, "8_63"

    QStringList seven() const;  // eep, calibsys, hex, ThisEEprom, fuseH, fuseL, lock
};

inline constexpr char ThisVerEEcal[] = "ThisVerEEcal.sys";
inline constexpr char ThisEeprom[] = "thiseeprom.eep";

// The version token of a name without its extension: from the first digit 1 to 9 at the
// fifth character or later, up to the next '.'; none when there is no such digit.
std::optional<QString> versionToken(const QString &head);

// Sets the six entry names, ThisEEpromfile and sernr from a package name (sernr kept when the
// name has none).
void deriveFileNames(const QString &pakfilename, FileSet &set);

// The device word the upgrade messages use, from the package chosen before.
QString deviceNameFor(const QString &previousPackage);

// "BrevokPump8_63" for version 863; empty for a version that is not three digits long.
QString versionBaseName(int version);

// The question when several packages lie in the folder, and the package the answer chooses:
// 1 to n, or 0 for none (an answer outside 1 to n, or no answer).
QString packageChoicePrompt(const QStringList &packages);
int packageChoice(const std::optional<QString> &answer, int count);

// The packages in the firmware folder, by name.
QStringList packagesIn(const QString &folder);

class FileSetSelector {
public:
    // What the windows show of the selection.
    struct Hooks {
        std::function<void(const QString &folder)> showFolder;   // the developer window's folder box
        std::function<void(const QString &label)> busyLabel;     // shows the busy box
        std::function<void()> closeBusy;
        std::function<void(const FileSet &)> showNames;          // the developer window's boxes
        std::function<void(const QString &folder)> showPaths;    // path boxes, when a package is chosen
    };

    FileSetSelector(FileSet &set, const QString &folder, LogSink *avrLog, LogSink *bootLog, Hooks hooks = {})
        : m_set(set), m_folder(folder), m_avrLog(avrLog), m_bootLog(bootLog), m_hooks(std::move(hooks)) {}

    // With moode 1 unpacks pakfile; otherwise chooses among the folder's packages (asking
    // when there are several). A failure leaves eepfilename empty.
    void haalfilenamenenextract(int moode, const QString &pakfile);
    // The preparation of an upgrade of a pump running `runningVersion` (0: none read).
    void haalfilenamenEEN(int runningVersion);

    QString path(const QString &name) const;

private:
    void logBoth(const QString &text);
    bool folderHasFiles() const;

    FileSet &m_set;
    QString m_folder;
    LogSink *m_avrLog;
    LogSink *m_bootLog;
    Hooks m_hooks;
};

// Copies a file over another in one step, synced to the disk with its folder; false when it
// cannot.
bool copyReplacing(const QString &from, const QString &to);

} // namespace firmware
