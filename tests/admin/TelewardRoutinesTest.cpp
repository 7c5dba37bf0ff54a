/*
 * Checks the helper routines shared by the administrator's windows: getters for the server's
 * objects, list filling, captions, message boxes, event forwarding, saved column widths and the
 * connection string dialog. RoutinesTest connects to a server host before its tests, because the
 * getters work on the connection kept in CallCenter(). The other tests need no server and work on
 * local widgets, the registry or plain values. Some of them change state shared by the whole
 * process, such as the storage key or the message box answerer.
 */
#include "TelewardRoutines.h"
#include "TelewardFixture.h"

#include "ConnectionString.h"
#include "ConnectionStringForm.h"
#include "MessageWindow.h"
#include "Registry.h"
#include "StorageLib.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

using namespace teleward_test;

namespace {

// The test sets this key on the storage and later opens a subkey of it, so both sides have to use
// the same constant.
const QString layoutKey = u"\\Software\\Morvane\\CRM\\Options\\Teleward"_s;

class RoutinesTest : public testing::Test
{
protected:
    // The getters take no connection argument and read the shared one, so it has to be opened
    // before a test body runs.
    void SetUp() override
    {
        InitCallCenter(1, u"127.0.0.1"_s, CallCenter());
        connectDatabase();
    }

    // A new rule of the server's rules, with its name.
    Rule_var addRule(const char *name)
    {
        Rules_var rules = GetRules();
        CORBA::String_var reference = rules->CreateItemReference(true);
        Rule_var rule =
            Rule::_narrow(CORBA::Object_var(ReferenceToObject(QString::fromUtf8(reference.in()))));
        rule->SetObjectName(name);
        // The returned _var passes ownership of the reference to the caller, who can drop it
        // without removing the rule from the server.
        return rule;
    }

    ServerHost server;
};

TEST_F(RoutinesTest, GettersReachTheServersObjectsAndNothingWithoutConnection)
{
    Database_var database = GetDatabase();
    Rules_var rules = GetRules();
    TranslateRules_var translateRules = GetTranslateRules();
    Lines_var lines = GetLines();
    Operators_var operators = GetOperators();
    ASSERT_FALSE(CORBA::is_nil(database));
    ASSERT_FALSE(CORBA::is_nil(rules));
    ASSERT_FALSE(CORBA::is_nil(translateRules));
    ASSERT_FALSE(CORBA::is_nil(operators));
    ASSERT_FALSE(CORBA::is_nil(lines));
    EXPECT_EQ(lines->GetItemsCount(), 2);
    CORBA::String_var text = database->GetConnectionString();
    EXPECT_EQ(QString::fromUtf8(text.in()), server.connectionString);

    // Closing the shared connection turns the results nil. Callers can therefore test for nil
    // instead of expecting an exception.
    DoneCallCenter(CallCenter());
    EXPECT_TRUE(CORBA::is_nil(Database_var(GetDatabase())));
    EXPECT_TRUE(CORBA::is_nil(Rules_var(GetRules())));
    EXPECT_TRUE(CORBA::is_nil(Lines_var(GetLines())));
    EXPECT_TRUE(CORBA::is_nil(Operators_var(GetOperators())));
    EXPECT_TRUE(CORBA::is_nil(TranslateRules_var(GetTranslateRules())));
}

TEST_F(RoutinesTest, GroupNameComesFromTheServersDatabase)
{
    EXPECT_EQ(GetGroupName(4), u"Склад"_s);
    // An unknown group gives an empty name and not an error.
    EXPECT_EQ(GetGroupName(99), QString());
}

TEST_F(RoutinesTest, ListKeepsEachRowsReferenceAndSelectsTheGivenObject)
{
    addRule("First");
    Rule_var second = addRule("Second");
    QTreeWidget list;
    list.setColumnCount(1);
    // FillObjectListView takes this flag by reference, sets it while rows are being filled and
    // clears it at the end. Change handlers can use it to tell loading from a user's edit.
    bool updating = false;
    bool updatingSeen = false;
    Rules_var rules = GetRules();
    FillObjectListView(
        &list, rules,
        [&](QTreeWidgetItem *item, const QString &reference) {
            // The flag is copied from inside the callback, because it is already false again once
            // the call returns.
            updatingSeen = updating;
            Rule_var rule = Rule::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            CORBA::String_var name = rule->GetObjectName();
            item->setText(0, QString::fromUtf8(name.in()));
        },
        updating, second);
    EXPECT_TRUE(updatingSeen);
    EXPECT_FALSE(updating);
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(0), u"First"_s);
    EXPECT_EQ(list.currentItem(), list.topLevelItem(1));
    Rule_var rowRule = ListItemRule(list.topLevelItem(1));
    ASSERT_FALSE(CORBA::is_nil(rowRule));
    // The objects are compared by ID, since two references to one server object need not be the
    // same pointer.
    EXPECT_EQ(rowRule->GetID(), second->GetID());
    // A rule's row is no line, and no row is no object.
    EXPECT_TRUE(CORBA::is_nil(Line_var(ListItemLine(list.topLevelItem(0)))));
    EXPECT_TRUE(CORBA::is_nil(ContainerItem_var(ListItemContainerItem(nullptr))));
}

