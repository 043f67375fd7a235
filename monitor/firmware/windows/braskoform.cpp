/*
 * Builds and runs a fixed-size Qt window that puts together a pump identity (model, date, serial
 * number, pressure-sensor type and dewar) from edit boxes and combos, and turns it into the lines
 * for the serial file and the pump's EEPROM. The constructor places every widget at fixed
 * coordinates, connects each control to its handler and ends in designstate. Form_Load fills the
 * combos and restores the saved choices; Form_Unload saves them and resets the window. Most
 * handlers change one box and then call updateserialstringbox, which passes boxes() and the extras
 * to identity::compose and writes the results back into the window and the shared production
 * state. The production flags specialdewarcmbusy and braskoformloading keep handlers from reacting
 * to changes the code makes itself.
 */
#include "braskoform.h"

#include "firmwarestate.h"
#include "serialbook.h"

#include "commands.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "clock.h"
#include "dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace firmware {

namespace {

// The text each box holds while no identity is loaded. updateserialstringbox and updateremarkbox
// do nothing while dewarbox still shows it.
const QString unset = QString::fromLatin1(identity::Unset);

// Creates a W owned by parent, so Qt deletes it with the window. It is named and given absolute
// geometry because the window uses no layout.
template <class W>
W *control(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *c = new W(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

QPushButton *button(QWidget *parent, const char *name, const char *caption, int x, int y, int w, int h)
{
    auto *b = control<QPushButton>(parent, name, x, y, w, h);
    b->setText(QString::fromLatin1(caption));
    return b;
}

// The name is optional: headings that are never looked up again stay unnamed.
QLabel *label(QWidget *parent, const char *caption, int x, int y, int w, int h, const char *name = nullptr)
{
    auto *l = new QLabel(QString::fromLatin1(caption), parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// Both roles are set so the same call colours a QLineEdit (Base) and an auto-filled QLabel
// (Window). The palette is a copy, so the change only takes effect through setPalette.
void setbackground(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

} // namespace

braskoform::braskoform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("braskoform"));
    // Fixed size, no minimise or maximise button, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The size matches the coordinates below. Nothing resizes or lays out the children.
    setFixedSize(1130, 500);
    // The identity boxes use a fixed-pitch font so the characters of composed lines line up column
    // by column.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);

    label(this, "STK 500 ", 8, 6, 100, 18);
    portcombo = control<QComboBox>(this, "portcombo", 8, 24, 100, 26);
    label(this, "version", 118, 6, 150, 18);
    versionCombo = control<QComboBox>(this, "versionCombo", 118, 24, 150, 26);
    label(this, "model", 278, 6, 110, 18);
    pumptypecombo = control<QComboBox>(this, "pumptypecombo", 278, 24, 110, 26);
    label(this, "dewar", 398, 6, 230, 18);
    dewarcombo = control<QComboBox>(this, "dewarcombo", 398, 24, 230, 26);
    dewarcombo->setMaxVisibleItems(16);

    getlastusedbutton = button(this, "getlastusedbutton", "get lastused", 8, 62, 120, 30);
    label(this, "from SerNr.inc file", 8, 94, 130, 18);
    // Two boxes tall so that several lines in the fixed font fit.
    lastusedlabel = control<QLabel>(this, "lastusedlabel", 140, 58, 750, 58);
    lastusedlabel->setFont(fixed);
    lastusedlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    label(this, "6 files", 720, 176, 50, 18);
    filebox = control<QPlainTextEdit>(this, "filebox", 720, 194, 170, 90);
    filebox->setReadOnly(true);
    filebox->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Filled with the model legend in Form_Load and cleared in designstate.
    eigenlabel = control<QLabel>(this, "eigenlabel", 900, 6, 224, 236);
    eigenlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    eigenlabel->setFont(fixed);

    // The identity boxes in one row, each with its own heading right above it: a heading made
    // of one text with blanks drifts off its box in a proportional font.
    QLineEdit **boxes[] = {&modelbox, &yearbox, &monthbox, &serialHbox, &serialLbox, &daybox, &prsensTbox, &dewarbox};
    // names and headings run parallel to boxes, eight entries each in the same order. The loop
    // bound of 8 depends on this.
    const char *names[] = {"modelbox", "yearbox", "monthbox", "serialHbox", "serialLbox", "daybox", "prsensTbox", "dewarbox"};
    const char *headings[] = {"model", "year", "month", "serialH", "serialL", "day", "pressenstype", "dewar"};
    // A step of 88 with a width of 84 leaves a 4-pixel gap. Box i starts at x = 8 + 88i, so
    // serialL (i = 4) starts at 360.
    constexpr int BoxStep = 88;
    constexpr int BoxWidth = 84;
    for (int i = 0; i < 8; ++i) {
        const int x = 8 + i * BoxStep;
        // Each heading is named after its box plus "label", for example "yearboxlabel". The
        // QByteArray temporary lives until the end of the full expression, so constData stays
        // valid during the call.
        label(this, headings[i], x, 122, BoxWidth, 18, (QByteArray(names[i]) + "label").constData());
        *boxes[i] = control<QLineEdit>(this, names[i], x, 140, BoxWidth, 26);
        (*boxes[i])->setFont(fixed);
    }
    // Each box's buttons under it: the date under year and month, "+1"/"-1" under serialL and day.
    todaybutton = button(this, "todaybutton", "set today", 8 + BoxStep, 170, BoxStep + BoxWidth, 26);
    // Under serialLbox: "+1" at x = 360 and "-1" at 404. Two 40-pixel buttons with a 4-pixel gap
    // fill the 84-pixel box width.
    plus1serinr = button(this, "plus1serinr", "+1", 8 + 4 * BoxStep, 170, 40, 26);
    min1serinum = button(this, "min1serinum", "-1", 8 + 4 * BoxStep + 44, 170, 40, 26);
    // The same pair under daybox, at x = 448 and 492.
    dateplus1 = button(this, "dateplus1", "+1", 8 + 5 * BoxStep, 170, 40, 26);
    datemin1 = button(this, "datemin1", "-1", 8 + 5 * BoxStep + 44, 170, 40, 26);

    label(this, "for copy and paste", 716, 122, 174, 18);
    // An edit line rather than a label, so the identity label can be selected and copied.
    sernrlabel = control<QLineEdit>(this, "sernrlabel", 716, 140, 174, 26);
    sernrlabel->setFont(fixed);

    specialdewarlabel = control<QLabel>(this, "specialdewarlabel", 8, 214, 170, 20);
    specialdewarwritebutton = button(this, "specialdewarwritebutton", "write direct in this pump", 8, 236, 170, 30);
    specialdewarlabel3 = label(this, "special dewar", 200, 214, 110, 20, "specialdewarlabel3");
    specialdewarCMbox = control<QLineEdit>(this, "specialdewarCMbox", 200, 238, 60, 26);
    dewartalcmlabel = label(this, "cm", 264, 242, 24, 20, "dewartalcmlabel");
    specialdewarlabel2 = label(this, "-18)*1.38=", 290, 242, 80, 20, "specialdewarlabel2");
    specialdewarTALbox = control<QLineEdit>(this, "specialdewarTALbox", 372, 238, 70, 26);
    // Read-only for the user; only specialdewarCMbox_Change writes the computed value here.
    specialdewarTALbox->setEnabled(false);
    specdewarframe = control<QGroupBox>(this, "specdewarframe", 460, 204, 250, 66);
    specdewarframe->setTitle(QStringLiteral("dewar text"));
    // A child of the group box, so its coordinates are relative to the frame. It is disabled
    // because only the +1 and -1 buttons beside it step its text.
    specdewartext = control<QLineEdit>(specdewarframe, "specdewartext", 8, 28, 120, 26);
    specdewartext->setEnabled(false);
    specdewartextPLUSbutton = button(specdewarframe, "specdewartextPLUSbutton", "+1", 136, 28, 48, 26);
    specdewartextMINbutton = button(specdewarframe, "specdewartextMINbutton", "-1", 190, 28, 48, 26);

    label(this, "edit", 8, 292, 30, 26);
    remarkbox = control<QLineEdit>(this, "remarkbox", 40, 290, 960, 28);
    remarkbox->setFont(fixed);
    // Focus events reach remarkbox_GotFocus and remarkbox_LostFocus through eventFilter.
    remarkbox->installEventFilter(this);
    Command1 = button(this, "Command1", "edit ready", 1010, 290, 112, 28);

    label(this, "this goes into file and pump", 8, 326, 300, 18);
    // A label with a white fill and a frame, so the line looks like a field that can be selected
    // with the mouse but not edited.
    serialstringbox = control<QLabel>(this, "serialstringbox", 8, 344, 1114, 28);
    serialstringbox->setFont(fixed);
    // Without auto-fill, a label does not paint its Window colour.
    serialstringbox->setAutoFillBackground(true);
    setbackground(serialstringbox, Qt::white);
    serialstringbox->setFrameShape(QFrame::Box);
    serialstringbox->setTextInteractionFlags(Qt::TextSelectableByMouse);

    label(this, "serialnrstring", 8, 386, 100, 26);
    serialnrstringfilebox = control<QLineEdit>(this, "serialnrstringfilebox", 110, 384, 420, 28);
    serialnrstringfilebox->setFont(fixed);
    label(this, "in EEprom", 540, 386, 100, 26);

    putinfilebutton = button(this, "putinfilebutton", "put in serNr.inc file (new line)", 8, 440, 250, 40);
    viewserincfilebutton = button(this, "viewserincfilebutton", "view SerNr.inc file", 268, 440, 180, 40);
    readthispumpbutton = button(this, "readthispumpbutton", "read this pump", 700, 440, 180, 40);
    progpumpbutton = button(this, "progpumpbutton", "put in file and in pump", 892, 440, 230, 40);

    // activated fires only on a user choice, never on setCurrentIndex. For that reason selectmodel
    // and selectdewar call their handlers themselves.
    connect(pumptypecombo, &QComboBox::activated, this, [this] { pumptypecombo_Click(); });
    connect(dewarcombo, &QComboBox::activated, this, [this] { dewarcombo_Click(); });
    connect(versionCombo, &QComboBox::activated, this, [this] { versionCombo_Click(); });
    connect(plus1serinr, &QPushButton::clicked, this, [this] { plus1serinr_Click(); });
    connect(min1serinum, &QPushButton::clicked, this, [this] { min1serinum_Click(); });
    connect(dateplus1, &QPushButton::clicked, this, [this] { dateplus1_Click(); });
    connect(datemin1, &QPushButton::clicked, this, [this] { datemin1_Click(); });
    connect(todaybutton, &QPushButton::clicked, this, [this] { todaybutton_Click(); });
    // textChanged fires on setText as well, so this handler relies on specialdewarcmbusy to ignore
    // the code's own writes.
    connect(specialdewarCMbox, &QLineEdit::textChanged, this, [this] { specialdewarCMbox_Change(); });
    // The identity texts as the production run takes them, whoever wrote them.
    connect(serialnrstringfilebox, &QLineEdit::textChanged, this,
            [](const QString &text) { core::shared().production.serialnrstringfilebox = text; });
    connect(specdewartextPLUSbutton, &QPushButton::clicked, this, [this] { specdewartextPLUSbutton_Click(); });
    connect(specdewartextMINbutton, &QPushButton::clicked, this, [this] { specdewartextMINbutton_Click(); });
    // Taking the focus moves it out of remarkbox, which runs remarkbox_LostFocus and composes the
    // lines again.
    connect(Command1, &QPushButton::clicked, this, [this] { Command1->setFocus(); });
    connect(getlastusedbutton, &QPushButton::clicked, this, [this] { getlastusedbutton_Click(); });
    connect(putinfilebutton, &QPushButton::clicked, this, [this] { putinfilebutton_Click(); });
    connect(viewserincfilebutton, &QPushButton::clicked, this, [this] { viewserincfilebutton_Click(); });
    connect(readthispumpbutton, &QPushButton::clicked, this, [this] { readthispumpbutton_Click(); });
    connect(specialdewarwritebutton, &QPushButton::clicked, this, [this] { specialdewarwritebutton_Click(); });
    connect(progpumpbutton, &QPushButton::clicked, this, [this] { progpumpbutton_Click(); });

    // Runs last, after every widget exists and is connected.
    designstate();
}

void braskoform::designstate()
{
    core::ProductionState &p = core::shared().production;
    // The caller's flag is saved and restored at the end, so a reset during the handler's own work
    // does not clear a flag the caller set.
    const bool busy = p.specialdewarcmbusy;
    p.specialdewarcmbusy = true;   // the design texts are no typed heights
    for (QComboBox *c : {portcombo, versionCombo, pumptypecombo, dewarcombo}) {
        // Blocks each combo while it is cleared, so no index-change signal fires on the way.
        const QSignalBlocker block(c);
        c->clear();
    }
    eigenlabel->clear();
    filebox->setPlainText(QString());
    lastusedlabel->clear();
    // Every box gets the unset text. Through its textChanged connection, serialnrstringfilebox
    // also copies it into the production state.
    for (QLineEdit *b : {modelbox, yearbox, monthbox, serialHbox, serialLbox, daybox, prsensTbox, dewarbox, sernrlabel,
                         specialdewarCMbox, specialdewarTALbox, remarkbox, serialnrstringfilebox})
        b->setText(unset);
    specdewartext->setText(QStringLiteral("special"));
    specialdewarlabel->setText(QStringLiteral("special dewar"));
    serialstringbox->clear();
    p.serialstringbox.clear();
    setbackground(remarkbox, Qt::white);
    // Design state shows every special-dewar widget; Form_Load hides them again.
    for (QWidget *w : {static_cast<QWidget *>(specialdewarlabel), static_cast<QWidget *>(specialdewarlabel2),
                       static_cast<QWidget *>(specialdewarlabel3), static_cast<QWidget *>(specialdewarCMbox),
                       static_cast<QWidget *>(dewartalcmlabel), static_cast<QWidget *>(specialdewarwritebutton),
                       static_cast<QWidget *>(specialdewarTALbox), static_cast<QWidget *>(specdewarframe)})
        w->setVisible(true);
    // With version 0, a later special-dewar choice keeps specdewarframe hidden, because that needs
    // a version above 861.
    PROGVersieNummer = 0;
    versionpart.clear();
    remarkroom = 0;
    p.specialdewarcmbusy = busy;
}

void braskoform::Form_Load()
{
    core::SharedState &s = core::shared();
    portcombo->addItems(identity::portlist());
    pumptypecombo->addItems(identity::modellist());
    eigenlabel->setText(identity::modellegend());
    versionCombo->addItems(serialbook::versionfolders());
    dewarcombo->addItems(identity::dewartable());
    {
        // This blocks the form's own signals only. The combo handlers listen to activated, which
        // setCurrentIndex(-1) does not emit, so no handler runs.
        const QSignalBlocker block(this);
        for (QComboBox *c : {portcombo, versionCombo, pumptypecombo, dewarcombo})
            c->setCurrentIndex(-1);
    }
    showspecialdewar(false);
    specialdewarwritebutton->setVisible(false);
    specdewarframe->setVisible(false);
    // Unless specialdewarcmbusy is set, this setText runs specialdewarCMbox_Change, which
    // reformats the height and computes its cal value.
    specialdewarCMbox->setText(QStringLiteral("51"));

    // While this flag is set, pumptypecombo_Click and versionCombo_Click return at once, so
    // getlastusedbutton_Click can fill the window without them.
    s.production.braskoformloading = true;
    if (std::optional<int> port = serialbook::proglistport()) {
        // A saved port outside the list gives -1, meaning no selection.
        portcombo->setCurrentIndex(*port >= 0 && *port < portcombo->count() ? *port : -1);
        getlastusedbutton_Click();
        // Cleared before composing, so handlers triggered from here on behave as they do for user
        // input.
        s.production.braskoformloading = false;
        updateserialstringbox();
    }
    // Cleared on both paths, including when no saved port list exists.
    s.production.braskoformloading = false;
}

void braskoform::Form_Unload()
{
    core::SharedState &s = core::shared();
    // Reset so that the next time the window is shown it asks about a pending identity again.
    m_pendingasked = false;
    // The choices are saved only on a production computer. A failed save is reported, and the
    // window is reset either way.
    if (s.paths.productioncomputer) {
        QString error;
        if (!serialbook::saveproglist(portcombo->currentIndex(), pumptypecombo->currentIndex(), versionCombo->currentIndex(),
                                      s.production.specialdewarliters, &error))
            platform::dialogs().message(QStringLiteral("braskoproglist.sys not saved: ") + error, QStringLiteral("Kaliver"));
    }
    designstate();
}

void braskoform::showEvent(QShowEvent *event)
{
    core::Form::showEvent(event);
    // Once the window stands on the screen, and once an opening (which loads it twice): a
    // production run's identity left pending.
    QTimer::singleShot(0, this, [this] {
        // Checked again when the timer fires, because the window may have closed in the meantime.
        // m_pendingasked keeps a second showing within the same opening from asking twice.
        if (isVisible() && !m_pendingasked && !sequencerunning()) {
            m_pendingasked = true;
            pendingquestion();
        }
    });
}

void braskoform::closeEvent(QCloseEvent *event)
{
    // Qt must not close the window by itself. Closing goes through the shared forms registry under
    // this window's object name instead.
    event->ignore();
    core::shared().forms.unload(objectName());
}

bool braskoform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == remarkbox && event->type() == QEvent::FocusIn)
        remarkbox_GotFocus();
    else if (watched == remarkbox && event->type() == QEvent::FocusOut)
        remarkbox_LostFocus();
    // The focus events are only observed: every event still passes to the base filter.
    return core::Form::eventFilter(watched, event);
}

void braskoform::box(const QString &text)
{
    platform::dialogs().message(text, QStringLiteral("Kaliver"));
}

identity::Boxes braskoform::boxes() const
{
    // A snapshot of the eight identity box texts exactly as they stand, without any checking.
    identity::Boxes b;
    b.model = modelbox->text();
    b.year = yearbox->text();
    b.month = monthbox->text();
    b.serialH = serialHbox->text();
    b.serialL = serialLbox->text();
    b.day = daybox->text();
    b.prsensT = prsensTbox->text();
    b.dewar = dewarbox->text();
    return b;
}

void braskoform::updatesernrlabel()
{
    sernrlabel->setText(identity::identitylabel(boxes()));
}

void braskoform::updateserialstringbox()
{
    // Nothing is composed until a dewar has been chosen.
    if (dewarbox->text() == unset)
        return;
    updatesernrlabel();
    identity::Extras x;
    x.remark = remarkbox->text();
    x.versionpart = versionpart;
    x.heightbox = specialdewarCMbox->text();
    x.volumebox = specdewartext->text();
    x.progversion = PROGVersieNummer;
    x.today = platform::clock().date();
    const identity::Composed c = identity::compose(boxes(), x);
    // Kept for updateremarkbox, which pads the remark to the room of the last composition.
    remarkroom = c.remarkroom;
    remarkbox->setText(c.remark);
    serialstringbox->setText(c.openline);
    // The open line goes both to the window and to the shared state. The identity line reaches the
    // shared state through serialnrstringfilebox's textChanged connection.
    core::shared().production.serialstringbox = c.openline;
    serialnrstringfilebox->setText(c.identityline);
}

void braskoform::updateremarkbox()
{
    if (dewarbox->text() == unset)
        return;
    remarkbox->setText(identity::repadremark(remarkbox->text(), remarkroom, sernrlabel->text()));
}

void braskoform::pumptypecombo_Click()
{
    if (core::shared().production.braskoformloading)
        return;
    const QString entry = pumptypecombo->currentText();
    // Entries that are empty or start with '-' are not models and change nothing.
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('-')))
        return;
    // The model box gets the entry's first character in single quotes; an entry starting with K
    // gives 'K'.
    modelbox->setText(QStringLiteral("'") + entry.left(1) + QStringLiteral("'"));
    updateserialstringbox();
}

