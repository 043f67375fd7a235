#include "screencheck.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace screencheck {

namespace {

// What a label shows: a label that takes its text from elsewhere when it paints says so in its
// property shownText.
QString shown(const QLabel *l)
{
    const QVariant v = l->property("shownText");
    return v.isValid() ? v.toString() : l->text();
}

QString nameof(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (!w->windowTitle().isEmpty())
        return QLatin1Char('"') + w->windowTitle() + QLatin1Char('"');
    return QString::fromLatin1(w->metaObject()->className());
}

QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    if (t.size() > 60)
        t = t.left(57) + QLatin1String("...");
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString size(const QRect &r)
{
    return QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
}

QString place(const QRect &r)
{
    return QStringLiteral("%1,%2 %3").arg(r.x()).arg(r.y()).arg(size(r));
}

// Where a label's text lies, in the label's own pixels.
struct Layout {
    QRect box;    // what the label gives its text: contents less margin and indent
    QRect text;   // the laid-out text: its width, and the height of its ink
};

std::optional<Layout> layout(const QLabel *l)
{
    const QString text = shown(l);
    if (text.trimmed().isEmpty() || !l->pixmap().isNull())
        return std::nullopt;
    const QFontMetrics fm = l->fontMetrics();
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            box.setLeft(box.left() + indent);
        if (align & Qt::AlignRight)
            box.setRight(box.right() - indent);
        if (align & Qt::AlignTop)
            box.setTop(box.top() + indent);
        if (align & Qt::AlignBottom)
            box.setBottom(box.bottom() - indent);
    }

    const bool rich = l->textFormat() == Qt::RichText
                      || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (l->wordWrap())
            doc.setTextWidth(box.width());
        const QSize need(int(std::ceil(l->wordWrap() ? doc.size().width() : doc.idealWidth())),
                         int(std::ceil(doc.size().height())));
        return Layout{box, QStyle::alignedRect(l->layoutDirection(), align, need, box)};
    }

    // As QLabel draws plain text.
    const int flags = int(align) | (l->wordWrap() ? Qt::TextWordWrap : 0)
                      | (l->buddy() ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);
    const QRect lines = fm.boundingRect(box, flags, text);
    // Vertically only the ink: the first line's glyphs below its ascent, the last one's above
    // its descent.
    QString oneline = text;
    oneline.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect ink = fm.tightBoundingRect(oneline);
    const int top = lines.top() + fm.ascent() + ink.top();
    const int bottom = lines.bottom() + 1 - fm.descent() + ink.bottom() + 1;
    return Layout{box, QRect(lines.left(), top, lines.width(), std::max(1, bottom - top))};
}

// A widget that paints all of its rectangle: what lies below it does not show.
bool opaque(const QWidget *w)
{
    return w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QPushButton *>(w)
           || qobject_cast<const QProgressBar *>(w);
}

// The opaque widgets stacked above w (or above one of its parents below window) that cover
// part of rect (in window pixels).
QList<const QWidget *> coveringabove(const QWidget *w, const QWidget *window, const QRect &rect)
{
    QList<const QWidget *> above;
    for (const QWidget *x = w; x && x != window; x = x->parentWidget()) {
        const QWidget *parent = x->parentWidget();
        if (!parent)
            break;
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(x)) + 1; i < siblings.size(); ++i) {
            const auto *s = qobject_cast<const QWidget *>(siblings[i]);
            if (!s || s->isWindow() || !s->isVisibleTo(window) || !opaque(s))
                continue;
            const QRect r = s->rect().translated(s->mapTo(window, QPoint(0, 0)));
            if (r.intersects(rect))
                above << s;
        }
    }
    return above;
}

struct Printed {
    const QLabel *label;
    QRect drawn;   // in the window's pixels
};

} // namespace

QStringList problems(const QWidget *window)
{
    QStringList found;
    if (!window)
        return {QStringLiteral("no window")};
    const QString where = nameof(window);

    if (window->isWindow() && window->isVisible()) {
        const QScreen *screen = window->screen();
        const QRect frame = window->frameGeometry();
        if (screen && !screen->availableGeometry().contains(frame)) {
            found << QStringLiteral("window %1 at %2 leaves the screen's available area %3")
                         .arg(where, place(frame), place(screen->availableGeometry()));
        }
    }

    std::vector<Printed> printed;
    for (const QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(window))
            continue;
        const std::optional<Layout> lay = layout(l);
        if (!lay)
            continue;
        const QString label = QStringLiteral("label %1 %2").arg(nameof(l), quoted(shown(l)));
        const QRect &box = lay->box, &text = lay->text;
        if (text.left() < box.left() || text.right() > box.right() || text.top() < box.top()
            || text.bottom() > box.bottom()) {
            found << QStringLiteral("%1 in %2 is cut by its box: it needs %3, the box gives %4")
                         .arg(label, where, size(text), size(box));
        }
        // Every widget between the label and the window cuts what lies outside it; a label it
        // cuts away wholly is not seen at all (a row below a frame's shown part).
        QRect drawn = text.intersected(l->rect()).translated(l->mapTo(window, QPoint(0, 0)));
        QStringList cutby;
        for (const QWidget *p = l->parentWidget(); p && p != window && !drawn.isEmpty(); p = p->parentWidget()) {
            const QRect inside = p->rect().translated(p->mapTo(window, QPoint(0, 0)));
            if (!inside.contains(drawn)) {
                cutby << nameof(p);
                drawn = drawn.intersected(inside);
            }
        }
        if (drawn.isEmpty())
            continue;
        for (const QString &p : std::as_const(cutby))
            found << QStringLiteral("%1 in %2 is cut by %3").arg(label, where, p);
        // A label that an opaque widget above it hides wholly does not show: nothing to judge.
        const QList<const QWidget *> above = coveringabove(l, window, drawn);
        if (std::any_of(above.begin(), above.end(), [&](const QWidget *a) {
                return a->rect().translated(a->mapTo(window, QPoint(0, 0))).contains(drawn);
            }))
            continue;
        for (const QWidget *a : above)
            found << QStringLiteral("%1 in %2 is covered in part by %3").arg(label, where, nameof(a));
        printed.push_back({l, drawn});
    }
    for (std::size_t i = 0; i < printed.size(); ++i) {
        for (std::size_t j = i + 1; j < printed.size(); ++j) {
            // The same text in the same place (two marks on one spot of a bar) prints one picture.
            const bool same = printed[i].drawn == printed[j].drawn && shown(printed[i].label) == shown(printed[j].label);
            if (!same && printed[i].drawn.intersects(printed[j].drawn)) {
                found << QStringLiteral("labels %1 %2 and %3 %4 in %5 overlap")
                             .arg(nameof(printed[i].label), quoted(shown(printed[i].label)),
                                  nameof(printed[j].label), quoted(shown(printed[j].label)), where);
            }
        }
    }
    return found;
}

int check(const QWidget *window, const QString &name)
{
    const QStringList found = problems(window);
    for (const QString &f : found)
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(f));
    return int(found.size());
}

int shot(QWidget *window, const QString &folder, const QString &name)
{
    int count = 0;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window || !window->grab().save(path)) {
        std::fprintf(stderr, "%s: picture not saved as %s\n", qPrintable(name), qPrintable(path));
        ++count;
    }
    return count + check(window, name);
}

} // namespace screencheck
