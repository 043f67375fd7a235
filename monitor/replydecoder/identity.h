#pragma once
// The pump identity: the model table and the layout of the main window's pump picture (the
// mimic) for the model and working mode.

#include <QString>
#include <functional>
#include <vector>

namespace core {
struct FrmPumpState;
}
namespace panel {
class PanelModel;
}

namespace replydecoder {

// One row of the model table: a pump's one-character code and what the monitor makes of it.
struct ModelRow {
    QChar code;
    const char *prefix;          // of the serial-number label, before the date and serial digits
    const char *info;            // the information text after the maker's word
    bool core::FrmPumpState::*flag;   // the model's own flag; GASPUMP for the gas pumps
    bool m00;                    // a pump of the M00 series (ISM00)
    const char *modecaption;     // the calibration window's range of modes; nullptr: unchanged
    bool hideextinput;           // the external-input frame is hidden
    bool datalog;                // the "datalog" box is ticked
};

// The row of a model code, or nullptr for a code outside the table.
const ModelRow *modelrow(QChar code);

// The pump's serial number from its identity string: the leading decimal digits of the two
// serial pairs joined (a letter ends them).
qint16 serialnumber(const QString &identity);

// One property the mimic layout sets.
struct MimicWrite {
    enum What { Left, Top, Width, Height, X1, X2, Y1, Y2, Visible, Caption };
    QString control;
    What what;
    double value = 0;
    QString text;

    bool operator==(const MimicWrite &) const = default;
};

// What the M20's timer cup remembers from the previous identity reply.
struct M20Memory {
    QString lasttimpretext;
    QString lasttimcurtext;
    qint32 lasttimcurminutes = 0;
};

// The mimic of the model flags and working mode, appended to writes in order: the cup rules,
// then the gas or liquid lines. timpre and timcur are the main window's timer texts; reading
// gives a sensor's temperature reading in whole degrees and may throw, which leaves the writes
// made so far. The M20's rule updates memory.
void mimiclayout(const core::FrmPumpState &f, qint16 firmware, const QString &timpre, const QString &timcur,
                 M20Memory &memory, const std::function<double(int)> &reading, std::vector<MimicWrite> &writes);
void applymimic(panel::PanelModel &m, const std::vector<MimicWrite> &writes);

} // namespace replydecoder
