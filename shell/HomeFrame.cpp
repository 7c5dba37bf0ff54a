/*
 * Shows a start page of record panels and plug-in windows in one customizable layout inside a
 * scroll area, beside a column with the user's name, the settings and an information panel. The
 * constructor adds the panels first and then restores the saved arrangement, and the destructor
 * stores it again. Panels are refreshed by one pass over the layout's items, where an item's tag
 * tells a built-in panel (0) from a plug-in (its handle). The work area choices become a minimum
 * size of the layout, recomputed when the page or its viewport is resized. The registration at the
 * end hooks the rows' navigation to the main window and enters the page among the sections.
 */
#include "HomeFrame.h"

#include "ConnectionDataModule.h"
#include "DateFormat.h"
#include "HomeLayout.h"
#include "HomePanelFrames.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "PluginSwitch.h"
#include "RegistryRoutines.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebLabel.h"
#include "WebPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using morvane::i18n::msg;

namespace {

// Holds both work area choices. The constructor reads them under this key and the two setters
// write them under it, so the sides must stay in step.
const QString kFrameKey = u"HomePageFrame"_s;

// Each function looks at dmPlugin when it is called, not when the table is built, so the table may
// be made before the data module exists. Without the module the list is empty, a load gives handle
// 0, a lookup gives null and log lines go to qWarning.
THomePlugins defaultPlugins()
{
    THomePlugins p;
    p.ListOpen = [] { return dmPlugin != nullptr; };
    p.List = [] { return dmPlugin ? dmPlugin->PluginList() : std::vector<TPluginRecord>{}; };
    p.Load = [](int id) { return dmPlugin ? dmPlugin->LoadPlugin(id) : std::intptr_t(0); };
    p.Proc = [](std::intptr_t handle, const char *name) {
        return dmPlugin ? dmPlugin->GetPluginProc(handle, name) : nullptr;
    };
    p.Log = [](const QString &line, const QString &section) {
        if (dmPlugin)
            dmPlugin->WriteLog(line, section);
        else
            qWarning("%s: %s", qUtf8Printable(section), qUtf8Printable(line));
    };
    return p;
}

// The result is a TWebPanel behind a QWidget pointer, and callers cast it back with static_cast,
// so the type made here must not change without them. The caption is set through a callback, which
// puts a space before the trimmed text for each translation it receives.
QWidget *sidePanel(QWidget *parent, const QString &name, const QString &captionKey,
                   const QString &registryKey)
{
    auto *panel = new TWebPanel(parent);
    panel->setObjectName(name);
    morvane::i18n::keepTranslated(panel, captionKey,
                                  [panel](const QString &text) { panel->setCaption(u' ' + text.trimmed()); });
    panel->setRegistryPath(ProgramRegistryKey + u'\\' + registryKey);
    panel->setStoreToRegistry(true);
    return panel;
}

} // namespace

// One shared, changeable table for all home pages. ShowInformationPage does nothing as long as its
// Create is empty.
THomeInformationBrowser &HomeInformationBrowser()
{
    static THomeInformationBrowser browser;
    return browser;
}

// The table starts with the defaults and can be changed through the reference. A replacement for
// the plug-in list has to be in place before a TfmHome is constructed, because the list is read
// only then; Proc is also used at every refresh.
THomePlugins &HomePlugins()
{
    static THomePlugins plugins = defaultPlugins();
    return plugins;
}

