#include "screencheck.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QDir>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

QRect inwindow(const QWidget *w, const QRect &r, const QWidget *window)
{
    return r.translated(w->mapTo(window, QPoint(0, 0)));
}

// One text a widget shows, in the widget's own pixels.
struct Text {
    const QWidget *widget;
    QString kind;   // "label", "button", ...
    QString text;
    QRect box;      // what the widget gives the text
    QRect ink;      // where the text lies: its width, and the height of its ink

    QString named() const { return kind + QLatin1Char(' ') + nameof(widget) + QLatin1Char(' ') + quoted(text); }
};

// Where text lies when drawn into box with flags: horizontally as the lines are laid out,
// vertically only the ink, the first inked line's glyphs below its ascent, the last one's above
// its descent. Empty lines at the start or the end (a text ending in a line break) take their
// place in the layout but print nothing.
QRect inked(const QFontMetrics &fm, const QRect &box, int flags, const QString &text)
{
    const QRect lines = fm.boundingRect(box, flags, text);
    // The blank lines around the inked ones (a carriage return prints as a blank).
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).isSpace())
        ++first;
    while (last > first && text.at(last - 1).isSpace())
        --last;
    const auto breaks = [&](qsizetype from, qsizetype to) { return int(QStringView(text).mid(from, to - from).count(QLatin1Char('\n'))); };
    const int blankabove = breaks(0, first), blankbelow = breaks(last, text.size());
    QString oneline = text.mid(first, last - first);
    oneline.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneline.remove(QLatin1Char('&'));
    const QRect ink = fm.tightBoundingRect(oneline);
    const int top = lines.top() + blankabove * fm.lineSpacing() + fm.ascent() + ink.top();
    const int bottom = lines.bottom() + 1 - blankbelow * fm.lineSpacing() - fm.descent() + ink.bottom() + 1;
    return QRect(lines.left(), top, lines.width(), std::max(1, bottom - top));
}

void labeltext(const QLabel *l, std::vector<Text> &out)
{
    const QString text = shown(l);
    if (text.trimmed().isEmpty() || !l->pixmap().isNull())
        return;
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
        out.push_back({l, QStringLiteral("label"), text, box, QStyle::alignedRect(l->layoutDirection(), align, need, box)});
        return;
    }
    // As QLabel draws plain text.
    const int flags = int(align) | (l->wordWrap() ? Qt::TextWordWrap : 0)
                      | (l->buddy() ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);
    out.push_back({l, QStringLiteral("label"), text, box, inked(fm, box, flags, text)});
}

void buttontext(const QAbstractButton *b, std::vector<Text> &out)
{
    const QString text = b->text();
    if (text.trimmed().isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = text;
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    const QFontMetrics fm = b->fontMetrics();
    QStyle *style = b->style();
    if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) {
        const bool check = qobject_cast<const QCheckBox *>(b);
        QRect box = style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, b);
        if (!b->icon().isNull())
            box.setLeft(box.left() + b->iconSize().width() + 4);
        const int flags = int(QStyle::visualAlignment(b->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextShowMnemonic;
        out.push_back({b, check ? QStringLiteral("check box") : QStringLiteral("radio button"), text, box, inked(fm, box, flags, text)});
        return;
    }
    if (!qobject_cast<const QPushButton *>(b))
        return;
    if (const auto *p = static_cast<const QPushButton *>(b); p->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    QRect box = style->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    if (!b->icon().isNull())
        box.setLeft(box.left() + b->iconSize().width() + 4);
    out.push_back({b, QStringLiteral("button"), text, box, inked(fm, box, Qt::AlignCenter | Qt::TextShowMnemonic, text)});
}

void captiontext(const QGroupBox *g, std::vector<Text> &out)
{
    if (g->title().trimmed().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(g);
    option.text = g->title();
    option.textAlignment = g->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    // The style sizes the caption's place to its text (in its own font for captions).
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
    out.push_back({g, QStringLiteral("caption"), g->title(), g->rect(), label});
}

void tabtexts(const QTabBar *bar, std::vector<Text> &out)
{
    const QFontMetrics fm = bar->fontMetrics();
    const bool upright = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast
                         || bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i);
        if (!bar->isTabVisible(i) || text.trimmed().isEmpty())
            continue;
        // The text in the middle of its tab, turned on a strip whose tabs stand one above the
        // other.
        QSize need(fm.horizontalAdvance(QString(text).remove(QLatin1Char('&'))), fm.height());
        if (upright)
            need.transpose();
        const QRect tab = bar->tabRect(i);
        const QRect ink = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, need, tab);
        out.push_back({bar, QStringLiteral("tab"), text, bar->rect(), ink});
    }
}

