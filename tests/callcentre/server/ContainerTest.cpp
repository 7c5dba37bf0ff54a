/*
 * Checks containers and their items through CORBA: numbering, replacing, lookups, sorting, events,
 * ini files and copies. An item has a position, an ID and an order, three separate numbers, and
 * the helpers ids and orders read the last two in the sequence of positions. The fixture's own
 * container holds translate rules, while the object named "Nested" holds containers that in turn
 * hold rules. Saved files are compared byte for byte with golden files. A removed item is
 * recognised by the OBJECT_NOT_EXIST its old reference raises.
 */
#include "ServerObjectsFixture.h"

#include <QFile>

#include <algorithm>
#include <numeric>
#include <set>
#include <thread>

namespace {

// A file that cannot be opened yields a marker text, so it is not mistaken for an empty file.
QByteArray contents(const std::string &name)
{
    QFile file(QString::fromStdString(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray golden(const char *name)
{
    return contents(std::string(SERVER_GOLDEN_DIR) + "/" + name);
}

class Containers : public ServerObjects
{
protected:
    void SetUp() override
    {
        ServerObjects::SetUp();
        rules = object<Container>("TranslateRules");
        ASSERT_FALSE(CORBA::is_nil(rules));
    }
    void TearDown() override
    {
        // The reference is released before the base fixture goes down, the reverse of SetUp.
        rules = Container::_nil();
        ServerObjects::TearDown();
    }

    // Makes several calls, one for the count and one for each position, so the result is a
    // consistent picture only while nobody else changes the container.
    std::vector<CORBA::Long> ids(Container_ptr container)
    {
        std::vector<CORBA::Long> result;
        for (CORBA::Long i = 0; i < container->GetItemsCount(); ++i)
            result.push_back(container->GetItemID(i));
        return result;
    }
    std::vector<CORBA::Long> orders(Container_ptr container)
    {
        std::vector<CORBA::Long> result;
        for (CORBA::Long i = 0; i < container->GetItemsCount(); ++i) {
            // GetItem hands over a reference, which the _var releases at the end of each pass.
            ContainerItem_var item = container->GetItem(i);
            result.push_back(item->GetOrder());
        }
        return result;
    }

    Container_var rules;
};

TEST_F(Containers, NextIdStartsAtZeroAndPassesTheHighestId)
{
    Container_var plain = object<Container>("Container");
    // An empty container answers -1 for both maxima, so that highest plus one gives 0 for the
    // first item.
    EXPECT_EQ(plain->GetMaxID(), -1);
    EXPECT_EQ(plain->GetMaxOrder(), -1);
    EXPECT_EQ(plain->GetNextOrder(), 0);
    // Asking for the next ID uses it up: 0 is gone after this call although no item took it.
    EXPECT_EQ(plain->GetNextID(), 0);
    EXPECT_EQ(plain->GetNextID(), 1);
    // A container of this plain kind makes no items, and says so with nil or an empty string
    // rather than an exception.
    ContainerItem_var none = plain->CreateItem(true);
    EXPECT_TRUE(CORBA::is_nil(none));
    EXPECT_EQ(take(plain->CreateItemReference(true)), "");

    // With false the item is made but not added, so it has neither an ID nor an order yet.
    ContainerItem_var item = rules->CreateItem(false);
    EXPECT_EQ(item->GetID(), -1);
    EXPECT_EQ(item->GetOrder(), -1);
    item->SetID(10);
    // SetID(10) moved the counter although the item is outside the container. This call takes 11,
    // so the next item gets 12.
    EXPECT_EQ(rules->GetNextID(), 11);
    ContainerItem_var next = rules->CreateItem(true);
    EXPECT_EQ(next->GetID(), 12);
    // Order 0 shows that the item with ID 10 does not count as a member.
    EXPECT_EQ(next->GetOrder(), 0);
}

TEST_F(Containers, NextIdIsUniqueUnderConcurrentCallers)
{
    std::mutex lock;
    std::vector<CORBA::Long> seen;
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // The call stays outside the lock, which guards the vector alone; inside it the
                // callers would take turns and prove nothing about the container.
                const CORBA::Long id = rules->GetNextID();
                std::lock_guard guard(lock);
                seen.push_back(id);
            }
        });
    for (auto &caller : callers)
        caller.join();
    std::sort(seen.begin(), seen.end());
    // 8 threads take 25 IDs each, 200 in all. Sorted, they must be 0 to 199, so a duplicate or a
    // gap would show.
    std::vector<CORBA::Long> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
}

TEST_F(Containers, AnItemWithAnIdPresentReplacesTheOldOneAndReAddingOnlyMoves)
{
    ContainerItem_var first = rules->CreateItem(true);
    ContainerItem_var second = rules->CreateItem(true);
    ContainerItem_var third = rules->CreateItem(true);
    EXPECT_EQ(ids(rules), (std::vector<CORBA::Long>{0, 1, 2}));

    // Adding a member again moves it to the end, from 0, 1, 2 to 1, 2, 0. It remains the same
    // active object.
    EXPECT_TRUE(rules->AddItem(first));
    EXPECT_EQ(ids(rules), (std::vector<CORBA::Long>{1, 2, 0}));
    EXPECT_EQ(first->GetIndex(), 2); // still active

    // The replacement takes ID 1 before it is added. The old holder of that ID is removed, and the
    // new one goes to the end, not to the old position.
    ContainerItem_var replacement = rules->CreateItem(false);
    replacement->SetID(1);
    EXPECT_TRUE(rules->AddItem(replacement));
    EXPECT_EQ(ids(rules), (std::vector<CORBA::Long>{2, 0, 1}));
    ContainerItem_var byId = rules->GetItemByID(1);
    // Compares the objects themselves, since the ID alone would not tell the new item from the old
    // one.
    EXPECT_TRUE(byId->_is_equivalent(replacement));
    EXPECT_THROW(second->GetID(), CORBA::OBJECT_NOT_EXIST);

    // An item that is not in the container: nothing changes.
    Container_var nested = object<Container>("Nested");
    // The first item of the other container has ID 0, just like one in rules. That one must
    // survive, so deleting goes by the object and not by its ID.
    ContainerItem_var stranger = nested->CreateItem(true);
    EXPECT_TRUE(rules->DeleteItem(stranger));
    EXPECT_EQ(ids(rules), (std::vector<CORBA::Long>{2, 0, 1}));

    EXPECT_TRUE(rules->DeleteItem(third));
    EXPECT_EQ(ids(rules), (std::vector<CORBA::Long>{0, 1}));
    EXPECT_THROW(third->GetID(), CORBA::OBJECT_NOT_EXIST);
}

TEST_F(Containers, LookupsAnswerNilOrEmptyOutOfRange)
{
    EXPECT_EQ(take(rules->GetLastItemReference()), "");
    ContainerItemSeq_var none = rules->GetItems();
    EXPECT_EQ(none->length(), 0u);
    // Two names differ in case alone, so the lookups below show whether case matters.
    const char *names[] = {"Zero", "One", "one"};
    for (const char *name : names) {
        ContainerItem_var item = rules->CreateItem(true);
        item->SetObjectName(name);
    }
    // With three items the valid positions are 0 to 2; -1 and 3 lie just outside at either end.
    ContainerItem_var below = rules->GetItem(-1);
    ContainerItem_var above = rules->GetItem(3);
    EXPECT_TRUE(CORBA::is_nil(below));
    EXPECT_TRUE(CORBA::is_nil(above));
    EXPECT_EQ(take(rules->GetItemReference(3)), "");
    EXPECT_EQ(rules->GetItemID(3), -1);
    EXPECT_EQ(take(rules->GetItemName(-1)), "");

    // The reference comes as a string and has to be turned back into an object before it can be
    // compared.
    CORBA::Object_var last = orb.orb()->string_to_object(take(rules->GetLastItemReference()).c_str());
    ContainerItem_var atTwo = rules->GetItem(2);
    EXPECT_TRUE(last->_is_equivalent(atTwo));
    // The exact spelling finds ID 2 and not "One" with ID 1, and "ONE" finds neither.
    ContainerItem_var one = rules->GetItemByName("one");
    EXPECT_EQ(one->GetID(), 2);
    ContainerItem_var missing = rules->GetItemByName("ONE");
    EXPECT_TRUE(CORBA::is_nil(missing));
    ContainerItem_var byOrder = rules->GetItemByOrder(1);
    EXPECT_EQ(take(byOrder->GetObjectName()), "One");
    EXPECT_EQ(take(rules->GetItemReferenceByID(7)), "");

    // The items come back typed: a rule of the list narrows to its own interface.
    ContainerItemSeq_var items = rules->GetItems();
    ASSERT_EQ(items->length(), 3u);
    TranslateRule_var rule = TranslateRule::_narrow(items[1u]);
    EXPECT_FALSE(CORBA::is_nil(rule));
    // Seen from the last position, the nearest item is the one before it.
    ContainerItem_var nearest = atTwo->GetNearestItem();
    EXPECT_EQ(take(nearest->GetObjectName()), "One");
}

TEST_F(Containers, SortsAndMovesChangeOrdersAsAsked)
{
    // Positions, orders and names all disagree at first, so each sort has to move something.
    const std::pair<const char *, CORBA::Long> items[] = {
        {"beta", 3}, {"Alpha", 1}, {"alpha", 2}, {"Beta", 0}};
    for (const auto &[name, order] : items) {
        ContainerItem_var item = rules->CreateItem(true);
        item->SetObjectName(name);
        item->SetOrder(order);
    }
    EXPECT_TRUE(rules->SortByOrder());
    EXPECT_EQ(orders(rules), (std::vector<CORBA::Long>{0, 1, 2, 3}));
    EXPECT_TRUE(rules->SortByName());
    std::vector<std::string> names;
    for (CORBA::Long i = 0; i < 4; ++i)
        names.push_back(take(rules->GetItemName(i)));
    // Capital letters sort before small ones, so "Beta" comes ahead of "alpha".
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "alpha", "beta"}));

    EXPECT_TRUE(rules->SortByOrder());
    ContainerItem_var top = rules->GetItem(0);
    ContainerItem_var second = rules->GetItem(1);
    EXPECT_FALSE(top->GetCanMoveUp());
    EXPECT_FALSE(top->MoveUp());
    // Moving up swaps the orders of the two items but not their positions: the orders read 1, 0,
    // 2, 3, and the item at position 0 is still the same one.
    EXPECT_TRUE(second->MoveUp());
    EXPECT_EQ(orders(rules), (std::vector<CORBA::Long>{1, 0, 2, 3}));
    ContainerItem_var stillFirst = rules->GetItem(0);
    EXPECT_TRUE(stillFirst->_is_equivalent(top));
    ContainerItem_var last = rules->GetItem(3);
    // This item has order 3, the highest, so there is nothing to swap with.
    EXPECT_FALSE(last->MoveDown());
    EXPECT_TRUE(top->MoveDown()); // order 1 below the highest order 3
    EXPECT_EQ(orders(rules), (std::vector<CORBA::Long>{0, 1, 2, 3}));
}

