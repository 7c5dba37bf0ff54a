#pragma once

#include <QString>
#include <QVariant>

// The form a worker's password is kept in (xr_Contact.Passwd): empty for no password, else
// "#1" + base64 of a random 12-byte salt + base64 of the first 24 bytes of
// PBKDF2-HMAC-SHA256(password, salt, PasswordIterations): 50 characters, longer than any
// password the login accepts, so it is never mistaken for one. 100 000 rounds cost some 30 ms.
inline constexpr int PasswordIterations = 100000;

QString PasswordCopy(const QString &password);

// Whether a typed password matches a stored value: an empty (or null) value matches only an
// empty text; the hashed form is checked in constant time; any other value is a password kept
// as plain text by earlier versions and must be typed exactly.
bool PasswordMatches(const QString &typed, const QVariant &stored);
