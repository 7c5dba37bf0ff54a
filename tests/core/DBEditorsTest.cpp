#include "DBEditors.h"
#include "CoreFixtures.h"
#include "DataSet.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::DataSource;

TEST(Calculator, KeySequencesGiveExactResults)
{
    const struct
    {
        const char *start;
        const char *keys;
        const char *display;
    } cases[] = {
        {"", "12+3*2=", "30"}, // left to right, as on a pocket calculator
        {"", "0.1+0.2=", "0.3"},  {"", "1.5+2.25=", "3.75"},
        {"", "1/3=", "0.3333"},   {"", "2/3=", "0.6667"},
        {"", "10/4=", "2.5"},     {"", "3+-2=", "1"}, // a second operator replaces the first
        {"", "2*=", "4"},         {"", "5~", "-5"},
        {"", "..5", "0.5"},       {"", "12.345678", "12.3456"}, // four decimals at most
        {"", "9<<5", "5"},        {"", "7/0=", "Error"},
        {"", "7/0=+", "Error"},   {"", "7/0=C", "0"},
        {"", "7/0=4", "4"},       {"12.5", "", "12.5"},
        {"12.5", "+1=", "13.5"},  {"12.5", "7", "7"}, // a digit starts a new number
        {"-3,25", "*2=", "-6.5"}, {"junk", "", "0"},
    };
    for (const auto &c : cases) {
        TCalculator calculator;
        calculator.SetValue(QString::fromLatin1(c.start));
        for (const char key : std::string_view(c.keys))
            calculator.Press(QChar::fromLatin1(key));
        EXPECT_EQ(calculator.Display(), QString::fromLatin1(c.display)) << c.start << " " << c.keys;
    }
}

namespace {

class DBEditors : public testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        static int counter = 0;
        db = morvane::test::newDatabase(QStringLiteral("editors%1.db").arg(++counter));
        db->exec(QStringLiteral("CREATE TABLE Item (id INTEGER PRIMARY KEY, Amount REAL, Qty INTEGER, "
                                "Kind VARCHAR(8), Price REAL, Since TEXT)"));
        db->exec(QStringLiteral("INSERT INTO Item VALUES (1, 2.5, 3, 'Mail', 1.05, '2024-01-15 00:00:00')"));
        db->exec(QStringLiteral("INSERT INTO Item VALUES (2, NULL, NULL, 'Other', NULL, NULL)"));
        data.setConnection(db.get());
        data.setSql(QStringLiteral("SELECT * FROM Item ORDER BY id"));
        data.addField(QStringLiteral("Kind"), morvane::db::FieldType::String).setSize(8);
        data.addField(QStringLiteral("Price"), morvane::db::FieldType::Currency);
        data.addField(QStringLiteral("Since"), morvane::db::FieldType::DateTime);
        data.open();
        source.setDataSet(&data);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QVariant value(const char *field) { return data.field(QString::fromLatin1(field)).value(); }

    std::unique_ptr<morvane::db::Connection> db;
    DataSet data;
    DataSource source;
    morvane::test::MessageRecorder boxes;
};

} // namespace

TEST_F(DBEditors, CalcEditShowsTheFieldAndStoresTypedNumbers)
{
    TDBCalcEdit amount, qty;
    amount.SetDataSource(&source);
    amount.SetDataField(QStringLiteral("Amount"));
    qty.SetDataSource(&source);
    qty.SetDataField(QStringLiteral("Qty"));
    EXPECT_EQ(amount.text(), QStringLiteral("2,5"));
    EXPECT_EQ(qty.text(), QStringLiteral("3"));

    const struct
    {
        TDBCalcEdit *editor;
        const char *typed;
        QVariant stored;
    } cases[] = {
        {&amount, "12,75", QVariant(12.75)},    {&amount, "0.1", QVariant(0.1)},
        {&amount, "1 250,5", QVariant(1250.5)}, {&amount, "", QVariant()},
        {&qty, "7,6", QVariant(qint64(8))}, // whole numbers for integer fields
        {&qty, "-2", QVariant(qint64(-2))},     {&qty, "", QVariant()},
    };
    for (const auto &c : cases) {
        c.editor->selectAll();
        QTest::keyClick(c.editor, Qt::Key_Delete);
        QTest::keyClicks(c.editor, QString::fromUtf8(c.typed));
        const QVariant stored = data.field(c.editor->DataField()).value();
        EXPECT_EQ(stored.isNull(), c.stored.isNull()) << c.typed;
        if (!c.stored.isNull()) {
            EXPECT_DOUBLE_EQ(stored.toDouble(), c.stored.toDouble()) << c.typed;
        }
    }
    // Currency fields get the exact amount.
    TDBCalcEdit price;
    price.SetDataSource(&source);
    price.SetDataField(QStringLiteral("Price"));
    EXPECT_EQ(price.text(), QStringLiteral("1,05"));
    price.selectAll();
    QTest::keyClicks(&price, QStringLiteral("1,0762"));
    EXPECT_TRUE(morvane::db::isMoney(value("Price")));
    EXPECT_EQ(morvane::db::Money::fromVariant(value("Price")).units(), 10762);

    EXPECT_EQ(data.state(), DataSetState::Edit);
    QTest::keyClicks(&amount, QStringLiteral("x;"));
    EXPECT_EQ(amount.text(), QString()); // the box takes numbers only

    // The next row is shown; null as an empty box.
    data.cancel();
    data.next();
    EXPECT_EQ(amount.text(), QString());
    EXPECT_EQ(qty.text(), QString());
}

