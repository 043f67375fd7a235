// The panel's captions drawn from kept glyphs look exactly as QLabel draws them, the activity
// marker's as well when it paints from the model.
#include "panelview.h"

#include <QImage>
#include <QTest>
#include <QScreen>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

QImage drawn(QLabel &l)
{
    QImage image(l.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    l.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The activity marker's control: 102 x 20 at (10, 10), "..".
panel::Control markercontrol()
{
    panel::Control marker;
    marker.name = QStringLiteral("combusylabel");
    marker.left = 10;
    marker.top = 10;
    marker.width = 102;
    marker.height = 20;
    marker.text = QStringLiteral("..");
    return marker;
}

// A window with the activity marker's control alone, its label painting from the model.
struct MarkerWindow {
    explicit MarkerWindow(panel::PanelView::Moves moves = {})
    {
        window.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        window.resize(400, 60);
        model.add(marker);
        view = std::make_unique<panel::PanelView>(&window, model);
        view->paintfrommodel(marker.name, std::move(moves));
        label = view->widgetAs<panel::PanelLabel>(marker.name);
    }
    QWidget window;
    panel::PanelModel model;
    const panel::Control marker = markercontrol();
    std::unique_ptr<panel::PanelView> view;
    panel::PanelLabel *label = nullptr;
};

// A caption painted from the model shows text as a plain label shows it, in a box widened as
// any caption's when the text does not fit it.
void showsasplain(QLabel &label, const panel::Control &c, const QString &text)
{
    QLabel plain;
    plain.setFont(label.font());
    plain.setTextFormat(Qt::PlainText);
    plain.setAlignment(c.alignment);
    plain.setText(text);
    plain.resize(label.size());
    EXPECT_EQ(drawn(label), drawn(plain)) << text.toStdString();
    EXPECT_EQ(label.width(), std::max(int(c.width), plain.sizeHint().width())) << text.toStdString();
}

TEST(PanelLabel, DrawsAsQLabelDoes)
{
    struct Case {
        const char *text;
        Qt::Alignment align;
        QSize size;
        bool enabled;
    } cases[] = {
        {"..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"       ..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"                   ..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"=", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"..testing..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"12.5 bar", Qt::AlignLeft | Qt::AlignVCenter, {60, 25}, true},
        {"-3.25", Qt::AlignLeft | Qt::AlignBottom, {40, 30}, true},
        {"too long for its box", Qt::AlignLeft | Qt::AlignTop, {40, 12}, true},
        // Drawn by QLabel itself: centred, right-aligned, disabled, two lines.
        {"  4.2", Qt::AlignRight | Qt::AlignTop, {60, 20}, true},
        {"ok", Qt::AlignHCenter | Qt::AlignVCenter, {60, 20}, true},
        {"  off", Qt::AlignLeft | Qt::AlignTop, {60, 20}, false},
        {"one\ntwo", Qt::AlignLeft | Qt::AlignTop, {60, 40}, true},
    };
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QLabel plain;
        panel::PanelLabel kept;
        for (QLabel *l : {&plain, static_cast<QLabel *>(&kept)}) {
            l->setFont(font);
            l->resize(c.size);
            l->setAlignment(c.align);
            l->setEnabled(c.enabled);
            l->setText(QString::fromUtf8(c.text));
        }
        const QImage expected = drawn(plain);
        EXPECT_EQ(drawn(kept), expected);
        // Drawn again from the kept glyphs after a change of the blanks in front, and with
        // another font: the kept advances of the blanks belong to the font they were taken in.
        for (QLabel *l : {&plain, static_cast<QLabel *>(&kept)})
            l->setText(QLatin1Char(' ') + l->text());
        EXPECT_EQ(drawn(kept), drawn(plain));
        for (QLabel *l : {&plain, static_cast<QLabel *>(&kept)})
            l->setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        EXPECT_EQ(drawn(kept), drawn(plain));
    }
}

TEST(PanelView, ActivityMarkerPaintsFromTheModel)
{
    // The marker's label takes its text from the panel when it paints; a text too long for
    // its box still widens it as any caption's does.
    MarkerWindow w;
    ASSERT_TRUE(w.label);
    for (const char *text : {"   ..", "                   ..", "=", "..testing..",
                             "a caption far too long for the box it was given", ". ."}) {
        SCOPED_TRACE(text);
        w.model.setText(w.marker.name, QString::fromUtf8(text));
        showsasplain(*w.label, w.marker, QString::fromUtf8(text));
    }
}

TEST(PanelView, ActivityMarkerShowsWhatAPlainLabelShows)
{
    // The marker asks for one paint however many moves come before it: the window shows what a
    // plain label shows, also after several moves between two paints.
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    const QRect box(10, 10, 102, 20);
    QWidget window;
    window.setFont(font);
    window.resize(200, 40);
    panel::PanelModel model;
    const panel::Control marker = markercontrol();
    ASSERT_EQ(QRect(int(marker.left), int(marker.top), int(marker.width), int(marker.height)), box);
    model.add(marker);
    panel::PanelView view(&window, model);
    view.paintfrommodel(marker.name);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWidget reference;
    reference.setFont(font);
    reference.resize(window.size());
    QLabel plain(&reference);
    plain.setGeometry(box);
    plain.setAlignment(marker.alignment);
    // The marker's own steps (one blank more at each reply, "=" past 20 characters), and jumps
    // far along and back.
    QStringList texts;
    QString text = marker.text;
    for (int step = 0; step < 24; ++step) {
        text = QLatin1Char(' ') + text;
        texts << (text.size() > 20 ? QStringLiteral("=") : text);
    }
    for (int blanks : {17, 2, 12, 0, 19, 5, 18, 1})
        texts << QString(blanks, QLatin1Char(' ')) + QStringLiteral("..");
    for (int step = 0; step < texts.size(); ++step) {
        text = texts[step];
        model.setText(marker.name, text);
        // Mostly a paint after each change, now and then after two.
        if (step % 5 == 3)
            continue;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        plain.setText(text);
        QImage whole(window.size(), QImage::Format_RGB32);
        reference.render(&whole);
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.copy(box), whole.copy(box)) << "step " << step << " \"" << text.toStdString() << '"';
    }
}

TEST(PanelView, AMovingCaptionShowsItsStepsWhenItPaints)
{
    // A caption that moves on by itself at each step makes its text when it paints: it shows
    // what a plain label with the moved text shows, in a box widened as any caption's once the
    // moved text no longer fits; a new text in the model, or a restart, shows the model's text
    // again.
    const auto moved = [](const QString &text, qint64 steps) { return QString(3 * steps, QLatin1Char('-')) + text; };
    MarkerWindow w(moved);
    ASSERT_TRUE(w.label);
    const auto shows = [&](const QString &text) {
        EXPECT_EQ(w.label->shownText(), text);
        showsasplain(*w.label, w.marker, text);
    };
    shows(QStringLiteral(".."));
    for (int steps = 1; steps <= 12; ++steps) {
        w.view->step();
        shows(moved(QStringLiteral(".."), steps));
    }
    w.view->restartsteps();
    shows(QStringLiteral(".."));
    w.view->step();
    shows(moved(QStringLiteral(".."), 1));
    w.model.setText(w.marker.name, QStringLiteral("..testing.."));
    shows(QStringLiteral("..testing.."));
    w.view->step();
    w.view->step();
    shows(moved(QStringLiteral("..testing.."), 2));
}

} // namespace
