// The processes section as the main window knows it: made on first use with its designer, shown
// at a process.
#include "ProcessSection.h"

#include "DataSet.h"
#include "DataSource.h"
#include "ProcessEdit.h"
#include "ProcessFrame.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"

using morvane::db::DataSet;

// Both pointers captured by the callbacks are used long after this function returns, so
// dialogOwner must still exist when the section is first made.
void RegisterProcessSection(QWidget *dialogOwner)
{
    TSectionDef def;
    def.Id = SectionId::Processes;
    def.History = THistoryRule::Always;
    def.WhenCurrent = TCurrentRule::Stop;
    def.CreateFrame = [dialogOwner](QWidget *host) -> QWidget * {
        GuardProcessWrites();
        // The start-up may already have opened the task types, so a list is opened here only when
        // it is closed.
        for (DataSet *list : {dmTask->cdTaskType, dmTask->cdTaskResult})
            if (!list->isActive())
                dmTask->Open(*list);
        // The frame is a child of host, but its designer belongs to dialogOwner.
        return new TfmProcess(host, new TfrmProcessEdit(dialogOwner));
    };
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmProcess *>(frame)->dsMain->setEnabled(enabled);
    };
    def.ShowAtRecord = [](QWidget *frame, const QVariant &id) {
        return static_cast<TfmProcess *>(frame)->LocateProcess(QVariant(RecordIdOf(id)));
    };
    Sections().Register(std::move(def));
}