TEST_F(Containers, TheListenerHearsOfAddsChangesAndDeletes)
{
    auto *listener = new RecordingContainerEvents;
    CORBA::Object_var activated = orb.activate(listener);
    ContainerEvents_var reference = listener->This();
    rules->SetContainerEventsListener(reference);

    ContainerItem_var first = rules->CreateItem(true);
    ContainerItem_var second = rules->CreateItem(true);
    first->SetObjectName("Renamed");
    EXPECT_TRUE(rules->ExchangeItemsOrders(first, second));
    EXPECT_TRUE(rules->DeleteItem(first));
    EXPECT_TRUE(rules->ClearItems());
    // The number is the item's ID. Each creation gives a change and then an add, the rename one
    // change, and the exchange one change for either item. DeleteItem reports 0. ClearItems
    // reports 1, although that item stood at position 0 by then.
    EXPECT_EQ(listener->take(),
              (std::vector<std::string>{"change 0", "add 0", "change 1", "add 1", "change 0", "change 0",
                                        "change 1", "delete 0", "delete 1"}));
    // The container lets go of the listener before the test gives up its own reference.
    rules->SetContainerEventsListener(ContainerEvents::_nil());
    listener->_remove_ref();
}

TEST_F(Containers, SavedItemsReplaceEveryEarlierItemSectionOnly)
{
    const std::string file = path(QStringLiteral("Lines.ini"));
    {
        QFile seed(QString::fromStdString(file));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // This section's name begins like those of the container but does not belong to it, so
        // both saves must keep it. The block closes the file before the container writes to it.
        seed.write("[LinesArchive]\nKeep=1\n");
    }
    std::vector<ContainerItem_var> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(rules->CreateItem(true));
        items.back()->SetObjectName(("Line " + std::to_string(i)).c_str());
    }
    EXPECT_TRUE(rules->SaveItemsToIniFile(file.c_str(), "Lines"));
    EXPECT_EQ(contents(file), golden("ten-lines/Lines.ini"));

    // Items 0 and 1 remain. The second save must remove the sections of the other eight, or a
    // shorter list would leave old items in the file.
    for (int i = 2; i < 10; ++i)
        rules->DeleteItem(items[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(rules->SaveItemsToIniFile(file.c_str(), "Lines"));
    EXPECT_EQ(contents(file), golden("two-lines/Lines.ini"));
}

TEST_F(Containers, NestedContainersSaveAndReloadTheirItems)
{
    Container_var nested = object<Container>("Nested");
    nested->SetObjectName("Rules");
    ContainerItem_var innerItem = nested->CreateItem(true);
    // The items of this container are containers too, but CreateItem returns the general item
    // type, so they have to be narrowed before they can take rules.
    Container_var inner = Container::_narrow(innerItem);
    ASSERT_FALSE(CORBA::is_nil(inner));
    for (const char *mask : {"8XX", "0*"}) {
        ContainerItem_var item = inner->CreateItem(true);
        TranslateRule_var rule = TranslateRule::_narrow(item);
        rule->SetOldMask(mask);
    }
    const std::string file = path(QStringLiteral("Rules.ini"));
    EXPECT_TRUE(nested->SaveToIniFile(file.c_str(), "Rules"));
    EXPECT_EQ(contents(file), golden("nested/Rules.ini"));

    // Loading replaces the present items with new objects, so references taken before it are dead
    // and must be fetched again.
    EXPECT_TRUE(nested->LoadFromIniFile(file.c_str(), "Rules"));
    EXPECT_THROW(inner->GetID(), CORBA::OBJECT_NOT_EXIST); // the reload left no old object alive
    ASSERT_EQ(nested->GetItemsCount(), 1);
    ContainerItem_var reloadedItem = nested->GetItem(0);
    Container_var reloaded = Container::_narrow(reloadedItem);
    ASSERT_EQ(reloaded->GetItemsCount(), 2);
    ContainerItem_var second = reloaded->GetItem(1);
    TranslateRule_var rule = TranslateRule::_narrow(second);
    EXPECT_EQ(take(rule->GetOldMask()), "0*");
    // The ID counters are restored as well: the inner list with IDs 0 and 1 goes on at 2, the
    // outer one with ID 0 at 1.
    EXPECT_EQ(reloaded->GetNextID(), 2);
    EXPECT_EQ(nested->GetNextID(), 1);
}

TEST_F(Containers, LoadingTakesTheCountAndTheIdCounterAndAMissingFileEmpties)
{
    const std::string file = path(QStringLiteral("Broken.ini"));
    {
        QFile seed(QString::fromStdString(file));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write("[T_Items]\nCount=2\nItemID=40\n[T_0]\nName=First\nID=4\n[T_1]\nName=Second\nID=5\n");
    }
    EXPECT_TRUE(rules->LoadItemsFromIniFile(file.c_str(), "T"));
    EXPECT_EQ(ids(rules), (std::vector<CORBA::Long>{4, 5}));
    // The stored counter of 40 wins over the highest ID of 5, so the next ID is 41 and not 6. IDs
    // handed out before the save are thus not used again.
    EXPECT_EQ(rules->GetNextID(), 41);

    // A missing file counts as success and as an empty list, so the two items loaded above are
    // gone.
    EXPECT_TRUE(rules->LoadItemsFromIniFile(path(QStringLiteral("None.ini")).c_str(), "T"));
    EXPECT_EQ(rules->GetItemsCount(), 0);
}

TEST_F(Containers, AnItemThatFailsToLoadIsNotKept)
{
    const std::string file = path(QStringLiteral("Rules.ini"));
    {
        QFile seed(QString::fromStdString(file));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // The first item claims 999999 items of its own with no sections for them, while the
        // second is sound. The load goes on past the failure.
        seed.write("[R_Items]\nCount=2\n[R_0]\nName=Damaged\nID=0\n[R_0_Items]\nCount=999999\n"
                   "[R_1]\nName=Sound\nID=1\n");
    }
    Container_var nested = object<Container>("Nested");
    // The answer is false because one item failed, yet the sound one with ID 1 stays in the
    // container.
    EXPECT_FALSE(nested->LoadItemsFromIniFile(file.c_str(), "R"));
    EXPECT_EQ(ids(nested), (std::vector<CORBA::Long>{1}));
}

} // namespace

