#include "panelview.h"

#include "state/display.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>
#include <optional>

namespace panel {

namespace {

int px(double units)
{
    return int(std::lround(units / TwipsPerPixel));
}

QString shown(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// A label's caption: a text that ends with a line end (the pump's information text) shows no
// empty line.
QString caption(const QString &text)
{
    QString c = shown(text);
    while (c.endsWith(QLatin1Char('\n')))
        c.chop(1);
    return c;
}

// Most texts (a value, the activity marker at every reply) fit their box by far: their kept
// advance tells so without laying the label out.
bool fitsdesign(const QLabel *l, const QString &text, const QRect &design, TextAdvances &a)
{
    if (text.isEmpty())
        return true;
    if (text.contains(QLatin1Char('\n')))
        return false;
    const int slack = 8 + 2 * (l->frameWidth() + l->margin() + std::max(0, l->indent()));
    if (a.font != l->font() || a.widths.size() > 256) {
        a.font = l->font();
        a.height = l->fontMetrics().height();
        a.widths.clear();
    }
    auto it = a.widths.constFind(text);
    if (it == a.widths.constEnd())
        it = a.widths.insert(text, l->fontMetrics().horizontalAdvance(text));
    return *it + slack <= design.width() && a.height <= design.height();
}

// A label's box as its text needs it with the font it has: a single line as wide as the text
// (grown away from its alignment), wrapped text as high as its lines; never below the design.
QRect fitted(const QLabel *l, const QRect &design, TextAdvances &advances)
{
    if (fitsdesign(l, l->text(), design, advances))
        return design;
    QRect r = design;
    if (l->wordWrap()) {
        r.setHeight(std::max(design.height(), l->heightForWidth(design.width())));
        return r;
    }
    const int grow = l->sizeHint().width() - design.width();
    if (grow <= 0)
        return r;
    const Qt::Alignment h = l->alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignRight)
        r.setLeft(design.left() - grow);
    else if (h & Qt::AlignHCenter)
        r.adjust(-grow / 2, 0, grow - grow / 2, 0);
    else
        r.setWidth(design.width() + grow);
    return r;
}

// The style's standard colour of a role. The style builds its standard palette afresh on every
// call, and about 35 replies a second come here: kept for the style last asked.
QColor standardcolour(const QWidget *w, QPalette::ColorRole role)
{
    static const QStyle *style = nullptr;
    static QPalette palette;
    if (w->style() != style) {
        style = w->style();
        palette = style->standardPalette();
    }
    return palette.color(role);
}

void setbackground(QWidget *w, QPalette::ColorRole role, quint32 colour)
{
    const QColor c = colour == NoColour ? standardcolour(w, role) : core::toQColor(colour);
    if (w->palette().color(role) != c) {
        QPalette p = w->palette();
        p.setColor(role, c);
        w->setPalette(p);
    }
    if (role == QPalette::Window)
        w->setAutoFillBackground(colour != NoColour);
}

} // namespace

// ---- PanelFrame -----------------------------------------------------------------------------

PanelFrame::PanelFrame(const PanelModel &model, const QString &name, QWidget *parent)
    : QWidget(parent), m_model(model), m_name(name), m_self(model.place(name))
{
}

const Control &PanelFrame::self() const
{
    return m_self >= 0 ? m_model.controls()[std::size_t(m_self)] : m_model.at(m_name);
}

void PanelFrame::setDrawn(const QStringList &names)
{
    m_drawn = names;
    m_elements.clear();
    m_elementat.clear();
    for (const QString &name : names) {
        const int control = m_model.place(name);
        if (control < 0)
            continue;
        m_elementat.insert(name, qsizetype(m_elements.size()));
        m_elements.push_back(Element{control, QRect()});
    }
    placeall(self().mirrored);
}

void PanelFrame::placeall(bool mirrored)
{
    for (Element &e : m_elements)
        e.rect = elementrect(m_model.controls()[std::size_t(e.control)], mirrored);
    m_placedheight = height();
    m_placedmirrored = mirrored;
}

QRect PanelFrame::placed(const QString &name)
{
    const auto at = m_elementat.constFind(name);
    if (at == m_elementat.constEnd()) {
        const Control &c = m_model.at(name);
        return c.visible ? elementrect(c) : QRect();
    }
    Element &e = m_elements[std::size_t(*at)];
    const Control &c = m_model.controls()[std::size_t(e.control)];
    const bool mirrored = self().mirrored;
    if (height() != m_placedheight || mirrored != m_placedmirrored)
        placeall(mirrored);
    else
        e.rect = elementrect(c, mirrored);
    return c.visible ? e.rect : QRect();
}

void PanelFrame::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    invalidate(rect());
}

