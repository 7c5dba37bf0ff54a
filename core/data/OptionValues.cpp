/*
 * Holds the pointer through which the program reads the current options, and finds or makes the
 * private temporary folder. The fixed folder is tried first; if it fails the privacy test, a
 * randomly named one is made and listed for removal at exit.
 */
#include "OptionValues.h"

#include "Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const morvane::core::OptionValues *current = nullptr;

// Uses the effective user, the same one privateFolder compares the owner with; without an account
// entry the number serves as name.
QString userName()
{
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(geteuid());
}

// A folder only this user can reach: a real directory (no link), owned by the user, mode 0700 or
// narrower.
bool privateFolder(const QByteArray &path)
{
    struct stat st
    {
    };
    // lstat looks at a link itself, not its target. Mode 0750 leaves 050 under the mask and is
    // refused, 0700 leaves 0.
    if (lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

QString withSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QStringList &fallbackFolders()
{
    static QStringList folders;
    return folders;
}

} // namespace

const morvane::core::OptionValues *morvane::core::CurrentOptions()
{
    return current;
}

void morvane::core::SetCurrentOptions(const OptionValues *values)
{
    current = values;
}

void RemoveFallbackTempFolders()
{
    // The list is emptied as it is taken, so a second call finds nothing to remove.
    for (const QString &folder : std::exchange(fallbackFolders(), {}))
        QDir(folder).removeRecursively();
}

QString DefaultTempFolder(QString *error)
{
    const QString temp = withSeparator(QDir::tempPath());
    const QString folder = temp + u"CRM_temp-"_s + userName();
    const QByteArray path = QFile::encodeName(folder);
    // A folder left from an earlier run is welcome, but has to pass the same test as a new one.
    if (mkdir(path.constData(), 0700) == 0 || errno == EEXIST) {
        if (privateFolder(path))
            return withSeparator(folder);
    }
    if (error)
        *error = morvane::i18n::msgFormat(u"msgTempFolderNotPrivate"_s, folder);
    // mkdtemp replaces the six X in this buffer, so the folder's real name is read back from it.
    QByteArray pattern = path + "-XXXXXX";
    if (mkdtemp(pattern.data())) {
        if (fallbackFolders().isEmpty())
            qAddPostRoutine(RemoveFallbackTempFolders);
        fallbackFolders() << QFile::decodeName(pattern);
        return withSeparator(QFile::decodeName(pattern));
    }
    return withSeparator(folder); // no folder can be made; using the files will report it
}
