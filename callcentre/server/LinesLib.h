#pragma once

#include "Container_Impl.h"

#include <QList>
#include <QPair>

#include <atomic>

namespace morvane::telephony {
class TelephonySession;
}

// The lines of the computer, one per line device, and the operator who last talked to each number.
class TLines_Impl : public virtual POA_Lines, public TContainer_Impl
{
public:
    // The session is not owned and must outlive the container.
    TLines_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa,
                morvane::telephony::TelephonySession *session);
    ~TLines_Impl() override;

    ContainerItem_ptr GetItemByDevicePhoneNumber(const char *number) override;
    Operator_ptr GetLastContact(const char *number) override;
    Operator_ptr SetLastContact(const char *number, Operator_ptr op) override;
    CORBA::Boolean GetIsOuterLinePhoneNumber(const char *number) override;

    CORBA::Boolean DeleteItem(ContainerItem_ptr item) override;
    CORBA::Boolean LoadItemsFromIniFile(const char *fileName, const char *section) override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;
    TContainerItem_Impl *NewItem() override;

    // The stored lines, then one line per device of the computer, each with its device open.
    bool LoadLines(const QString &fileName, const QString &section);
    bool SaveLastContacts(const QString &fileName, const QString &section);

    // How long a routing transfer waits for the exchange's reply before its call is announced on
    // the line instead: "TransferTimeout" of [Routing] in that file, in milliseconds. A value that
    // is missing or out of range gives the default; the file is only read.
    static constexpr int DefaultTransferTimeoutMs = 5000;
    static constexpr int MaxTransferTimeoutMs = 60000;
    void LoadTransferTimeout(const QString &settingsFile);
    int transferTimeout() const { return m_transferTimeout; }

private:
    morvane::telephony::TelephonySession *m_session;
    std::mutex m_lastContactsLock;
    QList<QPair<QString, QString>> m_lastContacts; // number, operator ID
    std::atomic<int> m_transferTimeout{DefaultTransferTimeoutMs};
};