namespace {

TEST_F(Containers, ACopyTakesTheItemsWithTheirOwnFields)
{
    Container_var nested = object<Container>("Nested");
    ContainerItem_var sourceItem = nested->CreateItem(true);
    ContainerItem_var targetItem = nested->CreateItem(true);
    Container_var source = Container::_narrow(sourceItem);
    Container_var target = Container::_narrow(targetItem);
    source->SetObjectName("Source");
    for (const char *mask : {"8XX", "0*"}) {
        ContainerItem_var item = source->CreateItem(true);
        TranslateRule_var rule = TranslateRule::_narrow(item);
        rule->SetOldMask(mask);
    }
    // Put there to show that a copy first clears what the target held.
    ContainerItem_var old = target->CreateItem(true);

    // The target had ID 1 and takes over ID 0 with the other fields. Its rules are new objects
    // with the same IDs and masks as in the source, and they name the target as their container.
    EXPECT_TRUE(target->AssignFrom(source));
    EXPECT_EQ(take(target->GetObjectName()), "Source");
    EXPECT_EQ(target->GetID(), 0); // the item fields of the source, ID included
    EXPECT_EQ(ids(target), (std::vector<CORBA::Long>{0, 1}));
    ContainerItem_var copy = target->GetItem(1);
    TranslateRule_var rule = TranslateRule::_narrow(copy);
    EXPECT_EQ(take(rule->GetOldMask()), "0*");
    Container_var holder = copy->GetContainer();
    EXPECT_TRUE(holder->_is_equivalent(target));
    EXPECT_THROW(old->GetID(), CORBA::OBJECT_NOT_EXIST);
    // The source keeps its two items, so they were copied and not moved.
    EXPECT_EQ(source->GetItemsCount(), 2);

    Database_var database = nested->GetDatabase();
    ASSERT_FALSE(CORBA::is_nil(database));
    EXPECT_FALSE(target->AssignFrom(database)); // no container to copy from
}

} // namespace
