#pragma once
// GraphicsForm2, the data viewer: the chart graphbox1, which is the live chart while nothing is
// loaded and shows a recording file otherwise. Its shared values are in
// core::shared().GraphicsForm2 and core::shared().recording; its window variables and controls
// are members here, named as the window names them. The procedures are spread over files by
// subject:
//
//   graphicsform2.cpp       the controls and their places, Form_Load, the ticks
//   graphicsform2_view.cpp  bepaalformaat and loadenvulscherm (a file into the chart)
//
// The chart's picture is `chart`; graphbox1 shows it. Draw into `chart`, then
// graphbox1->update().

#include "graphicsform2base.h"

#include "chartimage.h"
#include "recordingfile.h"

#include <QString>
#include <QVariant>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace recording {

class ChartBox;

class GraphicsForm2 : public mainwindow::GraphicsForm2Base {
    Q_OBJECT
public:
    explicit GraphicsForm2(QWidget *parent = nullptr);
    ~GraphicsForm2() override;

    void Form_Load() override;
    void Mainloop() override;
    void Timer4_Timer() override;

    // Recognises the layout of the file KijkFile (folder and name): the viewer's format state,
    // the set point and the statistics in curdirlabel; "wrong file format" when none fits.
    void bepaalformaat(QString &KijkFile);
    // Paints the file chosen (viewfolder and selectedfilename) from viewfirstrecord, or the
    // whole file in the full-scale view, with its notes, end line and time labels; sets the
    // slider. Only while "STOP-save" is selected.
    void loadenvulscherm();

    // The chart's picture and the box that shows it (605 x 408).
    ChartImage chart;
    ChartBox *graphbox1;

    // Controls (objectName = member name).
    QScrollBar *displayscroll;        // Value = first record / 10
    QLabel *curdirlabel;              // folder and file statistics
    QLabel *recordingpic;             // "Live data" / "Recording" mark over the chart
    QPushButton *fullscalebutton;     // "display     full scale"
    QCheckBox *skipalamscheck;        // "skip  texts"
    QRadioButton *pauseoption;        // "Pause" (recordoption and stopoption: the base)
    QGroupBox *savetextframe;         // the note box and its button
    QLineEdit *savetextveld;
    QPushButton *savetextbutton;

    // Window variables.
    qint16 DisplayMode = 0;           // 0 live, 1 recording, 2 paused, 3 a file on display
    bool IsinOptionWissel = false;    // a recording option's handler runs
    QString FileOnDisplay;            // folder and name of the file painted last
    bool displayisgevuld = false;     // a file has been painted
    bool ignorechange = false;        // the painter sets the slider
    QVariant yerbij = 0;
    // Records per chart column: 1 normal view; above 1 the full-scale view; 1000 asks for the
    // full scale, v - 1000 (negative) for a zoom at column v. (The window's own; public for
    // its tests.)
    float columnstep = 1;

    // The file on display as it was loaded or painted: every read of it goes through this
    // object, never through the format state of a file only chosen in the list.
    const DisplayedFile &fileondisplay() const { return m_fileondisplay; }

private:
    void buildControls();

    DisplayedFile m_fileondisplay;
    DisplayedFile m_lastdetected;   // the file the last detection recognised (unset: none)
};

} // namespace recording
