#pragma once

#include "Container_Impl.h"

// One number-translation rule: a number that matches the old mask gets the new mask's literal
// prefix in place of the old mask's.
class TTranslateRule_Impl : public virtual POA_TranslateRule, public TContainerItem_Impl
{
public:
    TTranslateRule_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TTranslateRule_Impl() override;

    char *GetOldMask() override;
    void SetOldMask(const char *mask) override;
    char *GetNewMask() override;
    void SetNewMask(const char *mask) override;
    TranslateRuleCheckError GetIsCorrect() override;
    CORBA::Boolean Apply(const char *number, char *&translated) override;
    TranslateRuleCheckError GetIsMaskCorrect(const char *mask) override;
    TranslateRuleCheckError GetIsMasksCorrect(const char *oldMask, const char *newMask) override;

    CORBA::Boolean AssignFrom(Base_ptr source) override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;

    // The translation of the number, or false when this rule does not take it.
    bool apply(const QString &number, QString &translated);

    static TranslateRuleCheckError checkMask(const QString &mask);
    static TranslateRuleCheckError checkMasks(const QString &oldMask, const QString &newMask);

private:
    QString oldMask() const;
    QString newMask() const;

    QString m_oldMask;
    QString m_newMask;
};

// The server's list of translation rules, applied in the rules' order.
class TTranslateRules_Impl : public virtual POA_TranslateRules, public TContainer_Impl
{
public:
    TTranslateRules_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TTranslateRules_Impl() override;

    CORBA::Boolean Apply(const char *number, char *&translated) override;
    TContainerItem_Impl *NewItem() override;

    // The first rule in order that takes the number gives the translation.
    bool apply(const QString &number, QString &translated);
};
