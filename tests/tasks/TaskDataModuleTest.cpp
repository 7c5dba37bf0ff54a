/*
 * Runs TdmTask's reference lists against the test database. Each list is opened through the
 * module, then either passed to checkListWriter for its table, values and delete refusal, or read
 * back to check its joined names, order and defaults. The fixture's modules share one connection
 * and writer, so rows inserted with plain SQL show up once a list is opened afterwards.
 */
#include "TaskDataModule.h"
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "DbError.h"
#include "SalesDataModule.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

class TaskDataModuleTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    // Members are built in the order they are declared: admin goes into sales and both go into
    // tasks, so this order must stay.
    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    std::function<void(DataSet &)> open = [this](DataSet &list) { tasks.Open(list); };
};

TEST_F(TaskDataModuleTest, ReferenceListsWriteThroughTheWriter)
{
    // The task type is inserted first because the result list checked below stores its id in
    // TaskType_id.
    const qint64 type = [&] {
        db().exec(u"INSERT INTO xr_TaskType (Name) VALUES ('Call')"_s);
        return db().identity();
    }();
    checkListWriter(open, *tasks.cdTaskType, u"xr_TaskType"_s,
                    {{u"Name"_s, u"Meeting"_s}, {u"description"_s, u"Face to face"_s}},
                    u"Cannot delete the task type: it is in use."_s);
    checkListWriter(open, *tasks.cdTaskResult, u"xr_TaskResult"_s,
                    {{u"Name"_s, u"Done"_s}, {u"TaskType_id"_s, type}},
                    u"Cannot delete the task result: it is in use."_s);
    checkListWriter(open, *tasks.cdTaskState, u"xr_TaskState"_s, {{u"Name"_s, u"Open"_s}, {u"Color"_s, 255}},
                    u"Cannot delete the task state: it is in use."_s);
    checkListWriter(open, *tasks.cdTaskRole, u"xr_TaskRole"_s,
                    {{u"Name"_s, u"Guest"_s}, {u"Description"_s, u"x"_s}},
                    u"Cannot delete the task role: it is in use."_s);
    checkListWriter(open, *tasks.cdTaskPriority, u"xr_TaskPriority"_s,
                    {{u"Name"_s, u"High"_s}, {u"OrderNumber"_s, 1}},
                    u"Cannot delete the priority: it is in use."_s);
}

TEST_F(TaskDataModuleTest, ListsCarryTheirJoinsOrderAndDefaults)
{
    db().exec(u"INSERT INTO xr_TaskType (Name) VALUES ('Call')"_s);
    const qint64 type = db().identity();
    db().exec(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Reached', :t)"_s, {{u"t"_s, type}});
    // A result needs its type.
    EXPECT_THROW(db().exec(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Orphan', 999)"_s),
                 morvane::db::DbError);
    // The rows go in as 3, 1, 2, so neither insertion order nor the alphabet (High, Low, Normal)
    // gives the expected High, Normal, Low; OrderNumber does.
    db().exec(
        u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('Low', 3), ('High', 1), ('Normal', 2)"_s);
    tasks.Open(*tasks.cdTaskResult);
    ASSERT_EQ(tasks.cdTaskResult->recordCount(), 1);
    EXPECT_EQ(tasks.cdTaskResult->field(u"TaskTypeName"_s).asString(), u"Call"_s);
    tasks.Open(*tasks.cdTaskPriority);
    QStringList order;
    for (tasks.cdTaskPriority->first(); !tasks.cdTaskPriority->eof(); tasks.cdTaskPriority->next())
        order << tasks.cdTaskPriority->field(u"Name"_s).asString();
    EXPECT_EQ(order, (QStringList{u"High"_s, u"Normal"_s, u"Low"_s}));

    QSignalSpy changed(&tasks, &TdmTask::TaskStatesChanged);
    tasks.Open(*tasks.cdTaskState);
    tasks.cdTaskState->append();
    // Both flags must be 0 rather than null as soon as the row is appended, before a value is set.
    EXPECT_EQ(tasks.cdTaskState->field(u"isFinish"_s).asInteger(), 0);
    EXPECT_EQ(tasks.cdTaskState->field(u"isStart"_s).asInteger(), 0);
    tasks.cdTaskState->field(u"Name"_s).setValue(u"Open"_s);
    tasks.cdTaskState->post();
    // The signal comes once for the post and once more for the remove, hence 1 and then 2; the
    // append adds nothing.
    EXPECT_EQ(changed.count(), 1);
    tasks.cdTaskState->remove();
    EXPECT_EQ(changed.count(), 2);
}
