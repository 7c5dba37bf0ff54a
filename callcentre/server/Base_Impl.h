#pragma once

#include "CallCenter.h"

#include <QString>

#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

// Whether a failed call says that its peer is gone: its process ended or its object no longer
// exists. A peer that is only slow (TIMEOUT) is not gone.
bool PeerIsGone(const CORBA::Exception &failure);

// The root of every call-centre servant: name, description, enabled flag with change notices,
// last error, listener, update counter, ini persistence and the links to the environment.
// Every operation catches its own failures, reports them through DoError and answers false,
// nil, -1 or an empty string. Each object guards its own fields; no lock is held while it calls
// out (listeners, the environment, other objects).
class TBase_Impl : public virtual POA_Base
{
public:
    TBase_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TBase_Impl() override;

    Environment_ptr GetEnvironment() override;
    void SetEnvironment(Environment_ptr environment) override;
    Database_ptr GetDatabase() override;
    Rules_ptr GetRules() override;
    TranslateRules_ptr GetTranslateRules() override;
    Lines_ptr GetLines() override;
    Operators_ptr GetOperators() override;
    char *GetDatabaseReference() override;
    char *GetRulesReference() override;
    char *GetTranslateRulesReference() override;
    char *GetLinesReference() override;
    char *GetOperatorsReference() override;
    char *GetObjectName() override;
    void SetObjectName(const char *name) override;
    char *GetDescription() override;
    void SetDescription(const char *description) override;
    CORBA::Boolean GetEnabled() override;
    void SetEnabled(CORBA::Boolean enabled) override;
    char *GetLastError() override;
    void SetLastError(const char *error) override;
    BaseEvents_ptr GetBaseEventsListener() override;
    void SetBaseEventsListener(BaseEvents_ptr listener) override;
    CORBA::Boolean AssignFrom(Base_ptr source) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    CORBA::Long GetUpdateCount() override;
    // A peer names the file: only an ".ini" file inside the configuration folder is used.
    CORBA::Boolean LoadFromIniFile(const char *fileName, const char *section) override;
    CORBA::Boolean SaveToIniFile(const char *fileName, const char *section) override;
    void DoError(const char *error) override;
    void DoChange() override;

    // The loads and saves of the server itself (the environment, a container for its items):
    // any file. Each class level appends its own keys.
    virtual bool LoadFromIni(const QString &fileName, const QString &section);
    virtual bool SaveToIni(const QString &fileName, const QString &section);

    // The POA the object was made for: references made of it (_this) come from there.
    PortableServer::POA_ptr _default_POA() override;

    QString objectName() const;
    bool enabled() const;
    int updateCount() const;
    void reportError(const QString &text) noexcept;

    // The servant of a reference when it is one of this process's server objects, else null.
    // Holds a reference to the servant while it lives.
    template <class T> class Local
    {
    public:
        Local(PortableServer::POA_ptr poa, CORBA::Object_ptr reference);
        ~Local();
        Local(const Local &) = delete;
        Local &operator=(const Local &) = delete;
        T *operator->() const { return m_servant; }
        explicit operator bool() const { return m_servant != nullptr; }

    private:
        PortableServer::Servant m_owner = nullptr;
        T *m_servant = nullptr;
    };

protected:
    CORBA::ORB_ptr orb() const { return m_orb.in(); }
    PortableServer::POA_ptr poa() const { return m_poa.in(); }
    char *referenceString(CORBA::Object_ptr reference) const;

    // Runs the body; a failure is reported through DoError and gives the fallback.
    template <class R, class F> R guarded(R fallback, F &&body) noexcept;
    template <class F> void guardedVoid(F &&body) noexcept;
    template <class F> char *guardedString(F &&body) noexcept; // "" on failure
    void reportFailure() noexcept; // inside a catch block: reports the exception being handled
    // For an answer in the peer's in-out string: runs `make` on a text of its own (guarded); when
    // it answers true, the text replaces the peer's string.
    template <class F> CORBA::Boolean guardedInOut(char *&target, F &&make) noexcept;
    // Runs the body between BeginUpdate and EndUpdate and answers what it answers; a failure is
    // handled by onFailure (reported through DoError unless given) and answers false.
    template <class F> bool inUpdate(F &&body);
    template <class F, class H> bool inUpdate(F &&body, H &&onFailure);

    // False with DoError unless the peer's file is an ".ini" file inside the configuration folder.
    bool checkPeerIniFile(const QString &fileName);

    // Stores the value under the field lock; true when it differed. The caller sends DoChange
    // afterwards, with the lock released.
    template <class T> bool setField(T &field, const std::type_identity_t<T> &value);

    mutable std::mutex m_fields;

private:
    CORBA::ORB_var m_orb;
    PortableServer::POA_var m_poa;
    Environment_var m_environment;
    QString m_name;
    QString m_description;
    bool m_enabled = true;
    CORBA::Long m_updateCount = 0;
    QString m_lastError;
    BaseEvents_var m_listener;
};

char *CorbaString(const QString &text);
QString FromCorba(const char *text);

template <class T> TBase_Impl::Local<T>::Local(PortableServer::POA_ptr poa, CORBA::Object_ptr reference)
{
    if (CORBA::is_nil(reference))
        return;
    try {
        m_owner = poa->reference_to_servant(reference);
        m_servant = dynamic_cast<T *>(m_owner);
    } catch (const CORBA::Exception &) {
        // Another process's object, or one no longer active: the caller goes through the reference.
        m_owner = nullptr;
        m_servant = nullptr;
    }
}

template <class T> TBase_Impl::Local<T>::~Local()
{
    if (m_owner)
        m_owner->_remove_ref();
}

template <class R, class F> R TBase_Impl::guarded(R fallback, F &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        reportFailure();
    }
    return fallback;
}

template <class F> char *TBase_Impl::guardedString(F &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        reportFailure();
    }
    return CORBA::string_dup("");
}

template <class F> CORBA::Boolean TBase_Impl::guardedInOut(char *&target, F &&make) noexcept
{
    return guarded(false, [&] {
        QString result;
        if (!make(result))
            return false;
        CORBA::string_free(target);
        target = CorbaString(result);
        return true;
    });
}

template <class F> void TBase_Impl::guardedVoid(F &&body) noexcept
{
    try {
        body();
    } catch (...) {
        reportFailure();
    }
}

template <class T> bool TBase_Impl::setField(T &field, const std::type_identity_t<T> &value)
{
    std::lock_guard guard(m_fields);
    if (field == value)
        return false;
    field = value;
    return true;
}

template <class F> bool TBase_Impl::inUpdate(F &&body)
{
    return inUpdate(std::forward<F>(body), [this] { reportFailure(); });
}

template <class F, class H> bool TBase_Impl::inUpdate(F &&body, H &&onFailure)
{
    bool result = false;
    BeginUpdate();
    try {
        result = body();
    } catch (...) {
        onFailure();
    }
    EndUpdate();
    return result;
}