// A widget that draws a text of its own and tells where.
bool drawntext(const QWidget *w, std::vector<Text> &out)
{
    const QVariant box = w->property("drawntextbox");
    if (!box.isValid())
        return false;
    const QString text = w->property("drawntext").toString();
    // No box: the widget draws no text now.
    if (text.trimmed().isEmpty() || box.toRect().isEmpty())
        return true;
    const QVariant flags = w->property("drawntextflags");
    const int f = flags.isValid() ? flags.toInt() : int(Qt::AlignCenter);
    const QRect r = box.toRect();
    out.push_back({w, QStringLiteral("caption"), text, r.intersected(w->rect()), inked(w->fontMetrics(), r, f, text)});
    return true;
}

void texts(const QWidget *w, std::vector<Text> &out)
{
    if (drawntext(w, out))
        return;
    if (const auto *l = qobject_cast<const QLabel *>(w))
        labeltext(l, out);
    else if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        buttontext(b, out);
    else if (const auto *g = qobject_cast<const QGroupBox *>(w))
        captiontext(g, out);
    else if (const auto *t = qobject_cast<const QTabBar *>(w))
        tabtexts(t, out);
}

// A widget that paints all of its rectangle: what lies below it does not show.
bool opaque(const QWidget *w)
{
    return w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QPushButton *>(w)
           || qobject_cast<const QProgressBar *>(w);
}

// A box the user reads or types a text in.
bool textbox(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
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
            if (inwindow(s, s->rect(), window).intersects(rect))
                above << s;
        }
    }
    return above;
}

// What shows of w in window pixels: its rectangle cut by every widget it sits in.
QRect shownrect(const QWidget *w, const QWidget *window)
{
    QRect r = inwindow(w, w->rect(), window);
    for (const QWidget *p = w->parentWidget(); p && !r.isEmpty(); p = p->parentWidget()) {
        r = r.intersected(inwindow(p, p->rect(), window));
        if (p == window)
            break;
    }
    return r;
}

