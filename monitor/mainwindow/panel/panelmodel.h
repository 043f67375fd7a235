#pragma once
// The main window's panel as data: every control of frmPump under its own name ("PumpStatus",
// arrays as "Shape7(12)") with the properties the display procedures read and set. The
// display logic works on this model without widgets; the window mirrors the controls that
// changed (takeDirty) onto its widgets and its drawn picture.
//
// Units are those of the control's container, as the window keeps them: controls placed on
// the window itself measure in pixels, controls inside a frame in twips (15 to a pixel).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace panel {

enum class Kind : quint8 {
    Frame,       // a titled frame (caption in text); holds other controls
    Label,
    TextBox,
    Button,
    CheckBox,    // value 0 or 1
    ComboBox,    // items, listindex
    Bar,         // vertical progress bar: value, min, max
    Slider,      // value, min, max
    Shape,       // drawn: form, fill, border
    Line,        // drawn: x1, y1, x2, y2, border
};

enum class ShapeForm : quint8 { Rectangle, Square, Oval, Circle, RoundedRectangle };
enum class LineStyle : quint8 { Solid, Dash, Dot };

constexpr quint32 NoColour = 0xFFFFFFFFu;   // transparent fill or the system's default

struct Control {
    QString name;
    Kind kind = Kind::Label;
    QString container;                // the frame it sits in; empty: the window itself
    bool visible = true;
    bool enabled = true;
    QString text;                     // caption or text
    QString tip;
    double left = 0, top = 0, width = 0, height = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;          // lines
    double value = 0, min = 0, max = 100;           // bars, sliders, check boxes
    qint32 listindex = -1;
    QStringList items;
    quint32 fillcolour = NoColour;    // shapes; 0x00BBGGRR
    quint32 backcolour = NoColour;    // labels, boxes, frames
    quint32 forecolour = NoColour;
    quint32 bordercolour = 0;         // shapes and lines
    int borderwidth = 1;
    LineStyle borderstyle = LineStyle::Solid;
    ShapeForm form = ShapeForm::Rectangle;
    bool bold = false;
    bool multiline = false;
    bool locked = false;              // text boxes the user cannot type into
    bool hatched = false;             // shapes drawn with a diagonal hatch
    bool mirrored = false;            // frames whose inside runs from the bottom up
    bool clipped = false;             // shapes drawn inside the dewar's inner vessel only
    int fontsize = 0;                 // points; 0 the window's font
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

// "Shape7" and 12 give "Shape7(12)".
QString indexed(const char *name, int index);

class PanelModel {
public:
    void add(const Control &control);
    bool has(const QString &name) const { return m_index.contains(name); }
    // The control's place in controls(), which keeps it (controls are only ever added); -1 for
    // a name the panel does not have.
    int place(const QString &name) const { return m_index.value(name, -1); }
    // The control; an unknown name answers a blank control and is remembered (unknown()).
    const Control &at(const QString &name) const;
    const std::vector<Control> &controls() const { return m_controls; }
    // Names asked for that the panel does not have.
    QStringList unknown() const { return m_unknown; }

    // Setters mark the control changed only when the value differs.
    void setVisible(const QString &name, bool visible);
    void setEnabled(const QString &name, bool enabled);
    void setText(const QString &name, const QString &text);
    void setLeft(const QString &name, double v);
    void setTop(const QString &name, double v);
    void setWidth(const QString &name, double v);
    void setHeight(const QString &name, double v);
    void setLine(const QString &name, double x1, double y1, double x2, double y2);
    void setY1(const QString &name, double v);
    void setY2(const QString &name, double v);
    void setValue(const QString &name, double v);
    void setMin(const QString &name, double v);
    void setMax(const QString &name, double v);
    void setListIndex(const QString &name, qint32 index);
    void setFillColour(const QString &name, quint32 colour);
    void setBackColour(const QString &name, quint32 colour);
    // Marks a control to be drawn again (a line redrawn over a moved shape).
    void touch(const QString &name);

    bool visible(const QString &name) const { return at(name).visible; }
    QString text(const QString &name) const { return at(name).text; }
    double top(const QString &name) const { return at(name).top; }
    double left(const QString &name) const { return at(name).left; }
    double width(const QString &name) const { return at(name).width; }
    double height(const QString &name) const { return at(name).height; }
    double value(const QString &name) const { return at(name).value; }
    double min(const QString &name) const { return at(name).min; }
    double max(const QString &name) const { return at(name).max; }

    // Names changed since the last call, each once, in the order of their first change.
    QStringList takeDirty();
    bool isDirty() const { return !m_dirtyorder.isEmpty(); }

    // Runs after every change of a control (the view shows it at once); textonly: only its text
    // changed, through setText.
    std::function<void(const QString &name, bool textonly)> changed;
    // Puts every control back to the state of another model (a window's unload), each marked
    // changed.
    void reset(const PanelModel &design);
    // Only the named controls back to their state in design.
    void reset(const PanelModel &design, const QStringList &names);
    // Takes the visibility, enabled state, place and line ends of every control, and the
    // captions (not what a text box holds: the user's typing or the pump's value), from another
    // model of the same panel where they differ, through the setters: a control the other model
    // set back and forth on its way shows only where it ended.
    void takelayout(const PanelModel &other);

    // Change handling of text boxes: runs after a text box's text changed through setText
    // (the program's writes as well as the user's typing), not while the box's guard is up.
    std::function<void(const QString &name)> textchanged;

private:
    Control *find(const QString &name);
    void mark(const Control &c, bool textonly = false);

    std::vector<Control> m_controls;
    QHash<QString, int> m_index;
    QStringList m_dirtyorder;
    std::vector<bool> m_dirty;
    mutable QStringList m_unknown;
    QStringList m_inchange;           // text boxes whose change handling runs now
};

} // namespace panel
