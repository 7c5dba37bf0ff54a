// The plug-ins that are sections of their own, and the shows the plug-ins ask for.
#include "MainForm.h"

#include "PluginSwitch.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Draws the icon for plug-ins that have no picture of their own. A QPixmap needs the application
// object, so this must not run during static initialisation; CreatePluginButtons calls it on first
// need and keeps the result.
QIcon makeDefaultGlyph()
{
    QPixmap glyph(32, 32);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x4a, 0x6e, 0x9c), 2));
    painter.setBrush(QColor(0xdd, 0xe7, 0xf3));
    painter.drawRoundedRect(QRectF(4, 6, 24, 20), 3, 3);
    painter.drawLine(QPointF(4, 12), QPointF(28, 12));
    return QIcon(glyph);
}

} // namespace

// Each function tests dmPlugin when it is called, not when this static object is built, so the
// module may be created later. Without it the list is empty, the handle is 0 and the procedure is
// null, and the callers below treat these as nothing to do.
TFramePluginModule TfrmMain::FramePlugins{
    [] { return dmPlugin ? dmPlugin->PluginList() : std::vector<TPluginRecord>(); },
    [](int id) { return dmPlugin ? dmPlugin->LoadPlugin(id) : std::intptr_t(0); },
    [](std::intptr_t handle, const char *name) {
        return dmPlugin ? dmPlugin->GetPluginProc(handle, name) : nullptr;
    },
};

void TfrmMain::CreatePluginButtons()
{
    // The last test stops a second call from adding every button and section twice. While no
    // section has been made the list stays empty, so a later call tries again.
    if (!PluginsEnabled || !FramePlugins.List || !m_pluginSections.isEmpty())
        return;
    if (m_defaultGlyph.isNull())
        m_defaultGlyph = makeDefaultGlyph();
    auto *bar = findChild<QToolBar *>(QStringLiteral("MainToolbar"));
    for (const TPluginRecord &plugin : FramePlugins.List()) {
        // Records of another Type get neither a button nor a section.
        if (plugin.Type != 2)
            continue;
        // Plug-in 7 becomes section FirstPlugin + 7. ShowPluginSection computes the same sum to
        // find the section again, so both places must change together.
        const TSectionId id = SectionId::FirstPlugin + plugin.id;
        auto *button = new QAction(plugin.Caption, this);
        button->setObjectName(QStringLiteral("Plugin%1").arg(plugin.id));
        button->setCheckable(true);
        // The picture is looked for under the library's base name: "Abc.dll" leads to "Abc.bmp" in
        // PluginFolder. A missing or unreadable file gives a null pixmap, and then the default
        // glyph is used.
        const QString glyphFile = PluginFolder + QLatin1Char('/') +
                                  QFileInfo(plugin.FileName).completeBaseName() + QStringLiteral(".bmp");
        const QPixmap glyph(glyphFile);
        button->setIcon(glyph.isNull() ? m_defaultGlyph : QIcon(glyph));
        m_sectionGroup->addAction(button);
        m_sectionActions.insert(id, button);
        connect(button, &QAction::triggered, this, [this, id] { ShowSection(id); });
        bar->insertAction(m_logoAction, button);

        TSectionDef def;
        def.Id = id;
        def.History = THistoryRule::WhenNotCurrent;
        def.WhenCurrent = TCurrentRule::GoOn;
        // The functions below run long after this loop, when the list that plugin refers to is
        // gone, so they capture a copy of the number.
        const int pluginId = plugin.id;
        // The library is loaded when the frame is made, not when the button is. The panel is
        // created only after ShowWindow was found, so a failed load returns null and leaves no
        // stray widget in host.
        def.CreateFrame = [this, pluginId](QWidget *host) -> QWidget * {
            const std::intptr_t handle = FramePlugins.Load ? FramePlugins.Load(pluginId) : 0;
            auto showWindow =
                handle ? reinterpret_cast<TShowWindowProc>(FramePlugins.Proc(handle, "ShowWindow")) : nullptr;
            if (!showWindow)
                return nullptr;
            auto *panel = new QWidget(host);
            panel->setObjectName(QStringLiteral("pnlPlugin%1").arg(pluginId));
            panel->setAutoFillBackground(true);
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
            panel->setPalette(palette);
            auto *layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
            // The plug-in's window fills its panel.
            if (QWidget *window = showWindow(this, panel)) {
                // The plug-in may hand back a top-level window; the new parent and the plain
                // widget flag turn it into a child. Both calls can hide a widget, so show() has to
                // come last.
                window->setParent(panel);
                window->setWindowFlags(Qt::Widget);
                layout->addWidget(window);
                window->show();
            }
            return panel;
        };
        // Takes the handle from a fresh list, because the library need not have been loaded when
        // the section was registered. Rows without a handle and libraries without RefreshData are
        // passed over.
        def.Shown = [pluginId](QWidget *, const QVariant &) {
            for (const TPluginRecord &row : FramePlugins.List())
                if (row.id == pluginId && row.LibraryHandle)
                    if (auto refresh = reinterpret_cast<TRefreshDataProc>(
                            FramePlugins.Proc(row.LibraryHandle, "RefreshData")))
                        refresh();
        };
        Sections().Register(def);
        m_pluginSections << id;
    }
    UpdateSectionCommands();
}

// Works from the library handle back to the section. A section without an entry in m_frames is not
// opened from here, and an unknown handle does nothing.
void TfrmMain::ShowPluginSection(std::intptr_t libraryHandle)
{
    if (!libraryHandle || !FramePlugins.List)
        return;
    for (const TPluginRecord &row : FramePlugins.List()) {
        const TSectionId id = SectionId::FirstPlugin + row.id;
        if (row.LibraryHandle == libraryHandle && m_pluginSections.contains(id) && m_frames.contains(id)) {
            ShowSection(id);
            return;
        }
    }
}

void TfrmMain::ShowCompanySection(int id)
{
    ShowSection(SectionId::Companies, id);
}

void TfrmMain::ShowContactSection(int id)
{
    ShowSection(SectionId::Contacts, id);
}

void TfrmMain::ShowSalesSection(int id)
{
    ShowSection(SectionId::Sales, id);
}

void TfrmMain::ShowMarketingSection(int id)
{
    ShowSection(SectionId::Campaigns, id);
}

// The id and the period travel as named values, so a key renamed here must be renamed where the
// request is read.
void TfrmMain::ShowInvoiceSection(int id, const QDateTime &dateBegin, const QDateTime &dateEnd)
{
    ShowSection(SectionId::Invoices, TRecordRequest{{QStringLiteral("id"), id},
                                                    {QStringLiteral("DateFrom"), dateBegin},
                                                    {QStringLiteral("DateTo"), dateEnd}});
}

void TfrmMain::ShowTaskSection(int id, int contactId, const QDateTime &dateBegin, const QDateTime &dateEnd)
{
    ShowSection(SectionId::Tasks, TRecordRequest{{QStringLiteral("id"), id},
                                                 {QStringLiteral("ContactId"), contactId},
                                                 {QStringLiteral("DateFrom"), dateBegin},
                                                 {QStringLiteral("DateTo"), dateEnd}});
}
