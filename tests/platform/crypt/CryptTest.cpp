/*
 * Holds the number-based RSA code against the bit-string version, first on good texts and then on
 * damaged bytes, and checks how keys grow out of seeds and how the secured connection file is read
 * and written. Most tests share one default key; a toy key adds short blocks, so that block
 * borders fall in many places. The file tests each use a folder of their own, and they compare
 * whole files, which works because encryption gives the same bytes for the same text and key.
 */
#include "BitStringRsa.h"
#include "CryptRoutines.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// Deriving the key means a search for primes, so it is done once and then shared.
const RsaKeyPair &defaultKey()
{
    static const RsaKeyPair key = RsaKeyPair::FromSeeds(DefaultRsaSeedA(), DefaultRsaSeedB());
    return key;
}

// A toy key (61 x 53) whose 11-bit blocks make every text span many blocks.
RsaKeyPair toyKey()
{
    // n = 61 * 53 = 3233 lies between 2048 and 4095 and so has 12 bits. 17 * 2753 = 46801 leaves 1
    // when divided by 60 * 52 = 3120, so d undoes e.
    RsaKeyPair key;
    key.n = 3233;
    key.e = 17;
    key.d = 2753;
    key.modbits = 12;
    return key;
}

// A fixed seed gives the same bytes on each run, as the standard lays down mt19937's output
// exactly.
QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(gen() & 0xFF);
    return bytes;
}

