/*
 * Edits the password box text in place and passes the result to the core password store, showing a
 * box when the store reports failure.
 */
#include "passwordpage.h"

#include "driverlink.h"
#include "userpassword.h"

namespace calibration {

namespace {

constexpr int MaxLength = 4;

void store(const QString &password)
{
    if (!core::setuserpassword(password))
        core::corebox(QStringLiteral("password NOT saved"), QStringLiteral("Kaliver"));
}

} // namespace

void enterpassword(QString &pswbox)
{
    // The cut happens before the empty check, so the box itself is left holding exactly what was
    // stored.
    if (pswbox.size() > MaxLength)
        pswbox.truncate(MaxLength);
    if (pswbox.isEmpty())
        return;
    store(pswbox);
}

void clearpassword(QString &pswbox)
{
    pswbox.clear();
    store(QString());
}

bool passwordkey(QString &pswbox, int keyascii)
{
    // Any other key is left to the box, signalled by false.
    if (keyascii != 13)
        return false;
    enterpassword(pswbox);
    return true;
}

} // namespace calibration
