#pragma once
// The installer's two small modeless dialogs: choosing one of several installed versions, and
// the pause after the copy from the medium.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

class brevokinstallkiesmapform : public QWidget {
    Q_OBJECT
public:
    explicit brevokinstallkiesmapform(QWidget *owner);

    // Lists the entries of thispath (a path ending in a wild-card pattern, folders included)
    // and waits, with events running, until the user picks one or the dialog is hidden.
    // Returns the name picked, empty when none.
    QString doeselectmap(const QString &thispath);

    QLabel *Label1;
    QListWidget *Filelisttt;

protected:
    void hideEvent(QHideEvent *event) override;

signals:
    void closed();
};

class brevokinstalpauseform : public QWidget {
    Q_OBJECT
public:
    explicit brevokinstalpauseform(QWidget *owner);
    // Shows the dialog at the centre of its owner.
    void showcentred();

    QLabel *Label1;
    QPushButton *OKbutton;
};