QString newFolder(const QString &name)
{
    const QString folder = morvane::test::scratchDir() + u'/' + name;
    QDir().mkpath(folder);
    return folder;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lengths are given where a literal holds zero bytes, which would otherwise end it early. Zeros in
// front test that they are not lost as padding. 27 bytes make 219 bits with the marker and spill
// into a second block of the default key.
std::vector<QByteArray> plainTexts()
{
    return {QByteArray(),
            QByteArray("a"),
            QByteArray("\xFF"),
            QByteArray("\xFF\xFF\x00\x01", 4),
            QByteArray(1, '\0'),
            QByteArray("\x00\x00\x07", 3),
            QByteArray("Provider=PostgreSQL;Host=db;Port=5432;Database=crm;User ID=crm;Password=s;e=\"c\""),
            QStringLiteral("Пароль=секрет").toUtf8(),
            randomBytes(26, 1), // with the marker, exactly 211 bits: one block of the default key
            randomBytes(27, 2),
            randomBytes(300, 3)};
}

TEST(FGIntRSA, MatchesTheBitStringAlgorithmsOnATableOfTexts)
{
    for (const RsaKeyPair &key : {defaultKey(), toyKey()}) {
        for (const QByteArray &plain : plainTexts()) {
            const QByteArray encrypted = RsaEncryptString(plain, key.e, key.n);
            EXPECT_EQ(encrypted, bitstring::encrypt(plain, key.e, key.n)) << plain.toHex().constData();
            EXPECT_EQ(RsaDecryptString(encrypted, key.d, key.n), plain) << plain.toHex().constData();
            EXPECT_EQ(bitstring::decrypt(encrypted, key.d, key.n), plain);

            // Every cipher block is exactly modbits bits before the leading zeros go.
            const std::string blocks = bitstring::encryptBlocks(plain, key.e, key.n);
            const size_t k = key.modbits - 1;
            // Checked before the count, because the division there would hide a remainder. The
            // count is the text's bits plus 3 for the marker, rounded up to blocks: 27 bytes under
            // the toy key give (219 + 10) / 11 = 20.
            EXPECT_EQ(blocks.size() % key.modbits, 0u);
            EXPECT_EQ(blocks.size() / key.modbits, (3 + 8 * size_t(plain.size()) + k - 1) / k);
        }
    }
}

// Such bytes have no right plain text, so the two implementations are compared with each other.
// The 0xFF bytes give 12-bit blocks of 4095, above the toy modulus of 3233.
TEST(FGIntRSA, DecryptionOfDamagedBytesMatchesTheBitStringAlgorithm)
{
    std::vector<QByteArray> damaged{QByteArray(), QByteArray(5, '\0'), QByteArray("\x01"),
                                    QByteArray(40, '\xFF')};
    for (unsigned seed = 10; seed < 30; ++seed)
        damaged.push_back(randomBytes(int(seed), seed));
    for (const RsaKeyPair &key : {defaultKey(), toyKey()})
        for (const QByteArray &bytes : damaged)
            EXPECT_EQ(RsaDecryptString(bytes, key.d, key.n), bitstring::decrypt(bytes, key.d, key.n))
                << bytes.toHex().constData();
}

// Blocks are one bit shorter than the modulus, and 1 and 0 are written with a single bit, which
// leaves a block of length 0.
TEST(FGIntRSA, RefusesAModulusWithoutRoomForABlock)
{
    EXPECT_THROW(RsaEncryptString("x", 3, 1), CryptError);
    EXPECT_THROW(RsaDecryptString("x", 3, 0), CryptError);
}

// The prime search of the key pair, done step by step.
mpz_class searchPrime(mpz_class n)
{
    // The start itself is not tested: an odd one moves on by 2 and an even one by 3, so
    // 100000000000000002 and 100000000000000003 both have 100000000000000005 as their first
    // candidate.
    if (n % 2 == 0)
        n += 1;
    do
        n += 2;
    while (mpz_probab_prime_p(n.get_mpz_t(), 30) == 0);
    return n;
}

TEST(RsaKeyPair, DerivesPrimesAndExponentsFromTheSeeds)
{
    const QByteArray seedB = DefaultRsaSeedB();
    mpz_class b;
    // Seed B counts as one 20-byte number, most significant byte first.
    mpz_import(b.get_mpz_t(), 20, 1, 1, 1, 0, seedB.constData());
    // 100000000000000003 is itself prime: the odd start is never a candidate.
    const mpz_class p = searchPrime(mpz_class("100000000000000003")), q = searchPrime(b);
    ASSERT_NE(p, mpz_class("100000000000000003"));

    for (const char *seedA : {"100000000000000002", "100000000000000003"}) {
        const RsaKeyPair key = RsaKeyPair::FromSeeds(seedA, seedB);
        EXPECT_EQ(key.n, p * q) << seedA;
        EXPECT_EQ(key.modbits, mpz_sizeinbase(key.n.get_mpz_t(), 2));
        const mpz_class phi = (p - 1) * (q - 1);
        EXPECT_EQ(mpz_class(key.e * key.d % phi), 1);
        // Each odd number from 65537 up to e must share a factor with phi, which makes e the first
        // that fits. With e = 65537 the loop has nothing to check.
        for (mpz_class e = 65537; e < key.e; e += 2)
            EXPECT_NE(gcd(e, phi), 1);
    }
}

TEST(RsaKeyPair, RefusesSeedsOfAnotherForm)
{
    // In turn: too short, one digit too long, a letter at the end, and a zero in front. The
    // accepted seeds have 18 digits.
    for (const char *seedA : {"12345", "1234567890123456789", "05392017463920185x", "058392017463920185"})
        EXPECT_THROW(RsaKeyPair::FromSeeds(seedA, DefaultRsaSeedB()), CryptError) << seedA;
    EXPECT_THROW(RsaKeyPair::FromSeeds(DefaultRsaSeedA(), "short"), CryptError);
}

TEST(RsaKeyPair, SeedsComeFromTheSecuritySectionOfSettingsIni)
{
    const QString folder = newFolder(u"seeds"_s);
    const QString ini = folder + u"/Settings.ini"_s;
    // No file, or a file without the section: the built-in seeds.
    EXPECT_EQ(RsaKeyPair::FromSettingsFile(ini).n, defaultKey().n);
    morvane::ini::writeProfileString(ini, u"Connection"_s, u"ConnectionString"_s, u"SECURED"_s);
    EXPECT_EQ(RsaKeyPair::FromSettingsFile(ini).n, defaultKey().n);

    // Each seed falls back on its own: with A set and B absent, the built-in B is used.
    morvane::ini::writeProfileString(ini, u"Security"_s, u"RsaSeedA"_s, u"777777777777777777"_s);
    const RsaKeyPair changedA = RsaKeyPair::FromSettingsFile(ini);
    EXPECT_NE(changedA.n, defaultKey().n);
    EXPECT_EQ(changedA.n, RsaKeyPair::FromSeeds("777777777777777777", DefaultRsaSeedB()).n);

    // Byte 0xE9 is outside ASCII, and the file holds the seed as hex, 40 digits for 20 bytes. The
    // lower-case section and key names must be found as well.
    const QByteArray otherB("Another seed, 20 b\xE9!");
    morvane::ini::writeProfileString(ini, u"security"_s, u"rsaseedb"_s,
                                     QString::fromLatin1(otherB.toHex().toUpper()));
    const RsaKeyPair changedBoth = RsaKeyPair::FromSettingsFile(ini);
    EXPECT_EQ(changedBoth.n, RsaKeyPair::FromSeeds("777777777777777777", otherB).n);
    const QByteArray plain("Provider=SQLite;Data Source=crm.db");
    EXPECT_NE(CryptString(plain, true, changedBoth), CryptString(plain, true, defaultKey()));

    // One byte, 40 characters that are not hex, and 21 bytes. A bad seed must give an error that
    // names its key, not fall back silently to the built-in one.
    for (const QString &bad : {u"41"_s, u"zz"_s.repeated(20), u"41"_s.repeated(21)}) {
        morvane::ini::writeProfileString(ini, u"Security"_s, u"RsaSeedB"_s, bad);
        try {
            RsaKeyPair::FromSettingsFile(ini);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const CryptError &e) {
            EXPECT_NE(std::string(e.what()).find("RsaSeedB"), std::string::npos);
        }
    }
}

TEST(SecuredConnectionFile, RoundTripsThroughTheFile)
{
    const QString folder = newFolder(u"roundtrip"_s);
    const QString file = folder + u"/SecuredConnection.rsa"_s;
    // The second literal is split because "\xFFabc" would be read as one long hex escape.
    const QString texts[] = {QString(),
                             QString::fromLatin1("\xFF"
                                                 "abc"),
                             u"Provider=SQLite;Data Source=/home/u/Мои файлы/crm.db"_s};
    for (const QString &text : texts) {
        WriteSecuredConnectionFile(folder, text, defaultKey());
        const QByteArray bytes = readBytes(file);
        // Even an empty text gives bytes, because the marker is encrypted with it.
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes, CryptString(text.toUtf8(), true, defaultKey()));
        EXPECT_EQ(ReadSecuredConnectionFile(folder, defaultKey()), text);
    }
    // Nothing else, such as a temporary file, may stay beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"SecuredConnection.rsa"_s});
}

