#pragma once
// The panel's widgets: builds (or adopts, by objectName) a widget for every control of the
// model inside a window, places it in pixels (15 twips a pixel inside frames), and mirrors
// each change of the model onto it at once. Shapes and lines are no widgets: the frame that
// holds them draws them. The user's typing goes back into the model; clicks, the edit events
// of text boxes and mouse moves over Frame3 are handed to the window.

#include "panelmodel.h"
#include "timers.h"

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRegion>
#include <QStaticText>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QPainterPath;

namespace panel {

inline constexpr double TwipsPerPixel = 15;

// The advances of the texts a label has shown (a few dozen: the activity marker's steps, a
// value's digits), kept with the font they were taken in, so that no text is laid out twice.
struct TextAdvances {
    QFont font;
    int height = 0;   // of a line in that font
    QHash<QString, int> widths;
};

// A frame of the panel: a group box whose inside also shows the model's shapes and lines that
// sit in it. Frames without a border width show neither border nor caption.
class PanelFrame : public QWidget {
    Q_OBJECT
    // The caption as drawn, for those who measure the texts on the screen.
    Q_PROPERTY(QString drawntext READ title)
    Q_PROPERTY(QRect drawntextbox READ captionrect)
public:
    PanelFrame(const PanelModel &model, const QString &name, QWidget *parent);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // Where the caption is drawn in the gap of the top edge; empty without caption or border.
    QRect captionrect() const;
    // Controls drawn here, in drawing order.
    void setDrawn(const QStringList &names);
    const QStringList &drawn() const { return m_drawn; }
    // A drawn element changed: where it shows now (the pixels it covers with its pen), empty
    // while it is hidden. The frame keeps it for its paints.
    QRect placed(const QString &name);
    // A point of the frame's inside (twips, or pixels on the window) in widget pixels.
    QPointF topixels(double x, double y) const;
    // The pixels a drawn element covers, with its pen.
    QRect elementrect(const Control &c) const;
    // The drawing under area changed: drawn again at the next paint.
    void invalidate(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The same, with the frame's own control's mirroring given: a paint asks the model for it
    // once, not for every point of every element.
    QPointF topixels(double x, double y, bool mirrored) const;
    QRect elementrect(const Control &c, bool mirrored) const;
    QPainterPath innervessel(bool mirrored) const;
    void draw(QPainter &painter, const QRegion &area);
    void drawelement(QPainter &painter, const Control &c, bool mirrored) const;
    const Control &self() const;
    void placeall(bool mirrored);

    const PanelModel &m_model;
    QString m_name;
    int m_self;   // the frame's own control in the model
    QString m_title;
    QStringList m_drawn;
    // The drawn elements, each looked up in the model once, with the rectangle it covers as
    // last placed: a paint (16 a second) neither looks them up by name nor places them again.
    // The rectangles follow the frame's height and mirroring, taken again when either changed.
    struct Element {
        int control;   // its place in the model
        QRect rect;
    };
    std::vector<Element> m_elements;
    QHash<QString, qsizetype> m_elementat;
    int m_placedheight = -1;
    bool m_placedmirrored = false;
    // The frame's drawing (border, caption, shapes and lines), kept so that a paint of a label
    // over it (about 35 a second) copies pixels instead of drawing the picture again; only the
    // parts whose elements changed are drawn anew.
    QPixmap m_cache;
    QRegion m_stale;
};

// A caption of the panel. One line of plain text, left-aligned and enabled, as most captions
// are, is drawn from kept glyphs: its leading blanks as an offset (the advance of each count of
// blanks kept until the font changes), the rest laid out once. The activity marker, two dots
// behind a count of blanks that changes at every reply, is then never laid out again. Any other
// caption is drawn as QLabel draws it.
//
// A caption that changes at every reply can follow a source instead of being given its text:
// it takes the source's text when it paints, at most once a paint frame, and its own text()
// keeps what it was last given.
class PanelLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString shownText READ shownText)
public:
    using QLabel::QLabel;

    void follow(std::function<QString()> source) { m_source = std::move(source); }
    bool follows() const { return bool(m_source); }
    // What it shows: its source's text when it follows one, else its own.
    QString shownText() const { return m_source ? m_source() : text(); }
    // The source's text changed: asks for a paint, unless one is asked for already.
    void sourcechanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool drawnfromglyphs(const QString &t) const;
    qreal blanksadvance(qsizetype blanks);
    QStaticText m_glyphs;
    QList<qreal> m_blanks;   // the advance of n blanks at n; negative: not taken yet
    bool m_paintasked = false;
    std::function<QString()> m_source;
};

