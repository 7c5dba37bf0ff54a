/*
 * Creates the server's five main objects, activates them in the root POA and takes them down again
 * in its destructor. Clients reach them through references or their text form, while the
 * environment calls the servants directly. Configuration comes in two separate steps: the registry
 * gives only the folder of the ini files, which also decides where the log goes, and
 * LoadFromIniFiles then reads the folder passed to it, not the stored one.
 */
#include "Environment_Impl.h"

#include "CallCenterCommonRoutines.h"
#include "Database_Impl.h"
#include "LinesLib.h"
#include "OperatorsLib.h"
#include "Registry.h"
#include "Rules_Impl.h"
#include "TranslateRules_Impl.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString TEnvironment_Impl::RegistryKey = u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s;

namespace {

// The caller owns the returned reference; the ID and the untyped reference are released here. The
// POA chooses the object's ID itself, so a reference is the only way a client finds the object.
template <class Interface>
typename Interface::_ptr_type activate(PortableServer::POA_ptr poa, PortableServer::Servant servant)
{
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    CORBA::Object_var reference = poa->id_to_reference(id);
    return Interface::_narrow(reference);
}

// Called from a destructor, where an escaping exception would end the program, so every failure is
// caught and logged.
void deactivate(PortableServer::POA_ptr poa, PortableServer::Servant servant) noexcept
{
    try {
        PortableServer::ObjectId_var id = poa->servant_to_id(servant);
        poa->deactivate_object(id);
    } catch (...) {
        // Already inactive, or the ORB has been shut down and took its objects with it.
        LogIgnoredFailure("deactivating a server object");
    }
}

} // namespace

TEnvironment_Impl::TEnvironment_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa,
                                     PortableServer::POA_ptr rootPoa,
                                     morvane::telephony::TelephonySession *session)
    : TBase_Impl(orb, poa), m_rootPoa(PortableServer::POA::_duplicate(rootPoa))
{
    CallCenterLog(u"TEnvironment_Impl.Create()"_s);
    SetObjectName("Environment");
    // For each object the pointer serves direct calls within the server and the reference is what
    // clients are given. All five are activated in rootPoa, not in the POA passed to the base
    // class.
    m_database = new TDatabase_Impl(orb, rootPoa);
    m_databaseServant = m_database;
    m_databaseRef = activate<Database>(rootPoa, m_database);
    m_rules = new TRules_Impl(orb, rootPoa);
    m_rulesServant = m_rules;
    m_rulesRef = activate<Rules>(rootPoa, m_rules);
    m_translateRules = new TTranslateRules_Impl(orb, rootPoa);
    m_translateRulesServant = m_translateRules;
    m_translateRulesRef = activate<TranslateRules>(rootPoa, m_translateRules);
    m_lines = new TLines_Impl(orb, rootPoa, session);
    m_linesServant = m_lines;
    m_linesRef = activate<Lines>(rootPoa, m_lines);
    m_operators = new TOperators_Impl(orb, rootPoa);
    m_operatorsServant = m_operators;
    m_operatorsRef = activate<Operators>(rootPoa, m_operators);
}

TEnvironment_Impl::~TEnvironment_Impl()
{
    CallCenterLog(u"TEnvironment_Impl.Destroy()"_s);
    // The lines first lose their operators and devices, so nothing rings into a half-gone server.
    // After a shutdown of the ORB they went with their POA already.
    try {
        PortableServer::POAManager_var manager = m_rootPoa->the_POAManager();
        // A POA manager that has become inactive cannot be activated again, so its objects can
        // take no more calls and clearing the lists is left out.
        if (manager->get_state() != PortableServer::POAManager::INACTIVE) {
            m_lines->ClearItems();
            m_operators->ClearItems();
        }
    } catch (...) {
        LogIgnoredFailure("TEnvironment_Impl: clearing lines and operators");
    }
    // Each call handles its own failure, so an object that is already gone does not keep the ones
    // after it active.
    deactivate(m_rootPoa, m_database);
    deactivate(m_rootPoa, m_rules);
    deactivate(m_rootPoa, m_translateRules);
    deactivate(m_rootPoa, m_lines);
    deactivate(m_rootPoa, m_operators);
}

Database_ptr TEnvironment_Impl::GetDatabase()
{
    // The caller releases the reference it receives. Without the duplicate that release would use
    // up the environment's own reference; the four getters below do the same.
    return Database::_duplicate(m_databaseRef);
}

Rules_ptr TEnvironment_Impl::GetRules()
{
    return Rules::_duplicate(m_rulesRef);
}

TranslateRules_ptr TEnvironment_Impl::GetTranslateRules()
{
    return TranslateRules::_duplicate(m_translateRulesRef);
}

Lines_ptr TEnvironment_Impl::GetLines()
{
    return Lines::_duplicate(m_linesRef);
}

Operators_ptr TEnvironment_Impl::GetOperators()
{
    return Operators::_duplicate(m_operatorsRef);
}

char *TEnvironment_Impl::GetDatabaseReference()
{
    return guardedString([&] { return referenceString(m_databaseRef); });
}

char *TEnvironment_Impl::GetRulesReference()
{
    return guardedString([&] { return referenceString(m_rulesRef); });
}

char *TEnvironment_Impl::GetTranslateRulesReference()
{
    return guardedString([&] { return referenceString(m_translateRulesRef); });
}

char *TEnvironment_Impl::GetLinesReference()
{
    return guardedString([&] { return referenceString(m_linesRef); });
}