QRect PanelFrame::captionrect() const
{
    if (m_title.isEmpty() || m_model.at(m_name).borderwidth <= 0)
        return QRect();
    const QFontMetrics fm = fontMetrics();
    return QRect(6, 0, fm.horizontalAdvance(m_title) + 6, fm.height());
}

void PanelFrame::invalidate(const QRect &area)
{
    m_stale += area;
    update(area);
}

void PanelFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_cache = QPixmap();
}

void PanelFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The kept picture holds the caption in the colours of the enabled state it was drawn in
    // (grey while the port test or the password prompt disables the window).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::EnabledChange)
        invalidate(rect());
}

QPointF PanelFrame::topixels(double x, double y) const
{
    return topixels(x, y, m_model.at(m_name).mirrored);
}

QPointF PanelFrame::topixels(double x, double y, bool mirrored) const
{
    double py = y / TwipsPerPixel;
    if (mirrored)
        py = height() - py;
    return QPointF(x / TwipsPerPixel, py);
}

QRect PanelFrame::elementrect(const Control &c) const
{
    return elementrect(c, m_model.at(m_name).mirrored);
}

QRect PanelFrame::elementrect(const Control &c, bool mirrored) const
{
    QRectF r = c.kind == Kind::Line ? QRectF(topixels(c.x1, c.y1, mirrored), topixels(c.x2, c.y2, mirrored))
                                    : QRectF(topixels(c.left, c.top, mirrored),
                                             topixels(c.left + c.width, c.top + c.height, mirrored));
    const double margin = std::max(1, c.borderwidth) / 2.0 + 2;
    return r.normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

QPainterPath PanelFrame::innervessel(bool mirrored) const
{
    // The dewar's inner vessel: its neck, shoulders and walls down to the bottom.
    const Control &left = m_model.at(QStringLiteral("Line25")), &right = m_model.at(QStringLiteral("Line53"));
    const Control &lshoulder = m_model.at(QStringLiteral("Line54(10)")), &rshoulder = m_model.at(QStringLiteral("Line54(11)"));
    constexpr double bottom = 6735;
    QPolygonF outline;
    outline << topixels(left.x1, left.y2, mirrored) << topixels(left.x1, left.y1, mirrored)
            << topixels(lshoulder.x1, lshoulder.y1, mirrored) << topixels(lshoulder.x1, bottom, mirrored)
            << topixels(rshoulder.x1, bottom, mirrored) << topixels(rshoulder.x1, rshoulder.y1, mirrored)
            << topixels(right.x1, right.y1, mirrored) << topixels(right.x1, right.y2, mirrored);
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

void PanelFrame::paintEvent(QPaintEvent *event)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_cache.size() != pixels) {
        m_cache = QPixmap(pixels);
        m_cache.fill(Qt::transparent);   // a pixmap with an alpha channel
        m_cache.setDevicePixelRatio(dpr);
        m_stale = rect();
    }
    if (!m_stale.isEmpty()) {
        QPainter cache(&m_cache);
        cache.setFont(font());   // a painter on a pixmap starts with the application's font
        cache.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : m_stale)
            cache.fillRect(r, Qt::transparent);
        cache.setCompositionMode(QPainter::CompositionMode_SourceOver);
        draw(cache, m_stale);
        m_stale = QRegion();
    }
    // Copied a rectangle at a time, each its own clip: over a clip of one rectangle the raster
    // engine copies the pixels in one call, where over a clip of several it blends them line by
    // line and hands tall areas to its thread pool (eight threads woken several times a second).
    QPainter painter(this);
    for (const QRect &r : event->region()) {
        painter.setClipRect(r);
        painter.drawPixmap(r, m_cache, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }
}