// A vertical (or, when wider than high, horizontal) progress bar of fractional range.
class PanelBar : public QWidget {
    Q_OBJECT
public:
    explicit PanelBar(QWidget *parent = nullptr);
    void setRange(double min, double max);
    void setValue(double value);
    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_min = 0, m_max = 100, m_value = 0;
};

class PanelView : public QObject {
    Q_OBJECT
public:
    // Builds the widgets of every control in window (reusing children of the same objectName)
    // and shows the model's present state.
    PanelView(QWidget *window, PanelModel &model);
    ~PanelView() override;

    QWidget *widget(const QString &name) const { return m_widgets.value(name); }
    template <class T>
    T *widgetAs(const QString &name) const { return qobject_cast<T *>(widget(name)); }
    // The frame that draws a shape or line.
    PanelFrame *drawer(const QString &name) const;
    // Shows one control's state (its widget, or its frame's drawing).
    void apply(const QString &name);
    void applyall();
    // A caption that changes at every reply (the activity marker): its label takes the text
    // from the model when it paints instead of at each change, as long as the text fits the
    // caption's box. The model is always current; the label's own text() is what it was given
    // last, when a text did not fit.
    //
    // With moves, the caption moves on by itself: it shows moves(text, steps), text the model's
    // and steps the calls of step() since the model's text was last set or restartsteps() ran.
    // A step only counts and asks the label for one paint; the text is made when it paints (a
    // moved text that does not fit the box is shown as any caption's). One caption of a view
    // moves.
    using Moves = std::function<QString(const QString &text, qint64 steps)>;
    void paintfrommodel(const QString &name, Moves moves = {});
    void step();
    // The moving caption shows the model's text again, also when it was set to the text it had.
    void restartsteps();

    // While the alarm frame shows an alarm or a warning it may reach over the first control
    // shown below its top (the external inputs' frame, or in working mode 20 the pump's
    // information box): the controls below its top in the left column then move down by as
    // many pixels, the frame itself staying in place, and alarmgrown tells the window how far,
    // so that it grows by as much.
    int alarmgrowth() const { return m_alarmgrowth; }
    std::function<void(int pixels)> alarmgrown;

    std::function<void(const QString &name)> clicked;
    std::function<void(const QString &name, EditEvent event)> editevent;
    // Mouse moves over Frame3: the position in twips inside it.
    std::function<void(double x, double y)> frame3move;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *build(const Control &c, QWidget *parent);
    void background(const QString &name, QWidget *w, QPalette::ColorRole role, quint32 colour);
    bool belowalarm(const Control &c) const;
    bool inleftcolumn(const Control &c, double from) const;
    int measuredalarmgrowth() const;
    void followalarm();
    QRect pixelrect(const Control &c) const;

    QPointer<QWidget> m_window;
    PanelModel &m_model;
    QHash<QString, QWidget *> m_widgets;
    QHash<QObject *, QString> m_names;
    QHash<QString, PanelFrame *> m_drawers;
    // What each drawn element was last shown as: a change that leaves it so (a line touched to
    // be drawn over a moved shape, which the frame draws in order anyway) draws nothing again.
    struct Drawing {
        bool visible;
        double left, top, width, height, x1, y1, x2, y2;
        quint32 fillcolour, bordercolour;
        int borderwidth;
        LineStyle borderstyle;
        ShapeForm form;
        bool hatched, clipped;
        bool operator==(const Drawing &) const = default;
    };
    QHash<QString, Drawing> m_drawings;
    QHash<QString, QRect> m_painted;   // where each drawn element was last shown
    QHash<QString, TextAdvances> m_advances;   // per label
    struct Background {
        quint32 colour;
        bool enabled;
        bool operator==(const Background &) const = default;
    };
    QHash<QString, Background> m_backgrounds;  // each control's, as last looked at
    QStringList m_following;                   // labels that paint from the model
    // Following labels whose last look painted the model's text, with the box they were given:
    // a new text that fits that box needs no more than a paint.
    struct Painting {
        PanelLabel *label;
        QRect box;
    };
    QHash<QString, Painting> m_painting;
    bool showtext(const QString &name);
    // The moving caption.
    struct Moving {
        QString name;
        PanelLabel *label = nullptr;
        Moves moves;
        QString text;        // the model's text the steps count from
        qint64 steps = 0;
        // Up to this step the moved texts fit the box the label paints in (with this font): such
        // a step needs no more than a paint.
        qint64 fitting = 0;
        QRect box;
        QFont font;
    };
    Moving m_moving;
    // The text a label shows for its control: the moving caption's moved on.
    QString labeltext(const QLabel *label, const Control &c) const;
    void showmoving();
    int m_alarmgrowth = 0;
    double m_alarmtop = 0;   // the alarm frame's top the left column last followed
};

} // namespace panel