char *TEnvironment_Impl::GetOperatorsReference()
{
    return guardedString([&] { return referenceString(m_operatorsRef); });
}

ServerType TEnvironment_Impl::GetServerType()
{
    return ::Local;
}

QString TEnvironment_Impl::iniFilesPath() const
{
    std::lock_guard guard(m_fields);
    return m_iniFilesPath;
}

char *TEnvironment_Impl::GetIniFilesPath()
{
    return CorbaString(iniFilesPath());
}

// Makes a folder to which a file name can be appended directly. On Windows "C:/Crm" becomes
// "C:/Crm/" and "C:/Crm/" stays as it is, while "Crm" throws because it would depend on the
// working directory. An empty path passes through, and callers treat it as no folder.
QString TEnvironment_Impl::folderOf(const QString &path)
{
    if (path.isEmpty())
        return path;
    if (!QDir::isAbsolutePath(path))
        throw std::runtime_error(u"\"%1\" is no absolute folder"_s.arg(path).toStdString());
    return path.endsWith(u'/') ? path : path + u'/';
}

// An empty folder leaves the server unconfigured: no log files.
void TEnvironment_Impl::SetIniFilesPath(const char *path)
{
    guardedVoid([&] {
        // Checked before the field is touched, so a relative path leaves the previous folder in
        // force.
        const QString folder = folderOf(FromCorba(path));
        {
            std::lock_guard guard(m_fields);
            m_iniFilesPath = folder;
        }
        if (!folder.isEmpty())
            CreateCallCenterLog(folder + u"Logs/"_s, u"Server"_s);
    });
}

// False for an empty or relative path and for a path that names a file, not only for one that does
// not exist.
CORBA::Boolean TEnvironment_Impl::GetIsDirectoryExists(const char *path)
{
    const QString folder = FromCorba(path);
    return QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir();
}

CORBA::Boolean TEnvironment_Impl::LoadFromRegistry()
{
    return guarded(false, [&] {
        morvane::registry::Registry registry;
        registry.openKey(RegistryKey, true);
        // Without the value the current folder stands and the load still succeeds. The setter
        // checks the folder and starts the log, just as when a client sets it.
        if (registry.valueExists(u"IniFilesPath"_s))
            SetIniFilesPath(registry.readString(u"IniFilesPath"_s).toUtf8().constData());
        return true;
    });
}

CORBA::Boolean TEnvironment_Impl::SaveToRegistry()
{
    return guarded(false, [&] {
        morvane::registry::Registry registry;
        registry.openKey(RegistryKey, true);
        // The stored folder is either empty or already ends in a slash, so loading it again gives
        // the same text.
        registry.writeString(u"IniFilesPath"_s, iniFilesPath());
        return true;
    });
}

// Without a folder nothing is read, but the lines of the computer's devices are still made.
CORBA::Boolean TEnvironment_Impl::LoadFromIniFiles(const char *path)
{
    return guarded(false, [&] {
        const QString folder = folderOf(FromCorba(path));
        // With no folder the name has to stay empty: a bare "Settings.ini" would be looked for in
        // the working directory. The database takes an empty name as a missing file and keeps its
        // settings.
        const auto file = [&](const char *name) {
            return folder.isEmpty() ? QString() : folder + QLatin1String(name);
        };
        if (!m_database->LoadFromIni(file("Settings.ini"), u"Connection"_s))
            return false;
        // The timeout shares the database's file but has no say in the answer.
        m_lines->LoadTransferTimeout(file("Settings.ini"));
        // Stops at the first part that fails, and the parts loaded before it keep their new
        // values. Rules.ini serves two objects, each with a section of its own.
        return m_rules->LoadFromIni(file("Rules.ini"), u"Rules"_s) &&
               m_lines->LoadFromIni(file("Lines.ini"), u"Lines"_s) &&
               m_translateRules->LoadFromIni(file("Rules.ini"), u"TranslateRules"_s);
    });
}

CORBA::Boolean TEnvironment_Impl::SaveToIniFiles(const char *path)
{
    const QString given = FromCorba(path);
    // Loading accepts an empty path, but saving needs a real place and refuses before anything is
    // written.
    if (given.isEmpty())
        return false;
    return guarded(false, [&] {
        const QString folder = folderOf(given);
        // mkpath also succeeds when the folder is already there, so only a folder that cannot be
        // made ends the save.
        if (!QDir().mkpath(folder))
            throw std::runtime_error(u"The folder \"%1\" cannot be made"_s.arg(folder).toStdString());
        // The order differs from loading only in what it skips: the transfer timeout is not
        // written here. A failure ends the chain, and files saved before it stay saved.
        return m_database->SaveToIni(folder + u"Settings.ini"_s, u"Connection"_s) &&
               m_rules->SaveToIni(folder + u"Rules.ini"_s, u"Rules"_s) &&
               m_lines->SaveToIni(folder + u"Lines.ini"_s, u"Lines"_s) &&
               m_translateRules->SaveToIni(folder + u"Rules.ini"_s, u"TranslateRules"_s);
    });
}

// Gives all five objects their way back to the environment. If one of them throws, those before it
// have already taken the new reference.
CORBA::Boolean TEnvironment_Impl::SetItemsEnvironment(Environment_ptr environment)
{
    return guarded(false, [&] {
        // The servants themselves: their POA may still hold its requests.
        m_database->SetEnvironment(environment);
        m_rules->SetEnvironment(environment);
        m_translateRules->SetEnvironment(environment);
        m_lines->SetEnvironment(environment);
        m_operators->SetEnvironment(environment);
        return true;
    });
}
