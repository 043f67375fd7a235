#pragma once
// The fill-line window opvoerform ("Fill line height/length compensation"): the feeding height
// (highest point of the fill line above the pump's exhaust, in cm), which the pump adds to the
// pressure it builds, and the fill-line length, which sets the "exhaust blocked" alarm. Both
// are written through the driver's Setpumpheightcalibrate and Setafvoerlengtecalibrate.
//
// The boxes' texts live in core::shared().opvoerform (the main window and the reply decoder
// refill them while neither hold counter runs); a user's edit goes there and runs the box's
// change handling. The writes take their input only from there and the shared state, so they
// run the same on a window that is loaded but was never shown: the factory setup puts its
// value into the state's box text, sets the box's hold counter and calls the write.

#include "forms.h"

#include <QLocale>
#include <QString>

#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace calibration {

// The number at the start of a box's text (blanks skipped, a sign and a decimal point
// allowed); nothing when the text does not begin with one ("...", "??").
std::optional<double> leadingnumber(const QString &text);

// The explanation of the pressure the pump builds, lines joined by CR LF.
QString maakuitlegtext(bool gaspump);
// The warning shown before a height is written, lines joined by CR LF.
QString heightwarningtext(bool ISM00);

// The value the pump takes for a feeding height of cm centimetres: on model M26 with the
// fill-line length (as the pump keeps it), its length factor and the height correction, on
// every other pump from the height alone; both scaled back as the main window scales pressures.
qint32 feedingheightvalue(double cm, bool ISM26, qint16 feedinglength, qint16 lengthfactor, qint16 feedingheightcorr);

// What the length write makes of the box's text: the register value (quarter metres on an M26
// above firmware 8.52, else metres), and the text the box shows afterwards. No value: refused
// (out of range, or no number at all).
struct LengthEntry {
    std::optional<qint32> value;
    QString boxtext;
};
LengthEntry lengthentry(const QString &text, bool quarters, const QLocale &locale = QLocale());

class opvoerform : public core::Form {
    Q_OBJECT
public:
    explicit opvoerform(QWidget *parent = nullptr);

    // The loaded window, or nullptr; never loads it.
    static opvoerform *loadedinstance();

    void Form_Activate();
    void maakuitleg();
    void showstate();

    // Edit holds.
    void opvoerhoogtebox_GotFocus();
    void opvoerhoogtebox_Change();
    void opvoerhoogtebox_LostFocus();
    void afvoerlengtebox_GotFocus();
    void afvoerlengtebox_Change();
    void afvoerlengtebox_LostFocus();

    // The writes (also run by the factory setup).
    void writeopvoerhoogte_Click();
    void writeafvoerlengte_Click();

    // Refused inputs beep; counted for the tests.
    int beeps() const { return m_beeps; }

    // Controls (objectName = member name).
    QGroupBox *setopvoerhoogteframe;
    QLabel *Label50, *Label51, *Label53, *opvoerhoogtelabel3, *Label52;
    QLineEdit *opvoerhoogtebox;
    QPushButton *writeopvoerhoogte;
    QGroupBox *afvoerlengteframe;
    QLabel *Label1, *Label3, *afvoerlengtelabel3, *Label2;
    QLineEdit *afvoerlengtebox;
    QPushButton *writeafvoerlengte;

protected:
    void Form_Load() override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beep();
    // The model the writes compute with is the pump shown's; otherwise a box tells that what
    // (the write named) is not written.
    bool modelknown(const QString &what);
    // The write buttons' growing bar: "|" more every tenth of a second up to 15 characters.
    void writeanimation(QPushButton *button);
    int m_beeps = 0;
};

} // namespace calibration