TEST_F(DBEditors, CalcEditDropDownWorksOutAndStoresTheResult)
{
    TDBCalcEdit amount;
    amount.SetDataSource(&source);
    amount.SetDataField(QStringLiteral("Amount"));
    amount.show();
    QTest::keyClick(&amount, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(amount.Popup()->isVisible());
    EXPECT_EQ(amount.Popup()->Calculator().Display(), QStringLiteral("2.5"));
    QTest::keyClicks(amount.Popup(), QStringLiteral("*3"));
    QTest::keyClick(amount.Popup(), Qt::Key_Return);
    EXPECT_FALSE(amount.Popup()->isVisible());
    EXPECT_EQ(amount.text(), QStringLiteral("7,5"));
    EXPECT_DOUBLE_EQ(value("Amount").toDouble(), 7.5);

    // Escape leaves the value alone; an error is not handed over.
    amount.DropDown();
    QTest::keyClicks(amount.Popup(), QStringLiteral("+1"));
    QTest::keyClick(amount.Popup(), Qt::Key_Escape);
    amount.DropDown();
    QTest::keyClicks(amount.Popup(), QStringLiteral("/0="));
    EXPECT_TRUE(amount.Popup()->isVisible());
    amount.Popup()->hide();
    EXPECT_DOUBLE_EQ(value("Amount").toDouble(), 7.5);
    EXPECT_EQ(amount.text(), QStringLiteral("7,5"));
}

TEST_F(DBEditors, ReadOnlyDataSetKeepsCalcAndPickEditsFromWriting)
{
    data.setReadOnly(true);
    TDBCalcEdit amount;
    amount.SetDataSource(&source);
    amount.SetDataField(QStringLiteral("Amount"));
    TDBPickEdit kind;
    kind.SetDataSource(&source);
    kind.SetDataField(QStringLiteral("Kind"));
    amount.show();
    EXPECT_TRUE(amount.isReadOnly());
    amount.DropDown();
    EXPECT_FALSE(amount.Popup()->isVisible());
    EXPECT_FALSE(kind.isEnabled());
    EXPECT_EQ(kind.currentText(), QStringLiteral("Mail"));
    EXPECT_EQ(data.state(), DataSetState::Browse);
}

TEST_F(DBEditors, PickEditStoresThePickedOrTypedText)
{
    TDBPickEdit kind;
    kind.SetItems({QStringLiteral("Call"), QStringLiteral("Mail"), QStringLiteral("Visit")});
    kind.SetDataSource(&source);
    kind.SetDataField(QStringLiteral("Kind"));
    kind.show();
    EXPECT_EQ(kind.currentText(), QStringLiteral("Mail"));
    EXPECT_EQ(kind.currentIndex(), 1);

    QTest::keyClick(&kind, Qt::Key_Down);
    EXPECT_EQ(value("Kind").toString(), QStringLiteral("Visit"));
    QTest::keyClick(&kind, Qt::Key_Up);
    QTest::keyClick(&kind, Qt::Key_Up);
    EXPECT_EQ(value("Kind").toString(), QStringLiteral("Call"));

    // Typed text is stored as it stands, cut to the field's size; an empty box stores null.
    kind.lineEdit()->clear();
    QTest::keyClicks(kind.lineEdit(), QStringLiteral("Conference"));
    EXPECT_EQ(value("Kind").toString(), QStringLiteral("Conferen"));
    kind.lineEdit()->selectAll();
    QTest::keyClick(kind.lineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(value("Kind").isNull());

    // A stored text outside the items is shown, and new items keep what is shown.
    data.cancel();
    data.next();
    EXPECT_EQ(kind.currentText(), QStringLiteral("Other"));
    EXPECT_EQ(kind.currentIndex(), -1);
    kind.SetItems({QStringLiteral("Other"), QStringLiteral("Call")});
    EXPECT_EQ(kind.currentText(), QStringLiteral("Other"));
    EXPECT_EQ(kind.Items(), (QStringList{QStringLiteral("Other"), QStringLiteral("Call")}));
    EXPECT_EQ(data.state(), DataSetState::Browse);
}

// The settings' mask with every digit place optional; the places a number must fill are its 9s.
TEST(PhoneEditorMask, SettingsMaskAsTheEditorTakesIt)
{
    const struct
    {
        const char *setting, *editor, *required;
    } cases[] = {
        {"", "", ""},
        {"!999-99-99;1;_", "000-00-00;_", "999x99x99"},
        {"(000) 000-0000;0;*", "(000) 000-0000;_", "xxxxxxxxxxxxxx"},
        {"!\\(999\\)000-00-00;1;_", "(000)000-00-00;_", "x999xxxxxxxxxx"},
    };
    for (const auto &c : cases) {
        const TPhoneMask mask = PhoneEditorMask(QString::fromLatin1(c.setting));
        EXPECT_EQ(mask.editorMask, QString::fromLatin1(c.editor)) << c.setting;
        EXPECT_EQ(mask.required, QString::fromLatin1(c.required)) << c.setting;
    }
}

// Dates are typed day, month and year in digits; a date the calendar lacks is refused at the key
// that makes it so, says so, and the date the editor had when entered comes back and is stored.
TEST_F(DBEditors, DateEditTakesTypedDigitsAndRefusesAnImpossibleDate)
{
    morvane::test::useEnglishDictionary();
    QWidget window;
    auto *since = new TDBDateEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    since->SetDataSource(&source);
    since->SetDataField(QStringLiteral("Since"));
    window.show();
    EXPECT_EQ(since->displayFormat(), QStringLiteral("dd.MM.yyyy")); // the Russian locale of the fixture
    EXPECT_EQ(since->text(), QStringLiteral("15.01.2024"));
    enum Finish { Leave, Enter, NextPart };
    const struct
    {
        const char *typed;
        Finish finish;
        QDate stored;
        const char *box;
    } cases[] = {
        {"29022024", Leave, QDate(2024, 2, 29), nullptr},
        {"31122025", Enter, QDate(2025, 12, 31), nullptr},
        // The month of a 31st of February: refused before the year is typed.
        {"3102", NextPart, QDate(2024, 1, 15), "There is no date 31.02.2024: the date stays as it was."},
        {"3004", Leave, QDate(2024, 4, 30), nullptr}, // the year stays as it was
        {"3104", Leave, QDate(2024, 1, 15), "There is no date 31.04.2024: the date stays as it was."},
        // The 29th of February of a year that has none: refused at the year's last digit.
        {"29022023", Enter, QDate(2024, 1, 15), "There is no date 29.02.2023: the date stays as it was."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        data.cancel();
        boxes.texts.clear();
        since->setFocus();
        since->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(since, QString::fromLatin1(c.typed));
        if (c.finish == Leave)
            other->setFocus();
        else
            QTest::keyClick(since, c.finish == Enter ? Qt::Key_Enter : Qt::Key_Tab);
        const QStringList expected = c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList{};
        if (c.box) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.texts, expected);
        EXPECT_EQ(value("Since").toDateTime().date(), c.stored);
        EXPECT_EQ(since->date(), c.stored);
        other->setFocus();
    }
    // An empty date's calendar opens on this month, and the box takes a date typed into it.
    data.cancel();
    data.next();
    ASSERT_EQ(since->text(), QStringLiteral(" "));
    since->setFocus();
    QTest::mouseClick(since, Qt::LeftButton, {}, QPoint(since->width() - 4, since->height() / 2));
    ASSERT_TRUE(since->calendarWidget()->isVisible());
    EXPECT_EQ(since->calendarWidget()->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(since->calendarWidget()->monthShown(), QDate::currentDate().month());
    QTest::keyClick(since->calendarWidget(), Qt::Key_Escape);
    EXPECT_EQ(value("Since"), QVariant());
    since->setFocus();
    QTest::keyClicks(since, QStringLiteral("31122025"));
    other->setFocus();
    EXPECT_EQ(value("Since").toDateTime().date(), QDate(2025, 12, 31));
    EXPECT_EQ(since->text(), QStringLiteral("31.12.2025"));
    // In the order and with the separators of the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(TDateEdit().displayFormat(), QStringLiteral("MM/dd/yyyy"));
}

// A phone editor without the settings' mask takes digits and signs and refuses letters, once with
// a message while it has the focus; a text longer than the field is cut at its size, saying so.
TEST_F(DBEditors, TextEditSaysWhatItRefuses)
{
    morvane::test::useEnglishDictionary();
    QWidget window;
    auto *kind = new TDBTextEdit(&window);
    kind->SetDataSource(&source);
    kind->SetDataField(QStringLiteral("Kind"));
    window.show();
    kind->setFocus();
    const struct
    {
        bool phone;
        const char *typed;
        const char *stored;
        const char *box;
    } cases[] = {
        {false, "Conference", "Conferen", "The field holds at most 8 characters: the rest was left out."},
        {true, "1a2b3", "123",
         "A phone number is written with digits, spaces and + - ( ) . , / # *: letters are not taken."},
        {true, "+7(9)1", "+7(9)1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.phone)
            kind->SetPhoneMask(QString());
        data.cancel();
        kind->selectAll();
        QTest::keyClick(kind, Qt::Key_Delete);
        boxes.texts.clear();
        QTest::keyClicks(kind, QString::fromLatin1(c.typed));
        QCoreApplication::processEvents();
        EXPECT_EQ(value("Kind").toString(), QString::fromLatin1(c.stored));
        EXPECT_EQ(boxes.texts, c.box ? QStringList{QString::fromLatin1(c.box)} : QStringList{});
    }
}
