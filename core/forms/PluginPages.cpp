/*
 * Adds plug-in windows as pages of a section's detail control and passes the current row on to the
 * active one. CreatePluginPages keeps the library handle on each sheet, and RefreshPluginPage
 * later uses it to find the plug-in's refresh procedure. The overload with a data set and a grid
 * works out the id and the selection, then calls the other.
 */
#include "PluginPages.h"
#include "PluginDataModule.h"

#include "ServiceRoutinesGrid.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void TdmPlugin::CreatePluginPages(int sectionBit, TCustomWebPageControl *pageControl)
{
    if (!pageControl || sectionBit == 0)
        return;
    // The rows are copied: loading a plug-in may run code that reaches the list.
    const std::vector<TPluginRecord> rows = m_list;
    for (const TPluginRecord &r : rows) {
        // SubType is a bit mask: with sectionBit 4, a SubType of 6 passes (6 & 4 = 4) and 3 does
        // not. A sectionBit of 0 would match every mask, hence the check above.
        if (r.Type != 3 || (r.SubType & sectionBit) != sectionBit)
            continue;
        const std::intptr_t handle = LoadPlugin(r.id);
        if (!handle)
            continue;
        auto showWindow = reinterpret_cast<TShowWindowProc>(GetPluginProc(handle, "ShowWindow"));
        if (!showWindow)
            continue;
        // Made only once the procedure is found, so a plug-in that fails to load or lacks it adds
        // no page.
        auto *sheet = new TPluginTabSheet(pageControl);
        sheet->SetCaption(r.Caption);
        sheet->LibraryHandle = handle;
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *main = qobject_cast<QWidget *>(MainWindow.data());
        if (!main)
            main = pageControl->window();
        if (QWidget *window = showWindow(main, sheet)) {
            // Reparenting and changing the window flags both hide a widget, so show() has to come
            // after them.
            window->setParent(sheet);
            window->setWindowFlags(Qt::Widget);
            layout->addWidget(window);
            window->show();
            sheet->PluginWindow = window;
        }
    }
}

bool TdmPlugin::RefreshPluginPage(int sectionBit, int currentId, const QString &selectedIds,
                                  TCustomWebPageControl *pageControl)
{
    auto *page = pageControl ? qobject_cast<TPluginTabSheet *>(pageControl->ActivePage()) : nullptr;
    if (!page)
        return false;
    if (auto refresh =
            reinterpret_cast<TRefreshDetailDataProc>(GetPluginProc(page->LibraryHandle, "RefreshDetailData")))
        refresh(sectionBit, currentId, selectedIds.toUtf8().constData());
    // True even if the plug-in has no refresh procedure: the active page is still a plug-in's, not
    // one of the section's own.
    return true;
}

bool TdmPlugin::RefreshPluginPage(int sectionBit, morvane::db::DataSet &list, morvane::grid::DataGrid *grid,
                                  TCustomWebPageControl *pageControl)
{
    int id = 0;
    QString ids;
    // Without rows the plug-in gets id 0 and an empty selection.
    if (list.isActive() && !list.isEmpty()) {
        id = int(list.field(u"id"_s).asInteger());
        JoinSelectedFieldValues(grid, u"id"_s, u","_s, QString(), false, ids);
    }
    return RefreshPluginPage(sectionBit, id, ids, pageControl);
}