TfmHome::TfmHome(QWidget *owner, morvane::db::Connection &db) : TfmBaseTemplate(owner, u"fmHome"_s)
{
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(32, 32));
    lblDate = new QLabel(pnlCaption);
    lblDate->setObjectName(u"lblDate"_s);
    // The cast relies on the base class giving pnlCaption a grid layout.
    static_cast<QGridLayout *>(pnlCaption->layout())->addWidget(lblDate, 1, 1);

    pnlActions->setRegistryPath(ProgramRegistryKey + u"\\HomePage\\Actions"_s);
    auto *actions = new QVBoxLayout(sbActions->widget());
    lblRefresh = new TWebStyleLabel(sbActions->widget());
    morvane::i18n::translatedText(lblRefresh, u"Refresh data"_s);
    actions->addWidget(lblRefresh);
    actions->addStretch();
    connect(lblRefresh, &QPushButton::clicked, this, &TfmHome::RefreshAllPanels);

    auto *side = new QVBoxLayout(pnlAditionalMain->widget());
    auto *welcome = morvane::i18n::translatedText(new QLabel(pnlAditionalMain->widget()), u"Welcome,"_s);
    lblUserName = new QLabel(CurrentUserName, pnlAditionalMain->widget());
    lblUserName->setObjectName(u"lblUserName"_s);
    QFont bold = lblUserName->font();
    bold.setBold(true);
    lblUserName->setFont(bold);
    side->addWidget(welcome);
    side->addWidget(lblUserName);

    auto *settings = static_cast<TWebPanel *>(sidePanel(pnlAditionalMain->widget(), u"pnlSettings"_s,
                                                        u"Customization"_s, u"HomePage\\SettingsPanel"_s));
    auto *settingsLayout = new QVBoxLayout(settings->content());
    cbWorkAreaWidth = new QComboBox(settings->content());
    cbWorkAreaWidth->setObjectName(u"cbWorkAreaWidth"_s);
    morvane::i18n::translatedItems(cbWorkAreaWidth,
                                   {u"Single"_s, u"1.5 screen width"_s, u"Double"_s, u"Triple"_s});
    cbWorkAreaHeight = new QComboBox(settings->content());
    cbWorkAreaHeight->setObjectName(u"cbWorkAreaHeight"_s);
    morvane::i18n::translatedItems(cbWorkAreaHeight,
                                   {u"Single"_s, u"1.5 screen height"_s, u"Double"_s, u"Triple"_s});
    lblCustomize = new TWebStyleLabel(settings->content());
    morvane::i18n::translatedText(lblCustomize, u"Customize content"_s);
    settingsLayout->addWidget(
        morvane::i18n::translatedText(new QLabel(settings->content()), u"Work area width:"_s));
    settingsLayout->addWidget(cbWorkAreaWidth);
    settingsLayout->addWidget(
        morvane::i18n::translatedText(new QLabel(settings->content()), u"Work area height:"_s));
    settingsLayout->addWidget(cbWorkAreaHeight);
    settingsLayout->addWidget(lblCustomize);
    side->addWidget(settings);
    pnlInformation =
        sidePanel(pnlAditionalMain->widget(), u"pnlInformation"_s, u"Information"_s, u"HomePage\\Web"_s);
    pnlInformation->hide();
    side->addWidget(pnlInformation);
    side->addStretch();

    sbMain = new QScrollArea(pnlGridAndButtons);
    sbMain->setObjectName(u"sbMain"_s);
    // The layout is stretched to the viewport while its minimum size is smaller, and scrolls once
    // the minimum is larger. The work area choices work through that minimum alone.
    sbMain->setWidgetResizable(true);
    sbMain->setFrameShape(QFrame::NoFrame);
    dxLayoutControl = new THomeLayout;
    sbMain->setWidget(dxLayoutControl);
    auto *main = new QVBoxLayout(pnlGridAndButtons);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(sbMain);
    sbMain->viewport()->installEventFilter(this);

    // The built-in panels in their groups.
    const auto add = [&](TfmHPTemplate *panel, THomeLayout::Group group) {
        // The item name comes from the panel's object name, not from its caption, so it stays the
        // same in every language. The panel is also the context of the connection below, which
        // therefore ends when the panel is destroyed.
        Panels.push_back(panel);
        const QString item = panel->objectName() + u"Item"_s;
        dxLayoutControl->AddItem(group, item, panel->Caption(), panel);
        connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, panel,
                [this, item, panel] { dxLayoutControl->SetItemCaption(item, panel->Caption()); });
    };
    add(new TfmHPTask(nullptr, db), THomeLayout::Left);
    add(new TfmHPSced(nullptr, db), THomeLayout::Left);
    add(new TfmHPInvoice(nullptr, db), THomeLayout::Middle);
    add(new TfmHPContactDate(nullptr, db), THomeLayout::Middle);
    add(new TfmHPSales(nullptr, db), THomeLayout::Middle);
    if (PluginsEnabled)
        createPluginPanels();

    // The key is set before Restore, and both follow the adding of built-in and plug-in items, so
    // the saved arrangement is applied to the full set.
    dxLayoutControl->SetRegistryKey(ProgramRegistryKey + u"\\HomePage\\Items"_s);
    dxLayoutControl->Restore();
    dxLayoutControl->SetCustomizing(false);

    // The stored number is used as an index into four entries, so it is forced into 0 to 3: a
    // stored 7 becomes 3 and a stored -1 becomes 0.
    m_width = std::clamp(ReadRegistryInteger(kFrameKey, u"WorkAreaWidth"_s, 0), 0, 3);
    m_height = std::clamp(ReadRegistryInteger(kFrameKey, u"WorkAreaHeight"_s, 0), 0, 3);
    // The boxes are set before their signals are connected; otherwise showing the stored choices
    // would write them back to the registry.
    cbWorkAreaWidth->setCurrentIndex(m_width);
    cbWorkAreaHeight->setCurrentIndex(m_height);
    connect(cbWorkAreaWidth, &QComboBox::currentIndexChanged, this, &TfmHome::SetWorkAreaWidth);
    connect(cbWorkAreaHeight, &QComboBox::currentIndexChanged, this, &TfmHome::SetWorkAreaHeight);
    connect(lblCustomize, &QPushButton::clicked, this,
            [this] { SetCustomizing(!dxLayoutControl->Customizing()); });
    Retranslate();
    applyWorkArea();
}

