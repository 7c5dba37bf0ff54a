#pragma once

// The plug-in registrations and the plug-in loader: which plug-in files the program accepts (by
// file name, CRC-32 and SHA-256 of the file), the search of the Plugins folder at start-up, and
// the detail pages that type 3 plug-ins add to the sections.

#include "DataSet.h"
#include "DataSource.h"
#include "PluginInterface.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TCustomWebPageControl;
namespace morvane::grid {
class DataGrid;
}
class TdmConnection;
class TdmModify;

// A row of the plug-in list.
struct TPluginRecord
{
    int id = 0; // 1, 2, 3 ... in the order found
    int Type = 0;
    int SubType = 0;
    QString Caption;
    QString FileName;                // without folder
    std::intptr_t LibraryHandle = 0; // 0 until LoadPlugin
};

class TdmPlugin : public QObject
{
    Q_OBJECT
public:
    TdmPlugin(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    morvane::db::DataSet *cdPlugin; // xr_Plugin: CRC (unsigned decimal), FileName, Hash (hex)
    morvane::db::DataSource *dsPlugin;

    // Where the loader log goes ("Logs" in the program folder) and the window plug-ins get as
    // the main window.
    QString LogFolder;
    QPointer<QObject> MainWindow;
    // Handed to every plug-in loaded; the program sets its connector.
    IMVCRMConnector *Connector = nullptr;

    // Builds the plug-in list from the libraries of PluginFolder; status hears what was found.
    void FindPlugins(const std::function<void(const QString &)> &status = {});
    // Appends a line to the log and rewrites the log file "<section>Log.txt".
    void WriteLog(const QString &line, const QString &section);
    const QStringList &LoaderLog() const { return m_log; }
    const std::vector<TPluginRecord> &PluginList() const { return m_list; }

    // Loads the library of the list row, checked as in the search, and hands it the connector;
    // 0 (with a message and a log line) when that fails.
    std::intptr_t LoadPlugin(int id);
    // The export of a loaded library; null (with a message and a log line) when it has none.
    void *GetPluginProc(std::intptr_t handle, const char *name);
    // The pages are widgets: these three are defined with the forms (PluginPages.cpp).
    // The type 3 pages of the section with this bit, added to the page control.
    void CreatePluginPages(int sectionBit, TCustomWebPageControl *pageControl);
    // When the active page is a plug-in page: tells its plug-in and answers true.
    bool RefreshPluginPage(int sectionBit, int currentId, const QString &selectedIds,
                           TCustomWebPageControl *pageControl);
    // The same for a section's list and grid: its current id and the ids of the selected rows,
    // 0 and an empty text for an empty list.
    bool RefreshPluginPage(int sectionBit, morvane::db::DataSet &list, morvane::grid::DataGrid *grid,
                           TCustomWebPageControl *pageControl);

private:
    struct Checked; // an opened plug-in file that passed the checks
    bool checkFile(const QString &fileName, Checked &file);
    std::intptr_t openChecked(Checked &file, QString *error);
    QString captionOfHandle(std::intptr_t handle) const;

    TdmConnection &m_connection;
    QStringList m_log;
    std::vector<TPluginRecord> m_list;
};

extern TdmPlugin *dmPlugin;
