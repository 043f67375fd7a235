// The mode page's views, the remote-control page, the workstation boxes and the password page.
// What they compute lives in modeviews, modepictures, remotepage, workstations and
// passwordpage; here it meets the controls.
#include "calibrateform.h"

#include "modepictures.h"
#include "modeviews.h"
#include "passwordpage.h"
#include "remotepage.h"
#include "servicepages.h"
#include "workstations.h"

#include "frmpump.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

namespace calibration {

namespace {

using mainwindow::twips;

// The picture in its box, the box sized to hold it inside its frame.
void showpicture(QLabel *box, const QImage &image)
{
    if (box->pixmap().isNull())
        box->setPixmap(QPixmap::fromImage(image));
    const int frame = box->frameWidth();
    box->resize(image.width() + 2 * frame, image.height() + 2 * frame);
}

WorkstationWindow workstationwindow(calibrateform *w)
{
    return {w, [w] {
                qint16 factory = 10;
                w->settabblad(factory);
            }};
}

// A view's steps on the window's controls; the mode page's strip is the standard one.
void applymodeview(calibrateform *w, ModeView view)
{
    if (view == ModeView::Jumpers)
        showpicture(w->printpicture, printpictureimage());
    if (view == ModeView::DCsupply)
        showpicture(w->DCpicture, DCpictureimage());
    for (const ViewStep &step : viewsteps(view, StripHeight)) {
        if (step.kind == ViewStep::Read) {
            w->modetabstrip_Click();
            continue;
        }
        QWidget *c = w->control(step.control);
        if (!c)
            continue;
        if (step.kind == ViewStep::Hide) {
            c->hide();
            continue;
        }
        if (step.place) {
            const QRect &p = *step.place;
            c->move(twips(p.left()), twips(p.top()));
            if (p.width() > 0 && p.height() > 0)
                c->resize(twips(p.width()), twips(p.height()));
        }
        c->show();
        c->raise();
    }
}

// A send handler on its box: the box shows "0" for an empty text.
void sendbox(QLineEdit *box, qint32 reg)
{
    QString text = box->text();
    sendsetpoint(reg, text);
    if (text != box->text())
        box->setText(text);
}

} // namespace

void prepareservicepages(calibrateform *w)
{
    w->pswbox->setEchoMode(QLineEdit::Password);
    // All 16 switch positions side by side on the strip's width.
    w->modetabstrip->setUsesScrollButtons(false);
    w->modetabstrip->setStyleSheet(QStringLiteral(
        "QTabBar::tab { width: 22px; padding: 3px 0px; margin-right: 1px; border: 1px solid #a0a0a0;"
        " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px; background: #e4e4e4; }"
        " QTabBar::tab:selected { background: #ffffff; font-weight: bold; }"));
}

// ---- Mode page views

void calibrateform::viewmodesbutton_Click()
{
    applymodeview(this, ModeView::AllModes);
}

void calibrateform::Dconnectorbutton_Click()
{
    applymodeview(this, ModeView::Connector);
}

void calibrateform::showprintbutton_Click()
{
    applymodeview(this, ModeView::Jumpers);
}

void calibrateform::DCbutton_Click()
{
    applymodeview(this, ModeView::DCsupply);
}

void calibrateform::modetabstrip_Click()
{
    ModeTextBox box;
    // The box shows line ends as its own; the file's CR LF become them.
    box.text = [this] { return modestext->toPlainText(); };
    box.settext = [this](const QString &t) { modestext->setPlainText(QString(t).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))); };
    box.repaint = [this] { modestext->repaint(); };
    const bool strip = !modetabstrip->isHidden();
    // A section that could not be read leaves the one shown before.
    if (loadsection(sectionkey(strip, modetabstrip->currentIndex() + 1), box))
        m_modeshown = strip ? modetabstrip->currentIndex() + 1 : 0;
}

// ---- Remote-control page

void calibrateform::SetTemp_Click()
{
    sendbox(TempSet, rscTemprature);
}

void calibrateform::SetFlow_Click()
{
    sendbox(FlowSet, rscFlow);
}

void calibrateform::SetContr_Click()
{
    sendbox(ContrSet, rscControl);
}

void calibrateform::ponbutton_Click()
{
    sendswitch(QStringLiteral("pon"));
}

void calibrateform::pofbutton_Click()
{
    sendswitch(QStringLiteral("pof"));
}

// ---- Workstation boxes

void calibrateform::orvekcomputercheck_Click()
{
    orvekworkstation(orvekcomputercheck->isChecked(), workstationwindow(this));
}

void calibrateform::braskocomputercheck_Click()
{
    braskoworkstation(braskocomputercheck->isChecked(), workstationwindow(this));
}

// ---- Password page

void calibrateform::pswenterbutton_Click()
{
    QString box = pswbox->text();
    enterpassword(box);
    cal().pswbox = box;
    pswbox->setText(box);
}

void calibrateform::clrpswbutton_Click()
{
    QString box = pswbox->text();
    clearpassword(box);
    cal().pswbox = box;
    pswbox->setText(box);
}

void calibrateform::pswbox_KeyPress(int keyascii)
{
    QString box = pswbox->text();
    if (passwordkey(box, keyascii)) {
        cal().pswbox = box;
        pswbox->setText(box);
    }
}

} // namespace calibration
