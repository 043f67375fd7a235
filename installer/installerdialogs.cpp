/*
 * Builds the installer's two small dialogs at fixed sizes converted from twips, and runs the
 * version chooser as a wait inside the caller. The chooser fills its list from a wild-card
 * listing, then runs a nested event loop that a click, an activation or the dialog being hidden
 * ends. Its hideEvent emits closed, and that signal is what lets a hide end the wait. The pause
 * dialog only places itself over its owner's frame before showing.
 */
#include "installerdialogs.h"

#include "filelisting.h"

#include <QEventLoop>
#include <QHideEvent>

namespace {
// Fifteen twips per pixel, by integer division: 8340 twips gives 556 px.
constexpr int twipsToPx(int twips) { return twips / 15; }
constexpr Qt::WindowFlags DialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

// DialogFlags make this child QWidget a separate fixed-size window with a title, a system menu and
// a close button.
brevokinstallkiesmapform::brevokinstallkiesmapform(QWidget *owner) : QWidget(owner, DialogFlags)
{
    setObjectName(QStringLiteral("brevokinstallkiesmapform"));
    setWindowTitle(QStringLiteral("Choose version"));
    setFixedSize(twipsToPx(8340), twipsToPx(4650));
    Label1 = new QLabel(QStringLiteral("Multiple versions found on this computer"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 24, 400, 20);
    Filelisttt = new QListWidget(this);
    Filelisttt->setObjectName(QStringLiteral("Filelisttt"));
    Filelisttt->setGeometry(24, 52, twipsToPx(1815), twipsToPx(1620));
}

void brevokinstallkiesmapform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The base handling runs first; the signal then ends a doeselectmap still waiting in its loop.
    emit closed();
}

QString brevokinstallkiesmapform::doeselectmap(const QString &thispath)
{
    // Clearing the selection first means an empty thispath returns an empty string rather than an
    // earlier pick.
    Filelisttt->setCurrentRow(-1);
    if (!thispath.isEmpty()) {
        Filelisttt->clear();
        Filelisttt->addItems(installer::listPattern(thispath, installer::Entries::FilesAndFolders));
        // Reset again after filling, so no item counts as picked before the user acts.
        Filelisttt->setCurrentRow(-1);
        // When the dialog is not visible no loop runs, and the result is empty because no row is
        // current.
        if (isVisible()) {
            // A click picks, and so does Enter (or a double click) on the current item.
            activateWindow();
            Filelisttt->setFocus();
            QEventLoop loop;
            connect(Filelisttt, &QListWidget::itemClicked, &loop, &QEventLoop::quit);
            connect(Filelisttt, &QListWidget::itemActivated, &loop, &QEventLoop::quit);
            connect(this, &brevokinstallkiesmapform::closed, &loop, &QEventLoop::quit);
            // Blocks here while events keep being handled, until the first click, activation or
            // hide.
            loop.exec();
        }
    }
    QListWidgetItem *item = Filelisttt->currentItem();
    // A hide without a pick leaves no current item, so the result is empty.
    return item ? item->text() : QString();
}

brevokinstalpauseform::brevokinstalpauseform(QWidget *owner) : QWidget(owner, DialogFlags)
{
    setObjectName(QStringLiteral("brevokinstalpauseform"));
    setWindowTitle(QStringLiteral("Pause"));
    setFixedSize(twipsToPx(1935), twipsToPx(1080));
    Label1 = new QLabel(QStringLiteral("Pause to view"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Both controls are placed from the fixed width just set: 1935 twips is 129 px, so the OK
    // button sits at x (129 - 60) / 2 = 34.
    Label1->setGeometry(8, 6, width() - 16, 18);
    OKbutton = new QPushButton(QStringLiteral("OK"), this);
    OKbutton->setObjectName(QStringLiteral("OKbutton"));
    OKbutton->setGeometry((width() - 60) / 2, 34, 60, 26);
}

void brevokinstalpauseform::showcentred()
{
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        // Centres on the owner's frame; without an owner the dialog shows where it already is.
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}
