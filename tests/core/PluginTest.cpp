/*
 * Covers plug-ins from the library file to the calls they make back into the program. The first
 * half copies small test libraries into a private folder, lets the search examine and register
 * them, and then opens their pages, reading each library's own call log to see what it was told.
 * The second half calls the connector that plug-ins receive: picking from dictionaries, listening
 * to record changes, asking about the user and opening sections. Search must come before pages are
 * created, since pages are made from the list it builds. Several globals point at fixture or local
 * objects and are reset before those go.
 */
#include "CoreDatabaseFixture.h"
#include "DataGrid.h"
#include "DictionaryTemplate.h"
#include "PluginDataModule.h"
#include "PluginPages.h"
#include "PluginSwitch.h"
#include "ProductDict.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServicePluginRoutines.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>

#include <dlfcn.h>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// The variants as the tests use them: 1 is a detail plug-in for companies and contacts, 2 gets no
// page for any kind tried, 3 fills in no information, 4 lacks GetInfo, 5 lacks a function needed
// to show its page, and 6 is a detail plug-in for products.
QString pluginLib(int variant)
{
    return QStringLiteral(MORVANE_TEST_PLUGIN_LIBS) + u"/test_plugin_"_s + QString::number(variant) +
           u".so"_s;
}

QString calls(std::intptr_t handle)
{
    using Calls = const char *(*)();
    auto proc = reinterpret_cast<Calls>(::dlsym(reinterpret_cast<void *>(handle), "TestPluginCalls"));
    return proc ? QString::fromUtf8(proc()) : u"<none>"_s;
}

class PluginTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        CurrentUserIsAdmin = true;
        previousFolder = PluginFolder;
        // The trailing slash matters, because file names are appended to this string directly.
        PluginFolder = folder + u"/Plugins/"_s;
        QDir().mkpath(PluginFolder);
        // The search refuses a folder others can write to, and mkpath leaves the mode to the
        // process's umask, so it is set explicitly.
        QFile::setPermissions(PluginFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        plugins.LogFolder = folder + u"/Logs/"_s;
        plugins.Connector = &PluginConnector();
        dmPlugin = &plugins;
    }
    void TearDown() override
    {
        // plugins is a member of this fixture, so the global pointer is cleared while it is still
        // alive.
        dmPlugin = nullptr;
        PluginFolder = previousFolder;
        CoreDatabaseTest::TearDown();
    }