void PanelFrame::draw(QPainter &painter, const QRegion &area)
{
    painter.setClipRegion(area);
    const Control &own = self();
    if (own.borderwidth > 0) {
        // An etched border; the caption sits in a gap of its top edge. Not drawn again for an
        // area wholly inside it, as a moved element's is.
        const QFontMetrics fm = fontMetrics();
        const int top = m_title.isEmpty() ? 0 : fm.height() / 2;
        const QRect box = rect().adjusted(0, top, -1, -1);
        const QRect caption = captionrect();
        const QRect inside(QPoint(2, top + 2), QPoint(width() - 3, height() - 3));
        if (!area.subtracted(inside).isEmpty() || (!caption.isEmpty() && area.intersects(caption))) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(box);
            painter.setPen(palette().color(QPalette::Light));
            painter.drawRect(box.adjusted(1, 1, 1, 1));
            if (!caption.isEmpty()) {
                painter.fillRect(caption, palette().color(QPalette::Window));
                painter.setPen(palette().color(QPalette::WindowText));
                painter.drawText(caption, Qt::AlignCenter, m_title);
            }
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool mirrored = own.mirrored;
    if (height() != m_placedheight || mirrored != m_placedmirrored)
        placeall(mirrored);
    std::optional<QPainterPath> vessel;   // made once, for the elements drawn inside it
    bool vesselclip = false;              // the painter's clip is the area inside the vessel
    for (const Element &e : m_elements) {
        const Control &c = m_model.controls()[std::size_t(e.control)];
        // The stale area is mostly a few small rectangles far apart (a drop that moved, the
        // cloud): what lies only between them is not drawn.
        if (!c.visible || !area.intersects(e.rect))
            continue;
        if (!c.clipped) {
            // Drawn into each stale rectangle it reaches, each its own clip: over a clip of
            // several rectangles the raster engine fills the shape over their whole bounding
            // box (a large one for a few drops far apart), over one rectangle only inside it.
            // Each pixel is drawn by the same elements in the same order either way.
            for (const QRect &r : area) {
                if (!r.intersects(e.rect))
                    continue;
                painter.setClipRect(r);
                drawelement(painter, c, mirrored);
            }
            vesselclip = false;
            continue;
        }
        // The elements inside the vessel come one after the other: its clip is set once for
        // them all.
        if (!vesselclip) {
            if (!vessel)
                vessel = innervessel(mirrored);
            painter.setClipRegion(area);
            painter.setClipPath(*vessel, Qt::IntersectClip);
            vesselclip = true;
        }
        drawelement(painter, c, mirrored);
    }
}

void PanelFrame::drawelement(QPainter &painter, const Control &c, bool mirrored) const
{
    QPen pen(core::toQColor(c.bordercolour));
    pen.setWidthF(std::max(1, c.borderwidth));
    pen.setStyle(c.borderstyle == LineStyle::Dash ? Qt::DashLine
                 : c.borderstyle == LineStyle::Dot ? Qt::DotLine
                                                    : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    if (c.kind == Kind::Line) {
        painter.setPen(pen);
        painter.drawLine(topixels(c.x1, c.y1, mirrored), topixels(c.x2, c.y2, mirrored));
        return;
    }
    const QPointF a = topixels(c.left, c.top, mirrored), b = topixels(c.left + c.width, c.top + c.height, mirrored);
    QRectF r = QRectF(a, b).normalized();
    if (c.form == ShapeForm::Square || c.form == ShapeForm::Circle) {
        const double side = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    painter.setPen(pen);
    if (c.hatched)
        painter.setBrush(QBrush(core::toQColor(c.bordercolour), Qt::BDiagPattern));
    else if (c.fillcolour != NoColour)
        painter.setBrush(core::toQColor(c.fillcolour));
    else
        painter.setBrush(Qt::NoBrush);
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (c.form) {
    case ShapeForm::Oval:
    case ShapeForm::Circle:
        painter.drawEllipse(inner);
        break;
    case ShapeForm::RoundedRectangle:
        painter.drawRoundedRect(inner, 4, 4);
        break;
    default:
        painter.drawRect(inner);
        break;
    }
}

// ---- PanelLabel -----------------------------------------------------------------------------

bool PanelLabel::drawnfromglyphs(const QString &t) const
{
    const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), alignment())
                            & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
    constexpr auto Interactive = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    // No frame, margin or indent: the text's box is the label's.
    return !t.isEmpty() && isEnabled() && !wordWrap() && h == Qt::AlignLeft && frameWidth() == 0 && margin() == 0
           && indent() <= 0 && !(textInteractionFlags() & Interactive)
           && (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(t)))
           && !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\t'));
}

