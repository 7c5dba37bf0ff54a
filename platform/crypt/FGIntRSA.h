#pragma once

#include "Error.h"

#include <QByteArray>

#include <gmpxx.h>

#include <stdexcept>

// Textbook RSA over bit strings, the block format of SecuredConnection.rsa. The plain bits get
// the marker "111" in front and are cut into blocks of (bits of the modulus - 1) bits; every
// cipher block takes exactly as many bits as the modulus, and the leading zeros of the whole
// are dropped before it is turned into bytes.

class CryptError : public morvane::Error
{
public:
    using Error::Error;
};

QByteArray RsaEncryptString(const QByteArray &plain, const mpz_class &exponent, const mpz_class &modulus);
QByteArray RsaDecryptString(const QByteArray &encrypted, const mpz_class &exponent, const mpz_class &modulus);
