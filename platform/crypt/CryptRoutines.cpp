/*
 * Keeps one encrypted connection string in a fixed-name file inside a folder and turns it back
 * into text. Both directions go through CryptString, which picks the exponent of the key pair for
 * encrypting or decrypting; the overloads without a key use one process-wide pair built from the
 * settings beside the executable. The writer checks the encrypted size against the same limit as
 * the reader, so it never saves a file the reader would refuse as too long.
 */
#include "CryptRoutines.h"

#include "AtomicSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QString securedFilePath(const QString &folder)
{
    return QDir(folder).filePath(QLatin1String(SecuredConnectionFileName));
}

} // namespace

namespace {
// The folder of the running program's executable; the library reads beside its client program.
QString executableFolder()
{
    // applicationDirPath() needs a QCoreApplication object; without one, the link of the running
    // process leads to the same executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(u"/proc/self/exe"_s).symLinkTarget()).absolutePath();
}
} // namespace

const RsaKeyPair &ProcessRsaKeyPair()
{
    // A local static is built once even when several threads arrive together. If building it
    // throws, the next call tries again.
    static const RsaKeyPair pair = RsaKeyPair::FromSettingsFile(executableFolder() + u"/Settings.ini"_s);
    return pair;
}

QByteArray CryptString(const QByteArray &text, bool encrypt, const RsaKeyPair &key)
{
    return encrypt ? RsaEncryptString(text, key.e, key.n) : RsaDecryptString(text, key.d, key.n);
}

QByteArray CryptString(const QByteArray &text, bool encrypt)
{
    return CryptString(text, encrypt, ProcessRsaKeyPair());
}

QString ReadSecuredConnectionFile(const QString &folder, const RsaKeyPair &key)
{
    QFile file(securedFilePath(folder));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw CryptError("Cannot read " + file.fileName().toStdString() + ": " +
                         file.errorString().toStdString());
    // One byte more than allowed tells a file that is too long, without reading the rest.
    const QByteArray bytes = file.read(SecuredConnectionMaxSize + 1);
    if (bytes.size() > SecuredConnectionMaxSize)
        throw CryptError(file.fileName().toStdString() + " is longer than " +
                         std::to_string(SecuredConnectionMaxSize) + " bytes");
    return QString::fromUtf8(CryptString(bytes, false, key));
}

QString ReadSecuredConnectionFile()
{
    return ReadSecuredConnectionFile(executableFolder(), ProcessRsaKeyPair());
}

void WriteSecuredConnectionFile(const QString &folder, const QString &text, const RsaKeyPair &key)
{
    const QByteArray bytes = CryptString(text.toUtf8(), true, key);
    // The limit applies to the encrypted bytes, which can outgrow the text: the marker adds three
    // bits and each block grows by one. Checking before the save leaves the disk untouched.
    if (bytes.size() > SecuredConnectionMaxSize)
        throw CryptError("The encrypted connection string takes " + std::to_string(bytes.size()) +
                         " bytes, more than the " + std::to_string(SecuredConnectionMaxSize) + " that " +
                         SecuredConnectionFileName + " may hold");
    const QString path = securedFilePath(folder);
    QString why;
    // The file holds the database password: readable by the user only, also when it replaces a
    // file that others could read.
    if (!morvane::files::saveAtomically(path, bytes, &why, S_IRUSR | S_IWUSR))
        throw CryptError("Cannot write " + path.toStdString() + ": " + why.toStdString());
}

void WriteSecuredConnectionFile(const QString &folder, const QString &text)
{
    WriteSecuredConnectionFile(folder, text, ProcessRsaKeyPair());
}
