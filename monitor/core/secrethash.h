#pragma once
// Salted PBKDF2 hashes of the secrets the monitor checks (the factory access codes, the user
// password), so that none is kept in the clear. Text form, one line:
//     pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>

#include <QString>

namespace core {

// A new hash of secret with a fresh random salt.
QString hashsecret(const QString &secret);
// True when text has the form of a hash (it may still be damaged).
bool ishashtext(const QString &text);
// True when text is a sound hash as hashsecret makes them, with this program's own iteration
// count: a file that only this program writes holds no other (a larger count would make every
// check slow).
bool isownhash(const QString &text);
// True when entry is the secret that stored was made from. The keys are compared in constant
// time; a damaged hash matches nothing.
bool matchessecret(const QString &stored, const QString &entry);

} // namespace core