// Values outside the known range are handled differently: a status such as 3 or -1 gives a fixed
// "unknown" text, while action type 4 gives an empty string.
TEST(TelewardCaptions, StatusAndActionTypeTexts)
{
    const std::pair<int, QString> statuses[] = {
        {0, u"Готов"_s}, {1, u"Занят"_s}, {2, u"Пауза"_s}, {3, u"Неизвестно"_s}, {-1, u"Неизвестно"_s}};
    for (const auto &[status, text] : statuses)
        EXPECT_EQ(OperatorStatusCaption(status), text) << status;
    const std::pair<int, QString> types[] = {{0, u"Переводить на ответственного менеджера"_s},
                                             {1, u"Переводить на последнего контактирующего"_s},
                                             {2, u"Переводить на номер телефона"_s},
                                             {3, u"Переводить в группу операторов"_s},
                                             {4, QString()}};
    for (const auto &[type, text] : types)
        EXPECT_EQ(RuleActionTypeCaption(type), text) << type;
}

TEST(TelewardMessageBoxes, KindsButtonsAndAnswer)
{
    std::vector<std::pair<TMsgDlgType, TMsgDlgButtons>> seen;
    // The answerer is shared by the process, so the previous one is kept and put back. That
    // happens before the ASSERT on the count, which would otherwise leave the test early and keep
    // a replacement installed.
    auto previous =
        morvane::controls::setMessageBoxAnswerer([&](const morvane::controls::MessageBoxRequest &r) {
            seen.emplace_back(r.type, r.buttons);
            EXPECT_EQ(r.helpContext, 0);
            // A box with a yes button is answered with no, so the first confirmation returns
            // false. The other three boxes get OK.
            return int(r.buttons.contains(mbYes) ? mrNo : mrOk);
        });
    ShowError(u"e"_s);
    ShowWarning(u"w"_s);
    ShowInfo(u"i"_s);
    EXPECT_FALSE(AskConfirmation(u"q"_s));
    // This answerer records nothing, which is why five boxes leave four entries in seen.
    morvane::controls::setMessageBoxAnswerer([](const auto &) { return int(mrYes); });
    EXPECT_TRUE(AskConfirmation(u"q"_s));
    morvane::controls::setMessageBoxAnswerer(previous);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, mtError);
    EXPECT_EQ(seen[1].first, mtWarning);
    EXPECT_EQ(seen[2].first, mtInformation);
    EXPECT_EQ(seen[3].first, mtInformation);
    EXPECT_EQ(seen[0].second, (TMsgDlgButtons{mbOK}));
    EXPECT_EQ(seen[3].second, (TMsgDlgButtons{mbYes, mbNo}));
}

TEST(TelewardContainerEvents, PostsTheItemIdAndNothingForMinusOne)
{
    QList<std::pair<quint32, qint64>> received;
    morvane::messages::MessageWindow window([&](quint32 message, qint64 wParam, qint64) {
        received.append({message, wParam});
        return 0;
    });
    // The three numbers are the messages for add, delete and change, and the item's ID travels as
    // the first parameter: DoItemAdd(7) arrives as {11, 7}.
    TContainerEvents_Impl all(&window, 11, 12, 13);
    all.DoItemAdd(7);
    all.DoItemDelete(8);
    all.DoItemChange(9);
    // Without message numbers the object must post nothing, so these three calls should leave no
    // trace.
    TContainerEvents_Impl none(&window);
    none.DoItemAdd(1);
    none.DoItemDelete(2);
    none.DoItemChange(3);
    ASSERT_TRUE(waitFor([&] { return received.size() >= 3; }));
    // The wait ends at three messages. One more round of event processing gives an unwanted fourth
    // the chance to arrive before the comparison.
    QCoreApplication::processEvents();
    const QList<std::pair<quint32, qint64>> expected = {{11, 7}, {12, 8}, {13, 9}};
    EXPECT_EQ(received, expected);
}