qreal PanelLabel::blanksadvance(qsizetype blanks)
{
    constexpr qsizetype Kept = 256;
    const QFontMetricsF fm(font());
    if (blanks > Kept)
        return fm.horizontalAdvance(QString(blanks, QLatin1Char(' ')));
    if (blanks >= m_blanks.size())
        m_blanks.resize(blanks + 1, -1);
    qreal &advance = m_blanks[blanks];
    if (advance < 0)
        advance = fm.horizontalAdvance(QString(blanks, QLatin1Char(' ')));
    return advance;
}

void PanelLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_blanks.clear();
}

namespace {

qsizetype leadingblanks(const QString &t)
{
    qsizetype blanks = 0;
    while (blanks < t.size() && t.at(blanks) == QLatin1Char(' '))
        ++blanks;
    return blanks;
}

} // namespace

void PanelLabel::sourcechanged()
{
    // The text is taken when the label paints: one paint asked for is enough, however often
    // the text changes before it.
    if (m_paintasked)
        return;
    m_paintasked = true;
    update();
}

void PanelLabel::paintEvent(QPaintEvent *event)
{
    m_paintasked = false;
    const QString t = shownText();
    if (!drawnfromglyphs(t)) {
        // QLabel draws only its own text: a followed caption that kept glyphs cannot draw (its
        // label was changed behind the view's back) is given it first.
        if (m_source && text() != t)
            setText(t);
        QLabel::paintEvent(event);
        return;
    }
    const qsizetype blanks = leadingblanks(t);
    const QString rest = t.mid(blanks);
    if (m_glyphs.text() != rest) {
        m_glyphs.setText(rest);
        m_glyphs.setTextFormat(Qt::PlainText);
    }
    const QFontMetricsF fm(font());
    const QRectF box = contentsRect();
    // Placed as a single line of QLabel's own drawing: at the top, the middle or the bottom.
    qreal y = box.top();
    if (alignment() & Qt::AlignVCenter)
        y += (box.height() - fm.height()) / 2;
    else if (alignment() & Qt::AlignBottom)
        y += box.height() - fm.height();
    const qreal x = box.left() + (blanks ? blanksadvance(blanks) : 0.0);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    if (x + m_glyphs.size().width() > box.right() + 1 || y < box.top() || y + fm.height() > box.bottom() + 1)
        painter.setClipRect(contentsRect());
    if (!rest.isEmpty())
        painter.drawStaticText(QPointF(x, y), m_glyphs);
}

// ---- PanelBar -------------------------------------------------------------------------------

PanelBar::PanelBar(QWidget *parent) : QWidget(parent) {}

void PanelBar::setRange(double min, double max)
{
    if (m_min == min && m_max == max)
        return;
    m_min = min;
    m_max = max;
    update();
}

void PanelBar::setValue(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void PanelBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(r, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(r);
    if (m_max <= m_min)
        return;
    const double share = std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0);
    const QRect inside = r.adjusted(2, 2, -1, -1);
    const QColor fill(0, 0, 160);
    if (width() > height()) {
        const int w = int(std::lround(inside.width() * share));
        painter.fillRect(QRect(inside.left(), inside.top(), w, inside.height()), fill);
    } else {
        const int h = int(std::lround(inside.height() * share));
        painter.fillRect(QRect(inside.left(), inside.bottom() - h + 1, inside.width(), h), fill);
    }
}

