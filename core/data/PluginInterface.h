#pragma once

// What a plug-in library and the program know of each other. A plug-in is a shared library
// ("*.so") in the program's Plugins folder, built against the program's Qt, that exports the
// functions below with C linkage. It runs inside the program, on its main thread.

#include <cstddef>
#include <cstdint>

class QDateTime;
class QSqlDatabase;
class QString;
class QWidget;

extern "C" {

// Filled by GetInfo; the program zeroes it before every call.
struct TPluginInfo
{
    std::int32_t Type;          // 1 a home page item, 2 a section of its own, 3 a detail page
    std::int32_t SubType;       // type 3: the section bits it appears in (1 company, 2 contact, ...)
    std::uint8_t CaptionLength; // bytes of Caption in use, at most 250
    char Caption[250];          // UTF-8, not terminated
    std::uint8_t Reserved;
};

} // extern "C"

static_assert(sizeof(TPluginInfo) == 260);
static_assert(offsetof(TPluginInfo, CaptionLength) == 8);

// Section bits of detail-page plug-ins.
enum TPluginSectionBit : std::int32_t {
    psbCompany = 1,
    psbContact = 2,
    psbSale = 4,
    psbTask = 8,
    psbInvoice = 16,
    psbProduct = 32,
    psbCampaign = 64,
    psbEmail = 128,
};

// Results of the connector's members: nothing is ever thrown into a plug-in.
enum TConnectorStatus : int {
    csOk = 0,
    csFailed = 1,       // the call went wrong, or the value does not exist
    csNotAvailable = 2, // the main window does not offer this yet
    csRefused = 3,      // another event sink is connected
};

// Told about every record the program writes: action 1 insert, 2 update, 3 delete.
class IMVCRMConnectorEvents
{
public:
    virtual void OnUpdateRecord(const QString &tableName, int action, int id) noexcept = 0;

protected:
    ~IMVCRMConnectorEvents() = default;
};

// The program's side, handed to SetSessionInfo; it lives as long as the program.
class IMVCRMConnector
{
public:
    // The ids picked in dictionary number `dictionary`, joined by ","; empty when cancelled.
    virtual int ExecDictionary(int dictionary, bool multiSelect, QString *result) noexcept = 0;
    // The program's database connection; main thread only.
    virtual int ConnectionObject(QSqlDatabase *connection) noexcept = 0;
    virtual int UserCompanyID(int *id) noexcept = 0; // fails when the user has no company
    virtual int UserID(int *id) noexcept = 0;
    virtual int UserIsAdmin(bool *admin) noexcept = 0;
    virtual int UserName(QString *name) noexcept = 0;
    virtual int ShowCampaign(int id) noexcept = 0;
    virtual int ShowCompany(int id) noexcept = 0;
    virtual int ShowOpportunity(int id) noexcept = 0;
    virtual int ShowOrder(int id, const QDateTime &dateBegin, const QDateTime &dateEnd) noexcept = 0;
    // Opens the section of the plug-in loaded with this handle.
    virtual int ShowPlugin(std::intptr_t libraryHandle) noexcept = 0;
    virtual int ShowTask(int id, const QDateTime &dateBegin, const QDateTime &dateEnd,
                         int contactId) noexcept = 0;
    virtual int ShowContact(int id) noexcept = 0;

    // One sink at a time: a second is refused until the first disconnects.
    virtual int Advise(IMVCRMConnectorEvents *sink) noexcept = 0;
    virtual int Unadvise(IMVCRMConnectorEvents *sink) noexcept = 0;

protected:
    ~IMVCRMConnector() = default;
};

// The exports.
extern "C" {
using TGetInfoProc = void (*)(TPluginInfo *info);
using TSetSessionInfoProc = void (*)(IMVCRMConnector *connector);
// Returns the plug-in's window, made as a child of host; the program lays it out to fill host.
using TShowWindowProc = QWidget *(*)(QWidget *mainWindow, QWidget *host);
// Type 3: the section's bit, its current record (0 for an empty list) and the selected ids.
using TRefreshDetailDataProc = void (*)(std::int32_t bit, std::int32_t id, const char *ids);
using TRefreshDataProc = void (*)();
}

#define MVCRM_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
