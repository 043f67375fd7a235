#pragma once
// braskoform, the production window: factory staff give a new pump its identity (model, date,
// serial number, pressure-sensor type, dewar, a remark, and for a special dewar its height and
// volume), book it in SerialNr.inc, read or write a connected pump's identity and dewar, and
// hand the identity to the production programming run. The window composes the open line, the
// identity line and the identity label afresh after every change made through its buttons and
// lists. Nothing goes into the file or a pump unless every field is sound, and a serial number
// already in the file is refused.

#include "identityrecord.h"

#include "forms.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace firmware {

namespace serialbook {
class Booking;
}

class braskoform : public core::Form {
    Q_OBJECT
public:
    explicit braskoform(QWidget *parent = nullptr);

    // The refresh: label, open line, remark and identity line from the boxes.
    void updateserialstringbox();
    // The remark re-pad alone.
    void updateremarkbox();
    void updatesernrlabel();
    // The chosen version folder's file set into the programmer's file set and the file list.
    void vulfilebox();

    // Handlers.
    void pumptypecombo_Click();
    void dewarcombo_Click();
    void versionCombo_Click();
    void plus1serinr_Click();
    void min1serinum_Click();
    void dateplus1_Click();
    void datemin1_Click();
    void todaybutton_Click();
    void specialdewarCMbox_Change();
    void specdewartextPLUSbutton_Click();
    void specdewartextMINbutton_Click();
    void remarkbox_GotFocus();
    void remarkbox_LostFocus();
    void getlastusedbutton_Click();
    // Books the open line by hand; true when it was booked.
    bool putinfilebutton_Click();
    void viewserincfilebutton_Click();
    void readthispumpbutton_Click();
    void specialdewarwritebutton_Click();
    void progpumpbutton_Click();
    // "wm 411 <tal>" to a connected pump of version 862 or later.
    static void extrainit(int tal);

    // The boxes as they stand.
    identity::Boxes boxes() const;
    // Recomposes, then checks every field; false (after a box naming the field) when one may
    // not go into the file or the pump.
    bool identityready();
    // With the lock held: the booking check (the file holds an open line and can be written,
    // the serial number is free; for a production run also no identity left pending by
    // another); false after its box.
    bool bookingready(serialbook::Booking &booking, bool productionrun = false);
    // With the lock held: books the open line; false after its box.
    bool bookopenline(serialbook::Booking &booking, const QString &openline);
    // An identity a production run left in SerialNr.pending (its monitor died between the
    // programming and the booking, or avrdude failed once it had begun): shown, and the operator
    // says whether its pump was programmed (booked), was not, or to ask again later. "Was not"
    // reads the chip on the programmer with avrdude and frees the serial number only when that
    // chip does not hold it and the operator, shown its identity, confirms it is the pump of the
    // run; a chip that holds it keeps it taken, and one that cannot be read, names no pump
    // (erased or cleared) or holds another production identity leaves only booking the number
    // or skipping it. Nothing while another monitor holds the lock: the identity is then its
    // run's.
    void pendingquestion();
    // The window asks again, as it is shown next (a run that failed once avrdude had begun left
    // its identity pending).
    void askpending() { m_pendingasked = false; }

    // The production run the "put in file and in pump" button starts (the programmer window's).
    void setProductionRun(std::function<void()> run) { m_productionrun = std::move(run); }

    QComboBox *portcombo;
    QComboBox *versionCombo;
    QComboBox *pumptypecombo;
    QComboBox *dewarcombo;
    QLabel *eigenlabel;
    QPlainTextEdit *filebox;
    QPushButton *getlastusedbutton;
    QLabel *lastusedlabel;
    QLineEdit *modelbox, *yearbox, *monthbox, *serialHbox, *serialLbox, *daybox, *prsensTbox, *dewarbox;
    QPushButton *plus1serinr, *min1serinum, *dateplus1, *datemin1, *todaybutton;
    QLineEdit *sernrlabel;
    QLabel *specialdewarlabel;
    QPushButton *specialdewarwritebutton;
    QLabel *specialdewarlabel3;
    QLineEdit *specialdewarCMbox;
    QLabel *dewartalcmlabel;
    QLabel *specialdewarlabel2;
    QLineEdit *specialdewarTALbox;
    QGroupBox *specdewarframe;
    QLineEdit *specdewartext;
    QPushButton *specdewartextPLUSbutton, *specdewartextMINbutton;
    QLineEdit *remarkbox;
    QPushButton *Command1;
    QLabel *serialstringbox;
    QLineEdit *serialnrstringfilebox;
    QPushButton *putinfilebutton, *viewserincfilebutton, *progpumpbutton, *readthispumpbutton;

    int PROGVersieNummer = 0;
    QString versionpart;
    int remarkroom = 0;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void designstate();
    void box(const QString &text);
    // "|" growing to ten on the button, a tenth of a second each, then its caption back.
    void animate(QPushButton *button);
    void showspecialdewar(bool special);
    // Selects the dewar entry the dewar box names and runs the dewar choice; a box that names
    // none leaves the list and the box alone.
    void selectdewar();
    void selectmodel();
    bool selectversion(const QString &folder);
    bool pumpconnected() const;
    // The identity record of the chip on the production programmer (the STK500 on the port
    // chosen); none, with the reason, when it cannot be read.
    std::optional<QByteArray> chiponprogrammer(QString *why);
    // The eight identity bytes an open line gives a pump; none when they cannot be read.
    static std::optional<QByteArray> identitybytes(const QString &openline);
    // What a chip holds of the identity wanted: all of it, a mix of it and another that names a
    // pump (an EEPROM write cut off part way: its serial number, or its bytes up to serial high
    // and another's rest that no line of the book holds), or something else.
    enum class Held { Same, Mixed, Other };
    static Held heldby(const QByteArray &chip, const QByteArray &wanted, const QStringList &book);

    std::function<void()> m_productionrun;
    bool m_pendingasked = false;   // this opening asked about a pending identity
};

} // namespace firmware
