#pragma once
// GraphicsForm2, the data viewer: the chart graphbox1, which is the live chart while nothing is
// loaded and shows a recording file otherwise. Its shared values are in
// core::shared().GraphicsForm2 and core::shared().recording; its window variables and controls
// are members here, named as the window names them. The procedures are spread over files by
// subject:
//
//   graphicsform2.cpp          the controls and their places, Form_Load
//   graphicsform2_view.cpp     bepaalformaat and loadenvulscherm (a file into the chart)
//   graphicsform2_live.cpp     the live chart: drawchartframe, plotlivesample, updatesetpoints,
//                              the legends' alternation (Timer4_Timer)
//   graphicsform2_control.cpp  the main recording: the recording tick (Mainloop), the recording
//                              and interval options, openR00file, the note box and its button
//   graphicsform2_lists.cpp    the file and folder lists, load, delete, copy, "Clear  screen"
//   graphicsform2_navigate.cpp the cursor lines, mouse and keys on the chart, slider, "<" ">"
//   graphicsform2_readout.cpp  the record readout (showrecordvalues)
//
// The chart's picture is `chart`; graphbox1 shows it. Draw into `chart`, then
// graphbox1->update().

#include "graphicsform2base.h"
#include "pidformbase.h"

#include "chartimage.h"
#include "coreerror.h"
#include "livechart.h"
#include "recordingfile.h"

#include <QString>
#include <QVariant>

#include <array>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QFrame;
class QListWidget;
class QPlainTextEdit;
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

    // --- A file into the chart (graphicsform2_view.cpp) ------------------------------------

    // Recognises the layout of the file KijkFile (folder and name): the viewer's format state,
    // the set point and the statistics in curdirlabel; "wrong file format" when none fits.
    void bepaalformaat(QString &KijkFile);
    // Paints the file chosen (viewfolder and selectedfilename) from viewfirstrecord, or the
    // whole file in the full-scale view, with its notes, end line and time labels; sets the
    // slider. Only while "STOP-save" is selected.
    void loadenvulscherm();

    // --- The live chart (graphicsform2_live.cpp) -------------------------------------------

    // 0: the chart, its notes and its trace memory start again; another column: the grid from
    // there on. Either way the window goes back to its live-chart state (scale labels, legends
    // "OFF" until the next sample, the readout's controls hidden).
    void drawchartframe(qint16 startcolumn);
    // One sample column (and, while recording, its record); nothing without a pump or while a
    // ping is pending.
    void plotlivesample();
    // The three set points from the working mode, and the calibration window's set-point
    // labels; plotmain and plotextra say which temperatures the mode plots. A step that fails
    // ends it: what was set before stays.
    core::Status updatesetpoints(qint16 &plotmain, qint16 &plotextra);

    // --- The main recording (graphicsform2_control.cpp) ------------------------------------

    void recordoption_Click();
    void pauseoption_Click();
    void stopoption_Click();
    void timer07sec_Click();
    void timer1sec_Click();
    void timer2sec_Click();
    // A new type-4 recording file, its name added to the file list.
    void openR00file();
    void savetextveld_Change();
    // The note: into the next record and onto the live chart while recording; in the viewer
    // into the note of the record read last, in the file on display.
    void savetextbutton_Click();
    // --- File lists, loading, delete and copy (graphicsform2_lists.cpp) --------------------

    // The recording files of viewfolder under the filters, the last one chosen.
    void fillfilelist();
    // "..BACK.." and the data folder's subfolders.
    void fillfolderlist();
    // Both lists one line high; the chosen file is remembered (filelistindex, selectedfilename).
    void maakklein();
    // The lists enlarged upward, the file list with its remembered line chosen again.
    void maaknaamgroot();
    void maakmapgroot();
    // The line of name in the file list, added in its place when missing.
    int addfilelistline(const QString &name);
    void naamfilebox_Click();
    void naamfileclickbutton_Click();
    void mapbutton_Click();
    void maplistbox_Click();
    void isM26check_Click();
    void filesM00R00lCheck_Click();
    void loadbutton_Click();
    void refreshbutton_Click();
    void fullscalebutton_Click();
    void deletebutton_Click();
    void copytoimportantbutton_Click();
    void Clearbutton_Click();

    // --- Navigation and cursor (graphicsform2_navigate.cpp) --------------------------------

    // The vertical cursor line at x and the horizontal one at y (none in the readout band of
    // a 170-row file); drawn twice, they are gone.
    void drawcursorlines(int x, int y);
    void graphbox1_KeyDown(int KeyCode);
    void graphbox1_MouseDown(int Button, int x, int y);
    void graphbox1_MouseMove(int Button, int x, int y);
    void graphbox1_MouseUp(int Button, int x, int y);
    void displayscroll_Change();
    void beginofbutton_Click();
    void eofbutton_Click();

    // --- Record readout (graphicsform2_readout.cpp) ----------------------------------------

    // The values of the record behind chart column `column` (moved to just past the data when
    // it lies beyond); nothing unless a file of type 2 to 4 is on display under "STOP-save".
    void showrecordvalues(qint16 &column);

    // --- Controls (objectName = member name) -----------------------------------------------

    // The chart's picture (the viewer's state, where the record writer takes its columns) and
    // the box that shows it (605 x 408).
    ChartImage &chart;
    ChartBox *graphbox1;

    QScrollBar *displayscroll;        // Value = first record / 10
    QLabel *curdirlabel;              // folder and file statistics
    QLabel *recordingpic;             // "Live data" / "Recording" / "Pause", travels with the newest column
    QPushButton *fullscalebutton;     // "display     full scale"
    QCheckBox *skipalamscheck;        // "skip  texts"
    QRadioButton *pauseoption;        // "Pause" (recordoption and stopoption: the base)
    QGroupBox *savetextframe;         // the note box and its button
    QLineEdit *savetextveld;
    QPushButton *savetextbutton;
    QLabel *datelabel;                // date and time of the last recording tick
    QListWidget *naamfilebox;         // the file list (sorted)
    QPushButton *loadbutton;          // "load selected file"
    QPushButton *refreshbutton;       // "load last file"
    QPushButton *naamfileclickbutton; // "^": the file list enlarged or collapsed
    QListWidget *maplistbox;          // the folder list (hidden)
    QPushButton *mapbutton;           // "map"
    QCheckBox *loadonselectoption;    // "load on select"
    QCheckBox *loadendcheck;          // "load end"
    QPushButton *deletebutton;        // "delete this file"
    QPushButton *copytoimportantbutton;   // "copy to \important"
    QPushButton *Clearbutton;         // "Clear  screen"
    QPushButton *beginofbutton;       // "<"
    QPushButton *eofbutton;           // ">"
    QLabel *Xlabel, *Ylabel;          // the pointer's distance from the reference point
    QLabel *pleklabel;                // the pointer's height
    QPlainTextEdit *datatext;         // the readout of a main recording's record
    // Inside graphbox1: the sensor-busy mark and the valve bars of the readout band.
    QFrame *sensbusyshape, *openshape, *closeshape;

    // Scale labels: temperatures (Label1), pressure (Label3), heater (Label16), flow allowed
    // (Label6 to Label9); legends; the current values.
    std::array<QLabel *, 6> Label1{};
    std::array<QLabel *, 3> Label3{};
    std::array<QLabel *, 3> Label16{};
    QLabel *Label6, *Label7, *Label8, *Label9;
    QLabel *setpointlabel, *boostsetpointlabel, *autoflsetpointlabel, *statuslabel;
    QLineEdit *Maintempbox, *Extratempbox, *mbarbox, *heatertextbox;

    // --- Window variables ------------------------------------------------------------------

    qint16 DisplayMode = 0;           // 0 live, 1 recording, 2 paused, 3 a file on display
    bool IsinOptionWissel = false;    // a recording option's handler runs
    QString FileOnDisplay;            // folder and name of the file painted last
    bool displayisgevuld = false;     // a file has been painted
    bool ignorechange = false;        // the painter sets the slider
    bool textboxstaat = false;        // a readout cursor is on the chart
    bool LeinStaat = false;           // the crosshair is drawn
    int testboxX = 0;                 // the readout cursor's column
    int leinX = 0, lijnY = 0;         // the crosshair
    float newx2 = 0, newy2 = 0;       // the reference point of Xlabel and Ylabel
    QVariant yerbij = 0;
    // Records per chart column: 1 normal view; above 1 the full-scale view; 1000 asks for the
    // full scale, v - 1000 (negative) for a zoom at column v. (The window's own; public for
    // its tests.)
    float columnstep = 1;

    // The live chart: plotcolumn and the traces' last rows.
    LiveChart live{chart};
    bool RandenAan = true;            // scale labels, legends and options shown
    QString SensTemp, ExtrTemp;       // the temperature texts of the last sample
    float lastpressure = 0;           // the pressure of the last sample, mbar as shown
    double markteller = 0;            // ms of sample time since the last minute mark
    qint16 setpointlabelphase = 0;

    // The recording tick.
    double NUtimer = 0;               // seconds since midnight at the start of the tick
    std::optional<qint16> OLDpumpactiveR00;   // 1 awake, 0 asleep at the previous tick; unset before the first
    // When the recording of a sleeping pump stops: milliseconds on the monotonic clock (it
    // falls due 720 s after the pump fell asleep, also across midnight); unset: none pending.
    std::optional<qint64> SetRecordOffTimeR00;
    qint32 fileR00recordingtime = 0;  // sample time in the current file, tenths of a second
    qint16 alarmopscherm = 0;         // the alarm code noted last; 0 none

    // The file on display (kept in the shared recording state).
    static const DisplayedFile &fileondisplay();