void braskoform::showspecialdewar(bool special)
{
    // Toggles six widgets only. The write button and specdewarframe are set separately by each
    // caller.
    for (QWidget *w : {static_cast<QWidget *>(specialdewarlabel), static_cast<QWidget *>(specialdewarlabel2),
                       static_cast<QWidget *>(specialdewarlabel3), static_cast<QWidget *>(specialdewarCMbox),
                       static_cast<QWidget *>(dewartalcmlabel), static_cast<QWidget *>(specialdewarTALbox)})
        w->setVisible(special);
}

void braskoform::dewarcombo_Click()
{
    const int index = dewarcombo->currentIndex();
    // -1 means no dewar is selected.
    if (index < 0)
        return;
    core::SharedState &s = core::shared();
    // Held until released: the pump's own special-dewar values stay out of the decoder's way.
    s.refresh.refreshcounters[14] = 50;
    // The first character of the entry is appended to "0x0"; an entry starting with 3 gives
    // "0x03".
    dewarbox->setText(QStringLiteral("0x0") + dewarcombo->currentText().left(1));
    if (index == identity::SpecialDewar) {
        specialdewarlabel->setText(QStringLiteral("special dewar"));
        // The dewar text frame appears only for program versions above 861.
        specdewarframe->setVisible(PROGVersieNummer > 861);
        showspecialdewar(true);
        if (pumpconnected()) {
            specialdewarwritebutton->setVisible(true);
        } else {
            specialdewarwritebutton->setVisible(false);
            // With no pump connected, the height is the one whose (cm-18)*1.38 from the label
            // comes near 55: 55 / 1.38 + 18 = 57.86, rounded to 58, giving "58cm".
            specialdewarCMbox->setText(QString::number(identity::roundhalfeven(55 / 1.38 + 18)) + QStringLiteral("cm"));
        }
    } else {
        specdewarframe->setVisible(false);
        showspecialdewar(false);
        specialdewarlabel->setText(QStringLiteral("write direct dewartype"));
        specialdewarlabel->setVisible(true);
        specialdewarwritebutton->setVisible(true);
    }
    updateserialstringbox();
}

