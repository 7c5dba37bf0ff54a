#include "TaskDictionaries.h"

#include "ReferenceDictionary.h"
#include "TaskDataModule.h"

using morvane::db::DataSet;
using Kind = TReferenceEditorKind;

namespace {

TReferenceDescriptor taskMember(int number, const char *window, const char *caption, const char *note,
                                std::vector<const char *> columns, const char *dialog,
                                std::vector<TReferenceEditor> editors, const char *stem,
                                DataSet *TdmTask::*list)
{
    return ReferenceMember(
        number, window, caption, note, std::move(columns), dialog, std::move(editors), stem,
        [list] { return dmTask->*list; }, [](DataSet &ds) { dmTask->Open(ds); }, true);
}

} // namespace

void RegisterTaskDictionaries()
{
    const TReferenceEditor name{"Name", "Name"};
    RegisterReferenceDictionary(taskMember(18, "dictTaskType", "Task types", "dictTaskTypeDescription",
                                           {"Name", "description"}, "frmTaskTypeEdit",
                                           {name, {"description", "Description", Kind::Memo}}, "TaskType",
                                           &TdmTask::cdTaskType));
    RegisterReferenceDictionary(taskMember(
        19, "dictTaskResult", "Task results", "dictTaskResultsDescription", {"Name"}, "frmTaskResultEdit",
        {name, {"TaskType_id", "Task type", Kind::Lookup, nullptr, 18, "TaskTypeName"}}, "TaskResult",
        &TdmTask::cdTaskResult));
    TReferenceDescriptor state =
        taskMember(23, "dictTaskState", "Task states", "dictTaskStatesDescription",
                   {"Name", "description", "Color", "isStart", "isFinish"}, "frmTaskStateEdit",
                   {name,
                    {"description", "Description", Kind::Memo},
                    {"Color", "Color", Kind::Colour},
                    {"isStart", "eBeginState", Kind::Check},
                    {"isFinish", "eFinishState", Kind::Check}},
                   "State", &TdmTask::cdTaskState);
    state.colourDefault = 0xFFFFFF; // a state without a colour keeps the row's background
    RegisterReferenceDictionary(std::move(state));
    RegisterReferenceDictionary(taskMember(
        25, "dictTaskRole", "Role in task", "dictRoleInTaskDescription", {"Name", "Description"},
        "frmTaskRoleEdit", {name, {"Description", "Description", Kind::Memo}}, "Role", &TdmTask::cdTaskRole));
    RegisterReferenceDictionary(taskMember(
        27, "dictTaskPriority", "Task priority", "dictTaskPriorityDescrition", {"OrderNumber", "Name"},
        "frmTaskPriorityEdit", {{"OrderNumber", "OrderNumber", Kind::Number}, name}, "TaskPriority",
        &TdmTask::cdTaskPriority));
}
