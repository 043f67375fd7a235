#pragma once
// The installer's window: where the program runs from decides what it offers (install from a
// setup medium, install or uninstall the pump and injector controller software, unregister the
// driver, and on the maker's computer build setup media).

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "checkedfiles.h"
#include "openedprogram.h"

class envriomentform;
class brevokinstallkiesmapform;
class brevokinstalpauseform;
class unregdriver;

// A push button whose caption wraps onto more lines when the button is narrow.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class brevokinstallform : public QWidget {
    Q_OBJECT
public:
    // startFolder: the folder the program was started from (the program's own folder).
    explicit brevokinstallform(const QString &startFolder, QWidget *parent = nullptr);
    ~brevokinstallform() override;

    // The window's variables. Folder paths end in "/".
    QString PrgName;
    QString WINDOWSdir, WINDOWSdesk, WINDOWSprogmap, WINDOWSprogmap86, WINDOWSsys32, WINDOWSsys64;
    QString WINDOWSappdatamap, WINDOWSallusersdatamap, XIMBRELmap, THISWORKDIR;
    bool EIGENcomputer = false;
    bool ZetEigenComputerUit = false;
    bool IsAlGevraagd = false;
    bool heeftalgecopied = false;
    bool UninstallFailed = false;
    int UninstallTryes = 0;
    QString USBdrive, VERSIONname, THISpumpSetupEXE, THIScontrSetupEXE;
    QString currentFolder;   // the folder the program works from, first the one it started in

    // Set once the program has ended itself; endprogram runs then (by default it quits).
    bool ended = false;
    std::function<void()> endprogram;

    // Start-up and shared routines.
    void Form_Load();
    void InitEnvironment();
    // Shows text on the error label for 4 seconds with a beep; with details, the label stays while
    // a box shows them instead.
    void showerror(const QString &text, const QString &details = QString());
    void pause(double aantal);
    // Makes one folder below base (the root folder when empty) in a safe place. A folder that is
    // there already counts as made; a failure gives why, and callers may ignore it.
    static bool makedir(const QString &thisdir, const QString &base = QString(), QString *why = nullptr);

    // Setup-medium builder.
    void preparebuilder();
    void viewusbitems(int doeexe);
    void mapcombo_Click();
    void MakeUSBbutton_Click();
    void customercheck_Click();
    void savechoices();

    // Installing from the medium.
    void installfromusbbutton_Click();
    // True when the version's setup.exe, SETUP.LST, archive and sums were all copied.
    bool CopyInstallfilesNaarc(const QString &devicemap, const QString &devicesetupmap,
                               const QString &manualsdir);
    void CopyEtrafilesNaarc(const QString &devicemap, const QString &devicesetupmap);
    void installpumpbutton_Click();
    void installinjectorbutton_Click();

    // Uninstalling and the driver's unregistration.
    void uninstallpumpbutton_Click();
    void uninstallinjbutton_Click();
    void unregdriverbutton_Click();

    // Desktop shortcuts.
    void copypumpshortcut();
    void copyinjshortcut();

    void envriobutton_Click();

    // Controls.
    QGroupBox *installpumpframe, *installinjectorframe, *uninstallpumpframe, *uninstallinjectframe;
    QGroupBox *installfromusbframe, *afterinstallframe, *usbstickframe, *copyhintframe;
    QPushButton *installpumpbutton, *installinjectorbutton, *uninstallpumpbutton, *unregdriverbutton;
    QPushButton *uninstallinjbutton, *installfromusbbutton, *envriobutton, *Command1, *Command2;
    QPushButton *MakeUSBbutton;
    QLabel *pumpversionlabel, *injectorversionlabel, *Label11, *Label2, *Label3, *Label19, *unreglabel;
    QLabel *Label9, *Label18, *Label10, *Label14, *Label15, *Label16, *Label17;
    QLabel *errorlabel, *thisdirlabel, *desktoplabel, *Label8, *Image1;
    QLabel *Label1, *Label5, *Label6, *Label4;
    QPlainTextEdit *filecopybox, *usbcontenttextbox;
    QComboBox *Drivelist, *mapcombo;
    QListWidget *manualslist, *extramaplist;
    QCheckBox *customercheck;

    envriomentform *envrioment;
    brevokinstallkiesmapform *kiesmap;
    brevokinstalpauseform *pauseform;
    unregdriver *console;

    // Window sizes in pixels (a pixel is 15 twips).
    static QSize customerSize();
    static QSize builderSize();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void buildControls();
    void setWindowSize(const QSize &size);
    bool Form_Unload();
    void end();

    // Copy log.
    void logline(QPlainTextEdit *box, const QString &line);
    void scrolltoend(QPlainTextEdit *box);
    void makedirlogged(const QString &folder);
    void fileline(const QString &name);
    void filenotfound(const QString &why = QString());

    // The medium and its sums.
    bool copyfrommedium(const QString &src, const QString &dst, bool executable, QString *sum, QString *why);
    QString mediumpath(const QString &path) const;   // relative to the medium's root; empty if outside
    bool versioncovered(const QString &name) const;
    void fillbuilderlists();
    void restorechoices();
    void refreshdrives();
    void filterversion();
    QString builderline(const QString &source, const QString &name, const QString &target, int doeexe);
    void folderchain(const QString &target);
    bool buildercopy(const QString &src, const QString &dst, bool executable);
    void runsetup(bool pump);
    // The version's setup.exe, opened and checked with the rest of its folder; not open when
    // anything there does not match.
    installer::OpenedProgram opensetup(const QString &setupexe) const;
    // A package's start-menu entry and its copy on the desktop.
    struct Shortcut {
        QString entry, desktopname, copiedtext, notfoundtext;
    };
    static const Shortcut PumpShortcut, InjectorShortcut;
    // The desktop copy as it stood before an uninstall; empty bytes when there was none.
    struct DesktopCopy {
        QString entry, desktop;
        QByteArray bytes;
    };
    QString startmenuentry(const Shortcut &s) const;   // the user's, else all users'; empty if none
    void copyshortcut(const Shortcut &s);
    DesktopCopy desktopcopy(const Shortcut &s) const;
    void removedesktopcopy(const DesktopCopy &copy);
    // A removal program started with a package's log, and its desktop copy: the copy goes once
    // the user has confirmed the removal and its start-menu entry is gone, when the user answers
    // or when the removal ends, whichever comes last.
    struct Removal {
        DesktopCopy copy;
        bool confirmed = false;
    };
    // nullptr, with why, when it did not start.
    std::shared_ptr<Removal> startremoval(const QString &log, const Shortcut &s, QString *why);
    // The removal program in the Windows folder, opened and checked: the one the setup of log put
    // in place, or one that the setup of another package installed here put in place since (it
    // serves them all): its sum is the one that log, or another removal log in the program folders
    // the window knows, keeps for it. Not open, with why, when it is neither.
    installer::OpenedProgram openremovalprogram(const QString &log, QString *why) const;
    // The sums the removal logs in those program folders keep for program.
    QStringList removalprogramsums(const QString &program) const;
    // Run as root, why a removal log or the installer's copy of it may not be taken as it stands
    // (others may change it); empty when it may.
    QString refusedlog(const QString &file) const;
    // Whether log names everything that other, a removal log in the same folder, names.
    bool lognamesall(const QString &log, const QString &other) const;
    // "error in uninstalling" with why, and what to do: the command that runs the removal of log
    // by hand, where the removal program is the one a setup put in place; else a new install of
    // the software, whose setup puts it in place.
    void uninstallerror(const QString &why, const QString &log, bool injector);
    void confirmremoval(const std::shared_ptr<Removal> &removal);
    QString tidyremovallogs(const QString &folder, QString current);
    void mustCopyLog(const QString &from, const QString &to) const;
    bool finddriver(QString *folder);

    std::optional<installer::Manifest> m_medium;       // the sums of the medium being copied
    QHash<QString, installer::Manifest> m_copiedsums;   // by version folder: the medium's sums of what this run copied
    installer::Manifest m_written;                      // what this builder run wrote
    QString m_builderroot;                              // the target drive's root of this run
    QStringList m_driveroots;                           // Drivelist's entries as folders
    bool m_filling = false;                             // lists are filled by the program
    int m_devswitches = 0;
};

// The title of the boxes the installer shows without a title of their own.
inline constexpr const char *ProgramTitle = "BrevokInstall";