void braskoform::versionCombo_Click()
{
    // Refills the file box for the chosen version, except during Form_Load.
    if (!core::shared().production.braskoformloading)
        vulfilebox();
}

void braskoform::plus1serinr_Click()
{
    // The next number no pump holds and none may hold: a number booked, skipped or pending is
    // stepped over.
    QString high = serialHbox->text(), low = serialLbox->text();
    // high and low are passed by reference and come back holding the next free number.
    serialbook::nextfreeserial(high, low);
    serialHbox->setText(high);
    serialLbox->setText(low);
    updateserialstringbox();
}

void braskoform::min1serinum_Click()
{
    // Only the low part counts down; nothing here carries into serialHbox.
    serialLbox->setText(identity::countdown(serialLbox->text()));
    updateserialstringbox();
}

void braskoform::dateplus1_Click()
{
    daybox->setText(identity::dayup(daybox->text()));
    updateserialstringbox();
}

void braskoform::datemin1_Click()
{
    daybox->setText(identity::countdown(daybox->text()));
    updateserialstringbox();
}

void braskoform::todaybutton_Click()
{
    const QDate today = platform::clock().date();
    // Day, month and year each pass through twodigits before they are shown.
    daybox->setText(identity::twodigits(today.day()));
    monthbox->setText(identity::twodigits(today.month()));
    yearbox->setText(identity::twodigits(today.year()));
    updateserialstringbox();
}

