/*
 * Works the dictionary windows through their buttons against a test database and checks the stored
 * rows, lookup lists, captions and colours that result. The windows are modal, so a test first
 * queues its action with whenShown and then makes the call that opens the window; that call
 * returns once the action has closed it. The fixture publishes its data modules through global
 * pointers and registers the dictionaries, and undoes both after each test. Message boxes are
 * answered with Yes and their texts collected, so that warnings can be compared.
 */
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CoreDictionaries.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DictionaryTemplate.h"
#include "DuplicateDataModule.h"
#include "EditTemplate.h"
#include "InterfaceTexts.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "PluginDataModule.h"
#include "PluginEdit.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "SalesDictionaries.h"
#include "ServiceDictionaryRoutines.h"
#include "SystemDictionary.h"
#include "TaskDataModule.h"
#include "TaskDictionaries.h"
#include "Translator.h"
#include "WebButton.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Runs act on the next modal window of type W once it is on screen.
template <class W> void whenShown(std::function<void(W &)> act)
{
    // A timer with interval 0 fires on each turn of the event loop, including the nested loop of a
    // modal window, so it can be started before the blocking call that opens the window. An action
    // for an inner window of the same type must be queued from inside the outer action, or it
    // could take the outer window for its own.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopped before act runs, because act often opens another modal window whose loop would
        // fire the timer again and repeat the action. The timer is deleted later since this code
        // runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

using Values = std::vector<std::pair<QString, QVariant>>;

// Fills the row in the edit dialog and presses OK.
void fillAndConfirm(const Values &values)
{
    // This only queues the work and returns at once, so it has to come before the click that opens
    // the dialog. The values are captured by copy because the caller's temporary is gone by the
    // time the dialog appears.
    whenShown<TfrmEditTemplate>([values](TfrmEditTemplate &dialog) {
        // The values go straight to the row behind the dialog, not through its input controls.
        DataSet *ds = dialog.dsMainEdit->dataSet();
        for (const auto &[name, value] : values)
            ds->field(name).setValue(value);
        dialog.btnOK->click();
    });
}

class DictionaryMembersTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, around everything this fixture adds.
        DataModuleDatabaseTest::SetUp();
        // Nobody is there to press a button, so a box that waited for an answer would hold up the
        // run.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return int(mrYes);
        });
        CurrentUserIsAdmin = true;
        // These globals point at members of this fixture object. TearDown must clear them, or they
        // would dangle once the object is destroyed.
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        dmTask = &tasks;
        dmInvoice = &invoices;
        dmMarketing = &marketing;
        dmPlugin = &plugins;
        dmDuplicate = &duplicates;
        RegisterCoreDictionaries();
        RegisterTaskDictionaries();
        RegisterSalesDictionaries();
    }
    void TearDown() override
    {
        // The lookup table holds pointers to datasets of the modules below, so it must not outlive
        // them into the next test.
        ClearDictionaryRegistrations();
        ClearLookupList();
        dmDuplicate = nullptr;
        dmPlugin = nullptr;
        dmMarketing = nullptr;
        dmInvoice = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }
    // Meant for statements that insert a single row: one id is returned however many rows were
    // added.
    qint64 insert(const QString &sql)
    {
        db().exec(sql);
        return db().identity();
    }

    // Members are built in the order of declaration, so admin stands before the modules that are
    // given it, and sales before tasks. All of them exist before SetUp runs, which therefore only
    // has to publish their addresses.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmInvoice invoices{connection, modify};
    TdmMarketing marketing{connection, modify};
    TdmTask tasks{connection, modify, admin, sales};
    TdmPlugin plugins{connection, modify};
    TdmDuplicate duplicates{connection, modify, admin};
};

