/*
 * Sets up the plug-in registration list with its writer and data source; the constructor leaves it
 * closed until Open is called.
 */
#include "PluginDataModule.h"

#include "DataModuleLists.h"

using namespace Qt::StringLiterals;
using namespace list_types;

TdmPlugin *dmPlugin = nullptr;

TdmPlugin::TdmPlugin(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(u"dmPlugin"_s);
    cdPlugin = CreateList(this, "cdPlugin", u"SELECT * FROM xr_Plugin"_s,
                          {{"CRC", Str, 20, true}, {"FileName", Str, 100, true}, {"Hash", Str, 64}});
    // The list's handlers keep a reference to modify, so it must outlive this module's list.
    WireWriterWithText(*cdPlugin, modify, u"xr_plugin"_s,
                       u"Невозможно удалить модуль расширения.\nВозможные причины:\n - неизвестны"_s);
    dsPlugin = new morvane::db::DataSource(cdPlugin, this);
    dsPlugin->setObjectName(u"dsPlugin"_s);
}

void TdmPlugin::Open(morvane::db::DataSet &list)
{
    OpenList(m_connection, list);
}
