#pragma once

#include <QByteArray>
#include <QString>

#include <gmpxx.h>

// The key pair of SecuredConnection.rsa, derived from two seeds: p is the first probable prime
// above seed A (a decimal number), q the same for seed B (bytes read as a base-256 number).
struct RsaKeyPair
{
    mpz_class n;
    mpz_class e;
    mpz_class d;
    size_t modbits = 0;

    // seedA: 18 decimal digits; seedB: 20 bytes. Throws CryptError on other seeds.
    static RsaKeyPair FromSeeds(const QByteArray &seedA, const QByteArray &seedB);

    // The seeds of [Security] in the ini file (RsaSeedA: 18 decimal digits, RsaSeedB: the
    // 20 bytes as 40 hexadecimal digits), the built-in ones where a key is missing.
    static RsaKeyPair FromSettingsFile(const QString &iniFile);
};

// The section and keys of the seeds in Settings.ini, and the built-in values they default to.
inline constexpr const char *RsaSeedSection = "Security";
inline constexpr const char *RsaSeedAKey = "RsaSeedA";
inline constexpr const char *RsaSeedBKey = "RsaSeedB";
QByteArray DefaultRsaSeedA();
QByteArray DefaultRsaSeedB();
