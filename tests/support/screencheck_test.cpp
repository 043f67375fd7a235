// The screen check on small windows of labels, buttons, boxes, frames and strips with the real
// font: what it finds and what it lets pass.
#include "screencheck.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window of 300 x 260 pixels holding what a case puts into it.
class Window : public ::testing::Test {
protected:
    // Names the window testwindow, the name every expected finding carries, and places it 10
    // pixels inside the available area's corner, which may not be at 0,0, so that
    // WindowsLeavingTheScreen starts from a window the check passes.
    void SetUp() override
    {
        w.setObjectName(QStringLiteral("testwindow"));
        w.resize(300, 260);
        w.move(screen().x() + 10, screen().y() + 10);
    }
    // The primary screen's available area, the same area the check holds a shown window to.
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Children are shown explicitly because the cases in FindsCutAndOverlappingTexts build theirs
    // after found() has already shown the window, and a child added to a visible parent stays
    // hidden until shown.
    QLabel *label(const QString &name, const QString &text, const QRect &r, QWidget *parent = nullptr)
    {
        auto *l = new QLabel(text, parent ? parent : &w);
        l->setObjectName(name);
        l->setGeometry(r);
        l->show();
        return l;
    }
    // Serves any widget with a parent constructor and setText, here push buttons, check boxes and
    // radio buttons, placed and shown as label() does.
    template <class T>
    T *make(const QString &name, const QString &text, const QRect &r, QWidget *parent = nullptr)
    {
        auto *c = new T(parent ? parent : &w);
        c->setObjectName(name);
        c->setText(text);
        c->setGeometry(r);
        c->show();
        return c;
    }
    // Box sizes below are set from the window's real font, so "linewidth(text) - 8" is 8 pixels
    // too narrow whatever font the machine has.
    int linewidth(const QString &text) const { return w.fontMetrics().horizontalAdvance(text); }
    // The font's height without leading; lineSpacing below adds the leading and is the step from
    // one line to the next.
    int lineheight() const { return w.fontMetrics().height(); }
    int linespacing() const { return w.fontMetrics().lineSpacing(); }
    // Shows the window and waits for it to be exposed so that layout and style are settled before
    // the check; EXPECT rather than ASSERT so the findings are still returned and printed.
    QStringList found()
    {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return screencheck::problems(&w);
    }

    QWidget w;
};

