/*
 * Turns a password into a salted one-way string and checks typed passwords against stored values.
 * PasswordCopy joins a marker, a random salt and the derived hash; PasswordMatches takes the same
 * string apart, derives again with its salt and compares. Stored values that do not have this form
 * are compared as plain text.
 */
#include "Passwords.h"

#include "Error.h"

#include <QByteArray>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {
const QLatin1String kMarker("#1");
constexpr int kSaltBytes = 12;
constexpr int kHashBytes = 24;
// Both byte counts are multiples of 3, so their base64 has no padding and fixed lengths: 12 bytes
// give 16 characters, 24 give 32, and with the marker 2 + 16 + 32 = 50.
constexpr int kSaltChars = kSaltBytes / 3 * 4;
constexpr int kHashChars = kHashBytes / 3 * 4;
constexpr int kStoredLength = 2 + kSaltChars + kHashChars;
static_assert(kStoredLength <= 50);

// The iteration count is not part of the stored string, so changing PasswordIterations would stop
// existing hashes from matching.
QByteArray derive(const QString &password, const QByteArray &salt)
{
    const QByteArray text = password.toUtf8();
    QByteArray hash(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          PasswordIterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(hash.data())) != 1)
        throw morvane::Error(QStringLiteral("Password hashing failed"));
    return hash;
}

// Decodes strict base64 of the expected length; empty when the text is anything else.
QByteArray decodeExact(QStringView text, int bytes)
{
    // Characters outside Latin-1 become question marks, which base64 does not contain, so such
    // text fails to decode.
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return result && result.decoded.size() == bytes ? result.decoded : QByteArray();
}
} // namespace

QString PasswordCopy(const QString &password)
{
    if (password.isEmpty())
        return {};
    // A new salt for each call makes equal passwords give different strings, so they can be
    // compared only through PasswordMatches.
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw morvane::Error(QStringLiteral("No random bytes for the password salt"));
    return kMarker + QString::fromLatin1(salt.toBase64()) +
           QString::fromLatin1(derive(password, salt).toBase64());
}

bool PasswordMatches(const QString &typed, const QVariant &stored)
{
    const QString value = stored.isNull() ? QString() : stored.toString();
    // An empty or null stored value matches only an empty entry, as PasswordCopy returns empty for
    // an empty password.
    if (value.isEmpty())
        return typed.isEmpty();
    if (value.size() == kStoredLength && value.startsWith(kMarker)) {
        const QStringView rest = QStringView(value).mid(kMarker.size());
        const QByteArray salt = decodeExact(rest.left(kSaltChars), kSaltBytes);
        const QByteArray hash = decodeExact(rest.mid(kSaltChars), kHashBytes);
        // A value that has the length and marker but does not decode falls through to the plain
        // comparison.
        if (!salt.isEmpty() && !hash.isEmpty()) {
            const QByteArray candidate = derive(typed, salt);
            return CRYPTO_memcmp(candidate.constData(), hash.constData(), kHashBytes) == 0;
        }
    }
    const QByteArray plain = value.toUtf8();
    const QByteArray text = typed.toUtf8();
    // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // buffers.
    return plain.size() == text.size() &&
           CRYPTO_memcmp(plain.constData(), text.constData(), std::size_t(plain.size())) == 0;
}
