#pragma once
// The pages of the calibration window as plain functions: which frames a tab shows, where, and
// the texts it fills for the pump at hand, and what the window's load adapts per pump model.
// The window applies the result to its controls (calibrateform.cpp).

#include "state/frmpump.h"

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace calibration {

// Sizes in twips: the standard tab strip and the window around it.
inline constexpr int StripWidth = 9400;
inline constexpr int StripHeight = 5000;
inline constexpr int RS232StripHeight = 5300;
inline constexpr int FrameTop = 300;
inline constexpr int WindowExtraWidth = 150;
inline constexpr int WindowExtraHeight = 450;

// What a page depends on.
struct PageInputs {
    bool ISM00 = false, ISM23 = false, ISL30 = false, ISM27 = false, ISL31 = false;
    qint16 mode = 255;                // frmPump.PUMPINGMOODE
    qint16 optionbits = 0;            // pumpoptionbits
    qint16 firmware = 0;              // firmwareversion, taken as the copy at every page change
    bool factoryautoflow = false;     // the factory window's "autoflow on"
    qint16 autoflsetpoint = -500;     // GraphicsForm2.AutoFlsetpoint
    QSize calibrationframe;           // the calibration page's frame, which sizes its strip
};

// A frame placed on the page and shown: Top, Left, and a height (none: it keeps its own).
struct FramePlace {
    QString name;
    int left = 0;
    int top = FrameTop;
    std::optional<int> height;
    bool operator==(const FramePlace &) const = default;
};

struct PageLayout {
    int stripwidth = StripWidth;
    int stripheight = StripHeight;
    bool notavailable = false;        // the frame notavaillable instead of the page
    QList<FramePlace> frames;
    QStringList shown, hidden;        // further controls
    QList<QPair<QString, QString>> texts;   // control, caption
    std::optional<QPair<int, int>> flowrange;   // the flow preset slider's Min and Max

    QSize windowsize() const { return {stripwidth + WindowExtraWidth, stripheight + WindowExtraHeight}; }
    QString text(const QString &control) const;   // the caption the layout gives, or empty
};

// Frames and controls that every page change hides first.
QStringList pagecontrols();
// The layout of tab 1 to 10; any other number lays out no page.
PageLayout pagelayout(int tab, const PageInputs &in);

// Texts of the pages.
QString modeexplanation();
// The working mode as the switch shows it: "5", "14 ( switch=E)", "255 ( switch=FF)".
QString modetext(qint16 mode);
// The firmware page's text for version v (863 is 8.63, with the PC's decimal sign).
QString firmwaretext(qint16 v);
// The three lines of the autoflow explanation around the set point in degrees.
QString autoflowtext(qint16 setpoint);
QString autoflowdefault(bool ISM23);

// The load's adaptation to a pump model: one block per model flag, run in this order.
struct ModelBlock {
    bool core::FrmPumpState::*flag;
    QString model;                    // empty: the block sets no factory caption or text
    QString calllabel;
    QList<QPair<QString, QString>> shown;   // control and a caption (empty keeps its own)
    QStringList hidden;               // names starting "frmPump." are the main window's
    bool flowslidertick83 = false;    // the flow preset slider gets tick frequency 83
};
const QList<ModelBlock> &modelblocks();
// The factory setup button's two lines for a model.
QString factorybuttoncaption(const QString &model);

} // namespace calibration
