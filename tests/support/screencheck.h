#pragma once
// The screen check of the screenshot programs: what a window shows wrongly with the font it
// really has. The rules:
//   - no visible text is cut: not by the box its widget gives it, not by a frame it sits in,
//     not by the window's own edge, and no opaque widget (a text box, a button, a filled frame)
//     lies over part of it;
//   - no text is printed over a text box (a line or text edit, a list, a spin or combo box) or
//     over another widget's text (the same text in the same place, two marks on one spot,
//     prints one picture and passes);
//   - a shown window lies inside its screen's available area, its frame included. Under a
//     window manager (SCREENCHECK_WINDOW_MANAGER set) a window is judged once the manager has
//     framed it and the program has placed the frame, or 15 s after its show (the program
//     places a window framed up to 10 s after its show); one left without a frame (other than
//     a frameless one) is a finding. Each judgement prints how long after the show it looked,
//     and when the frame came and stood inside the screen.
// Texts are those of every widget visible in the window that shows one: labels, push buttons,
// check boxes and radio buttons, the captions of group boxes, the tabs of tab bars, and any
// widget that draws a text of its own and says so through the dynamic properties "drawntext"
// (the text), "drawntextbox" (the QRect it is drawn in, in the widget's pixels) and
// "drawntextflags" (Qt alignment and Qt::TextWordWrap; centred when missing). A text counts
// unless it is wholly hidden under an opaque widget (a text shown only when what covers it is
// hidden) or wholly outside a frame it sits in (a row below the frame's shown part). A text is
// measured as its widget lays it out (font, alignment, word wrap, margin, indent; the style's
// box of a button's label); vertically only its ink counts, so a one-line text whose box is a
// pixel or two lower than the font's line still fits.
//
// Use: screencheck::shot(window, folder, name) in place of grab().save(); each finding is
// printed on stderr, and the count is what a screenshot program adds to its exit status.

#include <QString>
#include <QStringList>

class QWidget;

namespace screencheck {

// One text per finding, naming the window, the widgets and their texts; empty when all is well.
QStringList problems(const QWidget *window);

// Saves window's picture as folder/name.png and checks the window; prints every finding as
// "name: finding" on stderr. Returns the number of findings, plus one when the picture could
// not be saved.
int shot(QWidget *window, const QString &folder, const QString &name);

// Checks window without a picture (a window shown in another picture), printing as shot does.
int check(const QWidget *window, const QString &name);

} // namespace screencheck