TEST(TelewardListLayout, FourSavedWidthsReadIntoTwoColumnsAndBadValuesKeepTheWidth)
{
    GetStorage()->Key = layoutKey;
    QTreeWidget four;
    four.setObjectName(u"lvFour"_s);
    four.setColumnCount(4);
    const int widths[] = {50, 60, 70, 80};
    for (int column = 0; column < 4; ++column)
        four.setColumnWidth(column, widths[column]);
    GetStorage()->SaveListLayout(&four, u"MainFormLinesList"_s);
    {
        morvane::registry::Registry registry;
        ASSERT_TRUE(registry.openKey(layoutKey + u"\\MainFormLinesList"_s, false));
        // Column numbers in the stored names start at 0, so Column3Width belongs to the fourth
        // column.
        EXPECT_EQ(registry.readInteger(u"MainFormLinesList_Column3Width"_s), 80);
        // Puts text where a number is expected, to see how loading copes with a damaged entry.
        registry.writeString(u"MainFormLinesList_Column1Width"_s, u"wide"_s);
    }
    QTreeWidget two;
    two.setColumnCount(2);
    // A stretched last section would be resized to fill the view, and the 120 set below could not
    // be checked.
    two.header()->setStretchLastSection(false);
    two.setColumnWidth(0, 110);
    two.setColumnWidth(1, 120);
    Boxes boxes;
    GetStorage()->LoadListLayout(&two, u"MainFormLinesList"_s);
    // Column 0 takes the saved 50. Column 1 keeps its own 120 because its entry is unreadable, and
    // the widths for columns 2 and 3 are ignored without adding columns.
    EXPECT_EQ(two.columnWidth(0), 50);
    EXPECT_EQ(two.columnWidth(1), 120);
    EXPECT_EQ(two.columnCount(), 2);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(TelewardConnectionString, BuildsEachKindAndReadsItsOwnStringBack)
{
    TfrmConnectionString sqlite(u"Provider=SQLite;Data Source=/data/crm.db"_s);
    EXPECT_EQ(sqlite.cbProvider->currentIndex(), 0);
    EXPECT_EQ(sqlite.edFile->text(), u"/data/crm.db"_s);
    sqlite.edFile->setText(u"/data/a;b.db"_s);
    // The semicolon separates the parts of a connection string, so a path that contains one has to
    // be quoted to be read back whole.
    EXPECT_EQ(sqlite.ConnectionString(), u"Provider=SQLite;Data Source=\"/data/a;b.db\""_s);
    EXPECT_EQ(morvane::db::ConnectionSettings::parse(sqlite.ConnectionString()).dataSource,
              u"/data/a;b.db"_s);

    // Text that cannot be read as a connection string leaves the dialog on the first provider with
    // an empty file, ready for input.
    TfrmConnectionString postgres(u"not a string"_s);
    EXPECT_EQ(postgres.cbProvider->currentIndex(), 0);
    EXPECT_EQ(postgres.edFile->text(), QString());
    postgres.cbProvider->setCurrentIndex(1);
    postgres.edHost->setText(u"db.local"_s);
    postgres.edPort->setValue(5433);
    postgres.edDatabase->setText(u"crm"_s);
    postgres.edUser->setText(u"admin"_s);
    // This password holds both special characters. It is wrapped in quotes because of the
    // semicolon and its own quote is doubled, so p"w;d is written as "p""w;d".
    postgres.edPassword->setText(u"p\"w;d"_s);
    EXPECT_EQ(postgres.edPassword->echoMode(), QLineEdit::Password);
    const QString text = postgres.ConnectionString();
    EXPECT_EQ(
        text,
        u"Provider=PostgreSQL;Host=db.local;Port=5433;Database=crm;User ID=admin;Password=\"p\"\"w;d\""_s);
    const auto settings = morvane::db::ConnectionSettings::parse(text);
    EXPECT_EQ(settings.password, u"p\"w;d"_s);
    EXPECT_EQ(settings.port, 5433);

    TfrmConnectionString back(text);
    EXPECT_EQ(back.cbProvider->currentIndex(), 1);
    EXPECT_EQ(back.edUser->text(), u"admin"_s);
    // Feeding the result into a new dialog must give the same text again, otherwise opening and
    // accepting the dialog would alter a working string.
    EXPECT_EQ(back.ConnectionString(), text);
}

TEST(TelewardConnectionString, EmptyFileIsRefused)
{
    Boxes boxes;
    TfrmConnectionString form(QString{});
    form.accept();
    // A QDialog's result starts out as Rejected, so this value shows that accept() stopped at the
    // empty file and did not close the dialog as accepted.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(boxes.texts, QStringList{u"Необходимо указать файл базы данных."_s});
}

} // namespace
