/*
 * Checks the lookup lists behind invoices and campaigns: writing them through the shared writer,
 * the text given when a deletion is refused, the flags of a new record, and when the campaign
 * picker is read again. Both data modules work on the connection and writer of the base fixture.
 * Lists are opened either by the callback handed to checkListWriter or by the module itself. The
 * picker test replaces the tick source, so the order of its inserts, opens and tick changes
 * matters.
 */
#include "DataModuleLists.h"
#include "DataModuleTestSupport.h"
#include "InvoiceDataModule.h"
#include "ListRoutines.h"
#include "MarketingDataModule.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

class SalesDictionariesTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    TdmInvoice invoices{connection, modify};
    TdmMarketing marketing{connection, modify};
    std::function<void(DataSet &)> open = [this](DataSet &list) { OpenList(connection, list); };
};

TEST_F(SalesDictionariesTest, ReferenceListsWriteThroughTheWriter)
{
    checkListWriter(
        open, *invoices.cdInvoiceState, u"xr_InvoiceState"_s, {{u"Name"_s, u"Paid"_s}, {u"IsFinish"_s, 1}},
        u"Невозможно удалить состояние счёта.\nВозможные причины:\n - есть счёт в таком состоянии."_s);
    checkListWriter(
        open, *invoices.cdInvoicePaymentType, u"xr_InvoicePaymentType"_s, {{u"Name"_s, u"Cash"_s}},
        u"Невозможно удалить форму оплаты.\nВозможные причины:\n - есть счёт с такой формой оплаты."_s);
    checkListWriter(open, *marketing.cdEventState, u"xr_EventState"_s, {{u"Name"_s, u"Planned"_s}},
                    u"Cannot delete the campaign state: it is in use."_s);
    checkListWriter(open, *marketing.cdEventType, u"xr_EventType"_s, {{u"Name"_s, u"Mailing"_s}},
                    u"Cannot delete the campaign type: it is in use."_s);
    checkListWriter(open, *marketing.cdEventStage, u"xr_EventStage"_s,
                    {{u"Name"_s, u"Print"_s}, {u"OrderNumber"_s, 1}, {u"AverageDuration"_s, 4}},
                    u"Cannot delete the campaign stage: it is in use."_s);
    checkListWriter(open, *marketing.cdEventRole, u"xr_EventRole"_s, {{u"Name"_s, u"Writer"_s}},
                    u"Cannot delete the campaign role: it is in use."_s);
}

TEST_F(SalesDictionariesTest, NewInvoiceStateIsNeitherStartNorFinish)
{
    invoices.Open(*invoices.cdInvoiceState);
    invoices.cdInvoiceState->append();
    // Both flags are read straight after append, with no post in between, so the zeros have to be
    // in the new record before it is saved.
    EXPECT_EQ(invoices.cdInvoiceState->field(u"IsStart"_s).asInteger(), 0);
    EXPECT_EQ(invoices.cdInvoiceState->field(u"IsFinish"_s).asInteger(), 0);
}

TEST_F(SalesDictionariesTest, CampaignListsJoinTheirNamesAndThePickerFollowsWrites)
{
    CurrentUserIsAdmin = true; // every campaign is listed
    db().exec(u"INSERT INTO xr_EventType (Name) VALUES ('Mailing')"_s);
    const qint64 type = db().identity();
    // Second is inserted before First, so finding First on top shows that the list is sorted by
    // OrderNumber. First has no type and must still be listed, with a null EventTypeName; an inner
    // join would lose it.
    db().exec(
        u"INSERT INTO xr_EventStage (Name, OrderNumber, EventType_id) VALUES ('Second', 2, :t), ('First', 1, NULL)"_s,
        {{u"t"_s, type}});
    marketing.Open(*marketing.cdEventStage);
    EXPECT_EQ(marketing.cdEventStage->field(u"Name"_s).asString(), u"First"_s);
    EXPECT_TRUE(marketing.cdEventStage->field(u"EventTypeName"_s).isNull());
    marketing.cdEventStage->next();
    EXPECT_EQ(marketing.cdEventStage->field(u"EventTypeName"_s).asString(), u"Mailing"_s);

    db().exec(u"INSERT INTO xr_MarketingEvent (Name, EventType_id) VALUES ('Spring', :t), ('Autumn', NULL)"_s,
              {{u"t"_s, type}});
    qint64 tick = 100;
    // The lambda reads tick by reference, so assigning the variable later moves the module's
    // clock.
    const TickSource previous = SetTickSource([&] { return tick; });
    marketing.OpenEventLookup(); // opens
    ASSERT_EQ(marketing.cdEventLookup->recordCount(), 2);
    ASSERT_TRUE(marketing.cdEventLookup->locate(u"Name"_s, u"Spring"_s));
    EXPECT_EQ(marketing.cdEventLookup->field(u"EventTypeName"_s).asString(), u"Mailing"_s);
    const QVariant spring = marketing.cdEventLookup->field(u"id"_s).value();
    marketing.OpenEventLookup(); // the first reload takes the tick
    db().exec(u"INSERT INTO xr_MarketingEvent (Name) VALUES ('Winter')"_s);
    marketing.OpenEventLookup();
    EXPECT_EQ(marketing.cdEventLookup->recordCount(), 2); // nothing written through the module
    tick = 200;
    // The change mark 150 is later than the reload at tick 100, so the picker counts as out of
    // date and is read again; Winter, inserted directly, then makes the third row.
    marketing.EventChangeTick = 150;
    marketing.OpenEventLookup();
    EXPECT_EQ(marketing.cdEventLookup->recordCount(), 3);
    // The reload must leave the picker on the record it stood on before, here Spring.
    EXPECT_EQ(marketing.cdEventLookup->field(u"id"_s).value(), spring);
    SetTickSource(previous);
}
