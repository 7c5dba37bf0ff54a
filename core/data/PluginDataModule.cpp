/*
 * Finds the plug-in libraries in PluginFolder and loads them on request. FindPlugins opens each
 * file just long enough to ask GetInfo for its type and caption, and fills m_list; LoadPlugin
 * later takes an id from that list, opens the library again and keeps its handle. Both pass
 * through checkFile and then openChecked, which share one open descriptor, so the file that was
 * checked is the file that is loaded even if its name has been given to another meanwhile.
 * FindPlugins has to run first, since it fills the list and opens the registrations that checkFile
 * reads.
 */
#include "PluginDataModule.h"

#include "DataModuleLists.h"
#include "PluginSwitch.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace list_types;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

TdmPlugin *dmPlugin = nullptr;

namespace {

const QString loaderSection = u"PluginLoader"_s;

// Owned by the program's user (or root) and writable by nobody else.
bool safeOwnerAndMode(const struct stat &st)
{
    // Mode 0644 or 0755 passes; 0664 fails on the group's write bit and 0646 on the others'.
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Owns one descriptor and closes it when destroyed; a negative number means none, as 0 is a valid
// descriptor. It cannot be copied, because two owners would close the same number twice, and the
// second close could hit a file opened in between.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool readAll(int fd, QByteArray &content)
{
    content.clear();
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone. A call
        // interrupted by a signal is repeated; after any other error content holds only the part
        // read so far.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        content.append(buffer, n);
        offset += n;
    }
}

// The loader matches already loaded libraries by the name they were opened with; every load
// through a descriptor gets a name of its own ("/proc/self/fd//7", "/proc/self/fd///7" ...).
QByteArray descriptorPath(int fd)
{
    // Descriptor numbers are reused once closed, so the number alone would not tell two loads
    // apart. The kernel ignores repeated slashes, so each spelling still leads to the same
    // descriptor.
    static int loads = 0;
    return "/proc/self/fd" + QByteArray(++loads, '/') + QByteArray::number(fd);
}

} // namespace

// Carries the open descriptor from checkFile to openChecked, so it must live until dlopen has
// returned. A loaded library stays mapped after the descriptor is closed.
struct TdmPlugin::Checked
{
    QString fileName;
    FileDescriptor fd;
    QString error; // the log line of a refused file
};

TdmPlugin::TdmPlugin(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), LogFolder(ProgramFolder() + u"Logs/"_s), m_connection(connection)
{
    setObjectName(u"dmPlugin"_s);
    cdPlugin = CreateList(this, "cdPlugin", u"SELECT * FROM xr_Plugin"_s,
                          {{"CRC", Str, 20, true}, {"FileName", Str, 100, true}, {"Hash", Str, 64}});
    WireWriterWithText(*cdPlugin, modify, u"xr_plugin"_s,
                       u"Невозможно удалить модуль расширения.\nВозможные причины:\n - неизвестны"_s);
    dsPlugin = new morvane::db::DataSource(cdPlugin, this);
    dsPlugin->setObjectName(u"dsPlugin"_s);
}

void TdmPlugin::Open(morvane::db::DataSet &list)
{
    OpenList(m_connection, list);
}

void TdmPlugin::WriteLog(const QString &line, const QString &section)
{
    // One log serves all sections, and each call writes it out whole. QSaveFile replaces the old
    // file only at commit, so a complete log, up to the last line written, is on disk even if a
    // library then brings the program down.
    m_log << line;
    QDir().mkpath(LogFolder);
    QSaveFile file(QDir(LogFolder).filePath(section + u"Log.txt"_s));
    if (!file.open(QIODevice::WriteOnly))
        return; // the log is a help for the administrator; the program goes on without it
    file.write((m_log.join(u'\n') + u'\n').toUtf8());
    file.commit();
}

