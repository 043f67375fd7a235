/*
 * Registers a bootload window double under "bootloadform". Its start click is recorded and then
 * behaves as a failed upload: one box, its port closed and, when a main window exists, the driver
 * link made again.
 */
#include "bootloaddouble.h"

#include "bootloadformbase.h"
#include "frmpump.h"
#include "standinlog.h"

#include "dialogs.h"

namespace mwtest {

namespace {

class bootloadform : public mainwindow::BootloadformBase {
public:
    void startbutton_Click() override
    {
        mainwindow::recordstandincall(QStringLiteral("bootloadform.startbutton_Click"));
        platform::dialogs().message(QStringLiteral("firmware upload through the bootloader is not built yet"),
                                    QStringLiteral("Kaliver"));
        MSComm1.close();
        // With no main window instance nothing is restarted, but the port is closed either way.
        if (auto *main = mainwindow::frmPump::instance())
            main->HERdriverinit();
    }
    void setlog(const QString &) override {}
    // The stand-in reads nothing: every marker may be the pump's.
    std::optional<QByteArray> readidentity() override { return std::nullopt; }

protected:
    void Form_Unload() override { MSComm1.close(); }
};

} // namespace

void registerBootloadDouble(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("bootloadform"), [] { return new bootloadform; });
}

} // namespace mwtest
