#pragma once

// The program's side of the plug-in interface: the one connector object handed to every plug-in.

#include "PluginInterface.h"
#include "UpdateRecordEvents.h"

#include <QDateTime>

// What the main window offers the connector's show members; it registers itself once it exists.
class IConnectorShowTarget
{
public:
    virtual ~IConnectorShowTarget() = default;
    virtual void ShowCompanySection(int id) = 0;
    virtual void ShowContactSection(int id) = 0;
    virtual void ShowSalesSection(int id) = 0;
    virtual void ShowMarketingSection(int id) = 0;
    virtual void ShowInvoiceSection(int id, const QDateTime &dateBegin, const QDateTime &dateEnd) = 0;
    virtual void ShowTaskSection(int id, int contactId, const QDateTime &dateBegin,
                                 const QDateTime &dateEnd) = 0;
    // Does nothing for a handle that no plug-in button holds.
    virtual void ShowPluginSection(std::intptr_t libraryHandle) = 0;
};

class TMVCRMConnector final : public IMVCRMConnector, private IUpdateRecordSink
{
public:
    TMVCRMConnector() = default;
    ~TMVCRMConnector();
    TMVCRMConnector(const TMVCRMConnector &) = delete;
    TMVCRMConnector &operator=(const TMVCRMConnector &) = delete;

    // Not owned; null withdraws it.
    void SetShowTarget(IConnectorShowTarget *target) { m_target = target; }

    int ExecDictionary(int dictionary, bool multiSelect, QString *result) noexcept override;
    int ConnectionObject(QSqlDatabase *connection) noexcept override;
    int UserCompanyID(int *id) noexcept override;
    int UserID(int *id) noexcept override;
    int UserIsAdmin(bool *admin) noexcept override;
    int UserName(QString *name) noexcept override;
    int ShowCampaign(int id) noexcept override;
    int ShowCompany(int id) noexcept override;
    int ShowOpportunity(int id) noexcept override;
    int ShowOrder(int id, const QDateTime &dateBegin, const QDateTime &dateEnd) noexcept override;
    int ShowPlugin(std::intptr_t libraryHandle) noexcept override;
    int ShowTask(int id, const QDateTime &dateBegin, const QDateTime &dateEnd,
                 int contactId) noexcept override;
    int ShowContact(int id) noexcept override;
    int Advise(IMVCRMConnectorEvents *sink) noexcept override;
    int Unadvise(IMVCRMConnectorEvents *sink) noexcept override;

private:
    void OnUpdateRecord(const QString &table, int action, qint64 id) override;
    template <typename Call> int show(Call call) noexcept;

    IConnectorShowTarget *m_target = nullptr;
    IMVCRMConnectorEvents *m_sink = nullptr;
    IUpdateRecordSink *m_previousSink = nullptr;
};

// The program's connector, made on first use.
TMVCRMConnector &PluginConnector();
