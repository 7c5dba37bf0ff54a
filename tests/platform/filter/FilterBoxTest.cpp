/*
 * Checks the filter panel against the FilterBuilder it edits. The tests put conditions into the
 * builder, call rebuild so that the box makes its widgets from them, then find those widgets by
 * object name. Typing or emitting their signals sends the change the other way, and the test reads
 * it back from the builder. The box works on the fixture's own builder, so conditions set directly
 * are not shown until rebuild is called.
 */
#include "FilterBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane::filter;
using O = Operator;

namespace {

Field field(const char16_t *name, Category category)
{
    Field f;
    f.table = u"t"_s;
    f.column = QString::fromUtf16(name);
    f.name = f.column;
    f.caption = f.column;
    f.category = category;
    // Set for every category to keep the helper simple. The keys 3 and 4 are what a condition
    // stores, the words are what the user sees.
    f.lookup = [] { return std::vector<LookupItem>{{3, u"three"_s}, {4, u"four"_s}}; };
    return f;
}

struct BoxTest : testing::Test
{
    BoxTest()
    {
        for (const auto &[name, category] : {std::pair{u"text", Category::Text},
                                             {u"number", Category::Number},
                                             {u"date", Category::Date},
                                             {u"stamp", Category::DateTime},
                                             {u"time", Category::Time},
                                             {u"flag", Category::Boolean},
                                             {u"city", Category::Lookup}})
            builder.addField(field(name, category));
    }
    // GoogleTest makes a new fixture for each test, so conditions and added fields do not carry
    // over.
    FilterBuilder builder;
};

// The class names of the value editors of the only condition's row.
QString editors(FilterBox &box)
{
    QStringList names;
    // Editors that do not exist are skipped, so an operator without values gives an empty string.
    // With several conditions findChild would report just one of the editors sharing a name.
    for (const char16_t *name : {u"value0", u"value1", u"values"})
        if (QWidget *w = box.widget()->findChild<QWidget *>(QString::fromUtf16(name)))
            names << QString::fromUtf16(name) + u'=' + QString::fromLatin1(w->metaObject()->className());
    return names.join(u' ');
}

TEST_F(BoxTest, ValueEditorsByCategory)
{
    FilterBox box(builder);
    // The operator matters as much as the category: a date and time compared with OnDate gets a
    // plain date editor, and a lookup with In gets a button instead of a combo box.
    const struct
    {
        const char16_t *field;
        Operator op;
        QVariantList values;
        const char16_t *editors;
    } cases[] = {
        {u"text", O::Contains, {u"a"_s}, u"value0=QLineEdit"},
        {u"number", O::Between, {1, 2}, u"value0=QLineEdit value1=QLineEdit"},
        {u"number", O::In, {1, 2}, u"values=QLineEdit"},
        {u"date", O::Equal, {QDate(2027, 1, 5)}, u"value0=QDateEdit"},
        {u"date", O::Today, {}, u""},
        {u"stamp", O::Equal, {QDateTime(QDate(2027, 1, 5), QTime(9, 0), Qt::UTC)}, u"value0=QDateTimeEdit"},
        {u"stamp", O::OnDate, {QDate(2027, 1, 5)}, u"value0=QDateEdit"},
        {u"time", O::Equal, {QTime(9, 0)}, u"value0=QTimeEdit"},
        {u"flag", O::Equal, {true}, u"value0=QCheckBox"},
        {u"city", O::Equal, {qint64(4)}, u"value0=QComboBox"},
        {u"city", O::In, {qint64(4)}, u"values=QToolButton"},
    };
    for (const auto &c : cases) {
        // Replaces the condition of the previous case, so a single row exists when the editors are
        // listed.
        builder.conditions = {Condition{QString::fromUtf16(c.field), c.op, c.values}};
        box.rebuild();
        EXPECT_EQ(editors(box), QString::fromUtf16(c.editors)) << operatorName(c.op).toStdString();
    }
    builder.conditions = {Condition{u"city"_s, O::Equal, {qint64(4)}}};
    box.rebuild();
    // The condition holds the key 4; the editor must show its text.
    EXPECT_EQ(box.widget()->findChild<QComboBox *>(u"value0"_s)->currentText(), u"four"_s);
}

TEST_F(BoxTest, TypedValuesReachTheBuilder)
{
    FilterBox box(builder);
    int changes = 0;
    QObject::connect(&box, &FilterBox::changed, [&] { ++changes; });
    builder.conditions = {Condition{u"number"_s, O::Equal, {qint64(0)}}};
    box.rebuild();
    auto *edit = box.widget()->findChild<QLineEdit *>(u"value0"_s);
    // The comma is taken as the decimal sign, giving 12.5.
    QTest::keyClicks(edit, u"12,5"_s);
    EXPECT_EQ(builder.conditions[0].values, QVariantList{12.5});
    QTest::keyClicks(edit, u"x"_s); // not a number: the last good value stays
    EXPECT_EQ(builder.conditions[0].values, QVariantList{12.5});
    // One change for each of the four keys of 12,5 and none for the x, which altered no value.
    EXPECT_EQ(changes, 4);

    builder.conditions = {Condition{u"text"_s, O::In, {}}};
    box.rebuild();
    QTest::keyClicks(box.widget()->findChild<QLineEdit *>(u"values"_s), u"a; b c;"_s);
    // The list splits at semicolons. Outer spaces and the empty last part are dropped, while the
    // space inside b c stays.
    EXPECT_EQ(builder.conditions[0].values, (QVariantList{u"a"_s, u"b c"_s}));
}

TEST_F(BoxTest, ChangingFieldOrOperatorFitsTheValues)
{
    FilterBox box(builder);
    builder.conditions = {Condition{u"text"_s, O::Contains, {u"a"_s}}};
    box.rebuild();
    auto *field = box.widget()->findChild<QComboBox *>(u"field"_s);
    // Emitted by hand because QComboBox sends activated for a user's choice, not for an index set
    // from code.
    emit field->activated(field->findData(u"number"_s));
    EXPECT_EQ(builder.conditions[0].field, u"number"_s);
    // Contains and its text do not suit a number, so the operator falls back to Equal and the
    // value to 0.
    EXPECT_EQ(builder.conditions[0].op, O::Equal);
    EXPECT_EQ(builder.conditions[0].values, QVariantList{qint64(0)});

    auto *op = box.widget()->findChild<QComboBox *>(u"operator"_s);
    emit op->activated(op->findData(int(O::Between)));
    // Between needs two values, so a second 0 joins the one already there.
    EXPECT_EQ(builder.conditions[0].values, (QVariantList{qint64(0), qint64(0)}));
    // Looked up again because the change of operator may have replaced the widgets of the row.
    op = box.widget()->findChild<QComboBox *>(u"operator"_s);
    emit op->activated(op->findData(int(O::Empty)));
    EXPECT_TRUE(builder.conditions[0].values.isEmpty());
    EXPECT_EQ(editors(box), QString());
}

TEST_F(BoxTest, AddLineAddsAConditionOnTheFirstField)
{
    FilterBox box(builder);
    box.setAddText(u"<Click here to add condition>"_s);
    auto *add = box.widget()->findChild<QLabel *>(u"addCondition"_s);
    ASSERT_TRUE(add);
    // The label holds a link and so is rich text, in which unescaped angle brackets would be read
    // as a tag.
    EXPECT_TRUE(add->text().contains(u"&lt;Click here to add condition&gt;"_s));
    emit add->linkActivated(u"add"_s);
    ASSERT_EQ(builder.conditions.size(), 1u);
    EXPECT_EQ(builder.conditions[0].field, u"city"_s); // fields are offered sorted by caption
    EXPECT_EQ(builder.conditions[0].op, O::Equal);
    // A lookup starts with the key of its first item, which is 3.
    EXPECT_EQ(builder.conditions[0].values, QVariantList{qint64(3)});
    EXPECT_EQ(box.current(), 0);
}

} // namespace

