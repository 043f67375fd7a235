#pragma once
// The USB access of the external AVR programmers. avrdude reaches an AVR-Dragon, Atmel-ICE or
// STK600 through libusb, which needs the udev rule 60-brevok-avr.rules to let the operator
// (not only root) open the device. The rule counts as installed when it lies in either of the
// system's rule folders; its installer copies it there (from beside itself) and reloads udev.
// It is the one step that needs the administrator, so it is started through pkexec, which runs
// it as root: the monitor starts only the copy in the fixed system folder the build installs it
// into, and only while no user but root can change that file or a folder on its way. Otherwise
// the administrator gets the rule's lines and its SHA-256 to put in place by hand; no advice ever
// names a file for root to run that the user could change.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace firmware::usbrule {

inline constexpr char RuleName[] = "60-brevok-avr.rules";
inline constexpr char InstallerName[] = "brevok-avr-rule-install";

// /etc/udev/rules.d and /usr/lib/udev/rules.d, unless replaced.
QStringList ruleFolders();
bool ruleInstalled();
// The installer in the fixed system folder, the one pkexec may run.
QString installerPath();
// Why the installer may not be started: empty when it may; else a line for the log.
QString installerProblem();
// The rule as the program carries it, and its SHA-256 in lower-case hexadecimal.
QByteArray ruleText();
QString ruleSha256();
// The log lines telling the administrator how to install the rule by hand: with sudo the
// installer in its system folder while root alone may change it, else the rule's lines and its
// sum to put into /etc/udev/rules.d.
QStringList byHand();
// Starts "pkexec <installer>" (the installer gets no arguments) and does not wait; false when
// it may not or could not be started.
bool startInstaller();

// Whether path (a file), every folder on its way and the file it leads to belong to root and
// only root may write them; why receives what is not.
bool rootOnly(const QString &path, QString *why = nullptr);

// Tests: other rule folders (empty: the system's), another installer (empty: the fixed one) and
// a starter that records the start.
using Starter = std::function<bool(const QString &program, const QStringList &args)>;
void setRuleFolders(const QStringList &folders);
void setInstallerPath(const QString &path);
void setStarter(Starter starter);

} // namespace firmware::usbrule