TEST_F(Window, TextsThatFitPass)
{
    const QString text = QStringLiteral("pump on time");
    // Two pixels wider and higher than the text: the smallest margin the check is expected to
    // pass.
    label(QStringLiteral("wide"), text, QRect(0, 0, linewidth(text) + 2, lineheight() + 2));
    // A box a little lower than the font's line: the glyphs still show whole.
    label(QStringLiteral("low"), QStringLiteral("--"), QRect(0, 40, 40, lineheight() - 2));
    // Only as wide as "three four" plus 4, so the text wraps into lines no wider than that, with
    // three line heights of room for them.
    auto *wrapped = label(QStringLiteral("wrapped"), QStringLiteral("one two three four"), QRect(0, 80, linewidth(QStringLiteral("three four")) + 4, 3 * lineheight()));
    wrapped->setWordWrap(true);
    // A legend of lines each ended by CR LF, the last one empty: the blank lines below the last
    // inked one print nothing.
    label(QStringLiteral("legend"), QStringLiteral("A=R60\r\nD=P40\r\n\r\n"), QRect(200, 60, 90, linespacing() + lineheight() + 2))
        ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Boxes that overlap with texts that do not.
    label(QStringLiteral("left"), QStringLiteral("a"), QRect(0, 150, 200, lineheight() + 2));
    // Its box overlaps "left" from x 100 to 200, but "a" is drawn at the left of x 0 and "b" at
    // the right edge near x 250, so their inks never meet.
    auto *right = label(QStringLiteral("right"), QStringLiteral("b"), QRect(100, 150, 150, lineheight() + 2));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two marks on one spot print one picture.
    label(QStringLiteral("mark1"), QStringLiteral("--"), QRect(250, 40, 20, lineheight()));
    // Same text in the same box as mark1: one picture, so no overlap is reported.
    label(QStringLiteral("mark2"), QStringLiteral("--"), QRect(250, 40, 20, lineheight()));
    // A row below the part of a frame that shows is not seen: it does not count.
    auto *shortframe = new QFrame(&w);
    // Only 20 pixels high; the label below starts at y 30 inside it and so lies wholly outside its
    // shown part.
    shortframe->setGeometry(200, 0, 90, 20);
    label(QStringLiteral("belowtheframe"), QStringLiteral("repeat"), QRect(0, 30, 80, lineheight() + 2), shortframe);
    // A label hidden under a filled frame does not show: it does not count.
    label(QStringLiteral("under"), QStringLiteral("shown when the frame is hidden"), QRect(0, 185, 250, lineheight() + 2));
    // Made after the label "under", so it stacks above it; autoFillBackground makes it opaque, and
    // its rows 180 to 210 hide the label's whole box.
    auto *cover = new QFrame(&w);
    cover->setGeometry(0, 180, 280, 30);
    cover->setAutoFillBackground(true);
    // Hidden labels do not count.
    label(QStringLiteral("hidden"), QStringLiteral("far too long a text for this"), QRect(0, 230, 10, 10))->hide();
    // Joined so that a failure prints every finding at once.
    EXPECT_EQ(found().join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(Window, ControlsWhoseTextsFitPass)
{
    // The 24 extra pixels leave room for the style's padding around a button's label; the check
    // boxes and radio button get 40 for their indicators.
    make<QPushButton>(QStringLiteral("send"), QStringLiteral("Send"), QRect(0, 0, linewidth(QStringLiteral("Send")) + 24, 26));
    make<QCheckBox>(QStringLiteral("check"), QStringLiteral("show values"), QRect(0, 30, linewidth(QStringLiteral("show values")) + 40, 22));
    make<QRadioButton>(QStringLiteral("radio"), QStringLiteral("1sec"), QRect(0, 54, linewidth(QStringLiteral("1sec")) + 40, 22));
    auto *group = new QGroupBox(QStringLiteral("RS232"), &w);
    group->setObjectName(QStringLiteral("group"));
    group->setGeometry(0, 80, 200, 80);
    // A label inside the frame, below its caption.
    label(QStringLiteral("inside"), QStringLiteral("temp. set"), QRect(8, 30, 100, lineheight() + 2), group);
    auto *strip = new QTabBar(&w);
    strip->setObjectName(QStringLiteral("strip"));
    for (const char *t : {"mode", "RS232"})
        strip->addTab(QLatin1String(t));
    // The size hint's width plus 10 holds both tabs; compare "a tab past its strip", whose strip
    // holds only the first.
    strip->setGeometry(0, 170, strip->sizeHint().width() + 10, strip->sizeHint().height());
    // A text a widget draws itself, in its box.
    auto *drawn = new QWidget(&w);
    drawn->setObjectName(QStringLiteral("drawn"));
    drawn->setGeometry(0, 210, 200, 40);
    // The box starts at x 6 and is the text's width plus 6, well inside the 200-pixel widget; with
    // no drawntextflags the text is centred in it.
    drawn->setProperty("drawntext", QStringLiteral("External inputs"));
    drawn->setProperty("drawntextbox", QRect(6, 0, linewidth(QStringLiteral("External inputs")) + 6, lineheight()));
    EXPECT_EQ(found().join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(Window, FindsCutAndOverlappingTexts)
{
    // what names the case in failure messages, make builds its widgets into the emptied window,
    // and finding is the start the single finding must have.
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *finding;
    };
    const QString text = QStringLiteral("pump on time");
    const Case cases[] = {
        {"narrow", [&] { label(QStringLiteral("narrow"), text, QRect(0, 0, linewidth(text) - 8, lineheight() + 2)); },
         "label narrow \"pump on time\" in testwindow is cut by its box"},
        {"right-aligned", [&] {
             label(QStringLiteral("narrow"), text, QRect(0, 0, linewidth(text) - 8, lineheight() + 2))
                 ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
         },
         "label narrow \"pump on time\" in testwindow is cut by its box"},
        {"wrapped, too low", [&] {
             label(QStringLiteral("wrapped"), QStringLiteral("one two three four five six"),
                   QRect(0, 0, linewidth(QStringLiteral("three four")), lineheight()))
                 ->setWordWrap(true);
         },
         "label wrapped \"one two three four five six\" in testwindow is cut by its box"},
        {"lines ending in a line break, too low", [&] {
             // Two inked lines in a box one line high. Only the finding's start is matched because
             // the text that follows holds the line breaks.
             label(QStringLiteral("legend"), QStringLiteral("A=R60\r\nD=P40\r\n"), QRect(0, 0, 90, lineheight() + 2))
                 ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
         },
         "label legend \"A=R60"},
        {"outside its frame", [&] {
             auto *frame = new QFrame(&w);
             frame->setObjectName(QStringLiteral("frame"));
             frame->setGeometry(0, 0, 50, 50);
             frame->show();
             // Starts at x 40 in a 50-pixel frame and is 60 wide, so part of it lies past the
             // frame's right edge, unlike belowtheframe, which lies wholly outside and does not
             // count.
             label(QStringLiteral("inframe"), QStringLiteral("xyz"), QRect(40, 0, 60, lineheight() + 2), frame);
         },
         "label inframe \"xyz\" in testwindow is cut by frame"},
        {"under a text box", [&] {
             label(QStringLiteral("behind"), text, QRect(0, 0, 200, lineheight() + 2));
             auto *box = new QLineEdit(&w);
             box->setObjectName(QStringLiteral("box"));
             // Starts where "pump on" ends, so the line edit, made after the label and stacked
             // above it, covers the word "time".
             box->setGeometry(linewidth(QStringLiteral("pump on")), 0, 80, lineheight() + 6);
             box->show();
         },
         "label behind \"pump on time\" in testwindow is covered in part by box"},
        {"over a text box below it", [&] {
             auto *box = new QPlainTextEdit(&w);
             box->setObjectName(QStringLiteral("box"));
             box->setGeometry(0, 0, 120, 60);
             box->show();
             // Made after the text box and lying inside it, so the label is drawn on top of it.
             label(QStringLiteral("over"), QStringLiteral("285ms"), QRect(20, 20, 80, lineheight() + 2));
         },
         "label over \"285ms\" in testwindow is printed over the text box box"},
        {"overlapping", [&] {
             label(QStringLiteral("first"), QStringLiteral("prepressure"), QRect(0, 0, 200, lineheight() + 2));
             // Starts where "prepress" ends, so "22 mBar" is drawn over the "ure" of the first
             // label.
             label(QStringLiteral("second"), QStringLiteral("22 mBar"), QRect(linewidth(QStringLiteral("prepress")), 0, 100, lineheight() + 2));
         },
         "texts of label first \"prepressure\" and label second \"22 mBar\" in testwindow overlap"},
        {"a check box over another's text", [&] {
             make<QCheckBox>(QStringLiteral("off"), QStringLiteral("off"), QRect(0, 0, 100, 22));
             // Only 4 pixels below the first check box with the same 22-pixel height, so the two
             // texts share most of their rows.
             make<QCheckBox>(QStringLiteral("normal"), QStringLiteral("normal"), QRect(0, 4, 100, 22));
         },
         "texts of check box off \"off\" and check box normal \"normal\" in testwindow overlap"},
        {"a narrow button", [&] { make<QPushButton>(QStringLiteral("narrow"), text, QRect(0, 0, linewidth(text) - 4, 26)); },
         "button narrow \"pump on time\" in testwindow is cut by its box"},
        {"a narrow check box", [&] { make<QCheckBox>(QStringLiteral("narrow"), text, QRect(0, 0, linewidth(text), 22)); },
         "check box narrow \"pump on time\" in testwindow is cut by its box"},
        {"a radio button too low", [&] { make<QRadioButton>(QStringLiteral("low"), QStringLiteral("1sec"), QRect(0, 0, 80, 4)); },
         "radio button low \"1sec\" in testwindow is cut by its box"},
        {"a caption wider than its frame", [&] {
             auto *group = new QGroupBox(QStringLiteral("setpoints for level detection"), &w);
             group->setObjectName(QStringLiteral("group"));
             // 60 pixels wide, far narrower than its caption.
             group->setGeometry(0, 0, 60, 60);
             group->show();
         },
         "caption group \"setpoints for level detection\" in testwindow is cut by its box"},
        {"a tab past its strip", [&] {
             auto *strip = new QTabBar(&w);
             strip->setObjectName(QStringLiteral("strip"));
             strip->addTab(QStringLiteral("mode"));
             strip->addTab(QStringLiteral("nozzlcalibration"));
             // Without scroll buttons the strip cannot scroll the second tab into view; its width,
             // the first tab's plus 10, leaves that tab past the strip's edge.
             strip->setUsesScrollButtons(false);
             strip->setGeometry(0, 0, strip->tabRect(0).width() + 10, strip->sizeHint().height());
             strip->show();
         },
         "tab strip \"nozzlcalibration\" in testwindow is cut by its box"},
        {"a drawn caption wider than its frame", [&] {
             auto *drawn = new QWidget(&w);
             drawn->setObjectName(QStringLiteral("drawn"));
             // Only 40 pixels wide, while the drawn text's box is the text's width plus 6,
             // starting at x 6.
             drawn->setGeometry(0, 0, 40, 40);
             drawn->setProperty("drawntext", QStringLiteral("External inputs"));
             drawn->setProperty("drawntextbox", QRect(6, 0, linewidth(QStringLiteral("External inputs")) + 6, lineheight()));
             drawn->show();
         },
         "caption drawn \"External inputs\" in testwindow is cut by its box"},
        {"past the window's edge", [&] { label(QStringLiteral("edge"), text, QRect(300 - linewidth(text) / 2, 0, linewidth(text) + 4, lineheight() + 2)); },
         "label edge \"pump on time\" in testwindow is cut by the window's edge"},
    };
    for (const Case &c : cases) {
        // Deletes the previous case's widgets so each case starts from an empty window; their own
        // children go with them.
        qDeleteAll(w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        c.make();
        const QStringList f = found();
        // ASSERT so that f[0] is never read from an empty list, and each case must give exactly
        // one finding.
        ASSERT_EQ(f.size(), 1) << c.what << ":\n" << f.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f[0].startsWith(QString::fromLatin1(c.finding))) << c.what << ": " << f[0].toStdString();
    }
}

TEST_F(Window, WindowsLeavingTheScreen)
{
    // First the window as SetUp placed it, which must pass, then the same window moved so only
    // about 100 of its 300 pixels stay left of the available area's right edge.
    EXPECT_EQ(found(), QStringList());
    w.move(screen().right() - 100, screen().y() + 10);
    const QStringList f = found();
    ASSERT_EQ(f.size(), 1);
    EXPECT_TRUE(f[0].startsWith(QStringLiteral("window testwindow at "))) << f[0].toStdString();
    EXPECT_TRUE(f[0].contains(QStringLiteral("leaves the screen's available area"))) << f[0].toStdString();
}

} // namespace