TEST(SecuredConnectionFile, SameTextGivesSameBytes)
{
    const QByteArray plain("Provider=SQLite;Data Source=crm.db");
    EXPECT_EQ(CryptString(plain, true, defaultKey()), CryptString(plain, true, defaultKey()));
}

// A changed seed or block format could still round-trip; comparing with stored bytes shows the
// change.
TEST(SecuredConnectionFile, GoldenBytesOfTheBuiltInSeeds)
{
    const QByteArray golden = readBytes(QStringLiteral(CRYPT_GOLDEN_DIR "/default-seeds.rsa"));
    const QByteArray plain("Provider=SQLite;Data Source=/var/lib/morvane/crm.db");
    EXPECT_EQ(CryptString(plain, true, defaultKey()), golden);
    EXPECT_EQ(CryptString(golden, false, defaultKey()), plain);
}

TEST(SecuredConnectionFile, MissingFileGivesEmptyText)
{
    EXPECT_EQ(ReadSecuredConnectionFile(newFolder(u"empty"_s), defaultKey()), QString());
}

TEST(SecuredConnectionFile, ReaderRefusesAFileLongerThanItsBuffer)
{
    const QString folder = newFolder(u"long"_s);
    // A file of exactly the limit has to be read, even if its bytes decrypt to no sensible text.
    // One byte more is refused with the limit of 1024 in the message.
    writeBytes(folder + u"/SecuredConnection.rsa"_s, randomBytes(SecuredConnectionMaxSize, 5));
    EXPECT_NO_THROW(ReadSecuredConnectionFile(folder, defaultKey()));
    writeBytes(folder + u"/SecuredConnection.rsa"_s, randomBytes(SecuredConnectionMaxSize + 1, 5));
    try {
        ReadSecuredConnectionFile(folder, defaultKey());
        FAIL() << "no error";
    } catch (const CryptError &e) {
        EXPECT_NE(std::string(e.what()).find("1024"), std::string::npos);
    }
}

TEST(SecuredConnectionFile, WriterRefusesTooLongAResultAndKeepsTheOldFile)
{
    const QString folder = newFolder(u"writer"_s);
    WriteSecuredConnectionFile(folder, u"Data Source=old.db"_s, defaultKey());
    const QByteArray before = readBytes(folder + u"/SecuredConnection.rsa"_s);
    // Readable by the user only, also after replacing a file others could read.
    for (int round = 0; round < 2; ++round) {
        // The first round checks the file as written, then opens it to 0644 and writes it again.
        // The second finds 0600 only if that write did not keep the old mode.
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder + u"/SecuredConnection.rsa"_s).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ::chmod(QFile::encodeName(folder + u"/SecuredConnection.rsa"_s).constData(), 0644);
        WriteSecuredConnectionFile(folder, u"Data Source=old.db"_s, defaultKey());
    }

    // The largest text that fits, and one character more.
    QString text;
    // An x is one byte in UTF-8, so the text grows by single bytes until one more would push the
    // result over the limit.
    while (CryptString((text + u'x').toUtf8(), true, defaultKey()).size() <= SecuredConnectionMaxSize)
        text += u'x';
    ASSERT_GT(text.size(), 900);
    WriteSecuredConnectionFile(folder, text, defaultKey());
    EXPECT_EQ(ReadSecuredConnectionFile(folder, defaultKey()), text);

    // Puts the old text back, so that the refused write can be shown to leave the file byte for
    // byte as it was.
    WriteSecuredConnectionFile(folder, u"Data Source=old.db"_s, defaultKey());
    EXPECT_THROW(WriteSecuredConnectionFile(folder, text + u'x', defaultKey()), CryptError);
    EXPECT_EQ(readBytes(folder + u"/SecuredConnection.rsa"_s), before);

    EXPECT_THROW(WriteSecuredConnectionFile(folder + u"/missing"_s, u"x"_s, defaultKey()), CryptError);
}

} // namespace
