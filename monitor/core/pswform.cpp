/*
 * Puts a password prompt in front of functions chosen by number. paswordcall stores the code and,
 * with no user password set and a code of 0 to 7, runs it at once. Otherwise it shows pswform,
 * whose doepaswordfunctie waits in a local event loop. enterbutton_Click checks the entry by code,
 * runs the function when it is accepted and always ends the wait. Esc, a close or an unload during
 * the wait clear the entry and go through the same handler, so there is one way out.
 */
#include "pswform.h"

#include "accesscodes.h"
#include "commands.h"
#include "coreevents.h"
#include "corelog.h"
#include "sharedstate.h"
#include "startpaths.h"
#include "userpassword.h"

#include "windowplace.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace core {

namespace {

// Caller places and the fixed size are in twips, 15 to a pixel: 3795 × 2070 becomes 253 × 138
// pixels.
constexpr int PixelTwips = 15;
constexpr int TopOffsetTwips = 50;
constexpr int PointerOffsetTwips = 1000;   // right of and above the pointer, as the callers place it
constexpr int HintBarLength = 25;
const char *const Prompt = "password needed for this function";
// Shown in the entry box in place of a factory code; the code itself is never shown.
const char *const CodePlaceholder = "****";

bool factorycode(qint32 code)
{
    // Codes 77, 79, 88, 89 and 90.
    return code == 77 || code == 79 || (code >= 88 && code <= 90);
}

// The window a default function shows.
QString defaultwindow(qint32 code)
{
    // Only codes 1 to 4 and 77 have a window to fall back on; any other code gives an empty name.
    switch (code) {
    case 1: return QStringLiteral("opvoerform");
    case 2: return QStringLiteral("calibrateform");
    case 3: return QStringLiteral("sensordelayform");
    case 4: return QStringLiteral("PIDform");
    case 77: return QStringLiteral("facsetform");
    default: return QString();
    }
}

} // namespace