void braskoform::specialdewarCMbox_Change()
{
    core::ProductionState &p = core::shared().production;
    // The handler's own setText below fires textChanged again. The busy flag stops that recursion
    // and also blocks the writes made in designstate.
    if (p.specialdewarcmbusy)
        return;
    p.specialdewarcmbusy = true;
    const QString text = specialdewarCMbox->text();
    specialdewarCMbox->setText(identity::heighttext(text));
    // The cal value is computed from the text as typed, not from the reformatted text.
    p.specialdewarcal = identity::specialdewarcal(text);
    specialdewarTALbox->setText(QString::number(p.specialdewarcal) + QStringLiteral("cal"));
    p.specialdewarcmbusy = false;
    updateserialstringbox();
}

void braskoform::specdewartextPLUSbutton_Click()
{
    specdewartext->setText(identity::volumeup(specdewartext->text()));
    // The liter value is kept in the production state, where Form_Unload saves it with the other
    // choices.
    core::shared().production.specialdewarliters = identity::volumeliters(specdewartext->text());
    updateserialstringbox();
}

void braskoform::specdewartextMINbutton_Click()
{
    specdewartext->setText(identity::volumedown(specdewartext->text()));
    core::shared().production.specialdewarliters = identity::volumeliters(specdewartext->text());
    updateserialstringbox();
}