protected:
    void selectoption(core::RecordingState::Option o) override;
    void showinhousebuttons(bool shown) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildViewerControls();
    // A list grown upward over the chart, raised above it (the file or the folder list).
    void openlist(QListWidget *list);
    void connectViewer();
    // A filter box changed: the other one ticked when it was left unticked, the list again.
    void filterclicked(QCheckBox *box, QCheckBox *other);
    // Xlabel, Ylabel and pleklabel for the pointer at (x, y).
    void showpointer(int x, int y);
    void layoutLabels();
    // The readout box right of the scale labels beside the chart.
    void placereadout();
    // Clears recordingpic and prints the word in it, at top 150 (recording, pause) or 50.
    void printrecordingpic(const QString &word, int top);
    // Where recordingpic travels: beside the newest column.
    void placerecordingpic(int top);
    // The note box given a text, and the note button.
    void shownote(const QString &text);
    // The interval options (0.7, 1, 2 s: 0, 1, 2): the PID window's option, then the note
    // while recording.
    void intervaloption(int index, const QString &note);
    // The note written into the file on display (the viewer's side of the note button).
    void writebacknote(const QString &note);
    // The recording goes on in a new file: the old one closed now, the new one opened by the
    // first recording tick a second later (the pause passes between ticks, not inside one).
    void startnewfile();

    QDate m_lasttickdate;           // the date at the previous recording tick
    std::optional<qint64> m_newfileat;   // monotonic ms from which the new file is opened; unset: none pending
};

} // namespace recording
