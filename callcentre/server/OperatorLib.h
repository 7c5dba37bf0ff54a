/*
 * Declares the operator servant, which pairs the remote interface with a few native accessors for
 * code in the same process, such as the sort by call count. The link to a line has two ends, so
 * changes to it belong in SetLine or SetLineID.
 */
#pragma once

#include "ContainerItem_Impl.h"

// A user of the main program registered to take calls. Its ID is the user's contact ID.
class TOperator_Impl : public virtual POA_Operator, public TContainerItem_Impl
{
public:
    TOperator_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TOperator_Impl() override;

    OperatorStatus GetStatus() override;
    void SetStatus(OperatorStatus status) override;
    Line_ptr GetLine() override;
    void SetLine(Line_ptr line) override;
    char *GetComputerName() override;
    void SetComputerName(const char *name) override;
    CORBA::Long GetCallsCount() override;
    void SetCallsCount(CORBA::Long count) override;
    ServerDateTime GetLoginTime() override;
    void SetLoginTime(const ServerDateTime &time) override;
    CORBA::Long GetLineID() override;
    void SetLineID(CORBA::Long id) override;
    char *GetLineName() override;
    char *GetLinePhoneNumber() override;
    CORBA::Boolean GetIsInGroup(CORBA::Long group) override;
    CORBA::Long IncCallsCount() override;

    CORBA::Boolean AssignFrom(Base_ptr source) override;
    void SetID(CORBA::Long id) override;

    OperatorStatus status() const;
    CORBA::Long callsCount() const;
    QString linePhoneNumber();

private:
    // Stores the reference only: the line is not told and no change is announced, unlike in
    // SetLine.
    void setLine(Line_ptr line);

    OperatorStatus m_status = OperatorReady;
    // Owned reference, nil while the operator has no line.
    Line_var m_line;
    QString m_computerName;
    CORBA::Long m_callsCount = 0;
    ServerDateTime m_loginTime{};
};