pswform::pswform(QWidget *parent) : Form(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Password"));
    setFixedSize(3795 / PixelTwips, 2070 / PixelTwips);

    Label1 = new QLabel(QString::fromLatin1(Prompt), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 4, width() - 8, 18);
    Label2 = new QLabel(QStringLiteral("give password (1 to 4 char. or numbers)"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(4, 24, width() - 8, 18);
    pswbox = new QLineEdit(this);
    pswbox->setObjectName(QStringLiteral("pswbox"));
    pswbox->setEchoMode(QLineEdit::Password);
    pswbox->setGeometry(4, 48, 144, 24);
    enterbutton = new QPushButton(QStringLiteral("Enter"), this);
    enterbutton->setObjectName(QStringLiteral("enterbutton"));
    enterbutton->setGeometry(154, 46, width() - 158, 28);
    eigenlabel = new QLabel(this);
    eigenlabel->setObjectName(QStringLiteral("eigenlabel"));
    eigenlabel->setGeometry(4, 78, width() - 8, height() - 80);
    eigenlabel->setWordWrap(true);
    eigenlabel->hide();

    connect(enterbutton, &QPushButton::clicked, this, [this] { enterbutton_Click(); });
    // A notice another window puts here while the prompt stays open over its work.
    connect(&shared().events, &CoreEvents::passwordnotice, this, [this] {
        const PasswordState &p = shared().password;
        eigenlabel->setText(p.eigenlabel);
        eigenlabel->setVisible(p.eigenlabelvisible);
        eigenlabel->repaint();
    });
    // The window sees every key first.
    pswbox->installEventFilter(this);
    enterbutton->installEventFilter(this);
}

void pswform::Form_Load()
{
    // The prompt takes the main window's icon when that window is loaded.
    if (const Form *main = shared().forms.loaded(QStringLiteral("frmPump")))
        setWindowIcon(main->windowIcon());
    shared().password.passwordformopen = true;
    eigenlabel->hide();
    // A fresh load starts unaccepted and not done.
    m_accepted = 0;
    shared().password.passwordaccepted = false;
    m_done = 0;
}

void pswform::Form_Unload()
{
    // A prompt unloaded while it waits (the monitor restarting) counts as Esc.
    if (m_waiting)
        escape();
    // Undoes the disableforms of doepaswordfunctie, also when the prompt never got an Enter.
    enableforms();
    shared().password.passwordformopen = false;
    pswbox->clear();
    Label1->setText(QString::fromLatin1(Prompt));
    enterbutton->setText(QStringLiteral("Enter"));
    eigenlabel->clear();
    eigenlabel->hide();
}

void pswform::doepaswordfunctie()
{
    PasswordState &p = shared().password;
    const qint32 code = p.passwordaction;
    // The same shortcut as paswordcall, for callers that reach this method directly.
    if (!userpasswordset() && code >= 0 && code <= 7) {
        voerfunctieuit();
        return;
    }
    if (!isLoaded())
        shared().forms.touch(objectName());
    // Where the calling window's mouse moves put it; a caller that gave no place (a window
    // the mouse never crossed) has it beside the pointer, as those places are.
    QPoint at(p.pswformleft / PixelTwips, (p.pswformtop - TopOffsetTwips) / PixelTwips);
    // For example, left 3000 and top 1550 give (200, 100). With both at 0, the prompt goes to the
    // pointer plus (67, -70) pixels.
    if (p.pswformleft == 0 && p.pswformtop == 0)
        at = QCursor::pos() + QPoint(PointerOffsetTwips, -PointerOffsetTwips - TopOffsetTwips) / PixelTwips;
    move(at);
    show();
    platform::keeponscreen(this);
    m_done = 0;
    Label1->setText(QString::fromLatin1(Prompt));
    // Codes of 50 and above start with an empty box; lower codes are prefilled with the remembered
    // password.
    pswbox->setText(code >= 50 ? QString() : shared().services.rememberedpassword);
    disableforms();
    platform::bringtofront(this);
    pswbox->setFocus();
    // On the in-house computer, Enter runs at once without typing, and no wait is started.
    if (shared().paths.inhousecomputer) {
        m_accepted = 1;
        p.passwordaccepted = true;
        enterbutton_Click();
        return;
    }
    m_accepted = 0;
    // Enter may already have finished the prompt while it came up; then there is nothing to wait
    // for.
    if (m_done == -1)
        return;
    QEventLoop loop;
    // m_loop lets the scope guard in enterbutton_Click quit this wait.
    m_loop = &loop;
    m_waiting = true;
    loop.exec();
    m_waiting = false;
    m_loop = nullptr;
}

void pswform::enterbutton_Click()
{
    // The function runs inside this handler and may pass events: a second Enter meanwhile must
    // not run it again.
    if (m_checking || m_done == -1)
        return;
    m_checking = true;
    // On every way out, also when the function fails: the prompt is done and its wait ends.
    const auto done = qScopeGuard([this] {
        m_done = -1;
        m_checking = false;
        if (m_loop)
            m_loop->quit();
    });
    // Other windows are enabled again before the function runs, so any window it opens can be
    // used.
    enableforms();
    PasswordState &p = shared().password;
    const qint32 code = p.passwordaction;
    const QString entry = pswbox->text();
    // Only code 90 also sets the shared accepted flag. The other factory codes need their access
    // code, and clearing the user password also takes the code-77 access code.
    if (code == 90) {
        if (checkaccesscode(code, entry)) {
            m_accepted = 1;
            p.passwordaccepted = true;
        }
    } else if (factorycode(code)) {
        if (checkaccesscode(code, entry))
            m_accepted = 1;
    } else if (code == GateClearUserPassword) {
        if (checkclearingpassword(entry) || checkaccesscode(77, entry))
            m_accepted = 1;
    } else if (checkuserpassword(entry)) {
        // A right user password is remembered for the next prefill; a wrong one erases the
        // remembered password.
        shared().services.rememberedpassword = entry;
        m_accepted = 1;
    } else {
        shared().services.rememberedpassword.clear();
    }
    if (m_accepted == 1) {
        // Codes 88 to 90 run without bringing the main window forward.
        if (code != 88 && code != 89 && code != 90)
            showandfocus(QStringLiteral("frmPump"));
        voerfunctieuit();
    }
}

void pswform::voerfunctieuit()
{
    const qint32 code = shared().password.passwordaction;
    // On the in-house computer, a factory code first shows the hint and the placeholder, with
    // bars, before the function runs.
    if (factorycode(code) && shared().paths.inhousecomputer) {
        platform::bringtofront(this);
        eigenlabel->setText(QStringLiteral("passsword here = ") + QString::fromLatin1(CodePlaceholder)
                            + QStringLiteral("\r\n(to delete user password = CNTL + ALT + P )"));
        pswbox->setText(QString::fromLatin1(CodePlaceholder));
        eruitmetstreepjes();
    }
    rungatefunction(code);
}

void pswform::eruitmetstreepjes()
{
    eigenlabel->show();
    const QString saved = enterbutton->text();
    enterbutton->setText(QStringLiteral("|"));
    // 24 waits, growing the bars from 1 to 25 before the hint hides.
    while (enterbutton->text().size() < HintBarLength) {
        waittenth();
        enterbutton->setText(QLatin1Char('|') + enterbutton->text());
    }
    enterbutton->setText(saved);
    eigenlabel->hide();
}

void pswform::escape()
{
    // The check then runs on an empty entry, and the guard ends the wait whatever it yields.
    pswbox->clear();
    enterbutton_Click();
}

void pswform::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: as Esc.
    if (m_waiting)
        escape();
    event->accept();
}

void pswform::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        escape();
        return;
    }
    Form::keyPressEvent(event);
}