// Every registered number opens for managing and for picking; a row is added, edited and deleted
// through its window and dialog, and what was stored is read back from the table.
TEST_F(DictionaryMembersTest, EveryNumberManagesAndPicks)
{
    // Parent rows for the cases that store a foreign key, such as a city with its country or a
    // task result with its type.
    const qint64 country = insert(u"INSERT INTO xr_Country (Name) VALUES ('Россия')"_s);
    const qint64 saleType = insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Retail')"_s);
    const qint64 taskType = insert(u"INSERT INTO xr_TaskType (Name) VALUES ('Звонок')"_s);
    const qint64 eventType = insert(u"INSERT INTO xr_EventType (Name) VALUES ('Выставка')"_s);
    const qint64 dictionary = insert(u"INSERT INTO xr_CustomDictionary (Name) VALUES ('Хобби')"_s);
    insert(u"INSERT INTO xr_MarketingEvent (Name, Code) VALUES ('Весна', 'V1')"_s);
    // Number 48 shows the values of one user dictionary at a time. Choosing it here is why its new
    // row is expected to carry this id although the dialog never sets it.
    addInfo.OpenCustomDictionaryValues(dictionary);

    struct Case
    {
        int number;
        QString table;
        Values added;  // set in the dialog; the first is the value edited afterwards
        Values stored; // read back from the table after the add
    };
    const QString n = u"Name"_s;
    // An empty stored list means that only the row counts and the edited value are checked. Some
    // stored values are not entered in the dialog but must be filled in by the program, such as
    // colour 0 for 13 and 43 and colour 0xFFFFFF with isStart 0 for 23. Numbers 26 and 55 name no
    // table because their windows do not allow adding.
    const Case cases[] = {
        {2, u"xr_Industry"_s, {{n, u"Связь"_s}}, {}},
        {3, u"xr_Country"_s, {{n, u"Чехия"_s}}, {}},
        {4, u"xr_Region"_s, {{n, u"Север"_s}}, {}},
        {5, u"xr_PhoneType"_s, {{n, u"Мобильный"_s}}, {}},
        {6, u"xr_City"_s, {{n, u"Тверь"_s}, {u"Country_id"_s, country}}, {{u"Country_id"_s, country}}},
        {7, u"xr_Department"_s, {{n, u"Склад"_s}}, {}},
        {8, u"xr_Position"_s, {{n, u"Директор"_s}}, {}},
        {9, u"xr_ContactType"_s, {{n, u"Клиент"_s}}, {}},
        {10, u"xr_Source"_s, {{n, u"Выставка"_s}}, {}},
        {11, u"xr_ContactDateType"_s, {{n, u"Юбилей"_s}}, {}},
        {12,
         u"xr_SaleStage"_s,
         {{n, u"Offer"_s}, {u"SaleType_id"_s, saleType}, {u"OrderNumber"_s, 1}},
         {{u"SaleType_id"_s, saleType}}},
        {13, u"xr_SaleState"_s, {{n, u"Открыт"_s}}, {{u"Color"_s, 0}}},
        {15, u"xr_SaleRole"_s, {{n, u"Куратор"_s}}, {}},
        {18, u"xr_TaskType"_s, {{n, u"Встреча"_s}}, {}},
        {19,
         u"xr_TaskResult"_s,
         {{n, u"Успех"_s}, {u"TaskType_id"_s, taskType}},
         {{u"TaskType_id"_s, taskType}}},
        {23, u"xr_TaskState"_s, {{n, u"Новая"_s}}, {{u"Color"_s, 0xFFFFFF}, {u"isStart"_s, 0}}},
        {25, u"xr_TaskRole"_s, {{n, u"Исполнитель"_s}}, {}},
        {27, u"xr_TaskPriority"_s, {{n, u"Высокий"_s}, {u"OrderNumber"_s, 2}}, {{u"OrderNumber"_s, 2}}},
        {29, u"xr_InvoiceType"_s, {{n, u"Счёт"_s}}, {}},
        {30, u"xr_CompanyType"_s, {{n, u"Партнёр"_s}}, {}},
        {31, u"xr_Bank"_s, {{n, u"Банк"_s}, {u"Code"_s, u"044525"_s}}, {{u"Code"_s, u"044525"_s}}},
        {34, u"xr_Unit"_s, {{n, u"Штука"_s}, {u"Code"_s, u"шт"_s}}, {{u"Code"_s, u"шт"_s}}},
        {36, u"xr_PriceType"_s, {{n, u"Оптовая"_s}}, {}},
        {37, u"xr_Tax"_s, {{n, u"НДС"_s}, {u"PercentAmount"_s, 20}}, {{u"PercentAmount"_s, 20.0}}},
        {38, u"xr_SaleType"_s, {{n, u"Опт"_s}}, {}},
        {41, u"xr_LoyaltyType"_s, {{n, u"Цена"_s}}, {}},
        {42, u"xr_ActivityType"_s, {{n, u"Торговля"_s}}, {}},
        {43, u"xr_InvoiceState"_s, {{n, u"Оплачен"_s}}, {{u"Color"_s, 0}}},
        {46, u"xr_Plugin"_s, {{u"FileName"_s, u"a.so"_s}, {u"CRC"_s, u"12"_s}}, {{u"CRC"_s, u"12"_s}}},
        {47, u"xr_CustomDictionary"_s, {{n, u"Спорт"_s}}, {}},
        {48,
         u"xr_CustomDictionaryValue"_s,
         {{u"DictionaryValue"_s, u"Шахматы"_s}},
         {{u"CustomDictionary_id"_s, dictionary}}},
        {49, u"xr_InvoicePaymentType"_s, {{n, u"Наличные"_s}}, {}},
        {50, u"xr_EventState"_s, {{n, u"Идёт"_s}}, {}},
        {51, u"xr_EventType"_s, {{n, u"Рассылка"_s}}, {}},
        {52,
         u"xr_EventStage"_s,
         {{n, u"Подготовка"_s}, {u"EventType_id"_s, eventType}, {u"OrderNumber"_s, 1}},
         {{u"EventType_id"_s, eventType}}},
        {53, u"xr_EventRole"_s, {{n, u"Спикер"_s}}, {}},
        {16, u"xr_Product"_s, {{n, u"Бумага"_s}}, {}},
        {32, u"xr_AddInfoType"_s, {{n, u"Размер"_s}, {u"Code"_s, u"R"_s}}, {{u"Code"_s, u"R"_s}}},
        {33, u"xr_SysInfo"_s, {{u"Code"_s, u"Greeting"_s}}, {}},
        {35, u"xr_Currency"_s, {{n, u"Евро"_s}, {u"Code"_s, u"EUR"_s}}, {{u"Code"_s, u"EUR"_s}}},
        {26, {}, {}, {}},
        {55, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        // The first field entered doubles as the key by which the row is found again after the add
        // and after the edit.
        const QString key = c.added.empty() ? QString() : c.added.front().first;
        const QString rows = u"SELECT COUNT(*) FROM "_s + c.table;
        // Some tables already hold rows inserted above, xr_Country for one, so the counts are
        // compared with this value and not with zero.
        const qint64 before = c.table.isEmpty() ? 0 : count(rows);
        // Shows that the action below really ran; if no window appeared, its checks would be
        // skipped without a failure.
        bool managed = false;
        whenShown<TdictTemplate>([&](TdictTemplate &window) {
            managed = true;
            // While managing there is nothing to pick, so OK stays disabled.
            EXPECT_FALSE(window.btnOK->isEnabled());
            if (c.table.isEmpty()) {
                EXPECT_FALSE(window.btnNew->isEnabled());
                window.reject();
                return;
            }
            // Queued before the click, which returns only after the dialog has closed, so the
            // count that follows already includes the new row.
            fillAndConfirm(c.added);
            window.btnNew->click();
            EXPECT_EQ(count(rows), before + 1);
            // Table and field names are joined into the statement because a parameter can stand
            // only for a value; the value itself is bound as :v.
            const QString where = u" WHERE "_s + key + u" = :v"_s;
            for (const auto &[field, value] : c.stored)
                EXPECT_EQ(db().scalar(u"SELECT "_s + field + u" FROM "_s + c.table + where,
                                      {{u"v"_s, c.added.front().second}}),
                          value)
                    << field.toStdString();
            // The edit replaces the key value, so from here on the row is found under the new
            // text, which must occur exactly once.
            fillAndConfirm({{key, u"Изменено"_s}});
            window.btnEdit->click();
            EXPECT_EQ(count(u"SELECT COUNT(*) FROM "_s + c.table + u" WHERE "_s + key + u" = 'Изменено'"_s),
                      1);
            window.btnDelete->click();
            EXPECT_EQ(count(rows), before);
            window.reject();
        });
        // The fifth and sixth arguments are false, true for managing and true, false for picking,
        // as in the second call below. Leaving the window without a choice gives -1.
        EXPECT_EQ(PickDictionaryRecord(c.number, nullptr, {}, {}, false, true, true, 0), -1);
        EXPECT_TRUE(managed);

        DataSet *list = FindDictionary(c.number)->list();
        // Read before the window opens, since picking with OK must return the id of the row the
        // list stands on. OK works on an empty list too and then gives 0, which keeps it apart
        // from the -1 of a cancelled window.
        const int expected = list->isEmpty() ? 0 : list->field(u"id"_s).asInteger();
        whenShown<TdictTemplate>([](TdictTemplate &window) {
            EXPECT_TRUE(window.btnOK->isEnabled());
            window.btnOK->click();
        });
        EXPECT_EQ(PickDictionaryRecord(c.number, nullptr, {}, {}, true, false, true, 0), expected);
    }
    // No action is queued for these numbers, so they must return -1 without a window; one that did
    // open would wait with nothing to close it.
    for (int number : {0, 20, 21, 22, 39, 40, 44, 45, 57})
        EXPECT_EQ(PickDictionaryRecord(number, nullptr, {}, {}, true, false, true, 0), -1) << number;
    EXPECT_TRUE(boxes.filter(u"Can't"_s).isEmpty()) << boxes.join(u'\n').toStdString();
}

// The table of the additional-information values: captions sorted, each number found wherever
// sorting put it, nothing before it is built.
TEST_F(DictionaryMembersTest, SystemDictionaryTableFindsNumbersAfterTheBuild)
{
    EXPECT_EQ(FindLookupIndex(55), -1);
    BuildLookupList();
    const int campaigns = FindLookupIndex(55);
    // Entries are counted from 1 and -1 means not found. The assertion stops the test before a bad
    // index is used below.
    ASSERT_GE(campaigns, 1);
    EXPECT_EQ(SystemDictionary(campaigns).number, 55);
    EXPECT_EQ(SystemDictionary(campaigns).caption, u"Campaigns"_s);
    EXPECT_EQ(SystemDictionary(campaigns).dataset, marketing.cdEventLookup);
    EXPECT_EQ(SystemDictionary(1).caption, u"Banks"_s);
    EXPECT_EQ(SystemDictionary(1).dataset, main.cdBank);
    EXPECT_EQ(SystemDictionary(FindLookupIndex(26)).dataset, admin.qrAdmUserAndGroup);
    EXPECT_EQ(SystemDictionary(FindLookupIndex(14)).dataset, nullptr); // not registered here
    for (int number : {17, 20, 56})
        EXPECT_EQ(FindLookupIndex(number), -1) << number;
    // Compares each entry with its successor, so the loop ends one before the last. The locale's
    // own order is used because the captions are shown to users.
    for (int i = 1; i < SystemDictionaryCount; ++i)
        EXPECT_LE(QString::localeAwareCompare(SystemDictionary(i).caption, SystemDictionary(i + 1).caption),
                  0);
}

// The bank dialog lists the cities of the chosen country; clearing the country shows all, and
// closing the dialog leaves the city list whole.
TEST_F(DictionaryMembersTest, BankCitiesFollowTheCountry)
{
    const qint64 north = insert(u"INSERT INTO xr_Country (Name) VALUES ('Норвегия')"_s);
    const qint64 south = insert(u"INSERT INTO xr_Country (Name) VALUES ('Египет')"_s);
    db().exec(u"INSERT INTO xr_City (Name, Country_id) VALUES ('Осло', :n), ('Берген', :n), ('Каир', :s)"_s,
              {{u"n"_s, north}, {u"s"_s, south}});
    // The list is opened unfiltered first, so that the counts below start from all three cities.
    main.Open(*main.cdCity);
    // Filled at four moments: 3 cities when the dialog opens without a country, 2 once Норвегия is
    // picked, 3 after the country is cleared, and 3 after the dialog is closed.
    QList<int> shown;
    whenShown<TdictTemplate>([&](TdictTemplate &banks) {
        whenShown<TfrmEditTemplate>([&](TfrmEditTemplate &dialog) {
            shown << main.cdCity->recordCount();
            // The same window type is already open further out, but the edit dialog is the active
            // modal window now, so this action waits for the country window.
            whenShown<TdictTemplate>([&](TdictTemplate &countries) {
                countries.dsMain->dataSet()->locate(u"id"_s, north);
                countries.btnOK->click();
            });
            dialog.findChild<QToolButton *>(u"btnCountry_id"_s)->click();
            shown << main.cdCity->recordCount();
            auto *country = dialog.findChild<QComboBox *>(u"edtCountry_id"_s);
            // Setting the field changes only the row. Qt sends activated when a user chooses an
            // entry, not when a program changes one, so it is emitted by hand to make the dialog
            // react.
            dialog.dsMainEdit->dataSet()->field(u"Country_id"_s).setValue(QVariant());
            emit country->activated(-1);
            shown << main.cdCity->recordCount();
            dialog.reject();
        });
        banks.btnNew->click();
        shown << main.cdCity->recordCount();
        banks.reject();
    });
    PickDictionaryRecord(31, nullptr, {}, {}, false, true, true, 0);
    EXPECT_EQ(shown, (QList<int>{3, 2, 3, 3}));
    // The count of 3 alone would not tell a removed filter from one that happens to let all rows
    // through.
    EXPECT_FALSE(main.cdCity->filtered());
}

// A stage is shown as "type: name" in the stage lookups as soon as it is saved.
TEST_F(DictionaryMembersTest, SaleStageCarriesItsTypeName)
{
    const qint64 retail = insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Retail')"_s);
    whenShown<TdictTemplate>([&](TdictTemplate &window) {
        // Both actions for the dialog are prepared before the click: the values are set and OK is
        // pressed inside its modal loop.
        fillAndConfirm({{u"Name"_s, u"Offer"_s}, {u"SaleType_id"_s, retail}, {u"OrderNumber"_s, 1}});
        window.btnNew->click();
        window.reject();
    });
    PickDictionaryRecord(12, nullptr, {}, {}, false, true, true, 0);
    // locate also moves the list to the row, which the field read below depends on. The list is
    // not reopened in between, so the combined name must come from saving.
    ASSERT_TRUE(sales.cdSaleStage->locate(u"Name"_s, u"Offer"_s));
    EXPECT_EQ(sales.cdSaleStage->field(u"TypeStageName"_s).asString(), u"Retail: Offer"_s);
}

// A chosen plug-in file gives its name without folder, its CRC-32 and SHA-256; a file that cannot
// be read changes none of them and warns.
TEST_F(DictionaryMembersTest, PluginFileGivesItsSums)
{
    const QString good = folder + u"/Plugins/report.so"_s;
    // Opening a QFile for writing does not create missing folders.
    QDir().mkpath(folder + u"/Plugins"_s);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plugin body");
    file.close();
    QStringList stored;
    whenShown<TdictTemplate>([&](TdictTemplate &window) {
        whenShown<TfrmEditTemplate>([&](TfrmEditTemplate &edit) {
            // The cast is not checked at run time. It relies on number 46 being registered with
            // this dialog type and has to change together with that registration.
            auto &dialog = static_cast<TfrmPluginEdit &>(edit);
            DataSet &row = *dialog.dsMainEdit->dataSet();
            // Reads the row anew at each call, so the states before and after the failed attempts
            // can be compared.
            auto fields = [&row] {
                return row.field(u"FileName"_s).asString() + u'|' + row.field(u"CRC"_s).asString() + u'|' +
                       row.field(u"Hash"_s).asString();
            };
            // Takes the place of the file selection, so that the button continues at once with
            // this path.
            dialog.ChooseFile = [good] { return good; };
            dialog.btnFile->click();
            stored << fields();
            // A missing file and a folder are two ways of being unreadable. Each must give one
            // warning, which makes the two counted below, and leave the three fields as they were.
            dialog.TakeFile(folder + u"/Plugins/missing.so"_s);
            dialog.TakeFile(folder + u"/Plugins"_s);
            stored << fields();
            dialog.btnOK->click();
        });
        window.btnNew->click();
        window.reject();
    });
    PickDictionaryRecord(46, nullptr, {}, {}, false, true, true, 0);
    // Both sums belong to the 11 bytes "plugin body" written above, so a change to that text needs
    // new values here. The same string is compared with the dialog's row twice and with the stored
    // row once.
    const QString sums =
        u"report.so|697939055|c777f868bf8784a29a5eb336c2956e022485e31f588f3b3b1a1928445e871874"_s;
    EXPECT_EQ(stored, (QStringList{sums, sums}));
    EXPECT_EQ(boxes.count(u"Cannot calculate the checksum of the file."_s), 2)
        << boxes.join(u'\n').toStdString();
    EXPECT_EQ(db().scalar(u"SELECT FileName || '|' || CRC || '|' || Hash FROM xr_Plugin"_s).toString(), sums);
}

// The value window of a user dictionary that is not in the list still opens, captioned from the
// current one, after the error.
TEST_F(DictionaryMembersTest, UnknownUserDictionaryStillOpensItsValues)
{
    db().exec(u"INSERT INTO xr_CustomDictionary (Name, Description) VALUES ('Хобби', 'Увлечения')"_s);
    // Opening the list first gives it a current row, from which the window can take its captions
    // when id 999 is not found.
    addInfo.Open(*addInfo.cdCustomDictionary);
    addInfo.OpenCustomDictionaryValues(999);
    // Holds the window title, the heading and the description, in that order; the heading has two
    // blanks in front of the name.
    QStringList captions;
    whenShown<TdictTemplate>([&](TdictTemplate &window) {
        captions << window.windowTitle() << window.lblTitle->text() << window.Label3->text();
        window.reject();
    });
    EXPECT_EQ(PickDictionaryRecord(48, nullptr, {}, {}, false, true, true, 0), -1);
    EXPECT_EQ(boxes, QStringList{u"Cannot find the user dictionary with id 999 in the list."_s});
    EXPECT_EQ(captions, (QStringList{u"Хобби"_s, u"  Хобби"_s, u"Увлечения"_s}));
}

// "Add..." of the rights tabs picks its grantee in the users-and-groups window.
TEST_F(DictionaryMembersTest, GranteeIsPickedFromUsersAndGroups)
{
    db().exec(u"INSERT INTO xr_Contact (Name, IsWorker) VALUES ('Анна', 1), ('Борис', 1)"_s);
    // Two rows were inserted by one statement, and the identity is that of the last one, Борис.
    const int boris = int(db().identity());
    ASSERT_NE(GranteePicker(), nullptr);
    DataSet &grantees = *admin.qrAdmUserAndGroup;
    // The first round presses OK and the second cancels. Both move the list to the same row, so
    // only the return value tells them apart.
    for (const bool ok : {true, false}) {
        whenShown<TdictTemplate>([&](TdictTemplate &window) {
            EXPECT_TRUE(window.btnOK->isEnabled());
            EXPECT_FALSE(window.btnNew->isEnabled());
            window.dsMain->dataSet()->locate(u"id"_s, boris);
            ok ? window.btnOK->click() : window.reject();
        });
        EXPECT_EQ(GranteePicker()->PickGrantee(grantees), ok);
    }
    // The return value says only whether a choice was made; who was chosen has to be read from the
    // row the list stands on.
    EXPECT_EQ(grantees.field(u"id"_s).asInteger(), boris);
}

// A window shows its member's columns in the member's order and hides the others.
TEST_F(DictionaryMembersTest, WindowsShowTheirColumns)
{
    struct Case
    {
        int number;
        QStringList columns;
    };
    const Case cases[] = {
        {13, {u"Name"_s, u"Description"_s, u"Color"_s, u"IsStart"_s, u"IsFinish"_s}},
        {31, {u"Code"_s, u"Name"_s}},
        {27, {u"OrderNumber"_s, u"Name"_s}},
    };
    for (const Case &c : cases) {
        QStringList shown;
        whenShown<TdictTemplate>([&](TdictTemplate &window) {
            // Columns are walked by their place on the screen and translated to logical indexes,
            // because the hidden flag and the field name go by the logical one. Walking the
            // logical indexes directly would miss a wrong order on screen.
            const QHeaderView *header = window.grdData->view()->header();
            for (int visual = 0; visual < header->count(); ++visual) {
                const int logical = header->logicalIndex(visual);
                if (!header->isSectionHidden(logical))
                    shown << window.grdData->fieldNameOfColumn(logical);
            }
            window.reject();
        });
        PickDictionaryRecord(c.number, nullptr, {}, {}, false, true, true, 0);
        EXPECT_EQ(shown, c.columns) << c.number;
    }
}

// Headers and the warning of an empty required field show the captions of the dialog, in the
// language of the program, not the field names.
TEST_F(DictionaryMembersTest, ColumnsAndWarningsUseTheCaptions)
{
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    struct Case
    {
        int number;
        QStringList headers;
    };
    const Case cases[] = {
        {3, {u"Название"_s, u"Описание"_s}},
        {6, {u"Название"_s, u"Страна"_s, u"Описание"_s}},
    };
    for (const Case &c : cases) {
        QStringList headers;
        whenShown<TdictTemplate>([&](TdictTemplate &window) {
            // The same walk in screen order as in the column test, but it collects the header
            // texts the user sees instead of the field names.
            const QHeaderView *header = window.grdData->view()->header();
            for (int visual = 0; visual < header->count(); ++visual) {
                const int logical = header->logicalIndex(visual);
                if (!header->isSectionHidden(logical))
                    headers << header->model()->headerData(logical, Qt::Horizontal).toString();
            }
            window.reject();
        });
        PickDictionaryRecord(c.number, nullptr, {}, {}, false, true, true, 0);
        EXPECT_EQ(headers, c.headers) << c.number;
    }

    // Drops earlier texts so that the whole list can be compared with the single warning expected.
    boxes.clear();
    whenShown<TdictTemplate>([](TdictTemplate &window) {
        // The row is left empty, so OK brings the warning and saves nothing. The dialog is then
        // dismissed explicitly, followed by the window behind it, and the final count of 0
        // confirms that no row was stored.
        whenShown<TfrmEditTemplate>([&window](TfrmEditTemplate &dialog) {
            dialog.btnOK->click();
            dialog.reject();
            window.reject();
        });
        window.btnNew->click();
    });
    PickDictionaryRecord(3, nullptr, {}, {}, false, true, true, 0);
    EXPECT_EQ(boxes, QStringList{u"Необходимо заполнить поле «Название»."_s});
    EXPECT_EQ(db().scalar(u"SELECT Count(*) FROM xr_Country"_s).toInt(), 0);
}

// The colour column of a state list is filled with the row's colour and shows no text; a task state
// without a colour keeps the background its row has elsewhere.
TEST_F(DictionaryMembersTest, StateColourColumnIsPainted)
{
    // The stored number keeps red in its lowest byte: 255 must be painted as QColor(255, 0, 0).
    // The second row has NULL to cover a state without a colour.
    db().exec(u"INSERT INTO xr_TaskState (Name, Color) VALUES ('Красная', 255), ('Пустая', NULL)"_s);
    struct Painted
    {
        QColor colour, neighbour;
        QString text;
    };
    std::vector<Painted> painted;
    whenShown<TdictTemplate>([&](TdictTemplate &window) {
        const auto *grid = window.grdData;
        const int colour = grid->columnOfField(u"Color"_s);
        const int name = grid->columnOfField(u"Name"_s);
        for (const QString &row : {u"Красная"_s, u"Пустая"_s}) {
            grid->dataSet()->locate(u"Name"_s, row);
            // The style hook is addressed by the row of the dataset, so the row is located first
            // and its position then turned into a grid index.
            const int source = grid->dataSet()->currentRow();
            // Calls the grid's style hook for one cell instead of drawing it. The style starts
            // with a white background and the text "x", so it shows whether the hook changed the
            // colour and removed the text.
            auto paint = [&](int column) {
                morvane::grid::CellDrawInfo info;
                info.grid = grid;
                info.node = grid->indexOfSourceRow(source, column);
                info.sourceRow = source;
                info.indexInParent = 1;
                morvane::grid::CellStyle style;
                style.background = Qt::white;
                style.text = u"x"_s;
                grid->cellStyleHook()(info, style);
                return style;
            };
            const morvane::grid::CellStyle cell = paint(colour);
            // The name cell of the same row serves as the reference, so the check for the
            // colourless state holds whatever background the hook gives that row.
            painted.push_back({cell.background, paint(name).background, cell.text});
        }
        window.reject();
    });
    PickDictionaryRecord(23, nullptr, {}, {}, false, true, true, 0);
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[0].colour, QColor(255, 0, 0));
    EXPECT_EQ(painted[0].text, QString());
    EXPECT_EQ(painted[1].colour, painted[1].neighbour);
    EXPECT_EQ(painted[1].text, QString());
}