// In a narrow panel the value editors of a second condition stay in sight beside field and
// operator captions of some length: they go on a line of their own.
TEST_F(BoxTest, ValuesStayInSightInANarrowPanel)
{
    Field modified = field(u"modified", Category::Date);
    modified.caption = u"Дата последнего изменения записи"_s;
    builder.addField(modified);
    FilterBox box(builder);
    builder.conditions = {Condition{u"text"_s, O::Contains, {u"a"_s}},
                          Condition{u"modified"_s, O::Between, {QDate(2027, 1, 5), QDate(2027, 2, 5)}}};
    box.rebuild();
    box.resize(260, 300);
    box.show();
    // Places the widgets at once; no event loop runs here to do it before they are measured.
    box.widget()->layout()->activate();
    const QList<QWidget *> values = box.widget()->findChildren<QWidget *>(u"value1"_s);
    // Only Between has a second value, so there is one such editor, while value0 occurs in both
    // conditions.
    ASSERT_EQ(values.size(), 1);
    for (const char16_t *name : {u"value0", u"value1"})
        for (QWidget *editor : box.widget()->findChildren<QWidget *>(QString::fromUtf16(name))) {
            // Moves the editor's rectangle into viewport coordinates, so an editor that needs
            // scrolling to be seen in full fails.
            const QRect shown(editor->mapTo(box.viewport(), QPoint(0, 0)), editor->size());
            EXPECT_TRUE(box.viewport()->rect().contains(shown)) << editor->metaObject()->className();
            // An editor squeezed to almost nothing would still lie inside the viewport, hence a
            // least width as well.
            EXPECT_GE(editor->width(), 40) << editor->metaObject()->className();
        }
}
