#pragma once
// The monitor's windows: single instances, each registered under its form name (its
// objectName) with a factory. Touching a name loads the window hidden, running its Form_Load;
// it stays loaded until unloaded. Unloading hides the window and puts it back to its design
// state; the object itself lives on (its code may be on the stack: a scheduler pass, a handler
// that reloads the monitor), and the next touch loads it again.
//
// Registration is an explicit call (each window library has a function that registers its
// windows), never a static initializer. A name nobody has registered yet is skipped by every
// operation here, so lists that name windows of later parts work before those windows exist.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace core {

class WindowRegistry;

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    bool isLoaded() const { return m_loaded; }
    // How often it was loaded: a control's state from before the last load is gone.
    int loadcount() const { return m_loads; }
    // When it was last shown or activated (each raises it over the others): the later, the
    // higher it stands. 0 never.
    quint64 raisedat() const { return m_raisedat; }
    // Hidden by the monitor a while (a port change, a start-up), to come back where it stood at
    // its end: what the user typed into it is typed still.
    void hideawhile();
    bool awaywhile() const { return m_awaywhile; }

    // Another pump is shown: what was typed into the window before Esc put it away is not its.
    // Returns what is dropped, a line for each box (the window's title and the text).
    QStringList droptypedaway();

protected:
    // Esc (without modifiers) closes the window as its close box does: the way out without a
    // window manager, whose frame alone has that box.
    void setescapecloses(bool on) { m_escapecloses = on; }
    // Esc's way out (for a window that reads its keys itself): closes the window, and what the
    // user typed into its boxes comes back into them when the window shows again, whatever the
    // pump's replies or an unload put there meanwhile; the box that had the keys has them again.
    // A box not offered then (disabled, gone) gets nothing, and a box tells the user so.
    void putaway();
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    // Runs at every load, with the window hidden.
    virtual void Form_Load() {}
    // Runs at every unload, after the window was hidden: back to the design state.
    virtual void Form_Unload() {}

private:
    friend class WindowRegistry;
    // A box as the user left it, typed into.
    struct TypedBox {
        QString box;
        QString text;
        int cursor = 0;
        int selstart = -1;   // what was selected (-1: nothing)
        int sellength = 0;
        bool keys = false;   // it had the window's keyboard
    };
    void givebacktypedaway();

    bool m_loaded = false;
    int m_loads = 0;
    bool m_escapecloses = false;
    quint64 m_raisedat = 0;
    bool m_awaywhile = false;   // shown as the monitor hid it a while
    QList<TypedBox> m_typedaway;   // as Esc put the window away; given back at its next show
};

class WindowRegistry {
public:
    using Factory = std::function<Form *()>;

    WindowRegistry() = default;
    WindowRegistry(const WindowRegistry &) = delete;
    WindowRegistry &operator=(const WindowRegistry &) = delete;
    ~WindowRegistry();

    // Registers (or replaces, while not yet created) the factory of a window.
    void registerWindow(const QString &name, Factory factory);
    bool isRegistered(const QString &name) const;

    // The window, loaded (hidden, its Form_Load run) when it is not; nullptr when the name is
    // not registered.
    Form *touch(const QString &name);
    template <class T>
    T *touchAs(const QString &name) { return qobject_cast<T *>(touch(name)); }
    // The window when it is loaded, without loading it.
    Form *loaded(const QString &name) const;
    bool isLoaded(const QString &name) const { return loaded(name) != nullptr; }
    // Loaded and shown.
    bool isVisible(const QString &name) const;

    void unload(const QString &name);
    // Puts a loaded window back to its design and loads it again where it stands, shown or
    // hidden as it is: a window open on the screen is laid out anew in place, without going
    // away and coming back (which would hand the keys to another window). A window not loaded
    // is loaded.
    Form *reload(const QString &name);
    QStringList loadedNames() const;
    // Every window made so far, loaded or not.
    QList<Form *> made() const;

private:
    struct Entry {
        Factory factory;
        QPointer<Form> form;
    };
    QHash<QString, Entry> m_entries;
};

// What the user is typing into a box of one of the monitor's windows (the box that has the
// keyboard, its text changed by the user since the program last set it), kept through work
// that may put the window back to its design (a start-up nobody waits for, the window rebuilt
// for a new working mode): at its end the text is put back as typed (the box's change handling
// runs as at a keystroke), with its cursor and what was selected (a key held meanwhile replaces
// it, as it would have), and the box has the keyboard of its window again, which gets the keys
// back when it had them and lost them to the work (hidden and shown again). The main window's
// own boxes are kept by its panel.
class HeldKeys;
class KeptTyping {
public:
    // lasting: held while events run (the pump forgotten until its version is read again); at
    // its end only a box that lost the keyboard meanwhile is given its text and the keys back,
    // not one the user went on typing into, nor when the user took the keys to another box.
    // While the box is hidden meanwhile, the keys typed into its window are held (no other
    // control gets them, hidden or not) and given to the box, after its text, once it shows
    // again (its window put away a while meanwhile brings them back with it); a box not shown for
    // the pump by the end drops them.
    explicit KeptTyping(bool lasting = false);
    ~KeptTyping();
    // Nothing is given back at the end (the windows are going).
    void dismiss() { m_window.clear(); }
    // Another pump is shown: nothing is given back, and the keys held go; returns the line that
    // tells what was typed (its window's title and the text), empty when nothing was held.
    QString drop();
    // Given back already (its box showed again).
    bool given() const { return m_given || m_window.isEmpty(); }
    KeptTyping(const KeptTyping &) = delete;
    KeptTyping &operator=(const KeptTyping &) = delete;

private:
    friend class HeldKeys;
    // The text, the keyboard and the held keys back to the box (once).
    void giveback();

    QString m_window;
    QString m_box;
    QString m_text;
    QString m_title;
    int m_cursor = 0;
    int m_selstart = -1;   // what was selected (-1: nothing): the keys held replace it
    int m_sellength = 0;
    bool m_active = false;   // its window had the keys
    bool m_lasting = false;
    bool m_given = false;
    std::unique_ptr<HeldKeys> m_keys;
};

// Another pump is shown: what the user typed for the last one, in the boxes of the windows other
// than the main window, kept for the windows Esc put away and held to be given back after work
// under way, is cleared (it would be written to this one by its button), and the boxes take this
// pump's values as they are read. Returns what was cleared, a line for each box (its window's
// title and the text): the caller tells it.
QStringList droptyping();

} // namespace core
