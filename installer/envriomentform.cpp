/*
 * Builds a diagnostic window for the installer window that owns it. The left box lists the process
 * environment, with the values of names that look sensitive hidden. The right side shows the
 * owner's data folders and desktop path, and lists the files in them. fill takes its paths from
 * the owner form when it is called. The list buttons read the owner's folder fields at click time,
 * and the two shortcut buttons call the owner's copy routines directly.
 */
#include "envriomentform.h"

#include "brevokinstallform.h"
#include "filelisting.h"
#include "pathlabel.h"
#include "paths.h"

#include <QDir>
#include <unistd.h>

namespace {
// Converts twips to pixels at 15 per pixel with integer division, so 12930 by 7875 twips gives an
// 862 by 525 window.
constexpr int twipsToPixels(int twips) { return twips / 15; }
}

envriomentform::envriomentform(brevokinstallform *owner)
    : QWidget(owner, Qt::Window), m_owner(owner)
{
    setObjectName(QStringLiteral("envriomentform"));
    setWindowTitle(QStringLiteral("envrioment"));
    setFixedSize(twipsToPixels(12930), twipsToPixels(7875));
    // The environment box takes the left half, and the other controls go in the right column. For
    // an 862-pixel width, x is 439 and w is 415.
    const int half = width() / 2;
    const int x = half + 8;
    const int w = width() - x - 8;
    envriomentListbox = new QPlainTextEdit(this);
    envriomentListbox->setObjectName(QStringLiteral("envriomentListbox"));
    envriomentListbox->setGeometry(8, 8, half - 8, height() - 16);
    envriomentListbox->setLineWrapMode(QPlainTextEdit::NoWrap);
    envriomentListbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    envriomentListbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    const auto button = [this](const char *name, const QString &text, const QRect &r) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(r);
        return b;
    };
    const auto label = [this](const char *name, const QString &text, const QRect &r) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        return l;
    };
    const QString kaliverMenu = QStringLiteral("\"BrevokKaliver/\"");
    const QString j70Menu = QStringLiteral("\"BrevokJ70monitor/\"");
    // y walks down the right column, and each += step places the next control below the one before
    // it.
    int y = 8;
    Command1 = button("Command1", QStringLiteral("WINDOWSappdatamap$    *.*"), QRect(x, y, 230, 24));
    alluserslabel = label("alluserslabel", QString(), QRect(x, y += 28, w, 16));
    Label2 = label("Label2", kaliverMenu, QRect(x, y += 18, w, 16));
    Label4 = label("Label4", j70Menu, QRect(x, y += 18, w, 16));
    Command3 = button("Command3", QStringLiteral("WINDOWSallusersdatamap$   *.*"), QRect(x, y += 24, 230, 24));
    appdatalabel = label("appdatalabel", QString(), QRect(x, y += 28, w, 16));
    Label3 = label("Label3", kaliverMenu, QRect(x, y += 18, w, 16));
    Label5 = label("Label5", j70Menu, QRect(x, y += 18, w, 16));
    y += 26;
    Label1 = label("Label1", QStringLiteral("desktop = "), QRect(x, y + 4, 72, 16));
    desktoplabel = label("desktoplabel", QString(), QRect(x + 74, y + 4, w - 74 - 76, 16));
    dirdesktopbutton = button("dirdesktopbutton", QStringLiteral("dir *.*"), QRect(x + w - 70, y, 70, 24));
    y += 30;
    copyinjecshortcutbutton = button("copyinjecshortcutbutton", QStringLiteral("copyinjecshortcut"),
                                     QRect(x, y, 170, 24));
    copypumpshortcutbutton = button("copypumpshortcutbutton", QStringLiteral("copypumpshortcut"),
                                    QRect(x + 180, y, 170, 24));
    y += 32;
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(x, y, w, height() - y - 40);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Command2 = button("Command2", QStringLiteral("clr"), QRect(width() - 8 - 60, height() - 32, 60, 24));

    connect(Command1, &QPushButton::clicked, this, &envriomentform::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &envriomentform::Command3_Click);
    connect(dirdesktopbutton, &QPushButton::clicked, this, &envriomentform::dirdesktopbutton_Click);
    connect(Command2, &QPushButton::clicked, this, &envriomentform::Command2_Click);
    // These two buttons act on the owner, so the shortcut copies and their messages come from
    // brevokinstallform, not from this window.
    connect(copyinjecshortcutbutton, &QPushButton::clicked, owner, &brevokinstallform::copyinjshortcut);
    connect(copypumpshortcutbutton, &QPushButton::clicked, owner, &brevokinstallform::copypumpshortcut);
}

// Masks by name only. The part before the first '=' (the whole entry when there is none) is
// checked case-insensitively for each listed word, so GITHUB_TOKEN=abc and also KEYBOARD=x are
// shown as NAME=****.
QString envriomentform::shown(const QString &entry)
{
    const int eq = entry.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? entry : entry.left(eq);
    for (const char *word : {"PASS", "TOKEN", "SECRET", "KEY", "AUTH", "CREDENTIAL", "COOKIE"})
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return name + QStringLiteral("=****");
    return entry;
}

void envriomentform::fill(const brevokinstallform &form)
{
    showpath(alluserslabel, form.WINDOWSallusersdatamap);
    showpath(appdatalabel, form.WINDOWSappdatamap);
    // The desktop shown here is built from the user profile folder, while dirdesktopbutton lists
    // the owner's WINDOWSdesk.
    showpath(desktoplabel, platform::userProfileFolder() + QStringLiteral("/Desktop/"));
    envriomentListbox->clear();
    QString text;
    // Stops at the null that ends environ or after 100 entries, whichever comes first, and starts
    // each line with two dashes.
    for (int i = 0; environ[i] && i < 100; ++i)
        text += QStringLiteral("--") + shown(QString::fromLocal8Bit(environ[i])) + QLatin1Char('\n');
    envriomentListbox->setPlainText(text);
}

void envriomentform::listfiles(const QString &folder)
{
    // Inserts at the cursor, so after a clear the names from successive folders follow one another
    // in call order. Only files are listed, not subfolders.
    for (const QString &name : installer::listFolder(folder, QStringLiteral("*.*"), installer::Entries::Files))
        Text1->insertPlainText(name + QLatin1Char('\n'));
}

void envriomentform::Command1_Click()
{
    Text1->clear();
    // Lists the two package folders under the owner's per-user data folder, using the path the
    // owner holds at the moment of the click.
    listfiles(m_owner->WINDOWSappdatamap + QStringLiteral("BrevokKaliver/"));
    listfiles(m_owner->WINDOWSappdatamap + QStringLiteral("BrevokJ70monitor/"));
}

void envriomentform::Command3_Click()
{
    Text1->clear();
    // Does the same listing for the owner's all-users data folder.
    listfiles(m_owner->WINDOWSallusersdatamap + QStringLiteral("BrevokKaliver/"));
    listfiles(m_owner->WINDOWSallusersdatamap + QStringLiteral("BrevokJ70monitor/"));
}

void envriomentform::dirdesktopbutton_Click()
{
    Text1->clear();
    listfiles(m_owner->WINDOWSdesk);
}

void envriomentform::Command2_Click()
{
    Text1->clear();
}
