/*
 * Shows message boxes, notices and input boxes through a replaceable DialogService: dialogs()
 * returns the service installed by setDialogs, or else a static QtDialogs. QtDialogs builds real
 * Qt boxes and records each message box and notice, with its first button, in openboxes so that
 * dismiss can close it by its text. QueuedDialogs records every box it is asked for and answers
 * from its queues. With hold-open on, message and input each spin a nested QEventLoop until
 * closeBox or dismiss quits it.
 */
#include "dialogs.h"

#include "windowplace.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

namespace platform {

namespace {

// Not owned here; null means the static QtDialogs in dialogs().
DialogService *installedDialogs = nullptr;

// The message boxes open now, modal or not, with the first button of each.
struct OpenBox {
    QPointer<QMessageBox> box;
    QMessageBox::StandardButton first;
};
// A QPointer turns null once its box is destroyed: such entries are pruned after each modal exec
// and before each new notice.
QList<OpenBox> openboxes;

// The first answer is the default button and the answer given without a GUI; YesNoCancel gives
// Yes.
QList<Answer> answersOf(Buttons b)
{
    switch (b) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    }
    return {Answer::Ok};
}

QMessageBox::StandardButton toQt(Answer a)
{
    switch (a) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

} // namespace

Answer QtDialogs::message(const QString &text, const QString &title, Buttons buttons, Icon icon)
{
    const QList<Answer> answers = answersOf(buttons);
    // With no QApplication (none, or only a QCoreApplication) nothing is shown and the default
    // answer stands.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return answers.first();
    QMessageBox box;
    box.setText(text);
    box.setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons std;
    for (Answer a : answers)
        std |= toQt(a);
    box.setStandardButtons(std);
    box.setDefaultButton(toQt(answers.first()));
    const KeepActiveWindow active;
    openboxes.append({&box, toQt(answers.first())});
    const int r = box.exec();
    // The box lives on this stack frame, so its entry must go before the method returns.
    openboxes.removeIf([&box](const OpenBox &o) { return !o.box || o.box == &box; });
    for (Answer a : answers)
        if (r == toQt(a))
            return a;
    // Closing the box counts as its escape button: Cancel or No where there is one.
    if (answers.contains(Answer::Cancel))
        return Answer::Cancel;
    if (answers.contains(Answer::No))
        return Answer::No;
    return answers.first();
}

void QtDialogs::notice(const QString &text, const QString &title, Icon icon)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setText(text);
    box->setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    switch (icon) {
    case Icon::Information: box->setIcon(QMessageBox::Information); break;
    case Icon::Warning: box->setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box->setIcon(QMessageBox::Critical); break;
    case Icon::Question: box->setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    box->setStandardButtons(QMessageBox::Ok);
    // Drops notices already closed and deleted, so the list does not grow with each notice.
    openboxes.removeIf([](const OpenBox &o) { return !o.box; });
    openboxes.append({box, QMessageBox::Ok});
    box->show();
}

bool QtDialogs::dismiss(const QString &text)
{
    bool closed = false;
    for (const OpenBox &o : std::as_const(openboxes)) {
        if (o.box && o.box->text() == text) {
            // For a box in message(), exec then returns this button, so message() gives back its
            // first answer, such as Ok.
            o.box->done(o.first);
            // A notice goes as its close would take it.
            if (o.box->testAttribute(Qt::WA_DeleteOnClose))
                o.box->deleteLater();
            closed = true;
        }
    }
    return closed;
}

std::optional<QString> QtDialogs::input(const QString &prompt, const QString &title,
                                        const QString &defaultText)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    bool ok = false;
    const KeepActiveWindow active;
    const QString text = QInputDialog::getText(
        nullptr, title.isEmpty() ? QCoreApplication::applicationName() : title, prompt,
        QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

struct QueuedDialogs::Open {
    QString text;
    QEventLoop loop;
    Answer answer = Answer::Ok;
};

// Open lives on this frame and m_open holds its address only while the loop runs. closeBox sets
// the answer and takes the entry out; dismiss only quits the loop, so the answer passed in stands.
// removeOne then finds nothing when closeBox already removed it.
void QueuedDialogs::waitOpen(const QString &text, Answer *answer)
{
    Open open;
    open.text = text;
    open.answer = *answer;
    m_open.append(&open);
    open.loop.exec();
    m_open.removeOne(&open);
    *answer = open.answer;
}

QString QueuedDialogs::openText() const
{
    return m_open.isEmpty() ? QString() : m_open.last()->text;
}

bool QueuedDialogs::dismiss(const QString &text)
{
    bool closed = false;
    for (Open *o : std::as_const(m_open)) {
        if (o->text == text) {
            o->loop.quit();
            closed = true;
        }
    }
    // Taken out so that closeBox cannot reach a box that is already quitting.
    m_open.removeIf([&text](const Open *o) { return o->text == text; });
    return closed;
}

bool QueuedDialogs::closeBox(Answer answer)
{
    if (m_open.isEmpty())
        return false;
    // Nested waits append, so the last entry is the innermost box.
    Open *o = m_open.takeLast();
    o->answer = answer;
    o->loop.quit();
    return true;
}

Answer QueuedDialogs::message(const QString &text, const QString &title, Buttons buttons, Icon)
{
    m_shown.append({Shown::Message, text, title, buttons});
    // A held box answers what the test closes it with; the queue is read only when boxes are not
    // held.
    Answer a = answersOf(buttons).first();
    if (m_holdopen) {
        waitOpen(text, &a);
        return a;
    }
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return a;
}

std::optional<QString> QueuedDialogs::input(const QString &prompt, const QString &title,
                                            const QString &)
{
    m_shown.append({Shown::Input, prompt, title, Buttons::OkCancel});
    if (m_holdopen) {
        // Starts as Cancel, so a dismissed input box counts as cancelled; a closeBox with another
        // answer goes on to the queued text.
        Answer a = Answer::Cancel;
        waitOpen(prompt, &a);
        if (a == Answer::Cancel)
            return std::nullopt;
    }
    if (!m_inputs.isEmpty())
        return m_inputs.takeFirst();
    return std::nullopt;
}

void QueuedDialogs::notice(const QString &text, const QString &title, Icon)
{
    // Never waits and is never put in m_open, so dismiss does not reach it.
    m_shown.append({Shown::Notice, text, title, Buttons::Ok});
}

QStringList QueuedDialogs::shownTexts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.text;
    return out;
}

// Hold-open and boxes waiting now are left as they are.
void QueuedDialogs::clear()
{
    m_answers.clear();
    m_inputs.clear();
    m_shown.clear();
}

DialogService &dialogs()
{
    if (installedDialogs)
        return *installedDialogs;
    // Made on the first call that finds no service installed.
    static QtDialogs real;
    return real;
}

void setDialogs(DialogService *d)
{
    installedDialogs = d;
}

} // namespace platform
