#pragma once
// The mode page's three views (every working mode's description, the 25-pin connector with the
// DC supply picture behind it, the jumper picture) and the reader of their texts in
// KV_systemspecs.sys, as plain functions; the window applies the steps to its controls.

#include <QIODevice>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace calibration {

inline const char *const SystemSpecsFile = "KV_systemspecs.sys";

// The caption of modetabstrip's tab index (1 to 16): "0" to "9", "A" to "F".
QString modetabcaption(int index);

// The section a reading looks for: the connector while the mode tabs are hidden, else the
// mode of the selected tab (its upper-case hexadecimal digit).
struct SectionKey {
    bool connector = true;
    QChar digit;
    bool operator==(const SectionKey &) const = default;
};
SectionKey sectionkey(bool modetabstripvisible, int selectedindex);

// A line that begins the wanted section, and one that ends a section once it has begun.
bool beginssection(const QString &line, const SectionKey &key);
bool endssection(const QString &line);

// Reads the section from a file of lines (CR LF or LF, one byte a character): each shown line,
// trailing blanks dropped, after CR LF; empty when the section is missing. Nothing when the
// device fails while it is read.
std::optional<QString> readsection(QIODevice &file, const SectionKey &key);

// modetabstrip_Click over the text box: KV_systemspecs.sys in the current folder; a file that
// is missing or cannot be read shows "KV_systemspecs.sys file not found" (title "Kaliver") and
// leaves the text as it was (false); otherwise "loading" is painted at once, then the section
// shown (true).
struct ModeTextBox {
    std::function<QString()> text;
    std::function<void(const QString &)> settext;
    std::function<void()> repaint;
};
bool loadsection(const SectionKey &key, const ModeTextBox &box);

// The views. H is the height of the window's main tab strip; positions and sizes in twips.
struct ViewStep {
    enum Kind { Hide, Show, Read };
    Kind kind = Hide;
    QString control;                  // Hide, Show
    std::optional<QRect> place;       // Show: left, top, width, height (height or width 0: kept)
    bool operator==(const ViewStep &) const = default;
};
enum class ModeView { AllModes, Connector, Jumpers, DCsupply };
QList<ViewStep> viewsteps(ModeView view, int H);

} // namespace calibration
