/*
 * Registers five small lookup lists of the task module with the reference picker, each tied to one
 * dataset of dmTask and to a number of its own. ModuleMember() builds a descriptor from the
 * captions, columns and editors, and RegisterReferenceDictionary() takes it over. The number is
 * what callers use later: the task dialog opens states with 23, results with 19 and priorities
 * with 27, so a number changed here has to change there as well.
 */
#include "TaskDictionaries.h"

#include "ReferenceDictionary.h"
#include "TaskDataModule.h"

using Kind = TReferenceEditorKind;

void RegisterTaskDictionaries()
{
    const TReferenceEditor name{"Name", "Name"};
    RegisterReferenceDictionary(ModuleMember(18, "dictTaskType", "Task types", "dictTaskTypeDescription",
                                             {"Name", "description"}, "frmTaskTypeEdit",
                                             {name, {"description", "Description", Kind::Memo}}, "TaskType",
                                             dmTask, &TdmTask::cdTaskType, true));
    // The lookup editor for TaskType_id refers to 18, the number the task types are registered
    // under just above.
    RegisterReferenceDictionary(ModuleMember(
        19, "dictTaskResult", "Task results", "dictTaskResultsDescription", {"Name"}, "frmTaskResultEdit",
        {name, {"TaskType_id", "Task type", Kind::Lookup, nullptr, 18, "TaskTypeName"}}, "TaskResult", dmTask,
        &TdmTask::cdTaskResult, true));
    // Held in a variable, unlike its neighbours, because colourDefault must be set before the
    // descriptor is moved into the registration.
    TReferenceDescriptor state =
        ModuleMember(23, "dictTaskState", "Task states", "dictTaskStatesDescription",
                     {"Name", "description", "Color", "isStart", "isFinish"}, "frmTaskStateEdit",
                     {name,
                      {"description", "Description", Kind::Memo},
                      {"Color", "Color", Kind::Colour},
                      {"isStart", "eBeginState", Kind::Check},
                      {"isFinish", "eFinishState", Kind::Check}},
                     "State", dmTask, &TdmTask::cdTaskState, true);
    state.colourDefault = 0xFFFFFF; // a state without a colour keeps the row's background
    RegisterReferenceDictionary(std::move(state));
    RegisterReferenceDictionary(ModuleMember(25, "dictTaskRole", "Role in task", "dictRoleInTaskDescription",
                                             {"Name", "Description"}, "frmTaskRoleEdit",
                                             {name, {"Description", "Description", Kind::Memo}}, "Role",
                                             dmTask, &TdmTask::cdTaskRole, true));
    RegisterReferenceDictionary(ModuleMember(
        27, "dictTaskPriority", "Task priority", "dictTaskPriorityDescrition", {"OrderNumber", "Name"},
        "frmTaskPriorityEdit", {{"OrderNumber", "OrderNumber", Kind::Number}, name}, "TaskPriority", dmTask,
        &TdmTask::cdTaskPriority, true));
}