// ---- PanelView ------------------------------------------------------------------------------

PanelView::PanelView(QWidget *window, PanelModel &model) : QObject(window), m_window(window), m_model(model)
{
    // Frames come before what sits in them in the table, so parents exist when needed.
    QHash<PanelFrame *, QStringList> drawn;
    for (const Control &c : m_model.controls()) {
        QWidget *parent = c.container.isEmpty() ? window : m_widgets.value(c.container);
        if (!parent)
            continue;
        if (c.kind == Kind::Shape || c.kind == Kind::Line) {
            if (auto *frame = qobject_cast<PanelFrame *>(parent)) {
                drawn[frame] << c.name;
                m_drawers.insert(c.name, frame);
            }
            continue;
        }
        QWidget *w = build(c, parent);
        m_widgets.insert(c.name, w);
        m_names.insert(w, c.name);
    }
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        it.key()->setDrawn(it.value());
    // Drawn elements stay below the frame's widgets; raise frames that overlap others in the
    // order of the table (later ones on top, as designed).
    for (const Control &c : m_model.controls())
        if (QWidget *w = m_widgets.value(c.name))
            w->raise();
    m_model.changed = [this](const QString &name, bool textonly) {
        if (m_moving.label && name == m_moving.name) {
            // Its steps count from the text last set; a change of its box or font is looked at
            // at the next step.
            const QString &text = m_model.at(name).text;
            if (text != m_moving.text) {
                m_moving.text = text;
                m_moving.steps = 0;
            }
            m_moving.fitting = 0;
        }
        if (!textonly || !showtext(name))
            apply(name);
    };
    applyall();
}

PanelView::~PanelView()
{
    m_model.changed = nullptr;
    for (const QString &name : std::as_const(m_following))
        if (auto *l = widgetAs<PanelLabel>(name))
            l->follow(nullptr);
}

void PanelView::paintfrommodel(const QString &name, Moves moves)
{
    auto *l = widgetAs<PanelLabel>(name);
    if (!l || m_following.contains(name))
        return;
    if (moves) {
        m_moving = Moving{};
        m_moving.name = name;
        m_moving.label = l;
        m_moving.moves = std::move(moves);
        m_moving.text = m_model.at(name).text;
    }
    m_following << name;
    l->follow([this, name, l] { return caption(labeltext(l, m_model.at(name))); });
    apply(name);
}

QString PanelView::labeltext(const QLabel *label, const Control &c) const
{
    if (label != m_moving.label || m_moving.steps == 0)
        return c.text;
    return m_moving.moves(c.text, m_moving.steps);
}

void PanelView::step()
{
    Moving &m = m_moving;
    if (!m.label)
        return;
    ++m.steps;
    if (m.steps <= m.fitting && m.label->geometry() == m.box && m.label->font() == m.font)
        m.label->sourcechanged();
    else
        showmoving();
}

void PanelView::restartsteps()
{
    if (!m_moving.label)
        return;
    m_moving.steps = 0;
    showmoving();
}

// The moving caption shown as any caption that changed, and how far its steps may go with no
// more than a paint: the moved texts of the next steps (a bounded look ahead, each text's
// advance kept) that fit the box.
void PanelView::showmoving()
{
    Moving &m = m_moving;
    if (!showtext(m.name))
        apply(m.name);
    m.fitting = m.steps;
    const auto painting = m_painting.constFind(m.name);
    if (painting == m_painting.constEnd())
        return;
    m.box = painting->box;
    m.font = m.label->font();
    TextAdvances &advances = m_advances[m.name];
    constexpr qint64 Ahead = 64;
    for (qint64 s = m.steps + 1; s <= m.steps + Ahead; ++s) {
        const QString text = m.moves(m.text, s);
        if (text.contains(QLatin1Char('\n')) || !fitsdesign(m.label, text, m.box, advances))
            return;
        m.fitting = s;
    }
}