// "Values..." of a user dictionary follows Delete and opens that dictionary's values for managing.
TEST_F(DictionaryMembersTest, UserDictionaryOpensItsValues)
{
    const qint64 hobby =
        insert(u"INSERT INTO xr_CustomDictionary (Name, Description) VALUES ('Хобби', 'Увлечения')"_s);
    db().exec(
        u"INSERT INTO xr_CustomDictionaryValue (DictionaryValue, CustomDictionary_id) VALUES ('Шахматы', :d)"_s,
        {{u"d"_s, hobby}});
    QStringList seen;
    whenShown<TdictTemplate>([&](TdictTemplate &dictionaries) {
        auto *values = dictionaries.findChild<TWebStyleButton *>(u"btnValues"_s);
        // The two buttons must agree whether or not deleting is possible at this moment.
        EXPECT_EQ(values->isEnabled(), dictionaries.btnDelete->isEnabled());
        // Queued while the outer window, which has the same type, is still active. The timer
        // cannot fire until the click below enters the inner window's loop, and by then that
        // window is the active one.
        whenShown<TdictTemplate>([&](TdictTemplate &window) {
            seen << window.lblTitle->text()
                 << window.dsMain->dataSet()->field(u"DictionaryValue"_s).asString();
            // The outer window was opened for picking, yet the values open for managing: OK is
            // disabled and several rows can be selected.
            EXPECT_FALSE(window.btnOK->isEnabled());
            EXPECT_EQ(window.grdData->view()->selectionMode(), QAbstractItemView::ExtendedSelection);
            window.reject();
        });
        values->click();
        dictionaries.reject();
    });
    PickDictionaryRecord(47, nullptr, {}, {}, true, false, true, 0);
    EXPECT_EQ(seen, (QStringList{u"  Хобби"_s, u"Шахматы"_s}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

} // namespace

// Every dictionary window and its edit dialog, made in Russian and shown over its list, reads
// English after a switch and Russian again after the switch back.
TEST_F(DictionaryMembersTest, EveryWindowFollowsASwitchOfLanguageAndBack)
{
    // The main window is created with the test folder, so the language file has to be in place
    // there first.
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    // The main window gives the grids their own texts in the interface language.
    TfrmMain mainWindow(nullptr, folder);
    BuildLookupList();
    addInfo.OpenCustomDictionaryValues(0);
    int windows = 0;
    // The numbers have gaps, and those without a registration or a window are passed over.
    for (int number = 1; number <= 56; ++number) {
        const TDictionaryRegistration *registration = FindDictionary(number);
        if (!registration || !registration->createWindow)
            continue;
        SCOPED_TRACE(number);
        // The window is owned here and destroyed at the end of each round, so one number's window
        // is not around when the next is examined.
        std::unique_ptr<TdictTemplate> window(registration->createWindow(nullptr));
        if (registration->prepare)
            registration->prepare(*window);
        // The returned dialog is not kept; it is created on the window, and the language check
        // below is given the window alone.
        if (registration->createEditDialog)
            registration->createEditDialog(window.get());
        const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(window.get());
        EXPECT_TRUE(result.leftovers.isEmpty()) << result.leftovers.join(u'\n').toStdString();
        // A text known to be in each window, so that an empty result cannot pass as one without
        // leftovers.
        EXPECT_TRUE(result.english.contains(u"btnNew: Add..."_s));
        ++windows;
    }
    // Keeps the test from passing when most numbers are skipped for lack of a registration.
    EXPECT_GE(windows, 40);
    // The translator is shared by the whole process, so the language is put back for the tests
    // that run afterwards.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
}
