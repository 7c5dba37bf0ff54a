#pragma once

#include "FGIntRSA.h"
#include "RsaKeyPair.h"

#include <QByteArray>
#include <QString>

// The encrypted connection string, SecuredConnection.rsa: the encrypted bytes and nothing else,
// at most SecuredConnectionMaxSize of them.
inline constexpr qsizetype SecuredConnectionMaxSize = 1024;
inline constexpr const char *SecuredConnectionFileName = "SecuredConnection.rsa";

// The process's key pair, built on first use from the seeds of Settings.ini in the program folder.
const RsaKeyPair &ProcessRsaKeyPair();

// Encrypts with (e, n) or decrypts with (d, n).
QByteArray CryptString(const QByteArray &text, bool encrypt);
QByteArray CryptString(const QByteArray &text, bool encrypt, const RsaKeyPair &key);

// The connection string of SecuredConnection.rsa in the folder of the running program (also when
// called inside the call-centre library); empty when the file does not exist. Throws CryptError
// for a file that cannot be read or is longer than SecuredConnectionMaxSize.
QString ReadSecuredConnectionFile();
QString ReadSecuredConnectionFile(const QString &folder, const RsaKeyPair &key);

// Writes the connection string encrypted as SecuredConnection.rsa into the folder, through a
// temporary file and a rename. Throws CryptError when the encrypted bytes would be longer than
// SecuredConnectionMaxSize or the file cannot be written; an existing file is then left as it was.
void WriteSecuredConnectionFile(const QString &folder, const QString &text);
void WriteSecuredConnectionFile(const QString &folder, const QString &text, const RsaKeyPair &key);