// A control's background, looked at again only when its colour or its enabled state changed:
// reading a widget's palette to compare asks whether its window is the active one, at every
// value shown. (The compare takes the palette of the widget's state: a box that is disabled
// compares, and so keeps, the colour of a disabled box.)
void PanelView::background(const QString &name, QWidget *w, QPalette::ColorRole role, quint32 colour)
{
    const Background now{colour, w->isEnabled()};
    const auto it = m_backgrounds.constFind(name);
    if (it != m_backgrounds.constEnd() && *it == now)
        return;
    m_backgrounds.insert(name, now);
    setbackground(w, role, colour);
}

PanelFrame *PanelView::drawer(const QString &name) const
{
    return m_drawers.value(name);
}

QWidget *PanelView::build(const Control &c, QWidget *parent)
{
    QWidget *existing = m_window->findChild<QWidget *>(c.name);
    auto make = [&]<class T>(T *) -> T * {
        if (auto *w = qobject_cast<T *>(existing)) {
            w->setParent(parent);
            return w;
        }
        auto *w = new T(parent);
        w->setObjectName(c.name);
        return w;
    };
    QWidget *w = nullptr;
    switch (c.kind) {
    case Kind::Frame: {
        auto *f = new PanelFrame(m_model, c.name, parent);
        f->setObjectName(c.name);
        if (c.name == QLatin1String("Frame3")) {
            f->setMouseTracking(true);
            f->installEventFilter(this);
        }
        w = f;
        break;
    }
    case Kind::Label: {
        // A label the window made itself stays a plain QLabel.
        QLabel *l = qobject_cast<QLabel *>(existing) ? make(static_cast<QLabel *>(nullptr))
                                                     : make(static_cast<PanelLabel *>(nullptr));
        l->setWordWrap(c.multiline || c.height >= (c.container.isEmpty() ? 30 : 450));
        // Every caption of the panel is plain text: no look for markup at each new text.
        l->setTextFormat(Qt::PlainText);
        w = l;
        break;
    }
    case Kind::TextBox:
        if (c.multiline) {
            auto *t = make(static_cast<QPlainTextEdit *>(nullptr));
            t->setReadOnly(c.locked);
            t->setVerticalScrollBarPolicy(c.name == QLatin1String("Text3") ? Qt::ScrollBarAlwaysOn
                                                                             : Qt::ScrollBarAlwaysOff);
            t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            t->setFrameShape(QFrame::StyledPanel);
            w = t;
        } else {
            auto *t = make(static_cast<QLineEdit *>(nullptr));
            t->setReadOnly(c.locked);
            t->setFrame(c.borderwidth > 0);
            connect(t, &QLineEdit::textEdited, this, [this, name = c.name](const QString &text) {
                m_model.setText(name, text);
            });
            t->installEventFilter(this);
            w = t;
        }
        break;
    case Kind::Button: {
        auto *b = make(static_cast<QPushButton *>(nullptr));
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QPushButton::clicked, this, [this, name = c.name] {
            if (clicked)
                clicked(name);
        });
        w = b;
        break;
    }
    case Kind::CheckBox: {
        auto *b = make(static_cast<QCheckBox *>(nullptr));
        connect(b, &QCheckBox::clicked, this, [this, name = c.name](bool on) {
            m_model.setValue(name, on ? 1 : 0);
            if (clicked)
                clicked(name);
        });
        w = b;
        break;
    }
    case Kind::ComboBox:
        w = make(static_cast<QComboBox *>(nullptr));
        break;
    case Kind::Bar:
        w = make(static_cast<PanelBar *>(nullptr));
        break;
    case Kind::Slider: {
        auto *s = make(static_cast<QSlider *>(nullptr));
        s->setOrientation(Qt::Horizontal);
        w = s;
        break;
    }
    case Kind::Shape:
    case Kind::Line:
        break;
    }
    return w;
}

QRect PanelView::pixelrect(const Control &c) const
{
    if (c.container.isEmpty())
        return QRect(int(c.left), int(c.top) + (belowalarm(c) ? m_alarmgrowth : 0), int(c.width), int(c.height));
    QRect r(px(c.left), px(c.top), std::max(1, px(c.width)), std::max(1, px(c.height)));
    const Control &frame = m_model.at(c.container);
    if (frame.mirrored) {
        const int height = frame.container.isEmpty() ? int(frame.height) : px(frame.height);
        r.moveTop(height - px(c.top + c.height));
    }
    return r;
}

