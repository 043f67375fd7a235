#pragma once
// Message boxes and input boxes. Programs show real Qt dialogs; tests install a
// QueuedDialogs, queue the answers a user would give and read back what was shown.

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
};

class QtDialogs : public DialogService {
public:
    Answer message(const QString &text, const QString &title, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &title,
                                 const QString &defaultText) override;
};

class QueuedDialogs : public DialogService {
public:
    struct Shown {
        enum Kind { Message, Input } kind;
        QString text;
        QString title;
        Buttons buttons;
    };

    void queueAnswer(Answer a) { m_answers.append(a); }
    void queueInput(std::optional<QString> text) { m_inputs.append(text); }

    Answer message(const QString &text, const QString &title, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &title,
                                 const QString &defaultText) override;

    const QList<Shown> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    void clear();

private:
    QList<Answer> m_answers;                  // unqueued messages get their first button
    QList<std::optional<QString>> m_inputs;   // unqueued inputs are cancelled
    QList<Shown> m_shown;
};

DialogService &dialogs();
void setDialogs(DialogService *d);  // nullptr restores the real dialogs; the caller keeps ownership

} // namespace platform