bool pswform::eventFilter(QObject *watched, QEvent *event)
{
    // Esc is caught from either watched widget, Return and Enter only from the box; returning true
    // keeps the key from the widget.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            escape();
            return true;
        }
        if (watched == pswbox && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            enterbutton_Click();
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

void paswordcall(qint32 code)
{
    PasswordState &p = shared().password;
    // One prompt at a time: a call while one is open is dropped with a warning.
    if (p.passwordformopen) {
        qCWarning(lcCore) << "password gate: a prompt is open, call of code" << code << "ignored";
        return;
    }
    p.passwordaction = qint16(code);
    if (!userpasswordset() && code >= 0 && code <= 7) {
        // No prompt: the window is neither loaded nor shown.
        rungatefunction(code);
        return;
    }
    // No registered pswform means nothing runs, and only a warning is logged.
    pswform *gate = shared().forms.touchAs<pswform>(QStringLiteral("pswform"));
    if (!gate) {
        qCWarning(lcCore) << "password gate: no pswform registered, code" << code << "not run";
        return;
    }
    // Lives until this function returns, spanning the prompt and its unload.
    const platform::KeepActiveWindow active;
    gate->doepaswordfunctie();
    // The prompt is unloaded once the wait is over, accepted or not.
    shared().forms.unload(QStringLiteral("pswform"));
}

void setgatefunction(qint32 code, std::function<void()> fn)
{
    // An empty function removes the entry, so a registration can be withdrawn.
    if (fn)
        shared().services.gatefunctions.insert(code, std::move(fn));
    else
        shared().services.gatefunctions.remove(code);
}

void rungatefunction(qint32 code)
{
    const auto it = shared().services.gatefunctions.constFind(code);
    if (it != shared().services.gatefunctions.cend()) {
        // A copy: the function may replace its own entry.
        const std::function<void()> fn = *it;
        fn();
        return;
    }
    // Without a registered function, codes 1 to 4 and 77 open their window. Codes 5 to 7, 79, 88
    // and 89 are logged, and any other code does nothing.
    const QString window = defaultwindow(code);
    if (!window.isEmpty())
        showandfocus(window);
    else if ((code >= 5 && code <= 7) || code == 79 || code == 88 || code == 89)
        qCInfo(lcCore) << "password gate: no function registered for code" << code;
}

void showandfocus(const QString &name)
{
    Form *f = shared().forms.touch(name);
    // A name with no window behind it does nothing.
    if (!f)
        return;
    f->show();
    platform::bringtofront(f);
}

} // namespace core