public:
    // This section is public because the case lambdas below get a PluginTest reference; a test
    // class derived from the fixture could not reach protected members through it.
    void install(int variant, const QString &name)
    {
        // QFile::copy does not overwrite, so an older copy has to go first.
        QFile::remove(PluginFolder + name);
        ASSERT_TRUE(QFile::copy(pluginLib(variant), PluginFolder + name));
        // Copying takes over the mode of the built library. Group and others lose the write bit
        // here, or the search would refuse the file before loading it.
        QFile::setPermissions(PluginFolder + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    // The two names are separate so that a test can register a file's content under a name it does
    // not have. Checksums are taken at the time of the call, so a later change to the file no
    // longer matches the row.
    void registerFile(const QString &registeredName, const QString &file)
    {
        QFile f(PluginFolder + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        plugins.Open(*plugins.cdPlugin);
        plugins.cdPlugin->append();
        plugins.cdPlugin->field(u"FileName"_s).setValue(registeredName);
        // The CRC is stored as decimal text and the SHA-256 as lower-case hex, the forms the
        // search compares with.
        plugins.cdPlugin->field(u"CRC"_s).setValue(QString::number(Crc32(content)));
        plugins.cdPlugin->field(u"Hash"_s).setValue(
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        plugins.cdPlugin->post();
    }

    QStringList captions() const
    {
        QStringList out;
        for (const TPluginRecord &r : plugins.PluginList())
            out << r.Caption;
        return out;
    }

    // The tests that need an empty list and log in each round create a TdmPlugin of their own
    // instead of reusing this one.
    TdmPlugin plugins{connection, modify};
    QString previousFolder;
};

} // namespace

TEST_F(PluginTest, SearchLogsEveryLibrary)
{
    install(1, u"deals.so"_s);
    install(4, u"noinfo.so"_s);
    {
        QFile broken(PluginFolder + u"broken.so"_s);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
    }
    // Takes away write access for others, so that the file gets past the permission check and
    // fails where it should, in the loader.
    QFile::setPermissions(PluginFolder + u"broken.so"_s, QFile::ReadOwner | QFile::WriteOwner);
    QLabel status;
    // The callback hears of accepted plug-ins, so the label ends with the text of the last one
    // found; failures appear only in the log.
    plugins.FindPlugins([&](const QString &found) { status.setText(found); });
    // The files were created as deals, noinfo, broken but are logged by name: broken, deals,
    // noinfo. The texts are compared exactly, spelling included, and a failure in one library does
    // not stop the next.
    const QStringList expected = {
        u"-Search for plugin files."_s,
        u"-PluginPath: "_s + PluginFolder,
        u""_s,
        u"-Atempt to load "_s + PluginFolder + u"broken.so...   "_s,
        u"ERROR LOADING DLL"_s,
        u""_s,
        u"-Atempt to load "_s + PluginFolder + u"deals.so...   "_s,
        u"-Load OK"_s,
        u"-Plugin Caption:Сделки"_s,
        u"-Plugin Type   :3"_s,
        u"-Plugin SubType:3"_s,
        u"-Plugin registration OK"_s,
        u""_s,
        u"-Atempt to load "_s + PluginFolder + u"noinfo.so...   "_s,
        u"-Load OK"_s,
        u"ERROR: Function GetInfo not found"_s,
        u""_s,
    };
    EXPECT_EQ(plugins.LoaderLog(), expected);
    QFile log(plugins.LogFolder + u"PluginLoaderLog.txt"_s);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log file holds the same lines as LoaderLog, each ended by a line feed, the last one too.
    EXPECT_EQ(QString::fromUtf8(log.readAll()), expected.join(u'\n') + u'\n');
    EXPECT_EQ(captions(), QStringList{u"Сделки"_s});
    EXPECT_EQ(status.text(), u"Found plugin: Сделки"_s);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PluginTest, RegistrationIsCheckedByNameAndContent)
{
    struct Case
    {
        const char *what;
        // Goes into SharedSettings.CheckPluginRight. Off means that no registration is asked for,
        // though the permission checks still apply.
        bool check;
        std::function<void(PluginTest &)> prepare;
        QStringList accepted;
        QString refusal; // the line after "-Atempt to load"
    };
    // One appended byte is enough to change the checksums while the name stays as registered.
    const auto changeFile = [](PluginTest &) {
        QFile f(PluginFolder + u"deals.so"_s);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    };
    const Case cases[] = {
        {"switch off, unregistered", false, [](PluginTest &) {}, {u"Сделки"_s}, {}},
        {"unregistered", true, [](PluginTest &) {}, {}, u"ERROR: Plugin access restricted"_s},
        {"registered",
         true,
         [](PluginTest &t) { t.registerFile(u"deals.so"_s, u"deals.so"_s); },
         {u"Сделки"_s},
         {}},
        {"changed after registration",
         true,
         [&](PluginTest &t) {
             t.registerFile(u"deals.so"_s, u"deals.so"_s);
             changeFile(t);
         },
         {},
         u"ERROR: Plugin file changed after registration"_s},
        {"same CRC, other SHA-256",
         true,
         [&](PluginTest &t) {
             t.registerFile(u"deals.so"_s, u"deals.so"_s);
             // Only Hash is replaced, so the CRC still matches and the refusal can come from
             // nothing but the SHA-256 comparison.
             db().exec(u"UPDATE xr_Plugin SET Hash = :h"_s, {{u"h"_s, QString(64, u'0')}});
         },
         {},
         u"ERROR: Plugin file changed after registration"_s},
        {"registered again after the change",
         true,
         [&](PluginTest &t) {
             // Leaves a row with outdated checksums under another name. The search has to look up
             // the row by file name and must not be misled by this one.
             t.registerFile(u"old.so"_s, u"deals.so"_s);
             changeFile(t);
             t.registerFile(u"deals.so"_s, u"deals.so"_s);
         },
         {u"Сделки"_s},
         {}},
        {"renamed",
         true,
         [](PluginTest &t) {
             t.registerFile(u"deals.so"_s, u"deals.so"_s);
             // The content still matches a row, but the new name has none, so the file counts as
             // unregistered and not as changed.
             QFile::rename(PluginFolder + u"deals.so"_s, PluginFolder + u"deals2.so"_s);
         },
         {},
         u"ERROR: Plugin access restricted"_s},
        {"other letter case",
         true,
         [](PluginTest &t) { t.registerFile(u"Deals.so"_s, u"deals.so"_s); },
         {},
         u"ERROR: Plugin access restricted"_s},
        {"writable by others, switch off",
         false,
         [](PluginTest &) {
             // In Qt's permission flags each hex digit stands for one class of user and 6 is read
             // plus write, so 0x6666 lets everyone write. With the switch off, only the permission
             // check can refuse the file.
             QFile::setPermissions(PluginFolder + u"deals.so"_s, QFileDevice::Permissions(0x6666));
         },
         {},
         u"ERROR: Plugin file is writable by other users"_s},
        {"folder writable by others",
         false,
         [](PluginTest &) { QFile::setPermissions(PluginFolder, QFileDevice::Permissions(0x7777)); },
         {},
         u"ERROR: Plugin folder is writable by other users"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows and files of the previous case are removed, and the folder is made anew because a
        // case may have renamed the library or opened the folder to everyone.
        db().exec(u"DELETE FROM xr_Plugin"_s);
        QDir(PluginFolder).removeRecursively();
        QDir().mkpath(PluginFolder);
        QFile::setPermissions(PluginFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        install(1, u"deals.so"_s);
        SharedSettings.CheckPluginRight = c.check;
        // Runs after install, since the cases register, change or rename the copied file, and
        // before the search that judges the result.
        c.prepare(*this);
        // A new module for each case, so that its list and log hold this search alone.
        TdmPlugin search{connection, modify};
        search.LogFolder = plugins.LogFolder;
        search.FindPlugins();
        QStringList accepted;
        for (const TPluginRecord &r : search.PluginList())
            accepted << r.Caption;
        EXPECT_EQ(accepted, c.accepted);
        const QStringList log = search.LoaderLog();
        // Entries 0 to 2 are the heading lines and entry 3 the attempt, so entry 4 tells the
        // outcome for the only file in the folder. The assertion keeps the index below in range.
        ASSERT_GE(log.size(), 5);
        EXPECT_EQ(log[4], c.refusal.isEmpty() ? u"-Load OK"_s : c.refusal);
    }
}

// Kept over reusing one information record for the whole search: a library that fills in nothing
// would otherwise show the caption and detail page of the library examined before it.
TEST_F(PluginTest, EveryLibraryStartsFromAnEmptyRecord)
{
    // The name order puts the library that fills everything in before the one that fills in
    // nothing, so leftovers would show in the second record.
    install(1, u"a.so"_s);
    install(3, u"b.so"_s);
    plugins.FindPlugins();
    ASSERT_EQ(plugins.PluginList().size(), 2u);
    const TPluginRecord &first = plugins.PluginList()[0];
    const TPluginRecord &second = plugins.PluginList()[1];
    EXPECT_EQ((std::tuple{first.id, first.Type, first.SubType, first.Caption, first.FileName}),
              (std::tuple{1, 3, 3, u"Сделки"_s, u"a.so"_s}));
    // Number and file name come from the search itself and are set even here; type, subtype and
    // caption stay empty because the library supplied none. Such a library is still listed.
    EXPECT_EQ((std::tuple{second.id, second.Type, second.SubType, second.Caption, second.FileName}),
              (std::tuple{2, 0, 0, u""_s, u"b.so"_s}));
}

TEST_F(PluginTest, DetailPagesFollowTheSubType)
{
    install(1, u"deals.so"_s);
    install(2, u"nowhere.so"_s);
    plugins.FindPlugins();
    // SubType is a set of bits. The value 3 of variant 1 includes the company bit 1 but not the
    // product bit 32, so it gets a company page and no product page.
    const std::pair<int, QStringList> cases[] = {
        {psbCompany, {u"Сделки"_s}},
        {psbContact, {u"Сделки"_s}},
        {psbSale, {}},
        {psbProduct, {}},
    };
    for (const auto &[bit, expected] : cases) {
        SCOPED_TRACE(bit);
        TWebPageControl pages;
        plugins.CreatePluginPages(bit, &pages);
        QStringList shown;
        for (int i = 0; i < pages.GetPageCount(); ++i)
            shown << pages.GetPage(i)->Caption();
        EXPECT_EQ(shown, expected);
        if (expected.isEmpty())
            continue;
        auto *sheet = qobject_cast<TPluginTabSheet *>(pages.GetPage(0));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->PluginWindow);
        EXPECT_EQ(sheet->PluginWindow->parentWidget(), sheet);
        // The plug-in's window gets its size from the sheet's layout, so the control must be shown
        // and the events handled before the geometries can be compared.
        pages.resize(400, 300);
        pages.show();
        QApplication::processEvents();
        EXPECT_EQ(sheet->PluginWindow->geometry(), sheet->rect());
        // The library's own log shows that it was given its session when the page was created.
        EXPECT_TRUE(calls(sheet->LibraryHandle).contains(u"session;"_s));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PluginTest, ActivePluginPageGetsTheSectionsSelection)
{
    install(1, u"deals.so"_s);
    plugins.FindPlugins();
    db().execScript(u"CREATE TABLE xr_Rows (id INTEGER PRIMARY KEY, Name TEXT);"_s);
    DataSet list;
    list.setConnection(&db());
    list.setSql(u"SELECT * FROM xr_Rows"_s);
    list.open();
    morvane::grid::DataGrid grid;
    grid.setDataSet(&list);

    TWebPageControl pages;
    // The section's own page comes first, so the plug-in's page is at index 1.
    auto *own = new TWebTabSheet(&pages);
    plugins.CreatePluginPages(psbCompany, &pages);
    auto *sheet = qobject_cast<TPluginTabSheet *>(pages.GetPage(1));
    ASSERT_TRUE(sheet);

    pages.SetActivePage(own);
    // False tells the section that no plug-in page is active and that its own page still has to be
    // refreshed.
    EXPECT_FALSE(plugins.RefreshPluginPage(psbCompany, list, &grid, &pages));
    pages.SetActivePage(sheet);
    // The table is still empty, so this call passes 0 as the current id and no selected ids:
    // "refresh 1 0 []".
    EXPECT_TRUE(plugins.RefreshPluginPage(psbCompany, list, &grid, &pages));

    db().execScript(u"INSERT INTO xr_Rows VALUES (5, 'a'), (7, 'b'), (9, 'c');"_s);
    list.refresh();
    grid.view()->selectionModel()->clearSelection();
    const QAbstractItemModel *model = grid.view()->model();
    // Rows 0 and 2 hold ids 5 and 9. The gap at 7 shows that the selection is passed row by row
    // and not as a range.
    for (int row : {0, 2})
        grid.view()->selectionModel()->select(model->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Makes id 5 current; the current record is passed separately from the selected ones, hence
    // "refresh 1 5 [5,9]".
    list.first();
    EXPECT_TRUE(plugins.RefreshPluginPage(psbCompany, list, &grid, &pages));
    // Only the end is compared because the log already holds the calls made when the page was
    // created.
    EXPECT_TRUE(calls(sheet->LibraryHandle).endsWith(u"refresh 1 0 [];refresh 1 5 [5,9];"_s))
        << calls(sheet->LibraryHandle).toStdString();
}

// A detail plug-in of products gets a page of the catalogue after its own; while it is the active
// page it alone is refreshed, with the product bit, the current product and the selected ones.
TEST_F(PluginTest, ProductPluginsGetACataloguePageThatTheyRefresh)
{
    install(6, u"stock.so"_s);
    install(1, u"deals.so"_s);
    plugins.FindPlugins();
    db().execScript(u"INSERT INTO xr_ProductGroup (id, Name, IsRoot) VALUES (1, 'All', 1);"
                    u"INSERT INTO xr_Product (id, Name, Price, ProductGroup_id) VALUES (4, 'A4', 1, 1), "
                    u"(5, 'Ink', 2, 1);"_s);
    TdmSales sales{connection, modify, admin};
    dmSales = &sales;
    dmModify = &modify;
    dmAdmin = &admin;
    // The guard also runs when an assertion leaves the test early. Locals go in reverse order:
    // first the window, which uses these globals, then this guard, then sales.
    const auto forget = qScopeGuard([] {
        dmSales = nullptr;
        dmModify = nullptr;
        dmAdmin = nullptr;
    });
    TdictProduct w;
    w.show();
    // Five pages of the catalogue's own plus one for stock.so. The second library, deals.so, lacks
    // the product bit and adds none.
    ASSERT_EQ(w.pcDetail->GetPageCount(), 6);
    auto *page = qobject_cast<TPluginTabSheet *>(w.pcDetail->GetPage(5));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption(), u"Склад"_s);
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 4));
    // Taken so that the check at the end covers only the calls made from here on.
    const QString before = calls(page->LibraryHandle);
    // Activating the page already refreshes it, for product 4, which is current at this point.
    w.pcDetail->SetActivePage(page);
    // The user clicks the other product.
    DataSet &products = *sales.cdProduct;
    int row = 0;
    // Searches for the row of product 5 instead of assuming a sort order; the loop ends because
    // the row was inserted above.
    while (products.valueAt(row, products.field(u"id"_s).index()).toInt() != 5)
        ++row;
    // Setting the current index stands in for a click. The grid then moves the data set to that
    // row, which is what starts the second refresh.
    w.grdData->view()->selectionModel()->setCurrentIndex(
        w.grdData->indexOfSourceRow(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(sales.cdProduct->field(u"id"_s).asInteger(), 5);
    // Exactly two refreshes, one from the page change and one from the row change; a doubled
    // notification would fail here.
    EXPECT_EQ(calls(page->LibraryHandle).mid(before.size()), u"refresh 32 4 [4];refresh 32 5 [5];"_s)
        << calls(page->LibraryHandle).toStdString();
}

TEST_F(PluginTest, ABrokenPluginIsSkippedWithItsMessage)
{
    install(5, u"noshow.so"_s);
    install(1, u"deals.so"_s);
    plugins.FindPlugins();
    // Removed after the search, so the plug-in is still in the list but its file can no longer be
    // loaded.
    QFile::remove(PluginFolder + u"deals.so"_s);

    TWebPageControl pages;
    plugins.CreatePluginPages(psbCompany, &pages);
    EXPECT_EQ(pages.GetPageCount(), 0);
    // Both plug-ins fail, each with its own message and in list order: the missing file of
    // deals.so, then the missing function of noshow.so. The first failure does not keep the second
    // from being tried.
    EXPECT_EQ(boxes, (QStringList{u"msgCantLoadPlugin"_s, u"msgCantFindLibProc"_s}));
    EXPECT_EQ(plugins.LoaderLog().mid(plugins.LoaderLog().size() - 2),
              (QStringList{u"deals.so: ERROR LOADING DLL"_s, u"msgCantFindLibProc"_s}));

    // Emptied so that the next comparison sees only the message of LoadPlugin, which answers an
    // unknown id with handle 0.
    boxes.clear();
    EXPECT_EQ(plugins.LoadPlugin(99), 0);
    EXPECT_EQ(boxes,
              (QStringList{u"Plugin (id=99) not found in registered plugin list."
                           u"Please reffer to plugin registration log file (PluginLoaderLog.txt)."_s}));
}

namespace {

// Runs act on the dictionary window once it is shown modally, then closes it with its answer.
void whenShown(std::function<int(TdictTemplate &)> act)
{
    // Like the helper of the picker tests but waiting for rows as well, so it needs a list that
    // has some: over an empty one it would poll on and the modal window would never be closed.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *window = qobject_cast<TdictTemplate *>(QApplication::activeModalWidget());
        // The grid fills its rows after the window is shown.
        if (!window || window->grdData->view()->model()->rowCount() == 0)
            return;
        // Has to stop before act, because the select callback below processes events, and a
        // running zero timer would then call act again from inside itself.
        timer->stop();
        timer->deleteLater();
        act(*window) == QDialog::Accepted ? window->accept() : window->reject();
    });
    timer->start();
}

// Notes each notification as table, action and id in one string, so that order and content can be
// compared together.
struct RecordingSink : IMVCRMConnectorEvents
{
    void OnUpdateRecord(const QString &table, int action, int id) noexcept override
    {
        events << u"%1 %2 %3"_s.arg(table).arg(action).arg(id);
    }
    QStringList events;
};

class ConnectorTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        db().execScript(u"CREATE TABLE xr_Named (id INTEGER PRIMARY KEY, Name TEXT);"
                        u"INSERT INTO xr_Named VALUES (1, 'one'), (2, 'two'), (3, 'three');"_s);
        list.setConnection(&db());
        list.setSql(u"SELECT * FROM xr_Named"_s);
        list.open();
        // Both numbers show the same list; 5 opens modally and 44 modeless, which is the only
        // difference between them.
        for (int number : {5, 44}) {
            TDictionaryRegistration registration;
            registration.createWindow = [this, number](QWidget *owner) {
                auto *window = new TdictTemplate(u"dictConnector"_s + QString::number(number), owner);
                window->dsMain->setDataSet(&list);
                return window;
            };
            registration.list = [this] { return &list; };
            registration.modeless = number == 44;
            RegisterDictionary(number, std::move(registration));
        }
    }
    void TearDown() override
    {
        // The registered lambdas capture this fixture, so they must be gone before it is
        // destroyed.
        ClearDictionaryRegistrations();
        CoreDatabaseTest::TearDown();
    }

    DataSet list;
};

} // namespace

