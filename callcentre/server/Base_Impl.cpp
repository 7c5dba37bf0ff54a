/*
 * Implements the state common to the server's CORBA objects: environment, name, description,
 * enabled flag, last error, one listener and an update count. Setters store a value under m_fields
 * and, when it differs, call DoChange, which tells the listener unless an update is open. Failures
 * run through reportFailure to reportError, which records, logs and passes them on. References are
 * duplicated under the lock and called after its release, so a slow listener or environment does
 * not block other threads. File names sent by a peer pass checkPeerIniFile before LoadFromIni or
 * SaveToIni sees them.
 */
#include "Base_Impl.h"

#include "CallCenterCommonRoutines.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;

namespace {

// Whether the file is an ".ini" file inside the folder once links are resolved; the part of the
// path that does not exist yet counts as written.
bool isIniFileInside(const QString &fileName, const QString &folder)
{
    if (fileName.isEmpty() || folder.isEmpty() || !fileName.endsWith(u".ini"_s, Qt::CaseInsensitive))
        return false;
    // Gives an empty string when the folder does not exist, and then no file is accepted.
    const QString root = QFileInfo(QDir::fromNativeSeparators(folder)).canonicalFilePath();
    const QString path = QDir::fromNativeSeparators(fileName);
    // Parent steps are refused outright, because the missing part of the path is later joined as
    // text and its steps would not be resolved.
    if (root.isEmpty() || path.split(u'/').contains(u".."_s))
        return false;
    // A relative name is taken from the configuration folder, an absolute one stays as it is.
    QString existing = QDir(root).absoluteFilePath(path);
    QStringList missing;
    // Climbs to the nearest ancestor that exists and collects the missing names in order. With
    // root /cfg and the name a/b.ini, where a does not exist, missing becomes a, b.ini and
    // existing becomes /cfg. A link stops the climb even when its target is absent, so it is not
    // mistaken for a name still to be created.
    for (QFileInfo info(existing); !info.exists() && !info.isSymLink(); info.setFile(existing)) {
        const QString parent = info.absolutePath();
        // The top of the file system is its own parent; without this test the loop could go on
        // forever.
        if (parent == existing)
            return false;
        missing.prepend(info.fileName());
        existing = parent;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return false; // a dangling link
    if (!missing.isEmpty())
        resolved += u'/' + missing.join(u'/');
    return resolved.startsWith(root + u'/');
}

} // namespace

// Returns a copy from the CORBA allocator, which the receiver must free; as the result of an
// operation, the ORB does so.
char *CorbaString(const QString &text)
{
    return CORBA::string_dup(text.toUtf8().constData());
}

QString FromCorba(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Tells a peer that cannot be reached, or an object that no longer exists, from other failures.
// TRANSIENT counts too, although a later call could succeed.
bool PeerIsGone(const CORBA::Exception &failure)
{
    return CORBA::COMM_FAILURE::_downcast(&failure) || CORBA::TRANSIENT::_downcast(&failure) ||
           CORBA::OBJECT_NOT_EXIST::_downcast(&failure);
}

// Takes references of its own, so the caller keeps and releases the ones it passed.
TBase_Impl::TBase_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : m_orb(CORBA::ORB::_duplicate(orb)), m_poa(PortableServer::POA::_duplicate(poa))
{}

TBase_Impl::~TBase_Impl() = default;

// The caller owns the returned reference, which stays usable even if another thread sets a new
// environment meanwhile. Callers here hold it in an Environment_var for that reason.
Environment_ptr TBase_Impl::GetEnvironment()
{
    std::lock_guard guard(m_fields);
    return Environment::_duplicate(m_environment);
}

void TBase_Impl::SetEnvironment(Environment_ptr environment)
{
    guardedVoid([&] {
        {
            std::lock_guard guard(m_fields);
            // The same pointer or an equivalent reference is no change, so the listener is not
            // told. The return leaves only the lambda.
            if (m_environment.in() == environment ||
                (!CORBA::is_nil(m_environment) && !CORBA::is_nil(environment) &&
                 m_environment->_is_equivalent(environment)))
                return;
            m_environment = Environment::_duplicate(environment);
        }
        // Called outside the block because DoChange takes m_fields itself and then calls the
        // listener.
        DoChange();
    });
}

// The environment's sub-objects, asked of the environment itself.
#define TBASE_ENVIRONMENT_GETTER(Type, Operation)                                                            \
    Type##_ptr TBase_Impl::Operation()                                                                       \
    {                                                                                                        \
        return guarded(Type::_nil(), [&] {                                                                   \
            Environment_var environment = GetEnvironment();                                                  \
            return CORBA::is_nil(environment) ? Type::_nil() : environment->Operation();                     \
        });                                                                                                  \
    }
// The empty string is duplicated because the receiver frees the result, which a literal would not
// survive.
#define TBASE_ENVIRONMENT_REFERENCE(Operation)                                                               \
    char *TBase_Impl::Operation()                                                                            \
    {                                                                                                        \
        return guardedString([&] {                                                                           \
            Environment_var environment = GetEnvironment();                                                  \
            return CORBA::is_nil(environment) ? CORBA::string_dup("") : environment->Operation();            \
        });                                                                                                  \
    }

// Each line defines one operation; the first becomes Database_ptr TBase_Impl::GetDatabase().
// Without an environment these give a nil reference and the ones below an empty string.
TBASE_ENVIRONMENT_GETTER(Database, GetDatabase)
TBASE_ENVIRONMENT_GETTER(Rules, GetRules)
TBASE_ENVIRONMENT_GETTER(TranslateRules, GetTranslateRules)
TBASE_ENVIRONMENT_GETTER(Lines, GetLines)
TBASE_ENVIRONMENT_GETTER(Operators, GetOperators)
TBASE_ENVIRONMENT_REFERENCE(GetDatabaseReference)
TBASE_ENVIRONMENT_REFERENCE(GetRulesReference)
TBASE_ENVIRONMENT_REFERENCE(GetTranslateRulesReference)
TBASE_ENVIRONMENT_REFERENCE(GetLinesReference)
TBASE_ENVIRONMENT_REFERENCE(GetOperatorsReference)

#undef TBASE_ENVIRONMENT_GETTER
#undef TBASE_ENVIRONMENT_REFERENCE

char *TBase_Impl::GetObjectName()
{
    return CorbaString(objectName());
}

void TBase_Impl::SetObjectName(const char *name)
{
    guardedVoid([&] {
        const QString text = FromCorba(name);
        if (setField(m_name, text))
            DoChange();
    });
}

char *TBase_Impl::GetDescription()
{
    std::lock_guard guard(m_fields);
    return CorbaString(m_description);
}

void TBase_Impl::SetDescription(const char *description)
{
    guardedVoid([&] {
        const QString text = FromCorba(description);
        if (setField(m_description, text))
            DoChange();
    });
}

CORBA::Boolean TBase_Impl::GetEnabled()
{
    return enabled();
}

void TBase_Impl::SetEnabled(CORBA::Boolean enabled)
{
    guardedVoid([&] {
        if (setField(m_enabled, static_cast<bool>(enabled)))
            DoChange();
    });
}

char *TBase_Impl::GetLastError()
{
    std::lock_guard guard(m_fields);
    return CorbaString(m_lastError);
}

// Unlike the setters above, this only stores the text: neither DoChange nor the listener's DoError
// is called.
void TBase_Impl::SetLastError(const char *error)
{
    std::lock_guard guard(m_fields);
    m_lastError = FromCorba(error);
}

BaseEvents_ptr TBase_Impl::GetBaseEventsListener()
{
    std::lock_guard guard(m_fields);
    return BaseEvents::_duplicate(m_listener);
}

// The listener gets its own duplicate, and the one held before is released by the assignment. A
// nil reference switches notification off, since both notifying methods test for it.
void TBase_Impl::SetBaseEventsListener(BaseEvents_ptr listener)
{
    std::lock_guard guard(m_fields);
    m_listener = BaseEvents::_duplicate(listener);
}

// Reads the source through its public interface and applies the values with this object's own
// setters. The listener, the last error and the update count are not copied. Strings and
// references returned by the source belong to this method, hence the _var holders.
CORBA::Boolean TBase_Impl::AssignFrom(Base_ptr source)
{
    return inUpdate([&] {
        if (CORBA::is_nil(source))
            throw std::runtime_error("There is no object to copy from");
        Environment_var environment = source->GetEnvironment();
        SetEnvironment(environment);
        CORBA::String_var name = source->GetObjectName();
        SetObjectName(name.in());
        CORBA::String_var description = source->GetDescription();
        SetDescription(description.in());
        SetEnabled(source->GetEnabled());
        return true;
    });
}

// Updates nest. After two BeginUpdate calls the first EndUpdate lowers the count to 1 and DoChange
// stays silent; the second reaches 0 and the listener is told.
void TBase_Impl::BeginUpdate()
{
    std::lock_guard guard(m_fields);
    ++m_updateCount;
}

void TBase_Impl::EndUpdate()
{
    {
        std::lock_guard guard(m_fields);
        // An EndUpdate without a matching BeginUpdate leaves the count at 0 rather than below it,
        // where DoChange would stay silent.
        if (m_updateCount > 0)
            --m_updateCount;
    }
    // Called whether or not a value was altered, so closing the outermost update signals even an
    // empty one.
    DoChange();
}

CORBA::Long TBase_Impl::GetUpdateCount()
{
    return updateCount();
}

CORBA::Boolean TBase_Impl::LoadFromIniFile(const char *fileName, const char *section)
{
    return guarded(false, [&] {
        const QString file = FromCorba(fileName);
        // The check comes first and stops the expression when it fails, so a refused file is never
        // opened. LoadFromIni does not check the folder itself.
        return checkPeerIniFile(file) && LoadFromIni(file, FromCorba(section));
    });
}

CORBA::Boolean TBase_Impl::SaveToIniFile(const char *fileName, const char *section)
{
    return guarded(false, [&] {
        const QString file = FromCorba(fileName);
        return checkPeerIniFile(file) && SaveToIni(file, FromCorba(section));
    });
}

bool TBase_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    CallCenterLog(u"TBase_Impl.LoadFromIniFile : [%1]"_s.arg(objectName()));
    // A missing file counts as success and leaves the present values as they are.
    if (!QFileInfo::exists(fileName))
        return true;
    return inUpdate([&] {
        const IniFile ini(fileName);
        // The current value is handed over as the fallback. Going through the setter keeps its
        // test for a real change.
        SetObjectName(ini.readString(section, u"Name"_s, objectName()).toUtf8().constData());
        CORBA::String_var description = GetDescription();
        SetDescription(
            ini.readString(section, u"Description"_s, FromCorba(description)).toUtf8().constData());
        SetEnabled(ini.readBool(section, u"Enabled"_s, enabled()));
        return true;
    });
}

bool TBase_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    CallCenterLog(u"TBase_Impl.SaveToIniFile : [%1]"_s.arg(objectName()));
    try {
        IniFile ini(fileName);
        // Must come before the writes, or it would remove the values just written.
        ini.eraseSection(section);
        CORBA::String_var description = GetDescription();
        ini.writeString(section, u"Name"_s, objectName());
        ini.writeString(section, u"Description"_s, FromCorba(description));
        ini.writeBool(section, u"Enabled"_s, enabled());
        ini.save();
        return true;
    } catch (...) {
        reportFailure();
        return false;
    }
}

