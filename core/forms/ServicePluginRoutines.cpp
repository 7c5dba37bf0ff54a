/*
 * Answers plug-in calls with status codes and lets no exception cross into the plug-in. Work that
 * may throw runs inside safeCall, which reports the error and returns csFailed, while results
 * travel through pointers that are checked for null first. The show calls are passed on to a
 * target set from outside and are unavailable until it is set. Record updates flow the other way:
 * Advise puts the connector in place as the program's update sink, and Unadvise or destruction
 * puts the earlier sink back.
 */
#include "ServicePluginRoutines.h"

#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "Error.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"

#include <QSqlDatabase>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Called from a catch block of a noexcept function, so an exception escaping from here would end
// the program.
void report(const std::exception &error) noexcept
{
    try {
        morvane::reportError(error);
    } catch (...) {
        // The reporter failed too: the plug-in still gets its failing status.
        std::fprintf(stderr, "plug-in connector: %s\n", error.what());
    }
}

// Runs a member's work; whatever goes wrong becomes a failing status for the plug-in.
template <typename Work> int safeCall(Work work) noexcept
{
    try {
        return work();
    } catch (const std::exception &e) {
        report(e);
    } catch (...) {
        std::fputs("plug-in connector: a call failed with an unknown error\n", stderr);
    }
    return csFailed;
}

} // namespace

TMVCRMConnector::~TMVCRMConnector()
{
    // The earlier sink is restored only while a plug-in is advised; otherwise this object is not
    // installed and has nothing to undo.
    if (m_sink)
        SetUpdateRecordSink(m_previousSink);
}

int TMVCRMConnector::ExecDictionary(int dictionary, bool multiSelect, QString *result) noexcept
{
    return safeCall([&] {
        if (!result)
            return int(csFailed);
        // Cleared first, so csOk with an empty result means that nothing was picked. Both 0 (empty
        // list) and -1 (cancelled or not opened) end that way.
        result->clear();
        const int picked =
            PickDictionaryRecord(dictionary, nullptr, QString(), QString(), true, multiSelect, false, 0);
        if (picked < 1)
            return int(csOk);
        // The ids come from the grid, because the picked number is only one row. Selected rows 4
        // and 9 give "4,9".
        JoinSelectedFieldValues(LastDictionaryGrid.data(), u"id"_s, u","_s, QString(), false, *result);
        return int(csOk);
    });
}

int TMVCRMConnector::ConnectionObject(QSqlDatabase *connection) noexcept
{
    // QSqlDatabase is a handle, so the plug-in shares the program's connection instead of opening
    // its own.
    return safeCall([&] {
        if (!connection || !dmConnection)
            return int(csFailed);
        *connection = dmConnection->ADOConnection().database();
        return int(csOk);
    });
}

int TMVCRMConnector::UserCompanyID(int *id) noexcept
{
    if (!id || CurrentUserCompanyId.isNull() || !CurrentUserCompanyId.isValid())
        return csFailed;
    // The value is a variant, so its conversion can fail; the caller's variable is written only
    // after it has succeeded.
    bool ok = false;
    const int value = CurrentUserCompanyId.toInt(&ok);
    if (!ok)
        return csFailed;
    *id = value;
    return csOk;
}

int TMVCRMConnector::UserID(int *id) noexcept
{
    if (!id)
        return csFailed;
    *id = CurrentUserId;
    return csOk;
}

int TMVCRMConnector::UserIsAdmin(bool *admin) noexcept
{
    if (!admin)
        return csFailed;
    *admin = CurrentUserIsAdmin;
    return csOk;
}

int TMVCRMConnector::UserName(QString *name) noexcept
{
    return safeCall([&] {
        if (!name)
            return int(csFailed);
        *name = CurrentUserName;
        return int(csOk);
    });
}

template <typename Call> int TMVCRMConnector::show(Call call) noexcept
{
    // csNotAvailable tells a missing target apart from a call that failed. csOk only means that
    // the target's method returned without an exception, not that a record was found.
    if (!m_target)
        return csNotAvailable;
    return safeCall([&] {
        call(*m_target);
        return int(csOk);
    });
}

int TMVCRMConnector::ShowCampaign(int id) noexcept
{
    return show([id](IConnectorShowTarget &t) { t.ShowMarketingSection(id); });
}

int TMVCRMConnector::ShowCompany(int id) noexcept
{
    return show([id](IConnectorShowTarget &t) { t.ShowCompanySection(id); });
}

int TMVCRMConnector::ShowOpportunity(int id) noexcept
{
    return show([id](IConnectorShowTarget &t) { t.ShowSalesSection(id); });
}

int TMVCRMConnector::ShowOrder(int id, const QDateTime &dateBegin, const QDateTime &dateEnd) noexcept
{
    return show([&](IConnectorShowTarget &t) { t.ShowInvoiceSection(id, dateBegin, dateEnd); });
}

int TMVCRMConnector::ShowPlugin(std::intptr_t libraryHandle) noexcept
{
    // A handle that no button holds still answers csOk, as the target ignores it without an error.
    return show([libraryHandle](IConnectorShowTarget &t) { t.ShowPluginSection(libraryHandle); });
}

int TMVCRMConnector::ShowTask(int id, const QDateTime &dateBegin, const QDateTime &dateEnd,
                              int contactId) noexcept
{
    // The target takes the contact second, while the plug-in passes it last.
    return show([&](IConnectorShowTarget &t) { t.ShowTaskSection(id, contactId, dateBegin, dateEnd); });
}

int TMVCRMConnector::ShowContact(int id) noexcept
{
    return show([id](IConnectorShowTarget &t) { t.ShowContactSection(id); });
}

int TMVCRMConnector::Advise(IMVCRMConnectorEvents *sink) noexcept
{
    if (!sink)
        return csFailed;
    // One sink at a time: a second Advise is refused, even for the same sink. The sink is not
    // owned and must be withdrawn by Unadvise before it is destroyed.
    if (m_sink)
        return csRefused;
    m_sink = sink;
    m_previousSink = SetUpdateRecordSink(this);
    return csOk;
}

int TMVCRMConnector::Unadvise(IMVCRMConnectorEvents *sink) noexcept
{
    // Only the sink that was advised can withdraw itself; another pointer changes nothing.
    if (!sink || sink != m_sink)
        return csFailed;
    m_sink = nullptr;
    SetUpdateRecordSink(m_previousSink);
    m_previousSink = nullptr;
    return csOk;
}

void TMVCRMConnector::OnUpdateRecord(const QString &table, int action, qint64 id)
{
    // The plug-in interface takes the id as int. The update is not passed on to m_previousSink,
    // which is kept only to be put back.
    if (m_sink)
        m_sink->OnUpdateRecord(table, action, int(id));
}

TMVCRMConnector &PluginConnector()
{
    static TMVCRMConnector connector;
    return connector;
}
