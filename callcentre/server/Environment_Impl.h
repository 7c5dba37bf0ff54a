#pragma once

#include "Base_Impl.h"

namespace morvane::telephony {
class TelephonySession;
}

class TDatabase_Impl;
class TRules_Impl;
class TTranslateRules_Impl;
class TLines_Impl;
class TOperators_Impl;

// The root object of a server: owns its database, rules, translation rules, lines and operators,
// knows the configuration folder and loads and saves the configuration files.
class TEnvironment_Impl : public virtual POA_Environment, public TBase_Impl
{
public:
    // `poa` is the POA the environment itself is served from; the sub-objects are activated in
    // `rootPoa`. The session is not owned and must outlive the environment.
    TEnvironment_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa, PortableServer::POA_ptr rootPoa,
                      morvane::telephony::TelephonySession *session);
    ~TEnvironment_Impl() override;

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

    ServerType GetServerType() override;
    char *GetIniFilesPath() override;
    void SetIniFilesPath(const char *path) override;
    CORBA::Boolean GetIsDirectoryExists(const char *path) override;
    CORBA::Boolean LoadFromRegistry() override;
    CORBA::Boolean SaveToRegistry() override;
    CORBA::Boolean LoadFromIniFiles(const char *path) override;
    CORBA::Boolean SaveToIniFiles(const char *path) override;
    CORBA::Boolean SetItemsEnvironment(Environment_ptr environment) override;

    QString iniFilesPath() const;

    // The registry key of the configuration folder.
    static const QString RegistryKey;

private:
    // The folder with "/" added; empty stays empty. Throws for a folder that is not absolute.
    static QString folderOf(const QString &path);

    PortableServer::POA_var m_rootPoa;
    PortableServer::ServantBase_var m_databaseServant;
    PortableServer::ServantBase_var m_rulesServant;
    PortableServer::ServantBase_var m_translateRulesServant;
    PortableServer::ServantBase_var m_linesServant;
    PortableServer::ServantBase_var m_operatorsServant;
    TDatabase_Impl *m_database;
    TRules_Impl *m_rules;
    TTranslateRules_Impl *m_translateRules;
    TLines_Impl *m_lines;
    TOperators_Impl *m_operators;
    Database_var m_databaseRef;
    Rules_var m_rulesRef;
    TranslateRules_var m_translateRulesRef;
    Lines_var m_linesRef;
    Operators_var m_operatorsRef;
    QString m_iniFilesPath;
};
