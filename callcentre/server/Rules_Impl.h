/*
 * Declares the three levels of call routing: a rule set holds rules, and a rule holds actions.
 * Each level creates the items of the next through NewItem, and a call passes down from the rule
 * to its actions until one gives a target. The public Apply methods serve remote clients with
 * CORBA strings, while the lower-case apply methods do the work on QString within the server.
 * Actions and rules reach the shared settings through the rule set of the environment.
 */
#pragma once

#include "Container_Impl.h"

// One step of a routing rule: proposes a target number by its type.
class TRuleAction_Impl : public virtual POA_RuleAction, public TContainerItem_Impl
{
public:
    TRuleAction_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TRuleAction_Impl() override;

    RuleActionType GetActionType() override;
    void SetActionType(RuleActionType type) override;
    char *GetPhoneNumber() override;
    void SetPhoneNumber(const char *number) override;
    CORBA::Long GetGroupID() override;
    void SetGroupID(CORBA::Long group) override;
    // The target is an inout string: the callee may replace the caller's allocated string.
    CORBA::Boolean Apply(const char *caller, const char *called, char *&target) override;

    CORBA::Boolean AssignFrom(Base_ptr source) override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;

    // The target this action finds for the caller, or false.
    bool apply(const QString &caller, QString &target);

private:
    RuleActionType actionType() const;
    QString phoneNumber() const;
    CORBA::Long groupId() const;

    bool CanApply(const QString &caller);
    // The common last check of the action types; it writes target only when it returns true.
    bool AcceptTarget(const QString &candidate, QString &target);
    bool ApplyManager(const QString &caller, QString &target);
    bool ApplyLastContact(const QString &caller, QString &target);
    bool ApplyGroup(QString &target);
    // Empty when there is no manager who is registered, ready and on a line.
    QString GetManagerPhoneNumber(const QString &caller);
    QString GetLastContactPhoneNumber(const QString &caller);
    CORBA::Long FindContactByPhone(const QString &caller);
    CORBA::Long FindCompanyByPhone(const QString &caller);
    CORBA::Long GetContactAccountManager(CORBA::Long contact);
    CORBA::Long GetCompanyAccountManager(CORBA::Long company);
    // Gives -1 when nothing usable is found, so callers must not treat -1 as an ID.
    CORBA::Long firstInteger(const QString &sql, const QString &name, const QVariant &value);

    RuleActionType m_actionType = Manager;
    // Used by the fixed-number type only.
    QString m_phoneNumber;
    // Used by the group type only; -1 until a group is set.
    CORBA::Long m_groupId = -1;
};

// A routing rule: its actions in list order, then the system number.
class TRule_Impl : public virtual POA_Rule, public TContainer_Impl
{
public:
    TRule_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TRule_Impl() override;

    CORBA::Boolean Apply(const char *caller, const char *called, char *&target) override;
    TContainerItem_Impl *NewItem() override;

    // Returns false only if the actions and the system number both yield nothing; target then
    // keeps its value.
    bool apply(const QString &caller, const QString &called, QString &target);
};

// The routing rules with the settings they share.
class TRules_Impl : public virtual POA_Rules, public TContainer_Impl
{
public:
    TRules_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TRules_Impl() override;

    CallsDistributionType GetCallsDistributionType() override;
    void SetCallsDistributionType(CallsDistributionType type) override;
    char *GetSystemPhoneNumber() override;
    void SetSystemPhoneNumber(const char *number) override;

    // Takes the rule away from the lines that use it before removing it.
    CORBA::Boolean DeleteItem(ContainerItem_ptr item) override;
    CORBA::Boolean AssignFrom(Base_ptr source) override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;
    TContainerItem_Impl *NewItem() override;

    CallsDistributionType callsDistributionType() const;
    QString systemPhoneNumber() const;

private:
    // Decides how a group action sorts the operators: by call count for Loading, otherwise by list
    // order.
    CallsDistributionType m_distribution = Loading;
    QString m_systemPhoneNumber;
};
