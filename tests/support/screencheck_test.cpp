// The screen check on small windows of labels with the real font: what it finds and what it
// lets pass.
#include "screencheck.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window of 300 x 260 pixels holding what a case puts into it.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.setObjectName(QStringLiteral("testwindow"));
        w.resize(300, 260);
        w.move(screen().x() + 10, screen().y() + 10);
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QLabel *label(const QString &name, const QString &text, const QRect &r, QWidget *parent = nullptr)
    {
        auto *l = new QLabel(text, parent ? parent : &w);
        l->setObjectName(name);
        l->setGeometry(r);
        l->show();
        return l;
    }
    int linewidth(const QString &text) const { return w.fontMetrics().horizontalAdvance(text); }
    int lineheight() const { return w.fontMetrics().height(); }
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
    label(QStringLiteral("wide"), text, QRect(0, 0, linewidth(text) + 2, lineheight() + 2));
    // A box a little lower than the font's line: the glyphs still show whole.
    label(QStringLiteral("low"), QStringLiteral("--"), QRect(0, 40, 40, lineheight() - 2));
    auto *wrapped = label(QStringLiteral("wrapped"), QStringLiteral("one two three four"), QRect(0, 80, linewidth(QStringLiteral("three four")) + 4, 3 * lineheight()));
    wrapped->setWordWrap(true);
    // Boxes that overlap with texts that do not.
    label(QStringLiteral("left"), QStringLiteral("a"), QRect(0, 150, 200, lineheight() + 2));
    auto *right = label(QStringLiteral("right"), QStringLiteral("b"), QRect(100, 150, 150, lineheight() + 2));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label hidden under a filled frame does not show: it does not count.
    label(QStringLiteral("under"), QStringLiteral("shown when the frame is hidden"), QRect(0, 185, 250, lineheight() + 2));
    auto *cover = new QFrame(&w);
    cover->setGeometry(0, 180, 280, 30);
    cover->setAutoFillBackground(true);
    // Hidden labels do not count.
    label(QStringLiteral("hidden"), QStringLiteral("far too long a text for this"), QRect(0, 230, 10, 10))->hide();
    EXPECT_EQ(found().join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(Window, FindsCutAndOverlappingTexts)
{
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
        {"outside its frame", [&] {
             auto *frame = new QFrame(&w);
             frame->setObjectName(QStringLiteral("frame"));
             frame->setGeometry(0, 0, 50, 50);
             frame->show();
             label(QStringLiteral("inframe"), QStringLiteral("xyz"), QRect(40, 0, 60, lineheight() + 2), frame);
         },
         "label inframe \"xyz\" in testwindow is cut by frame"},
        {"under a text box", [&] {
             label(QStringLiteral("behind"), text, QRect(0, 0, 200, lineheight() + 2));
             auto *box = new QLineEdit(&w);
             box->setObjectName(QStringLiteral("box"));
             box->setGeometry(linewidth(QStringLiteral("pump on")), 0, 80, lineheight() + 6);
             box->show();
         },
         "label behind \"pump on time\" in testwindow is covered in part by box"},
        {"overlapping", [&] {
             label(QStringLiteral("first"), QStringLiteral("prepressure"), QRect(0, 0, 200, lineheight() + 2));
             label(QStringLiteral("second"), QStringLiteral("22 mBar"), QRect(linewidth(QStringLiteral("prepress")), 0, 100, lineheight() + 2));
         },
         "labels first \"prepressure\" and second \"22 mBar\" in testwindow overlap"},
    };
    for (const Case &c : cases) {
        qDeleteAll(w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        c.make();
        const QStringList f = found();
        ASSERT_EQ(f.size(), 1) << c.what << ":\n" << f.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f[0].startsWith(QString::fromLatin1(c.finding))) << c.what << ": " << f[0].toStdString();
    }
}

TEST_F(Window, WindowsLeavingTheScreen)
{
    EXPECT_EQ(found(), QStringList());
    w.move(screen().right() - 100, screen().y() + 10);
    const QStringList f = found();
    ASSERT_EQ(f.size(), 1);
    EXPECT_TRUE(f[0].startsWith(QStringLiteral("window testwindow at "))) << f[0].toStdString();
    EXPECT_TRUE(f[0].contains(QStringLiteral("leaves the screen's available area"))) << f[0].toStdString();
}

} // namespace
