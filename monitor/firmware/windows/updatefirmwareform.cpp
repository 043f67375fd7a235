#include "updatefirmwareform.h"

#include "bootloadform.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"

#include "sharedstate.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace firmware {

updatefirmwareform::updatefirmwareform(QWidget *parent)
    : UpdatefirmwareformBase(parent), padbox(new QLineEdit(this)), Text1(new QPlainTextEdit(this)),
      skipcalcheck(new QCheckBox(QStringLiteral("skip calibr."), this)), m_log(Text1)
{
    setWindowTitle(QStringLiteral("AVR programmer"));
    padbox->setObjectName(QStringLiteral("padbox"));
    padbox->setReadOnly(true);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    skipcalcheck->setObjectName(QStringLiteral("skipcalcheck"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(padbox);
    layout->addWidget(skipcalcheck);
    layout->addWidget(Text1);
}

void updatefirmwareform::Form_Unload()
{
    m_log.setText(QString());
    skipcalcheck->setChecked(false);
}

void updatefirmwareform::setlog(const QString &text)
{
    m_log.setText(text);
}

void updatefirmwareform::setskipcalibration(bool on)
{
    skipcalcheck->setChecked(on);
}

void updatefirmwareform::textadd(const QString &display)
{
    m_log.textadd(display);
}

void updatefirmwareform::repairport(int &portisok)
{
    if (bootloadform *loader = bootloadwindow())
        loader->commands().repairport(portisok);
}

void updatefirmwareform::haalfilenamenEEN()
{
    core::SharedState &s = core::shared();
    s.paths.returndir = s.paths.startdir;
    FileSetSelector(firmwarestate().set, firmwarefolder(), &m_log, firmwarelog(4), filesethooks())
        .haalfilenamenEEN(s.pump.firmwareversioncopy);
}

void updatefirmwareform::haalfilenamenenextract(int moode, const QString &pakfile)
{
    (void)moode;
    (void)pakfile;
}

QString updatefirmwareform::sernr() const
{
    return firmwarestate().set.sernr;
}

} // namespace firmware
