#pragma once

// Every reference list is reached by its dictionary number: to manage it, or to pick one of its
// rows into a field of another record. Each folder registers the numbers whose lists it owns at
// start-up; a number nobody registered opens nothing.

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TdictTemplate;
class TfrmEditTemplate;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

struct TDictionaryRegistration
{
    // Makes the window (once per run), owned by owner; the window owns its edit dialogs.
    std::function<TdictTemplate *(QWidget *owner)> createWindow;
    // The list the window shows; the system dictionary table reads it too.
    std::function<morvane::db::DataSet *()> list;
    // Makes the edit dialog on first use; none for lists that are only picked from.
    std::function<TfrmEditTemplate *(QWidget *owner)> createEditDialog;
    // "msgAdd", "msgEdit", "msgCopy" and "msgDel" followed by the stem; empty keeps the base prompts.
    QString promptStem;
    QString deletePromptKey; // replaces "msgDel" + stem when given
    // Before every showing: open or refresh the lists, bind the window's data sources.
    std::function<void(TdictTemplate &)> prepare;
    // Shown without waiting, the call answering -1 at once.
    bool modeless = false;
};

// One line per number at start-up; a second registration of a number replaces the first.
void RegisterDictionary(int number, TDictionaryRegistration registration);
const TDictionaryRegistration *FindDictionary(int number);
// The window of the number when it was already made.
TdictTemplate *DictionaryWindow(int number);
// Owner of the windows made from now on (the main window).
void SetDictionaryOwner(QWidget *owner);
// Frees the windows made so far, before the lists they show go; the registrations stay.
void FreeDictionaryWindows();
// Forgets every registration and frees the windows.
void ClearDictionaryRegistrations();

// The grid of the window shown last: callers that allow multi-select read its selected rows.
extern QPointer<morvane::grid::DataGrid> LastDictionaryGrid;

// Shows the dictionary of the number modally. On OK writes the picked row's id (and name) into
// IdFieldName (NameFieldName) of TargetDataSet and answers the id; 0 for OK on an empty list, -1
// when cancelled, for a number that opens nothing, for a modeless window and when the window is
// already on screen.
int PickDictionaryRecord(int Number, morvane::db::DataSet *TargetDataSet, const QString &IdFieldName,
                         const QString &NameFieldName, bool PickMode, bool MultiSelect, bool DisableAfter,
                         qint64 LocateId);