// The layout is a descendant widget and is deleted only later, by the QWidget destructor, so it
// can still be stored here.
TfmHome::~TfmHome()
{
    dxLayoutControl->Store();
}

// Makes one middle item for each plug-in record of type 1 that loads. Only ListOpen may be empty
// in the table: List, Load, Proc and Log are called without a test, so a replacement must fill
// them.
void TfmHome::createPluginPanels()
{
    THomePlugins &plugins = HomePlugins();
    if (!plugins.ListOpen || !plugins.ListOpen()) {
        plugins.Log(u"-ERROR: dmPlugin.dxPluginData.Active closed"_s, u"PluginLoader"_s);
        return;
    }
    for (const TPluginRecord &plugin : plugins.List()) {
        if (plugin.Type != 1)
            continue;
        const std::intptr_t handle = plugins.Load(plugin.id);
        // A plug-in that fails to load gets no item. This also keeps 0 out of the plug-in tags,
        // which RefreshAllPanels needs to recognise built-in panels.
        if (!handle)
            continue;
        auto *panel = new QWidget;
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, QColor(242, 242, 242));
        panel->setPalette(palette);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        TPluginPanel entry;
        // The name is built from the plug-in's id, for example Item12 for id 12, so it does not
        // depend on the order of the list.
        entry.itemName = u"Item"_s + QString::number(plugin.id);
        entry.handle = handle;
        entry.panel = panel;
        // The handle travels as the item's tag, from which RefreshAllPanels later finds the
        // plug-in's procedures.
        dxLayoutControl->AddItem(THomeLayout::Middle, entry.itemName, plugin.Caption, panel, handle);
        // A plug-in without ShowWindow, or one that returns no window, keeps its item with an
        // empty grey panel and is still recorded in PluginPanels.
        if (auto show = reinterpret_cast<TShowWindowProc>(plugins.Proc(handle, "ShowWindow"))) {
            // The plug-in's window fills its panel, without a frame of its own.
            if (QWidget *shown = show(this->window(), panel)) {
                shown->setParent(panel);
                shown->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
                layout->addWidget(shown);
                // Changing the parent and the window flags both hide a widget in Qt, so it must be
                // shown again after them.
                shown->show();
                entry.window = shown;
            }
        }
        PluginPanels.push_back(entry);
    }
}

// Walks the layout's items instead of Panels, so one loop serves both kinds. Tag 0 leads to a
// TfmHPTemplate, any other tag is a plug-in handle whose RefreshData is looked up anew on each
// pass; a plug-in without that procedure is passed over.
void TfmHome::RefreshAllPanels()
{
    for (const QString &name : dxLayoutControl->ItemNames()) {
        const std::intptr_t tag = dxLayoutControl->ItemTag(name);
        if (tag == 0) {
            if (auto *panel = qobject_cast<TfmHPTemplate *>(dxLayoutControl->ItemPanel(name)))
                panel->RefreshData();
        } else if (PluginsEnabled) {
            if (auto refresh = reinterpret_cast<TRefreshDataProc>(HomePlugins().Proc(tag, "RefreshData")))
                refresh();
        }
    }
}

// Turns a choice into a minimum extent in pixels. For an extent of 801, choice 1 gives 1201 (the
// half is cut off), 2 gives 1602 and 3 gives 2403. Choice 0 and unknown values give 0, which means
// no enlargement.
int TfmHome::WorkAreaRange(int choice, int extent)
{
    switch (choice) {
    case 1:
        return int(extent * 1.5);
    case 2:
        return extent * 2;
    case 3:
        return extent * 3;
    default:
        return 0;
    }
}

