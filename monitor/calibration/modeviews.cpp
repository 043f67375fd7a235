/*
 * Plain functions behind the mode page, with no widgets touched directly. A tab index maps to a
 * hexadecimal caption and then to a SectionKey. readsection scans the specs file line by line for
 * that section, and loadsection shows the result through the callbacks in ModeTextBox. viewsteps
 * returns, for each of the four views, an ordered list of hide, show and read steps that the
 * window applies to its controls.
 */
#include "modeviews.h"

#include "driverlink.h"

#include <QFile>

namespace calibration {

namespace {

// A description file is a few kilobytes; a longer line is read in pieces of this size.
constexpr qint64 MaxLine = 64 * 1024;

QString rtrim(const QString &line)
{
    // Only trailing spaces are dropped; tabs and other blanks stay.
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
        --end;
    return line.left(end);
}

ViewStep hide(const char *control)
{
    return {ViewStep::Hide, QString::fromLatin1(control), std::nullopt};
}

ViewStep show(const char *control, int left, int top, int width = 0, int height = 0)
{
    return {ViewStep::Show, QString::fromLatin1(control), QRect(left, top, width, height)};
}

ViewStep showhere(const char *control)
{
    return {ViewStep::Show, QString::fromLatin1(control), std::nullopt};
}

} // namespace

QString modetabcaption(int index)
{
    // Index 1 gives "0", 11 gives "A", 16 gives "F". Anything outside 1 to 16 gives an empty
    // string, which sectionkey turns into a null digit.
    if (index < 1 || index > 16)
        return QString();
    return QString::number(index - 1, 16).toUpper();
}

SectionKey sectionkey(bool modetabstripvisible, int selectedindex)
{
    if (!modetabstripvisible)
        return {};
    const QString digit = modetabcaption(selectedindex);
    return {false, digit.isEmpty() ? QChar() : digit.at(0)};
}

bool beginssection(const QString &line, const SectionKey &key)
{
    if (key.connector)
        return line.startsWith(QLatin1String("Pinconne"));
    // The mode digit is matched at index 16. The size check keeps at(16) within the line, so
    // shorter "Switch p" lines never begin a section.
    return line.startsWith(QLatin1String("Switch p")) && line.size() >= 17 && line.at(16) == key.digit;
}

bool endssection(const QString &line)
{
    // Only lines after the section's start are tested here. The connector section's own
    // "Pinconne…" start line is therefore kept rather than ending the section at once.
    return line.startsWith(QLatin1String("----------")) || line.startsWith(QLatin1String("Pinconnect"));
}

std::optional<QString> readsection(QIODevice &file, const SectionKey &key)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    bool inside = false;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine(MaxLine);
        // A blank line still reads as at least its line break. An empty read before the end
        // therefore means the device failed, and nothing is returned.
        if (bytes.isEmpty() && !file.atEnd())
            return std::nullopt;
        // Every trailing CR and LF is stripped, so CR LF and LF files yield the same lines.
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromLatin1(bytes);
        if (!inside) {
            if (!beginssection(line, key))
                continue;
            inside = true;
        } else if (endssection(line)) {
            break;
        }
        // Each kept line, the first included, is preceded by CR LF, so the text starts with a line
        // break. A section never found leaves the text empty.
        text += crlf + rtrim(line);
    }
    return text;
}

bool loadsection(const SectionKey &key, const ModeTextBox &box)
{
    // A relative name, so the file is looked up in the process's current folder.
    QFile file(QString::fromLatin1(SystemSpecsFile));
    const auto notfound = [] { core::corebox(QStringLiteral("KV_systemspecs.sys file not found"), QStringLiteral("Kaliver")); };
    if (!file.open(QIODevice::ReadOnly)) {
        notfound();
        return false;
    }
    const QString before = box.text();
    // The box is cleared, set to "loading" and repainted at once, so the message shows while the
    // blocking read runs.
    box.settext(QString());
    box.settext(QStringLiteral("loading"));
    box.repaint();
    const std::optional<QString> text = readsection(file, key);
    if (!text) {
        // On a failed read the text from before "loading" is put back.
        box.settext(before);
        notfound();
        return false;
    }
    box.settext(*text);
    return true;
}

// The Read step carries no control or place. In AllModes it comes after the tab strip is shown and
// before the text box. In Connector it comes after the text box is placed. Heights follow H: with
// H 5000 the tab strip is 4500 twips high and the text box 4150.
QList<ViewStep> viewsteps(ModeView view, int H)
{
    switch (view) {
    case ModeView::AllModes:
        return {hide("printpicture"),
                hide("DCbutton"),
                hide("DCpicture"),
                show("modetabstrip", 3200, 400, 6200, H - 500),
                {ViewStep::Read, QString(), std::nullopt},
                show("modestext", 3200, 700, 6150, H - 850)};
    case ModeView::Connector:
        return {hide("printpicture"),
                hide("modetabstrip"),
                hide("DCpicture"),
                // Below the page's own buttons, clear of the text and the picture.
                show("DCbutton", 200, H - 470, 900, 330),
                show("modestext", 3200, 700, 6150, H - 850),
                {ViewStep::Read, QString(), std::nullopt}};
    case ModeView::Jumpers:
        return {hide("modetabstrip"), hide("modestext"), hide("DCbutton"), hide("DCpicture"),
                show("printpicture", 3500, 450)};
    case ModeView::DCsupply:
        return {hide("modetabstrip"), hide("modestext"), hide("printpicture"), showhere("DCbutton"),
                show("DCpicture", 3500, 500)};
    }
    return {};
}

} // namespace calibration