bool related(const QWidget *a, const QWidget *b)
{
    return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

struct Printed {
    const Text *text;
    QRect drawn;   // in the window's pixels
};

// What became of each top-level window since it was last shown, looked at every 20 ms: when a
// window manager framed it, and when its frame stood inside the screen (the program places a
// window once it knows its frame).
struct ShowTimes {
    QElapsedTimer since;   // since the show
    qint64 framed = -1;    // ms after the show; -1 not yet
    qint64 inside = -1;
    qint64 outagain = -1;  // it stood inside, and later outside again
};

class ShowWatch : public QObject {
public:
    static constexpr qint64 WatchMs = 15000;
    explicit ShowWatch(QObject *parent) : QObject(parent)
    {
        m_look.setInterval(20);
        QObject::connect(&m_look, &QTimer::timeout, this, [this] { look(); });
    }
    static QHash<const QWidget *, ShowTimes> &shown()
    {
        static QHash<const QWidget *, ShowTimes> times;
        return times;
    }
    static bool framed(const QWidget *window)
    {
        const QWindow *handle = window->windowHandle();
        return handle && !handle->frameMargins().isNull();
    }
    static bool inside(const QWidget *window)
    {
        const QScreen *screen = window->screen();
        return screen && screen->availableGeometry().contains(window->frameGeometry());
    }
    // Notes what has come about by now; true while it stands framed inside the screen.
    static bool note(const QWidget *window, ShowTimes &t)
    {
        const bool isframed = framed(window);
        const bool isinside = isframed && inside(window);
        if (t.framed < 0 && isframed)
            t.framed = t.since.elapsed();
        if (t.inside < 0 && isinside)
            t.inside = t.since.elapsed();
        if (t.inside >= 0 && t.outagain < 0 && !isinside)
            t.outagain = t.since.elapsed();
        return isinside;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            auto *w = static_cast<QWidget *>(watched);
            if (!shown().contains(w))
                QObject::connect(w, &QObject::destroyed, [w] { shown().remove(w); });
            ShowTimes &t = shown()[w];
            t = ShowTimes{};
            t.since.start();
            m_look.start();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void look()
    {
        bool open = false;
        for (auto it = shown().begin(); it != shown().end(); ++it) {
            auto *w = const_cast<QWidget *>(it.key());
            if (!w->isVisible() || it->since.hasExpired(WatchMs))
                continue;
            note(w, *it);
            open = true;
        }
        if (!open)
            m_look.stop();
    }
    QTimer m_look;
};

void watchshows()
{
    if (qEnvironmentVariableIsSet("SCREENCHECK_WINDOW_MANAGER"))
        QCoreApplication::instance()->installEventFilter(new ShowWatch(QCoreApplication::instance()));
}
Q_COREAPP_STARTUP_FUNCTION(watchshows)

// Under a window manager a shown window gets its frame, and the program may move it once the
// frame is known: judged when its frame is known and inside the screen, or once the program's
// own wait for the frame is over (it places a window framed up to 10 s after its show), with
// a margin for a loaded machine. Prints how long after the show it looked, and when the frame
// came and stood inside the screen.
void waitframed(const QWidget *window, const QString &name)
{
    if (!qEnvironmentVariableIsSet("SCREENCHECK_WINDOW_MANAGER") || !window || !window->isWindow() || !window->isVisible()
        || (window->windowFlags() & Qt::FramelessWindowHint))
        return;
    constexpr qint64 ProgramWaitMs = 10000;
    constexpr qint64 MarginMs = 5000;
    ShowTimes &t = ShowWatch::shown()[window];
    if (!t.since.isValid())
        t.since.start();   // shown before the watch began: counted from here
    if (!ShowWatch::note(window, t)) {
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (ShowWatch::note(window, t) || t.since.hasExpired(ProgramWaitMs + MarginMs))
                loop.quit();
        });
        look.start(20);
        loop.exec();
    }
    const auto ms = [](qint64 v) { return v < 0 ? QStringLiteral("not yet") : QStringLiteral("after %1 ms").arg(v); };
    std::fprintf(stderr, "%s: looked %lld ms after the show; framed %s, inside the screen %s%s\n", qPrintable(name),
                 static_cast<long long>(t.since.elapsed()), qPrintable(ms(t.framed)), qPrintable(ms(t.inside)),
                 t.outagain < 0 ? "" : qPrintable(QStringLiteral(", outside again %1").arg(ms(t.outagain))));
}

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
        const QWindow *handle = window->windowHandle();
        if (qEnvironmentVariableIsSet("SCREENCHECK_WINDOW_MANAGER") && !(window->windowFlags() & Qt::FramelessWindowHint)
            && (!handle || handle->frameMargins().isNull()))
            found << QStringLiteral("window %1 got no frame from the window manager").arg(where);
    }

    std::vector<Text> all;
    std::vector<const QWidget *> boxes;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        texts(w, all);
        // A box inside another (a spin box's line edit) is that box.
        if (textbox(w)) {
            bool inner = false;
            for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
                inner = inner || textbox(p);
            if (!inner)
                boxes.push_back(w);
        }
    }

    std::vector<Printed> printed;
    for (const Text &t : all) {
        const QString text = t.named();
        if (!t.box.contains(t.ink) || !t.widget->rect().contains(t.ink)) {
            found << QStringLiteral("%1 in %2 is cut by its box: it needs %3, the box gives %4")
                         .arg(text, where, size(t.ink), size(t.box.intersected(t.widget->rect())));
        }
        // Every widget between the text and the window, and the window itself, cuts what lies
        // outside it; a text cut away wholly is not seen at all (a row below a frame's shown
        // part).
        QRect drawn = inwindow(t.widget, t.ink.intersected(t.widget->rect()), window);
        QStringList cutby;
        for (const QWidget *p = t.widget->parentWidget(); p && !drawn.isEmpty(); p = p->parentWidget()) {
            const QRect inside = inwindow(p, p->rect(), window);
            if (!inside.contains(drawn)) {
                cutby << (p == window ? QStringLiteral("the window's edge") : nameof(p));
                drawn = drawn.intersected(inside);
            }
            if (p == window)
                break;
        }
        if (drawn.isEmpty())
            continue;
        for (const QString &p : std::as_const(cutby))
            found << QStringLiteral("%1 in %2 is cut by %3").arg(text, where, p);
        // A text that an opaque widget above it hides wholly does not show: nothing to judge.
        const QList<const QWidget *> above = coveringabove(t.widget, window, drawn);
        if (std::any_of(above.begin(), above.end(), [&](const QWidget *a) { return inwindow(a, a->rect(), window).contains(drawn); }))
            continue;
        for (const QWidget *a : above)
            found << QStringLiteral("%1 in %2 is covered in part by %3").arg(text, where, nameof(a));
        for (const QWidget *b : boxes) {
            if (above.contains(b) || related(b, t.widget) || !shownrect(b, window).intersects(drawn))
                continue;
            found << QStringLiteral("%1 in %2 is printed over the text box %3").arg(text, where, nameof(b));
        }
        printed.push_back({&t, drawn});
    }
    for (std::size_t i = 0; i < printed.size(); ++i) {
        for (std::size_t j = i + 1; j < printed.size(); ++j) {
            const Text &a = *printed[i].text, &b = *printed[j].text;
            if (a.widget == b.widget || !printed[i].drawn.intersects(printed[j].drawn))
                continue;
            // The same text in the same place (two marks on one spot of a bar) prints one picture.
            if (printed[i].drawn == printed[j].drawn && a.text == b.text)
                continue;
            found << QStringLiteral("texts of %1 and %2 in %3 overlap").arg(a.named(), b.named(), where);
        }
    }
    return found;
}

namespace {

int printproblems(const QWidget *window, const QString &name)
{
    const QStringList found = problems(window);
    for (const QString &f : found)
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(f));
    return int(found.size());
}

} // namespace

int check(const QWidget *window, const QString &name)
{
    waitframed(window, name);
    return printproblems(window, name);
}

int shot(QWidget *window, const QString &folder, const QString &name)
{
    int count = 0;
    waitframed(window, name);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window || !window->grab().save(path)) {
        std::fprintf(stderr, "%s: picture not saved as %s\n", qPrintable(name), qPrintable(path));
        ++count;
    }
    return count + printproblems(window, name);
}

} // namespace screencheck