void TBase_Impl::DoError(const char *error)
{
    reportError(FromCorba(error));
}

// Records the error before telling the listener, so GetLastError and the log have it even when the
// listener is gone. A failure of that call is only logged; sending it through reportFailure would
// lead back here and to the same listener.
void TBase_Impl::reportError(const QString &text) noexcept
{
    try {
        // Both places are filled in one pass, so a "%2" inside the error text stays as it is.
        CallCenterLog(u"TBase_Impl.DoError : %1 : [%2]"_s.arg(text, objectName()));
        BaseEvents_var listener;
        {
            std::lock_guard guard(m_fields);
            m_lastError = text;
            listener = BaseEvents::_duplicate(m_listener);
        }
        CallCenterLogError(text);
        if (!CORBA::is_nil(listener))
            listener->DoError(text.toUtf8().constData());
    } catch (...) {
        // A listener that has gone: the error itself is recorded and logged already.
        CallCenterLog(u"TBase_Impl.DoError : the listener could not be told : [%1]"_s.arg(objectName()));
    }
}

// Writes its log line even during an update; only the call to the listener is held back. A
// listener that fails is reported as an error of this object and does not fail the setter that led
// here.
void TBase_Impl::DoChange()
{
    try {
        CallCenterLog(u"TBase_Impl.DoChange : [%1]"_s.arg(objectName()));
        BaseEvents_var listener;
        {
            std::lock_guard guard(m_fields);
            if (m_updateCount != 0)
                return;
            listener = BaseEvents::_duplicate(m_listener);
        }
        if (!CORBA::is_nil(listener))
            listener->DoChange();
    } catch (...) {
        reportFailure();
    }
}