// Checks the folder, then the file, then its registration. Each refusal sets file.error, which the
// callers log; on success the descriptor stays open for openChecked.
bool TdmPlugin::checkFile(const QString &fileName, Checked &file)
{
    file.fileName = fileName;
    struct stat folder
    {
    };
    // The folder counts as well as the file: write access to a folder is enough to replace the
    // files in it, whatever their own modes. A folder that cannot be read gets the same message.
    if (::stat(QFile::encodeName(PluginFolder).constData(), &folder) != 0 || !safeOwnerAndMode(folder)) {
        file.error = u"ERROR: Plugin folder is writable by other users"_s;
        return false;
    }
    // The name is appended directly, so PluginFolder must end with a slash.
    const QByteArray path = QFile::encodeName(PluginFolder + fileName);
    // O_NOFOLLOW makes the open fail when the file name is a symbolic link, and O_CLOEXEC keeps
    // the descriptor out of programs started from here.
    file.fd.reset(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st
    {
    };
    if (file.fd.get() < 0 || ::fstat(file.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.error = u"ERROR LOADING DLL"_s;
        return false;
    }
    if (!safeOwnerAndMode(st)) {
        file.error = u"ERROR: Plugin file is writable by other users"_s;
        return false;
    }
    if (!SharedSettings.CheckPluginRight)
        return true;

    // Registered by its exact name, and the content must be what was registered.
    QString crc, hash;
    // Stays false when the registrations are not open, so the file is refused. Names are compared
    // with case, and the first matching row decides.
    bool found = false;
    if (cdPlugin->isActive()) {
        const int nameColumn = cdPlugin->field(u"FileName"_s).index();
        for (int row = 0; row < cdPlugin->rowCount() && !found; ++row) {
            if (cdPlugin->valueAt(row, nameColumn).toString() == fileName) {
                found = true;
                crc = cdPlugin->valueAt(row, cdPlugin->field(u"CRC"_s).index()).toString().trimmed();
                hash = cdPlugin->valueAt(row, cdPlugin->field(u"Hash"_s).index()).toString().trimmed();
            }
        }
    }
    if (!found) {
        file.error = u"ERROR: Plugin access restricted"_s;
        return false;
    }
    QByteArray content;
    if (!readAll(file.fd.get(), content)) {
        file.error = u"Can't calc CRC"_s;
        return false;
    }
    const QString actualHash =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    // The CRC is compared as decimal text: a checksum of 255 matches "255" but not "FF" or "0255".
    // An empty Hash matches no file, as the computed one has 64 digits.
    if (crc != QString::number(Crc32(content)) || hash.compare(actualHash, Qt::CaseInsensitive) != 0) {
        file.error = u"ERROR: Plugin file changed after registration"_s;
        return false;
    }
    return true;
}

std::intptr_t TdmPlugin::openChecked(Checked &file, QString *error)
{
    // RTLD_NOW makes an unresolved function fail here, with a text from dlerror, rather than at
    // its first call. RTLD_LOCAL keeps the exports apart, so each plug-in can have its own
    // GetInfo.
    void *handle = ::dlopen(descriptorPath(file.fd.get()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error)
        *error = QString::fromLocal8Bit(::dlerror());
    return reinterpret_cast<std::intptr_t>(handle);
}

void TdmPlugin::FindPlugins(const std::function<void(const QString &)> &status)
{
    if (SharedSettings.CheckPluginRight)
        Open(*cdPlugin);
    // Ids start again at 1 with each search, so an id from an earlier list may now mean another
    // plug-in.
    m_list.clear();
    m_log.clear();
    WriteLog(u"-Search for plugin files."_s, loaderSection);
    WriteLog(u"-PluginPath: "_s + PluginFolder, loaderSection);
    WriteLog(QString(), loaderSection);

    const QStringList files =
        QDir(PluginFolder).entryList({u"*.so"_s}, QDir::Files | QDir::Hidden | QDir::System);
    TPluginInfo info;
    for (const QString &fileName : files) {
        WriteLog(u"-Atempt to load "_s + PluginFolder + fileName + u"...   "_s, loaderSection);
        Checked file;
        QString loadError;
        std::intptr_t handle = 0;
        if (!checkFile(fileName, file)) {
            WriteLog(file.error, loaderSection);
        } else if (!(handle = openChecked(file, &loadError))) {
            WriteLog(u"ERROR LOADING DLL"_s, loaderSection);
        } else {
            WriteLog(u"-Load OK"_s, loaderSection);
            auto getInfo =
                reinterpret_cast<TGetInfoProc>(::dlsym(reinterpret_cast<void *>(handle), "GetInfo"));
            if (!getInfo) {
                WriteLog(u"ERROR: Function GetInfo not found"_s, loaderSection);
            } else {
                // info is shared by all rounds of the loop; without this, fields a plug-in leaves
                // unset would keep the values of the one before.
                std::memset(&info, 0, sizeof info);
                getInfo(&info);
                // The length byte can hold up to 255 but Caption has 250 bytes, so 255 is read as
                // 250. fromUtf8 copies the text, which therefore outlives the dlclose below.
                const QString caption = QString::fromUtf8(info.Caption, qMin<int>(info.CaptionLength, 250));
                if (status)
                    status(msg(u"Found plugin: "_s) + caption);
                // Only accepted plug-ins take an id: when the second of three files is refused,
                // the others get 1 and 2.
                m_list.push_back({int(m_list.size()) + 1, info.Type, info.SubType, caption, fileName, 0});
                WriteLog(u"-Plugin Caption:"_s + caption, loaderSection);
                WriteLog(u"-Plugin Type   :"_s + QString::number(info.Type), loaderSection);
                WriteLog(u"-Plugin SubType:"_s + QString::number(info.SubType), loaderSection);
                WriteLog(u"-Plugin registration OK"_s, loaderSection);
            }
            ::dlclose(reinterpret_cast<void *>(handle));
        }
        WriteLog(QString(), loaderSection);
    }
}

std::intptr_t TdmPlugin::LoadPlugin(int id)
{
    auto row =
        std::find_if(m_list.begin(), m_list.end(), [id](const TPluginRecord &r) { return r.id == id; });
    if (row == m_list.end()) {
        const QString text = u"Plugin (id="_s + QString::number(id) +
                             u") not found in registered plugin list."_s +
                             u"Please reffer to plugin registration log file (PluginLoaderLog.txt)."_s;
        WriteLog(text, loaderSection);
        AskUser(text, mtError, {mbOK}, 0, mbOK);
        return 0;
    }
    Checked file;
    QString reason;
    std::intptr_t handle = 0;
    // The file is checked again because it may have changed since the search. The reason shown is
    // checkFile's text, or dlerror's, or the general one when dlerror gave none.
    if (!checkFile(row->FileName, file))
        reason = file.error;
    else if (!(handle = openChecked(file, &reason)) && reason.isEmpty())
        reason = u"ERROR LOADING DLL"_s;
    if (!handle) {
        WriteLog(row->FileName + u": "_s + reason, loaderSection);
        AskUser(msgFormat(u"msgCantLoadPlugin"_s, row->FileName, reason, row->FileName), mtError, {mbOK}, 0,
                mbOK);
        return 0;
    }
    // Stored before GetPluginProc is called, so that captionOfHandle can name this plug-in in the
    // message if SetSessionInfo is missing. Such a plug-in still counts as loaded.
    row->LibraryHandle = handle;
    if (auto setSession = reinterpret_cast<TSetSessionInfoProc>(GetPluginProc(handle, "SetSessionInfo")))
        setSession(Connector);
    return handle;
}

QString TdmPlugin::captionOfHandle(std::intptr_t handle) const
{
    for (const TPluginRecord &r : m_list) {
        if (r.LibraryHandle == handle)
            return r.Caption;
    }
    return u"Название не определено"_s;
}

void *TdmPlugin::GetPluginProc(std::intptr_t handle, const char *name)
{
    // A null handle is kept from dlsym, which would take it as RTLD_DEFAULT and search the
    // libraries already loaded for the whole program.
    void *proc = handle ? ::dlsym(reinterpret_cast<void *>(handle), name) : nullptr;
    if (!proc) {
        const QString text =
            msgFormat(u"msgCantFindLibProc"_s, QString::fromLatin1(name), captionOfHandle(handle));
        WriteLog(text, loaderSection);
        AskUser(text, mtError, {mbOK}, 0, mbOK);
    }
    return proc;
}