// Only the text of a label that paints from the model changed (the activity marker, at every
// reply): when it still fits the box, a paint of the label is all it takes.
bool PanelView::showtext(const QString &name)
{
    const auto it = m_painting.constFind(name);
    if (it == m_painting.constEnd())
        return false;
    const Control &c = m_model.at(name);
    const QString text = labeltext(it->label, c);
    // A text with a line end is the caption's to trim (and fits no single line anyway).
    if (text.contains(QLatin1Char('\n')) || pixelrect(c) != it->box || it->label->geometry() != it->box
        || !fitsdesign(it->label, text, it->box, m_advances[name]))
        return false;
    it->label->sourcechanged();
    return true;
}

void PanelView::applyall()
{
    for (const Control &c : m_model.controls())
        apply(c.name);
}

void PanelView::apply(const QString &name)
{
    if (PanelFrame *f = m_drawers.value(name)) {
        const Control &c = m_model.at(name);
        const Drawing drawing{c.visible, c.left, c.top, c.width, c.height, c.x1, c.y1, c.x2, c.y2,
                              c.fillcolour, c.bordercolour, c.borderwidth, c.borderstyle, c.form,
                              c.hatched, c.clipped};
        const auto shown = m_drawings.constFind(name);
        if (shown != m_drawings.constEnd() && *shown == drawing)
            return;
        m_drawings.insert(name, drawing);
        // Only where the element was and is now.
        const QRect now = f->placed(name);
        f->invalidate(now.united(m_painted.value(name)));
        m_painted.insert(name, now);
        return;
    }
    QWidget *w = m_widgets.value(name);
    if (!w)
        return;
    const Control &c = m_model.at(name);
    auto *label = qobject_cast<QLabel *>(w);
    const QRect r = pixelrect(c);
    if (!label && w->geometry() != r)
        w->setGeometry(r);
    if (w->isEnabled() != c.enabled)
        w->setEnabled(c.enabled);
    if (w->toolTip() != c.tip)
        w->setToolTip(c.tip);
    // Font and colours are set only where they change: a new palette or font costs a pass over
    // the widget's style at every reply.
    if ((c.bold || c.fontsize > 0)
        && (w->font().bold() != c.bold || (c.fontsize > 0 && w->font().pointSize() != c.fontsize))) {
        QFont font = w->font();
        font.setBold(c.bold);
        if (c.fontsize > 0)
            font.setPointSize(c.fontsize);
        w->setFont(font);
    }
    if (c.forecolour != NoColour) {
        const QColor fore = core::toQColor(c.forecolour);
        if (w->palette().color(QPalette::WindowText) != fore || w->palette().color(QPalette::Text) != fore) {
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, fore);
            p.setColor(QPalette::Text, fore);
            w->setPalette(p);
        }
    }
    const QString text = shown(c.text);
    if (auto *f = qobject_cast<PanelFrame *>(w)) {
        f->setTitle(text);
        f->invalidate(f->rect());
    } else if (auto *l = label) {
        const QString shows = caption(labeltext(l, c));
        // A label that paints from the model takes a text that fits its box when it paints.
        auto *kept = qobject_cast<PanelLabel *>(l);
        const bool painted = kept && kept->follows() && fitsdesign(l, shows, r, m_advances[name]);
        if (!painted && l->text() != shows)
            l->setText(shows);
        l->setAlignment(c.alignment);
        background(name, l, QPalette::Window, c.backcolour);
        // Placed once font and text are set: the box fits the text as this font draws it.
        const QRect box = painted ? r : fitted(l, r, m_advances[name]);
        if (l->geometry() != box)
            l->setGeometry(box);
        if (painted) {
            m_painting.insert(name, Painting{kept, box});
            kept->sourcechanged();
        } else {
            m_painting.remove(name);
        }
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text() != text) {
            const QSignalBlocker quiet(e);
            e->setText(text);
        }
        background(name, e, QPalette::Base, c.backcolour);
    } else if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
        if (t->toPlainText() != text) {
            const QSignalBlocker quiet(t);
            t->setPlainText(text);
        }
        background(name, t, QPalette::Base, c.backcolour);
    } else if (auto *b = qobject_cast<QPushButton *>(w)) {
        if (b->text() != text)
            b->setText(text);
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        if (b->text() != text)
            b->setText(text);
        const QSignalBlocker quiet(b);
        b->setChecked(c.value != 0);
    } else if (auto *bar = qobject_cast<PanelBar *>(w)) {
        bar->setRange(c.min, c.max);
        bar->setValue(c.value);
    } else if (auto *s = qobject_cast<QSlider *>(w)) {
        const QSignalBlocker quiet(s);
        s->setRange(int(c.min), int(c.max));
        s->setValue(int(c.value));
    }
    const bool turns = w->isHidden() == c.visible;   // shown or hidden now
    if (turns)
        w->setVisible(c.visible);
    // The left column below the alarm frame follows what the frame shows and the first control
    // shown below it.
    if (name == QLatin1String("Alarmframe") || name == QLatin1String("txtAlarm") || name == QLatin1String("txtWarning(0)")
        || (turns && belowalarm(c)))
        followalarm();
}

