#pragma once
// Message boxes and input boxes. Programs show real Qt dialogs; tests install a
// QueuedDialogs, queue the answers a user would give and read back what was shown.
// message() and input() wait for the user (modal); notice() shows a box and returns at once,
// for a program that must go on serving others while the box is up.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };
enum class Icon { None, Information, Warning, Critical, Question };

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual Answer message(const QString &text, const QString &title = QString(),
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
    // An input box: the text typed, or nothing when the user cancelled.
    virtual std::optional<QString> input(const QString &prompt, const QString &title = QString(),
                                         const QString &defaultText = QString()) = 0;
    // A box with an OK button that does not wait: the caller goes on at once. Shows nothing
    // unless the service implements it.
    virtual void notice(const QString &text, const QString &title = QString(), Icon icon = Icon::None)
    {
        (void)text;
        (void)title;
        (void)icon;
    }
    // Closes the open boxes (messages and notices) that show text, as OK (its first button)
    // closes them: what they say no longer holds. False when none was open.
    virtual bool dismiss(const QString &text)
    {
        (void)text;
        return false;
    }
};

class QtDialogs : public DialogService {
public:
    Answer message(const QString &text, const QString &title, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &title,
                                 const QString &defaultText) override;
    void notice(const QString &text, const QString &title, Icon icon) override;
    bool dismiss(const QString &text) override;
};

class QueuedDialogs : public DialogService {
public:
    struct Shown {
        enum Kind { Message, Input, Notice } kind;
        QString text;
        QString title;
        Buttons buttons;
    };

    void queueAnswer(Answer a) { m_answers.append(a); }
    void queueInput(std::optional<QString> text) { m_inputs.append(text); }

    Answer message(const QString &text, const QString &title, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &title,
                                 const QString &defaultText) override;
    void notice(const QString &text, const QString &title, Icon icon) override;

    const QList<Shown> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    void clear();

    // Boxes that stay open. While on, message() and input() do not answer at once: they wait,
    // letting events run as a real modal box does, until the test closes them. A program that
    // waits on a box where it must not is caught that way. Off by default.
    void setHoldOpen(bool on) { m_holdopen = on; }
    // Boxes waiting for the test now, the innermost last.
    int openBoxes() const { return int(m_open.size()); }
    QString openText() const;   // the innermost open box's text, empty when none is open
    // Closes the innermost open box with this answer (for an input box: its queued text, else
    // cancelled). False when none is open.
    bool closeBox(Answer answer = Answer::Ok);
    // Open message boxes with this text, wherever they stand, closed with their first button.
    bool dismiss(const QString &text) override;

private:
    struct Open;
    void waitOpen(const QString &text, Answer *answer);

    QList<Answer> m_answers;                  // unqueued messages get their first button
    QList<std::optional<QString>> m_inputs;   // unqueued inputs are cancelled
    QList<Shown> m_shown;
    bool m_holdopen = false;
    QList<Open *> m_open;
};

DialogService &dialogs();
void setDialogs(DialogService *d);  // nullptr restores the real dialogs; the caller keeps ownership

} // namespace platform
