#pragma once
// The USB access of the external AVR programmers. avrdude reaches an AVR-Dragon, Atmel-ICE or
// STK600 through libusb, which needs the udev rule 60-brevok-avr.rules to let the operator
// (not only root) open the device. The rule counts as installed when it lies in either of the
// system's rule folders; its installer, beside the monitor's program, copies it there and
// reloads udev. It is the one step that needs the administrator, so it is started through
// pkexec, which asks for the permission itself.

#include <QString>
#include <QStringList>
#include <functional>

namespace firmware::usbrule {

inline constexpr char RuleName[] = "60-brevok-avr.rules";
inline constexpr char InstallerName[] = "brevok-avr-rule-install";

// /etc/udev/rules.d and /usr/lib/udev/rules.d, unless replaced.
QStringList ruleFolders();
bool ruleInstalled();
// The installer beside the program.
QString installerPath();
// Starts "pkexec <installer>" (the installer gets no arguments) and does not wait; false when
// it could not be started.
bool startInstaller();

// Tests: other rule folders (empty: the system's) and a starter that records the start.
using Starter = std::function<bool(const QString &program, const QStringList &args)>;
void setRuleFolders(const QStringList &folders);
void setStarter(Starter starter);

} // namespace firmware::usbrule
