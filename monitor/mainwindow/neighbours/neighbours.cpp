#include "calibrateformbase.h"
#include "graphicsform2base.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace mainwindow {

namespace {

template <class W>
W *named(QWidget *parent, const char *name, const QString &caption)
{
    auto *w = new W(caption, parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

GraphicsForm2Base::GraphicsForm2Base(QWidget *parent)
    : core::Form(parent),
      filesM00R00lCheck(named<QCheckBox>(this, "filesM00R00lCheck", QStringLiteral("Mxx-Rxx models"))),
      isM26check(named<QCheckBox>(this, "isM26check", QStringLiteral("M26"))),
      recordoption(named<QRadioButton>(this, "recordoption", QStringLiteral("Run-record"))),
      stopoption(named<QRadioButton>(this, "stopoption", QStringLiteral("STOP-save")))
{
}

CalibrateformBase::CalibrateformBase(QWidget *parent)
    : core::Form(parent),
      orvekcomputercheck(named<QCheckBox>(this, "orvekcomputercheck", QStringLiteral("orvek computer"))),
      braskocomputercheck(named<QCheckBox>(this, "braskocomputercheck", QStringLiteral("brasko computer"))),
      CalM00button(named<QPushButton>(this, "CalM00button",
                                      QStringLiteral("Callibrate ALL M22 parameters, while pump is OUT of LN2"))),
      restartbutton(named<QPushButton>(this, "restartbutton", QStringLiteral("RESET "))),
      Firmwareframe(named<QGroupBox>(this, "Firmwareframe", QStringLiteral("Firmware update"))),
      upgradefirmwarebutton(named<QPushButton>(Firmwareframe, "upgradefirmwarebutton", QStringLiteral("upgrade firmware"))),
      AVRCheck(named<QCheckBox>(Firmwareframe, "AVRCheck", QStringLiteral("AVR")))
{
    auto *frame = new QHBoxLayout(Firmwareframe);
    frame->addWidget(upgradefirmwarebutton);
    frame->addWidget(AVRCheck);
    connect(upgradefirmwarebutton, &QPushButton::clicked, this, [this] { upgradefirmwarebutton_Click(); });
}

} // namespace mainwindow