TEST_F(ConnectorTest, ExecDictionaryAnswersThePickedIds)
{
    struct Case
    {
        const char *what;
        int dictionary;
        bool multiSelect;
        std::function<int(TdictTemplate &)> act; // null: no modal window comes
        QString expected;
    };
    // Returns a callback that puts the current record on one row and selects the given ones, then
    // accepts. The arguments are captured by copy because the callback runs long after this call
    // has returned.
    const auto select = [](std::vector<int> rows, int focused) {
        return [rows, focused](TdictTemplate &w) {
            // Record numbers start at 1 and focused at 0.
            w.dsMain->dataSet()->setRecNo(focused + 1);
            QApplication::processEvents(); // the grid follows the row
            QAbstractItemView *view = w.grdData->view();
            const QAbstractItemModel *model = view->model();
            // The grid selects the row it has just followed, so the selection is cleared only
            // after the events were handled and then built from rows alone.
            view->selectionModel()->clearSelection();
            for (int row : rows)
                view->selectionModel()->select(model->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return int(QDialog::Accepted);
        };
    };
    // Rows 0 and 2 carry ids 1 and 3, which come back joined by a comma as "1,3".
    const Case cases[] = {
        {"one", 5, false, select({1}, 1), u"2"_s},
        {"several", 5, true, select({0, 2}, 2), u"1,3"_s},
        {"cancelled", 5, false, [](TdictTemplate &) { return int(QDialog::Rejected); }, u""_s},
        {"modeless window", 44, false, nullptr, u""_s},
        {"no such dictionary", 77, false, nullptr, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.act)
            whenShown(c.act);
        // The start text shows that the result is written in every case: a cancelled, modeless or
        // unknown dictionary replaces it with an empty string and still answers csOk.
        QString result = u"unchanged"_s;
        EXPECT_EQ(PluginConnector().ExecDictionary(c.dictionary, c.multiSelect, &result), csOk);
        EXPECT_EQ(result, c.expected);
    }
    // The modeless call left its window open; hiding it keeps it from staying on screen.
    if (TdictTemplate *modeless = DictionaryWindow(44))
        modeless->hide();
}

TEST_F(ConnectorTest, ANestedPickerAnswersNothing)
{
    QString inner = u"unchanged"_s, outer;
    whenShown([&](TdictTemplate &) {
        // Called while the outer window is modal. The inner call is refused with a message, yet
        // answers csOk and empties its result just as a cancelled pick does.
        EXPECT_EQ(PluginConnector().ExecDictionary(5, false, &inner), csOk);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(PluginConnector().ExecDictionary(5, false, &outer), csOk);
    EXPECT_EQ(inner, u""_s);
    EXPECT_EQ(boxes, QStringList{u"Can't show nested lookups."_s});
}

TEST_F(ConnectorTest, OneSinkHearsEveryWrite)
{
    CurrentUserIsAdmin = true;
    TdmPlugin plugins{connection, modify};
    plugins.Open(*plugins.cdPlugin);
    // One insert, one update and one delete of the same row, so a listener should hear three
    // events. The id is read after the first post, and the final remove lets the next call start
    // with the same file name.
    const auto write = [&] {
        plugins.cdPlugin->append();
        plugins.cdPlugin->field(u"FileName"_s).setValue(u"a.so"_s);
        plugins.cdPlugin->field(u"CRC"_s).setValue(u"1"_s);
        plugins.cdPlugin->post();
        const int id = int(plugins.cdPlugin->field(u"id"_s).asInteger());
        plugins.cdPlugin->edit();
        plugins.cdPlugin->field(u"CRC"_s).setValue(u"2"_s);
        plugins.cdPlugin->post();
        plugins.cdPlugin->remove();
        return id;
    };
    RecordingSink first, second;
    write(); // nobody listens: no call
    EXPECT_EQ(PluginConnector().Advise(&first), csOk);
    // There is room for one sink; a second is refused and the first stays in place.
    EXPECT_EQ(PluginConnector().Advise(&second), csRefused);
    const int id = write();
    // The actions are 1 for insert, 2 for update and 3 for delete, all with the id the row got on
    // insert.
    EXPECT_EQ(first.events, (QStringList{u"xr_plugin 1 %1"_s.arg(id), u"xr_plugin 2 %1"_s.arg(id),
                                         u"xr_plugin 3 %1"_s.arg(id)}));
    // Only the registered sink can sign off. The failed attempt changes nothing, as the next call
    // still finds the first one.
    EXPECT_EQ(PluginConnector().Unadvise(&second), csFailed);
    // Also needed because the connector is shared and first is a local object that ends with this
    // test.
    EXPECT_EQ(PluginConnector().Unadvise(&first), csOk);
    write();
    EXPECT_EQ(first.events.size(), 3);
    EXPECT_TRUE(second.events.isEmpty());
}

TEST_F(ConnectorTest, UserMembersFailWithoutAValue)
{
    CurrentUserId = 12;
    CurrentUserName = u"Анна"_s;
    CurrentUserIsAdmin = true;
    // The -5 is a marker: after the failed call below it must still be there, so a failure does
    // not touch the caller's variable.
    int id = 0, company = -5;
    bool admin = false;
    QString name;
    CurrentUserCompanyId = QVariant();
    EXPECT_EQ(PluginConnector().UserCompanyID(&company), csFailed);
    EXPECT_EQ(company, -5);
    CurrentUserCompanyId = 40;
    EXPECT_EQ(PluginConnector().UserCompanyID(&company), csOk);
    EXPECT_EQ(company, 40);
    EXPECT_EQ(PluginConnector().UserID(&id), csOk);
    EXPECT_EQ(PluginConnector().UserIsAdmin(&admin), csOk);
    EXPECT_EQ(PluginConnector().UserName(&name), csOk);
    EXPECT_EQ((std::tuple{id, admin, name}), (std::tuple{12, true, u"Анна"_s}));
    // Without a place for the answer the member fails instead of writing through the null pointer.
    EXPECT_EQ(PluginConnector().UserID(nullptr), csFailed);
    EXPECT_EQ(PluginConnector().ShowCompany(3), csNotAvailable);

    QSqlDatabase database;
    // Without a connection module there is no database to hand out, so the call fails; the same
    // call succeeds once the pointer is set.
    dmConnection = nullptr;
    EXPECT_EQ(PluginConnector().ConnectionObject(&database), csFailed);
    dmConnection = &connection;
    ASSERT_EQ(PluginConnector().ConnectionObject(&database), csOk);
    // Reading a row of the fixture's table through the returned object shows that it is an open
    // connection to the same data.
    QSqlQuery query(database);
    ASSERT_TRUE(query.exec(u"SELECT Name FROM xr_Named WHERE id = 2"_s));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), u"two"_s);
    // These globals were set for this test alone and are put back for the following ones.
    dmConnection = nullptr;
    CurrentUserCompanyId = QVariant();
    CurrentUserName.clear();
}

TEST_F(ConnectorTest, ShowMembersReachTheMainWindowOnceItRegisters)
{
    // Each member notes its arguments as text. The section names differ from the connector's:
    // opportunities arrive as sales, campaigns as marketing and orders as invoices.
    struct RecordingTarget : IConnectorShowTarget
    {
        void ShowCompanySection(int id) override { calls << u"company %1"_s.arg(id); }
        void ShowContactSection(int id) override { calls << u"contact %1"_s.arg(id); }
        void ShowSalesSection(int id) override { calls << u"sale %1"_s.arg(id); }
        void ShowMarketingSection(int id) override { calls << u"campaign %1"_s.arg(id); }
        void ShowInvoiceSection(int id, const QDateTime &begin, const QDateTime &end) override
        {
            calls << u"invoice %1 %2 %3"_s.arg(id).arg(begin.date().day()).arg(end.date().day());
        }
        // The contact comes second here but last in the connector's ShowTask, so ShowTask(6, d1,
        // d2, 8) has to arrive as "task 6 8 3 9".
        void ShowTaskSection(int id, int contactId, const QDateTime &begin, const QDateTime &end) override
        {
            calls
                << u"task %1 %2 %3 %4"_s.arg(id).arg(contactId).arg(begin.date().day()).arg(end.date().day());
        }
        void ShowPluginSection(std::intptr_t handle) override
        {
            // Throws before anything is noted, so handle 77 leaves no entry in calls.
            if (handle == 77)
                throw std::runtime_error("no such button");
            calls << u"plugin %1"_s.arg(handle);
        }
        QStringList calls;
    } target;
    // Different days, 3 and 9, so that a swapped begin and end would show in the text.
    const QDateTime d1(QDate(2026, 1, 3), QTime()), d2(QDate(2026, 1, 9), QTime());
    // A connector of its own, because SetShowTarget stores a pointer to a local object that the
    // shared connector must not keep.
    TMVCRMConnector connector;
    // Before a target is set the show members answer csNotAvailable; the same member answers csOk
    // a few lines further down.
    EXPECT_EQ(connector.ShowContact(1), csNotAvailable);
    connector.SetShowTarget(&target);
    EXPECT_EQ(connector.ShowCompany(1), csOk);
    EXPECT_EQ(connector.ShowContact(2), csOk);
    EXPECT_EQ(connector.ShowOpportunity(3), csOk);
    EXPECT_EQ(connector.ShowCampaign(4), csOk);
    EXPECT_EQ(connector.ShowOrder(5, d1, d2), csOk);
    EXPECT_EQ(connector.ShowTask(6, d1, d2, 8), csOk);
    EXPECT_EQ(connector.ShowPlugin(9), csOk);
    EXPECT_EQ(connector.ShowPlugin(77), csFailed); // an error inside stays inside
    EXPECT_EQ(target.calls, (QStringList{u"company 1"_s, u"contact 2"_s, u"sale 3"_s, u"campaign 4"_s,
                                         u"invoice 5 3 9"_s, u"task 6 8 3 9"_s, u"plugin 9"_s}));
}
