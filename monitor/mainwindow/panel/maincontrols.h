#pragma once
// The main window's controls that other windows read or set, named in one table. Everything
// other windows take from the main window, or put there, goes through it: the record writers'
// and the status dump's values, the PID loop's notes, the end test's log lines, the factory
// setup's timer boxes, the feeding-height window's captions, the firmware gate's rows. The panel answers an unknown name
// with a blank control, which would read as empty or 0 without a word: here such a name fails
// aloud (a log line, nothing read or set), and missingcontrols() lets the tests hold every
// entry against the panel's design.

#include <QString>
#include <QStringList>

#include <array>

namespace panel {

class PanelModel;

enum class MainControl {
    feedingheightlabel,     // "Height ..." of the feeding height
    afvoerlengtelabel,      // "L=... meter" of the feeding length
    serialnumberlabel,
    levellabel,
    flpercentlabel,         // flow allowed in percent
    txtTemp,                // wanted temperature
    txtPress,
    txtHeater,
    txtTimCur,              // remaining time of the pump's timer
    txtTimPre,              // timer preset (editable)
    repeattimebox,
    longpumpbox,
    BarPA6,
    autorecordcheck,        // "datalog"
    fahrenheitbutton,
    txtAlarm,
    txtWarning0,            // txtWarning(0)
    notreadylabel,
    injlevellabel,
    levelnotyetdeterlabel,
    editTDbutton,           // "PID view"
    combusylabel,           // the reply activity marker
    ExtraSensTypelabel,
    pumptoolongframe,       // the long-pumping alarm's row (firmware gate)
    regulationlabel1,       // "regulation" (firmware gate)
    regulationlabel2,       // "rough" (firmware gate)
};

inline constexpr std::array<const char *, 26> mainControlNames{
    "feedingheightlabel", "afvoerlengtelabel", "serialnumberlabel", "levellabel", "flpercentlabel", "txtTemp",
    "txtPress", "txtHeater", "txtTimCur", "txtTimPre", "repeattimebox", "longpumpbox", "BarPA6",
    "autorecordcheck", "fahrenheitbutton", "txtAlarm", "txtWarning(0)", "notreadylabel", "injlevellabel",
    "levelnotyetdeterlabel", "editTDbutton", "combusylabel", "ExtraSensTypelabel", "pumptoolongframe",
    "regulationlabel1", "regulationlabel2"};

QString controlname(MainControl c);
// The table's entry of a control's name; false when the table has none.
bool maincontrol(const QString &name, MainControl &c);
// The names of the table that model lacks (none, for the panel's design).
QStringList missingcontrols(const PanelModel &model);

// The main window's panel as other windows see it: only the controls of the table.
class MainControls {
public:
    explicit MainControls(PanelModel &model) : m_model(model) {}

    QString text(MainControl c) const;
    bool visible(MainControl c) const;
    double value(MainControl c) const;
    void setText(MainControl c, const QString &text);
    void setVisible(MainControl c, bool visible);
    void setValue(MainControl c, double value);

private:
    // The control's name when the panel has it; else the failure is logged and empty returned.
    QString known(MainControl c) const;

    PanelModel &m_model;
};

} // namespace panel
