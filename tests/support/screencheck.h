#pragma once
// The screen check of the screenshot programs: what a window shows wrongly with the font it
// really has. Three rules:
//   - no visible label's text is cut by its box, by a frame the label sits in, or by an opaque
//     widget (a text box, a button, a filled frame) lying over part of it;
//   - no two visible labels of a window print their texts over each other;
//   - a shown window lies inside its screen's available area, its frame included.
// Labels are the QLabel children of the window that are visible in it, show text and are not
// wholly hidden under an opaque widget (a text shown only when what covers it is hidden). A text is
// measured as the label lays it out (font, alignment, word wrap, margin, indent); vertically only
// its ink counts, so a one-line text whose box is a pixel or two lower than the font's line
// still fits.
//
// Use: screencheck::shot(window, folder, name) in place of grab().save(); each finding is
// printed on stderr, and the count is what a screenshot program adds to its exit status.

#include <QString>
#include <QStringList>

class QWidget;

namespace screencheck {

// One text per finding, naming the window, the labels and their texts; empty when all is well.
QStringList problems(const QWidget *window);

// Saves window's picture as folder/name.png and checks the window; prints every finding as
// "name: finding" on stderr. Returns the number of findings, plus one when the picture could
// not be saved.
int shot(QWidget *window, const QString &folder, const QString &name);

// Checks window without a picture (a window shown in another picture), printing as shot does.
int check(const QWidget *window, const QString &name);

} // namespace screencheck