bool PanelView::belowalarm(const Control &c) const
{
    return m_model.has(QStringLiteral("Alarmframe")) && inleftcolumn(c, m_model.at(QStringLiteral("Alarmframe")).top);
}

bool PanelView::inleftcolumn(const Control &c, double from) const
{
    // On the window, from the given height down, left of the pump picture; the alarm frame
    // itself stays where the layout put it.
    static const QString alarm = QStringLiteral("Alarmframe"), picture = QStringLiteral("Frame3");
    if (!c.container.isEmpty() || c.name == alarm || c.top < from)
        return false;
    return !m_model.has(picture) || c.left < m_model.at(picture).left;
}

int PanelView::measuredalarmgrowth() const
{
    static const QString frame = QStringLiteral("Alarmframe");
    if (!m_model.has(frame))
        return 0;
    const Control &alarm = m_model.at(frame);
    // An empty alarm frame draws nothing: whatever its size, nothing of it shows.
    const bool shows = m_model.visible(QStringLiteral("txtAlarm")) || m_model.visible(QStringLiteral("txtWarning(0)"));
    if (!alarm.visible || !shows)
        return 0;
    // As far as the frame reaches over the first control shown below its top.
    std::optional<double> first;
    for (const Control &c : m_model.controls()) {
        if (c.visible && belowalarm(c) && (!first || c.top < *first))
            first = c.top;
    }
    return first ? std::max(0, int(std::lround(alarm.top + alarm.height - *first))) : 0;
}

void PanelView::followalarm()
{
    const int growth = measuredalarmgrowth();
    const double top = m_model.at(QStringLiteral("Alarmframe")).top;
    if (growth == m_alarmgrowth && top == m_alarmtop)
        return;
    // What lay below the frame's old top or lies below its new one.
    const double from = std::min(top, m_alarmtop);
    m_alarmgrowth = growth;
    m_alarmtop = top;
    for (const Control &c : m_model.controls()) {
        if (inleftcolumn(c, from))
            apply(c.name);
    }
    if (alarmgrown)
        alarmgrown(growth);
}

bool PanelView::eventFilter(QObject *watched, QEvent *event)
{
    const QString name = m_names.value(watched);
    if (name == QLatin1String("Frame3") && event->type() == QEvent::MouseMove) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (frame3move)
            frame3move(me->position().x() * TwipsPerPixel, me->position().y() * TwipsPerPixel);
    } else if (!name.isEmpty() && editevent) {
        switch (event->type()) {
        case QEvent::FocusIn:
            editevent(name, EditEvent::GotFocus);
            break;
        case QEvent::FocusOut:
            editevent(name, EditEvent::LostFocus);
            break;
        case QEvent::KeyPress:
            editevent(name, EditEvent::KeyPress);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace panel
