/*
 * Turns a password into the text that is stored and checks a typed password against that text.
 * PasswordCopy draws a salt and joins marker, salt and hash; PasswordMatches cuts such a text
 * apart, repeats derive with the same salt and compares the bytes. Both reach OpenSSL through
 * crypto(), which throws when the library or one of its functions is not found.
 */
#include "Passwords.h"

#include "Error.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <stdexcept>

namespace {

// OpenSSL is not linked: only a password check or a new password needs it, so a start loads it no
// sooner than the login. The declarations come from its headers; the calls from its library.
struct TCrypto
{
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
};

const TCrypto &crypto()
{
    // Initialised once per run, so a failed load is not tried again: later calls find the same
    // null pointers and throw below. The library is never closed, which keeps the function
    // pointers valid.
    static const TCrypto loaded = [] {
        TCrypto calls;
        // The major version of the library's interface.
        if (void *library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL)) {
            calls.pbkdf2 =
                reinterpret_cast<decltype(&PKCS5_PBKDF2_HMAC)>(::dlsym(library, "PKCS5_PBKDF2_HMAC"));
            calls.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(::dlsym(library, "EVP_sha256"));
            calls.randomBytes = reinterpret_cast<decltype(&RAND_bytes)>(::dlsym(library, "RAND_bytes"));
        }
        return calls;
    }();
    if (!loaded.pbkdf2 || !loaded.sha256 || !loaded.randomBytes)
        throw morvane::Error(QStringLiteral("The OpenSSL library libcrypto.so.3 cannot be loaded"));
    return loaded;
}

// Compares without stopping at the first difference, so the time taken tells nothing of the text.
bool sameBytes(const char *a, const char *b, std::size_t size)
{
    // volatile makes the compiler carry out each read and write, so it cannot end the loop once a
    // difference is known.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

const QLatin1String kMarker("#1");
constexpr int kSaltBytes = 12;
constexpr int kHashBytes = 24;
// Base64 turns 3 bytes into 4 characters, without padding because both sizes divide by 3: 12 bytes
// give 16 characters, 24 give 32, and with the marker 2 + 16 + 32 = 50.
constexpr int kSaltChars = kSaltBytes / 3 * 4;
constexpr int kHashChars = kHashBytes / 3 * 4;
constexpr int kStoredLength = 2 + kSaltChars + kHashChars;
static_assert(kStoredLength <= 50);

QByteArray derive(const QString &password, const QByteArray &salt)
{
    const QByteArray text = password.toUtf8();
    QByteArray hash(kHashBytes, '\0');
    const TCrypto &c = crypto();
    // OpenSSL answers 1 for success; anything else must not pass on the zero-filled hash.
    if (c.pbkdf2(text.constData(), int(text.size()),
                 reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                 PasswordIterations, c.sha256(), kHashBytes,
                 reinterpret_cast<unsigned char *>(hash.data())) != 1)
        throw morvane::Error(QStringLiteral("Password hashing failed"));
    return hash;
}

// Decodes strict base64 of the expected length; empty when the text is anything else.
QByteArray decodeExact(QStringView text, int bytes)
{
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return result && result.decoded.size() == bytes ? result.decoded : QByteArray();
}
} // namespace

QString PasswordCopy(const QString &password)
{
    // No salt or hash for an empty password: PasswordMatches takes an empty stored value as no
    // password.
    if (password.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, '\0');
    if (crypto().randomBytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw morvane::Error(QStringLiteral("No random bytes for the password salt"));
    // The fresh salt makes two copies of one password differ, so compare through PasswordMatches,
    // not text with text.
    return kMarker + QString::fromLatin1(salt.toBase64()) +
           QString::fromLatin1(derive(password, salt).toBase64());
}

bool PasswordMatches(const QString &typed, const QVariant &stored)
{
    const QString value = stored.isNull() ? QString() : stored.toString();
    if (value.isEmpty())
        return typed.isEmpty();
    // A value with the right length and marker whose salt or hash does not decode falls through to
    // the plain comparison.
    if (value.size() == kStoredLength && value.startsWith(kMarker)) {
        const QStringView rest = QStringView(value).mid(kMarker.size());
        const QByteArray salt = decodeExact(rest.left(kSaltChars), kSaltBytes);
        const QByteArray hash = decodeExact(rest.mid(kSaltChars), kHashBytes);
        if (!salt.isEmpty() && !hash.isEmpty()) {
            const QByteArray candidate = derive(typed, salt);
            return sameBytes(candidate.constData(), hash.constData(), kHashBytes);
        }
    }
    const QByteArray plain = value.toUtf8();
    const QByteArray text = typed.toUtf8();
    // The sizes are compared first because sameBytes reads the same number of bytes from both.
    return plain.size() == text.size() &&
           sameBytes(plain.constData(), text.constData(), std::size_t(plain.size()));
}
