/*
 * Keeps a table of numbered dictionaries and runs a pick from one of them. A dictionary is
 * registered with its factories first; its window is built on the first pick and then reused.
 * PickDictionaryRecord prepares the window, runs it modally and copies the chosen id and name into
 * the caller's dataset.
 */
#include "ServiceDictionaryRoutines.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DictionaryTemplate.h"
#include "EditTemplate.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "Translator.h"
#include "WebButton.h"

#include <QTreeView>

#include <map>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

// The grid of the last modal pick; it turns null by itself when that window is destroyed.
QPointer<morvane::grid::DataGrid> LastDictionaryGrid;

namespace {

// The window is a weak pointer because its owner widget may destroy it first; the next pick then
// builds a new one.
struct Entry
{
    TDictionaryRegistration registration;
    QPointer<TdictTemplate> window;
};

std::map<int, Entry> &entries()
{
    static std::map<int, Entry> table;
    return table;
}

QPointer<QWidget> &owner()
{
    static QPointer<QWidget> widget;
    return widget;
}

Entry *findEntry(int number)
{
    auto it = entries().find(number);
    return it == entries().end() ? nullptr : &it->second;
}

// Creates what is missing and builds the prompts again on each call, so they follow the current
// language. A stem "Task" gives the keys "msgAddTask", "msgEditTask", "msgCopyTask" and
// "msgDelTask", unless the registration names its own delete key.
TdictTemplate &ensureWindow(Entry &entry)
{
    if (!entry.window)
        entry.window = entry.registration.createWindow(owner());
    TdictTemplate &window = *entry.window;
    if (!window.EditDialog && entry.registration.createEditDialog)
        window.EditDialog = entry.registration.createEditDialog(&window);
    const QString &stem = entry.registration.promptStem;
    if (!stem.isEmpty()) {
        window.AddPrompt = msg(u"msgAdd"_s + stem);
        window.EditPrompt = msg(u"msgEdit"_s + stem);
        window.CopyPrompt = msg(u"msgCopy"_s + stem);
        window.DeletePrompt =
            msg(entry.registration.deletePromptKey.isEmpty() ? u"msgDel"_s + stem
                                                             : entry.registration.deletePromptKey);
    }
    return window;
}

} // namespace

// Registering a number again replaces its entry, and the old window is deleted first because it
// was made by the old factories.
void RegisterDictionary(int number, TDictionaryRegistration registration)
{
    Entry &entry = entries()[number];
    delete entry.window.data();
    entry = Entry{std::move(registration), {}};
}

const TDictionaryRegistration *FindDictionary(int number)
{
    const Entry *entry = findEntry(number);
    return entry ? &entry->registration : nullptr;
}

// Null until the first pick has created the window.
TdictTemplate *DictionaryWindow(int number)
{
    const Entry *entry = findEntry(number);
    return entry ? entry->window.data() : nullptr;
}

void SetDictionaryOwner(QWidget *widget)
{
    owner() = widget;
}

void FreeDictionaryWindows()
{
    for (auto &[number, entry] : entries()) {
        delete entry.window.data();
        entry.window = nullptr;
    }
}

void ClearDictionaryRegistrations()
{
    FreeDictionaryWindows();
    entries().clear();
}

// Returns -1 when nothing was picked: an unknown number, a window already on screen, a modeless
// window or a cancelled dialog. An accepted dialog returns the row's id, or 0 when the list is
// closed, empty or has no id field. TargetDataSet may be null, and then only the result is given.
int PickDictionaryRecord(int Number, DataSet *TargetDataSet, const QString &IdFieldName,
                         const QString &NameFieldName, bool PickMode, bool MultiSelect, bool DisableAfter,
                         qint64 LocateId)
{
    Entry *entry = findEntry(Number);
    if (!entry || !entry->registration.createWindow)
        return -1;
    // A picker opened from a dialog of the same window: the window on screen keeps its pick.
    if (entry->window && entry->window->isVisible()) {
        MessageDlgEx(msg(u"Can't show nested lookups."_s), mtWarning, {mbOK}, 0, mbOK);
        return -1;
    }
    TdictTemplate &window = ensureWindow(*entry);
    if (entry->registration.prepare)
        entry->registration.prepare(window);
    // A modeless window is just shown, so the target dataset stays untouched.
    if (entry->registration.modeless) {
        window.show();
        return -1;
    }

    window.grdData->view()->setSelectionMode(MultiSelect ? QAbstractItemView::ExtendedSelection
                                                         : QAbstractItemView::SingleSelection);
    window.btnOK->setEnabled(PickMode);
    window.IdFieldName = IdFieldName;
    window.NameFieldName = NameFieldName;
    window.TargetDataSet = TargetDataSet;
    window.dsMain->setEnabled(true);
    LastDictionaryGrid = window.grdData;

    // The starting row is located before the dialog runs; an id of 0 keeps the list where it was.
    DataSet *list = window.dsMain->dataSet();
    if (LocateId != 0 && list && list->isActive() && list->findField(u"id"_s))
        list->locate(u"id"_s, LocateId);

    int result = -1;
    if (window.exec() == QDialog::Accepted) {
        // Read again, because the window may have been given another dataset while it was open.
        list = window.dsMain->dataSet();
        if (!list || !list->isActive() || list->isEmpty()) {
            result = 0;
        } else {
            const morvane::db::Field *id = list->findField(u"id"_s);
            if (!id)
                id = list->findField(u"RecId"_s);
            result = id ? int(id->asInteger()) : 0;
            const morvane::db::Field *name = list->findField(u"name"_s);
            const QVariant nameValue = name ? name->value() : QVariant();
            if (TargetDataSet) {
                // The target is put into edit state if needed but not posted, so saving or
                // cancelling stays with the caller.
                if (TargetDataSet->state() != DataSetState::Edit &&
                    TargetDataSet->state() != DataSetState::Insert)
                    TargetDataSet->edit();
                TargetDataSet->field(IdFieldName).setValue(result);
                if (!NameFieldName.isEmpty() && name)
                    TargetDataSet->field(NameFieldName).setValue(nameValue);
            }
        }
    }
    // Done after the id and name have been read, and also after a cancel.
    if (DisableAfter)
        window.dsMain->setEnabled(false);
    return result;
}