// A combo box reports -1 when it has no current entry; the clamp turns that into 0, which is then
// stored and applied like a chosen 0.
void TfmHome::SetWorkAreaWidth(int choice)
{
    m_width = std::clamp(choice, 0, 3);
    WriteRegistryInteger(kFrameKey, u"WorkAreaWidth"_s, m_width);
    applyWorkArea();
}

void TfmHome::SetWorkAreaHeight(int choice)
{
    m_height = std::clamp(choice, 0, 3);
    WriteRegistryInteger(kFrameKey, u"WorkAreaHeight"_s, m_height);
    applyWorkArea();
}

// Each direction is handled on its own. With a viewport of 800 by 600, width choice 1 and height
// choice 0, the minimum becomes 1200 by 0: the horizontal bar may appear, and the vertical one
// stays off because the layout is to fit the height.
void TfmHome::applyWorkArea()
{
    const QSize area = sbMain->viewport()->size();
    const int w = WorkAreaRange(m_width, area.width());
    const int h = WorkAreaRange(m_height, area.height());
    dxLayoutControl->setMinimumSize(w, h);
    sbMain->setHorizontalScrollBarPolicy(w == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    sbMain->setVerticalScrollBarPolicy(h == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

QSize TfmHome::WorkAreaRanges() const
{
    return dxLayoutControl->minimumSize();
}

// The browser widget is made on the first call and kept, so later calls only load another address
// into it. Create must return a widget, since the result is used at once. The panel stays hidden
// until a call gets this far.
void TfmHome::ShowInformationPage(const QUrl &url)
{
    const THomeInformationBrowser &browser = HomeInformationBrowser();
    if (!browser.Create)
        return;
    if (!InformationBrowser) {
        QWidget *content = static_cast<TWebPanel *>(pnlInformation)->content();
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        InformationBrowser = browser.Create(content);
        InformationBrowser->setMinimumHeight(150);
        layout->addWidget(InformationBrowser);
    }
    if (browser.Load)
        browser.Load(InformationBrowser, url);
    pnlInformation->show();
}

void TfmHome::SetCustomizing(bool on)
{
    dxLayoutControl->SetCustomizing(on);
}

void TfmHome::resizeEvent(QResizeEvent *event)
{
    TfmBaseTemplate::resizeEvent(event);
    applyWorkArea();
}

// The viewport can change size while the page does not, for instance when a scroll bar appears: if
// a bar takes 15 of 600 pixels, a doubled height goes from 1200 to 1170. The event itself is
// passed on to the base class.
bool TfmHome::eventFilter(QObject *watched, QEvent *event)
{
    // The ranges follow the main area, not the layout they enlarge.
    if (watched == sbMain->viewport() && event->type() == QEvent::Resize && m_width + m_height > 0) {
        const QSize area = sbMain->viewport()->size();
        const QSize wanted(WorkAreaRange(m_width, area.width()), WorkAreaRange(m_height, area.height()));
        // While the horizontal slider is held down the size is left alone, so the scroll range
        // does not change under the drag; a later resize or a new choice brings it up to date.
        if (wanted != dxLayoutControl->minimumSize() && !sbMain->horizontalScrollBar()->isSliderDown())
            dxLayoutControl->setMinimumSize(wanted);
    }
    return TfmBaseTemplate::eventFilter(watched, event);
}

// The base class runs first, so the caption set here is the one that remains. The date is taken at
// the moment of the call and does not advance by itself.
void TfmHome::Retranslate()
{
    TfmBaseTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"fcHome"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    if (lblDate)
        lblDate->setText(QLocale().toString(QDate::currentDate(), morvane::i18n::shortDateFormat()));
}

namespace {

// Returns the message key, not the text, so the translation happens when the message is shown.
// Sections without a case of their own share the process page's message.
QString cantActivateKey(TSectionId id)
{
    switch (id) {
    case SectionId::Tasks:
        return QStringLiteral("msgCantActivateTaskPage");
    case SectionId::Contacts:
        return QStringLiteral("msgCantActivateContactPage");
    case SectionId::Companies:
        return QStringLiteral("msgCantActivateCompanyPage");
    case SectionId::Sales:
        return QStringLiteral("msgCantActivateSalePage");
    case SectionId::Invoices:
        return QStringLiteral("msgCantActivateInvoicePage");
    case SectionId::Campaigns:
        return QStringLiteral("msgCantActivateMarketingPage");
    default:
        return QStringLiteral("msgCantActivateProcessPage");
    }
}

} // namespace

// Fills only the navigation functions that are still empty, so those set earlier keep their place.
// The connection is captured by reference for creating the frame later and must live as long as
// the section can be opened.
void RegisterHomeSection(TdmConnection &connection)
{
    // Rows lead to the sections through the main window, unless something else leads them. A
    // section the program lacks says so rather than leaving the click without an answer.
    THomeNavigator &go = HomeNavigator();
    // frmMain is read at the click, so the main window need not exist yet at registration. Without
    // one the click has no effect; the warning appears only when the window refuses the section.
    const auto show = [](TSectionId id, qint64 recordId) {
        if (frmMain && !frmMain->ShowSection(id, recordId))
            MessageDlgEx(morvane::i18n::msg(cantActivateKey(id)), mtWarning, {mbOK}, 0, mbOK);
    };
    if (!go.ShowTaskSection)
        go.ShowTaskSection = [](qint64 id, qint64 responsible, const QDateTime &start, const QDateTime &end) {
            const TRecordRequest task{{QStringLiteral("id"), id},
                                      {QStringLiteral("ContactId"), responsible},
                                      {QStringLiteral("DateFrom"), start},
                                      {QStringLiteral("DateTo"), end}};
            if (frmMain && !frmMain->ShowSection(SectionId::Tasks, task))
                MessageDlgEx(morvane::i18n::msg(cantActivateKey(SectionId::Tasks)), mtWarning, {mbOK}, 0,
                             mbOK);
        };
    if (!go.ShowContactSection)
        go.ShowContactSection = [](qint64 id, int detailTab) {
            if (frmMain)
                frmMain->ShowSection(
                    SectionId::Contacts,
                    TRecordRequest{{QStringLiteral("id"), id}, {QStringLiteral("DetailTab"), detailTab}});
        };
    if (!go.ShowCompanySection)
        go.ShowCompanySection = [show](qint64 id) { show(SectionId::Companies, id); };
    if (!go.ShowSaleSection)
        go.ShowSaleSection = [show](qint64 id) { show(SectionId::Sales, id); };
    if (!go.ShowInvoiceSection)
        go.ShowInvoiceSection = [](qint64 id, const QDate &from, const QDate &to) {
            // The section widens its period to the invoice's dates when its list lacks it.
            const TRecordRequest invoice{{QStringLiteral("id"), id},
                                         {QStringLiteral("DateFrom"), QDateTime(from, QTime(0, 0))},
                                         {QStringLiteral("DateTo"), QDateTime(to, QTime(0, 0))}};
            if (frmMain && !frmMain->ShowSection(SectionId::Invoices, invoice))
                MessageDlgEx(morvane::i18n::msg(cantActivateKey(SectionId::Invoices)), mtWarning, {mbOK}, 0,
                             mbOK);
        };
    if (!go.ShowCampaignSection)
        go.ShowCampaignSection = [show](qint64 id) { show(SectionId::Campaigns, id); };
    if (!go.ShowProcessSection)
        go.ShowProcessSection = [show](qint64 id) { show(SectionId::Processes, id); };

    TSectionDef home;
    home.Id = SectionId::Home;
    home.History = THistoryRule::WhenNotCurrent;
    home.WhenCurrent = TCurrentRule::Stop;
    home.CreateFrame = [&connection](QWidget *host) { return new TfmHome(host, connection.ADOConnection()); };
    // The constructor loads no panel data itself; this call does it when the section is shown. The
    // cast relies on the frame being the one CreateFrame made.
    home.Shown = [](QWidget *frame, const QVariant &) { static_cast<TfmHome *>(frame)->RefreshAllPanels(); };
    // The advertising page found at start goes into the home page's Information panel.
    if (frmMain && !frmMain->ShowAdvertisingPage)
        frmMain->ShowAdvertisingPage = [](const QUrl &url) {
            // The cast gives null for a missing frame or one of another class, and the page is
            // then not shown.
            if (auto *home = qobject_cast<TfmHome *>(frmMain->EnsureSectionFrame(SectionId::Home)))
                home->ShowInformationPage(url);
        };
    Sections().Register(home);
}