// Makes _this() activate the object in the POA given to the constructor instead of the root POA.
// The caller releases the result, so a duplicate is returned.
PortableServer::POA_ptr TBase_Impl::_default_POA()
{
    return PortableServer::POA::_duplicate(m_poa);
}

QString TBase_Impl::objectName() const
{
    std::lock_guard guard(m_fields);
    return m_name;
}

bool TBase_Impl::enabled() const
{
    std::lock_guard guard(m_fields);
    return m_enabled;
}

int TBase_Impl::updateCount() const
{
    std::lock_guard guard(m_fields);
    return m_updateCount;
}

char *TBase_Impl::referenceString(CORBA::Object_ptr reference) const
{
    return CORBA::string_dup(ReferenceToString(m_orb, reference).c_str());
}

// Sorts the exception being handled into a text for reportError. It must be called from a catch
// block, because rethrowing with no active exception ends the program.
void TBase_Impl::reportFailure() noexcept
{
    try {
        throw;
    } catch (const CORBA::Exception &failure) {
        reportError(CorbaFailureText(failure));
    } catch (const std::exception &failure) {
        reportError(QString::fromUtf8(failure.what()));
    } catch (...) {
        reportError(u"Unknown failure"_s);
    }
}

bool TBase_Impl::checkPeerIniFile(const QString &fileName)
{
    // Stays empty when there is no environment, so isIniFileInside refuses the name: an object
    // must have its environment before a peer can load or save it.
    QString folder;
    Environment_var environment = GetEnvironment();
    if (!CORBA::is_nil(environment)) {
        CORBA::String_var path = environment->GetIniFilesPath();
        folder = FromCorba(path);
    }
    if (isIniFileInside(fileName, folder))
        return true;
    // A refusal becomes the last error and reaches the listener, so the peer can learn more than
    // the plain false.
    reportError(u"\"%1\" is not an ini file of the configuration folder"_s.arg(fileName));
    return false;
}
