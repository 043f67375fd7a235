#pragma once
// The environment window: the process's environment, the start-menu folders of the two
// programs and the desktop, for looking at a PC where an installation misbehaves.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class brevokinstallform;

class envriomentform : public QWidget {
    Q_OBJECT
public:
    explicit envriomentform(brevokinstallform *owner);

    // Refills the environment list and the labels from the installer window's folders.
    void fill(const brevokinstallform &form);

    // An environment string as the list shows it: values of names that look like secrets hidden.
    static QString shown(const QString &entry);

    void Command1_Click();
    void Command3_Click();
    void dirdesktopbutton_Click();
    void Command2_Click();

    QPlainTextEdit *envriomentListbox, *Text1;
    QPushButton *Command1, *Command3, *dirdesktopbutton, *copyinjecshortcutbutton, *copypumpshortcutbutton,
        *Command2;
    QLabel *alluserslabel, *Label2, *Label4, *appdatalabel, *Label3, *Label5, *Label1, *desktoplabel;

private:
    void listfiles(const QString &folder);
    brevokinstallform *m_owner;
};