void braskoform::remarkbox_GotFocus()
{
    // Grey while the remark is being edited, white again on LostFocus. Both cases compose the
    // lines again.
    setbackground(remarkbox, QColor(220, 220, 220));
    updateserialstringbox();
}

void braskoform::remarkbox_LostFocus()
{
    setbackground(remarkbox, Qt::white);
    updateserialstringbox();
}

void braskoform::animate(QPushButton *b)
{
    const QString caption = b->text();
    b->setText(QStringLiteral("|"));
    // The caption grows from one bar to ten, with a waittenth before each new bar, so there are
    // nine waits in total. The original caption is restored afterwards.
    while (b->text().size() < 10) {
        core::waittenth();
        b->setText(b->text() + QLatin1Char('|'));
    }
    b->setText(caption);
}

void braskoform::selectdewar()
{
    const std::optional<int> index = identity::dewarindex(dewarbox->text());
    if (!index)
        return;
    {
        // Selects the entry silently; the handler runs below only when the dewar value is valid.
        const QSignalBlocker block(dewarcombo);
        dewarcombo->setCurrentIndex(*index);
    }
    // An invalid dewar is shown as selected in the combo, but dewarbox keeps the value it already
    // has.
    if (!identity::invaliddewar(dewarbox->text()))
        dewarcombo_Click();
}

void braskoform::selectmodel()
{
    const QString modelchar = boxes().modelchar();
    // Uses the first item whose first character matches. An empty model character skips the search
    // and changes nothing.
    for (int i = 0; i < pumptypecombo->count() && !modelchar.isEmpty(); ++i) {
        if (pumptypecombo->itemText(i).left(1) == modelchar) {
            {
                const QSignalBlocker block(pumptypecombo);
                pumptypecombo->setCurrentIndex(i);
            }
            pumptypecombo_Click();
            return;
        }
    }
}

bool braskoform::selectversion(const QString &folder)
{
    // Only an exact match counts. If there is none, the combo and the file box are left unchanged
    // and the function returns false.
    const int index = versionCombo->findText(folder, Qt::MatchExactly);
    if (index < 0)
        return false;
    {
        const QSignalBlocker block(versionCombo);
        versionCombo->setCurrentIndex(index);
    }
    vulfilebox();
    return true;
}

} // namespace firmware
