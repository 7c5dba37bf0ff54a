/*
 * Derives an RSA key pair from two seeds with no random input, so programs that share the seeds
 * can read each other's files. FromSettingsFile checks the text form of the seeds, taking the
 * built-in value for each missing key, and passes the raw bytes to FromSeeds, which checks them
 * again and does the arithmetic.
 */
#include "RsaKeyPair.h"

#include "FGIntRSA.h"
#include "IniFile.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype SeedADigits = 18;
constexpr qsizetype SeedBBytes = 20;

// The first probable prime above the number made odd; the odd start itself is not a candidate.
mpz_class primeAfter(mpz_class start)
{
    // mpz_nextprime looks strictly above its argument: a start of 10 becomes 11 and gives 13.
    if (mpz_even_p(start.get_mpz_t()))
        start += 1;
    mpz_class prime;
    mpz_nextprime(prime.get_mpz_t(), start.get_mpz_t());
    if (prime == 2) // only odd candidates above the start are tried
        prime = 3;
    return prime;
}

bool isSeedA(const QByteArray &text)
{
    return text.size() == SeedADigits && !text.startsWith('0') &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QByteArray seedSetting(const morvane::ini::IniFile &ini, const char *key, const QByteArray &def)
{
    const QString section = QLatin1String(RsaSeedSection), name = QLatin1String(key);
    return ini.keyExists(section, name) ? ini.readString(section, name).toLatin1() : def;
}

CryptError badSetting(const QString &iniFile, const char *key, const char *form)
{
    return CryptError(std::string(key) + " in [" + RsaSeedSection + "] of " + iniFile.toStdString() +
                      " must be " + form);
}

} // namespace

QByteArray DefaultRsaSeedA()
{
    return QByteArrayLiteral("583920174639201857");
}

QByteArray DefaultRsaSeedB()
{
    return QByteArrayLiteral("Kq7#Vn2@Lp9!Xr4$Tz8\xC5");
}

RsaKeyPair RsaKeyPair::FromSeeds(const QByteArray &seedA, const QByteArray &seedB)
{
    if (!isSeedA(seedA))
        throw CryptError("The first RSA seed must be a number of 18 decimal digits");
    if (seedB.size() != SeedBBytes)
        throw CryptError("The second RSA seed must be 20 bytes long");

    const mpz_class a(seedA.constData(), 10);
    mpz_class b;
    mpz_import(b.get_mpz_t(), size_t(seedB.size()), 1, 1, 1, 0, seedB.constData());

    const mpz_class p = primeAfter(a), q = primeAfter(b);
    // With equal primes (p - 1) * (q - 1) would not be the totient of n, and decryption would not
    // restore the text.
    if (p == q)
        throw CryptError("The two RSA seeds lead to the same prime");

    RsaKeyPair pair;
    pair.n = p * q;
    pair.modbits = mpz_sizeinbase(pair.n.get_mpz_t(), 2);
    const mpz_class phi = (p - 1) * (q - 1);
    pair.e = 65537;
    // An exponent that shares a factor with phi has no inverse. phi is even, so steps of 2 keep e
    // odd.
    while (gcd(pair.e, phi) != 1)
        pair.e += 2;
    mpz_invert(pair.d.get_mpz_t(), pair.e.get_mpz_t(), phi.get_mpz_t());
    return pair;
}

RsaKeyPair RsaKeyPair::FromSettingsFile(const QString &iniFile)
{
    const morvane::ini::IniFile ini(iniFile);
    const QByteArray seedA = seedSetting(ini, RsaSeedAKey, DefaultRsaSeedA());
    if (!isSeedA(seedA))
        throw badSetting(iniFile, RsaSeedAKey, "18 decimal digits");

    const QByteArray hexB = seedSetting(ini, RsaSeedBKey, DefaultRsaSeedB().toHex());
    const QByteArray seedB = QByteArray::fromHex(hexB);
    // fromHex skips characters that are not hexadecimal digits, so the bytes are encoded again and
    // compared to find stray ones; toHex writes lower case.
    if (hexB.size() != 2 * SeedBBytes || seedB.toHex() != hexB.toLower())
        throw badSetting(iniFile, RsaSeedBKey, "40 hexadecimal digits");
    return FromSeeds(seedA, seedB);
}
