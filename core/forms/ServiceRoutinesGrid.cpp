/*
 * Carries out what users do to the records behind a grid: edit, add, copy, delete and refresh,
 * plus reading selected values and unfolding trees. The edit dialog works directly on the
 * dataset's current row, so the dataset state decides what happens: a row still in edit or insert
 * state is posted after OK and cancelled on every other way out. That cancelling sits in a Finally
 * object, created before the first step that can fail. Copying appends a row filled from the
 * source, and the saved values later tell whether the user changed anything.
 */
#include "ServiceRoutinesGrid.h"

#include "CellText.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "EditTemplate.h"
#include "FieldDataLink.h"
#include "GroupingModel.h"
#include "ListRoutines.h"
#include "LocalizedDialogs.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebFlatPanel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

Q_LOGGING_CATEGORY(lcGridRoutines, "morvane.core.grid")

DataSet *dataSetOf(morvane::grid::GridControl *grid)
{
    return grid ? grid->dataSet() : nullptr;
}

void warn(const QString &text)
{
    MessageDlgEx(text, mtWarning, {mbOK}, 0, mbOK);
}

bool editing(const DataSet &ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

// Runs the final steps of an edit or copy whether it ended normally or by an exception.
class Finally
{
public:
    // The work is run by the destructor, so the object must be declared after everything its
    // function captures by reference.
    explicit Finally(std::function<void()> run) : m_run(std::move(run)) {}
    // Destructors are noexcept by default; noexcept(false) lets an error from the final steps
    // reach the caller when no other exception is under way.
    ~Finally() noexcept(false)
    {
        // A higher count than at construction means that this scope is being left by an exception,
        // and a second one escaping now would terminate the program. Comparing counts also works
        // when the object was itself created during unwinding.
        if (std::uncaught_exceptions() > m_uncaught) {
            try {
                m_run();
            } catch (const std::exception &e) {
                // The first error is the one the user sees; this one is only logged.
                qCWarning(lcGridRoutines) << "Cleanup after a failed edit failed too:" << e.what();
            } catch (...) {
                qCWarning(lcGridRoutines) << "Cleanup after a failed edit failed too";
            }
        } else {
            m_run();
        }
    }

private:
    std::function<void()> m_run;
    int m_uncaught = std::uncaught_exceptions();
};

// Warns when there is no dialog; otherwise readies it for the grid's row.
bool prepareDialog(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                   bool readOnly)
{
    // The grid needs no null test here, as the callers have already obtained a dataset from it.
    if (!dialog) {
        warn(msg(u"msgThereIsNoEditForm"_s));
        return false;
    }
    SetEditControlsEnabled(dialog->pnlControls, !readOnly);
    if (dialog->btnOK)
        dialog->btnOK->setEnabled(!readOnly);
    // Editing starts in the field of the column the user was on in the grid.
    dialog->FocusField(grid->focusedFieldName());
    dialog->setWindowTitle(caption);
    return true;
}

// Shows the dialog until it is cancelled or OK finds the required fields filled.
bool runDialog(TfrmEditTemplate *dialog, DataSet &ds, const std::function<bool()> &accept = {})
{
    // The row stays in its edit state between rounds, so what the user entered is still there when
    // the dialog shows again. The accept test runs only once the required fields are filled.
    for (;;) {
        if (dialog->exec() != mrOk)
            return false;
        if (!CheckRequiredFields(ds))
            continue;
        if (accept && !accept())
            continue;
        return true;
    }
}

bool copyable(const morvane::db::Field &f)
{
    // Bit 0 of the tag excludes a field from copying: tags 1 and 3 are skipped, 2 is copied.
    return f.kind() == morvane::db::FieldKind::Data && !f.readOnly() && !(f.tag() & 1);
}

} // namespace

bool EditGridRecord(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                    const TUpdateMethod &update, bool readOnly)
{
    DataSet *ds = dataSetOf(grid);
    if (!ds)
        return false;
    // This test must precede the Finally object below, whose cancel would throw away the edit the
    // open dialog is working on.
    if (dialog && dialog->isVisible()) {
        // The showing dialog still edits its row: leave that edit alone.
        warn(u"Can't show nested lookups."_s);
        if (update)
            update();
        return false;
    }
    // After a successful post the dataset is no longer editing, so only the update runs. If the
    // post throws, the row is cancelled and the exception goes on to the caller.
    Finally done([&] {
        if (editing(*ds))
            ds->cancel();
        if (update)
            update();
    });
    // Returning here also cancels a row that AddGridRecord has just appended.
    if (!prepareDialog(dialog, caption, grid, readOnly))
        return false;
    // A read-only dataset cannot enter edit state; the read-only dialog only views the row.
    if (ds->state() == DataSetState::Browse && !(readOnly && ds->readOnly()))
        ds->edit();
    if (!runDialog(dialog, *ds))
        return false;
    // A read-only dataset was never put into edit state, so there may be nothing to post.
    if (editing(*ds))
        ds->post();
    return true;
}

bool AddGridRecord(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                   const TUpdateMethod &update)
{
    DataSet *ds = dataSetOf(grid);
    if (!ds)
        return false;
    // The appended row is in insert state, which EditGridRecord keeps, as it calls edit() only
    // from browse state. Cancelling the dialog then drops the row.
    ds->append();
    return EditGridRecord(dialog, caption, grid, update, false);
}

bool CopyGridRecord(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                    const TUpdateMethod &update, bool readOnly, bool discardOnCancel)
{
    DataSet *ds = dataSetOf(grid);
    if (!ds)
        return false;
    // Must be read before the new row is appended, since that moves the current row. 0 stands for
    // a source without a usable id, to which backToSource does not return.
    QVariant sourceId;
    if (const morvane::db::Field *id = ds->findField(u"id"_s))
        sourceId = id->isNull() ? QVariant(0) : id->value();
    else
        sourceId = 0;
    auto backToSource = [&] {
        if (!sourceId.isNull() && sourceId != QVariant(0))
            ds->locate(u"id"_s, sourceId);
    };
    // Cancelling ends the editing state, so when the code below has already cancelled and gone
    // back, this does not do it again.
    Finally done([&] {
        if (editing(*ds)) {
            ds->cancel();
            backToSource();
        }
        if (update)
            update();
    });
    TRecordValues values;
    // Does two things: keeps the source's values and appends a new row filled with them. From here
    // on the current row is the copy.
    SaveRecordValues(*ds, values);
    if (update)
        update();
    if (!prepareDialog(dialog, caption, grid, readOnly))
        return false;
    // An unchanged copy is saved only if the user confirms it; with any other answer the dialog
    // opens again.
    const bool saved = runDialog(dialog, *ds, [&] {
        return !RecordEqualsValues(*ds, values) ||
               MessageDlgEx(msg(u"msgRecordsAreIdentical"_s), mtConfirmation, {mbYes, mbNo}, 0, mbOK) ==
                   mrYes;
    });
    if (saved) {
        if (editing(*ds))
            ds->post();
        return true;
    }
    // The flag matters only when the copy has already left the editing state, for instance because
    // it was posted meanwhile: then it is deleted. A copy still being edited is cancelled in
    // either case, here or by the Finally object.
    if (discardOnCancel) {
        if (editing(*ds))
            ds->cancel(); // the new row was never posted: cancelling removes it
        else
            ds->remove();
        backToSource();
    }
    return false;
}

bool DeleteGridRecords(morvane::grid::GridControl *grid, const QString &question)
{
    DataSet *ds = dataSetOf(grid);
    if (!ds)
        return false;
    // Other grids are checked before the question, a tree list only after it.
    if (!grid->isTreeList() && (!ds->isActive() || ds->isEmpty()))
        return false;
    if (MessageDlgEx(question, mtConfirmation, {mbYes, mbNo}, 0, mbOK) != mrYes)
        return false;
    // With one row or none selected, the dataset's current row is deleted instead. In a tree list
    // it is always the current row, whatever is selected.
    if (!grid->isTreeList() && grid->selectedCount() > 1) {
        grid->deleteSelection();
        return true;
    }
    if (!ds->isActive() || ds->isEmpty())
        return false; // an empty tree list: there was nothing to delete
    ds->remove();
    return true;
}

void RefreshGridKeepPosition(morvane::grid::GridControl *grid)
{
    DataSet *ds = dataSetOf(grid);
    // Closing the dataset would lose a pending edit, so only a browsing one is refreshed.
    if (!ds || ds->state() != DataSetState::Browse)
        return;
    QVariant key;
    const morvane::db::Field *keyField = ds->findField(grid->keyField());
    // The value is copied now, because the field and the row are not to be relied on after
    // close().
    if (!ds->isEmpty() && keyField)
        key = keyField->value();
    ds->disableControls();
    // The row is located before the controls are switched on again, so they do not show the first
    // row in between. If open() throws, the dataset is inactive and locating is skipped, but the
    // controls still come back.
    Finally done([&] {
        if (!key.isNull() && ds->isActive())
            ds->locate(grid->keyField(), key);
        ds->enableControls();
    });
    ds->close();
    ds->open();
}

void SetEditControlsEnabled(QWidget *container, bool enabled)
{
    if (!container)
        return;
    // Qt disables all children of a disabled widget, so containers stay enabled and the state is
    // set on the editors inside. Separate windows are left alone.
    for (QObject *child : container->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        const QByteArray cls = w->metaObject()->className();
        // Plain widgets and frames are matched by exact class name, since a cast would also accept
        // every editor derived from them. A composite of another class is switched as a whole.
        const bool isContainer = cls == "QWidget" || cls == "QFrame" || qobject_cast<QTabWidget *>(w) ||
                                 qobject_cast<QStackedWidget *>(w) || qobject_cast<TWebPanel *>(w) ||
                                 qobject_cast<TWebFlatPanel *>(w) ||
                                 qobject_cast<TCustomWebPageControl *>(w) || qobject_cast<TWebTabSheet *>(w);
        if (auto *box = qobject_cast<QScrollArea *>(w)) {
            // A read-only dialog still scrolls: only the editors inside the box follow the state.
            box->setEnabled(true);
            for (QScrollBar *bar : {box->horizontalScrollBar(), box->verticalScrollBar()}) {
                bar->setEnabled(true);
                // Qt keeps a scroll bar inside a small container widget, which must be enabled as
                // well for the bar to react.
                if (bar->parentWidget() && bar->parentWidget() != box)
                    bar->parentWidget()->setEnabled(true);
            }
            box->viewport()->setEnabled(true);
            SetEditControlsEnabled(box->viewport(), enabled);
        } else if (qobject_cast<QTabBar *>(w) || qobject_cast<QScrollBar *>(w)) {
            // Switching pages and scrolling only show other parts of the record.
            w->setEnabled(true);
        } else if (isContainer) {
            w->setEnabled(true);
            SetEditControlsEnabled(w, enabled);
        } else if (qobject_cast<QLabel *>(w)) {
            w->setEnabled(true);
        } else {
            // A bound editor enables itself again whenever it rereads its field; locked it stays.
            if (auto *editor = dynamic_cast<TDBEditor *>(w))
                editor->DataBinding().setLocked(!enabled);
            w->setEnabled(enabled);
        }
    }
}

void SaveRecordValues(DataSet &dataSet, TRecordValues &values)
{
    // The entries run parallel to the fields; one left empty marks a field that is not copied.
    values.assign(std::size_t(dataSet.fieldCount()), std::nullopt);
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const morvane::db::Field &f = dataSet.fieldAt(i);
        if (copyable(f))
            values[std::size_t(i)] = TSavedFieldValue{f.value(), f.asString()};
    }
    // The reading loop has to be finished by now: after append() the fields belong to the new row.
    dataSet.append();
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        if (values[std::size_t(i)])
            dataSet.fieldAt(i).setValue(values[std::size_t(i)]->value);
    }
}

bool RecordEqualsValues(DataSet &dataSet, const TRecordValues &values)
{
    // Compares trimmed text, so "Bolt" and "Bolt " count as equal. Fields that were not copied are
    // passed over, so a different id does not make the rows differ.
    for (int i = 0; i < dataSet.fieldCount() && std::size_t(i) < values.size(); ++i) {
        if (values[std::size_t(i)] &&
            dataSet.fieldAt(i).asString().trimmed() != values[std::size_t(i)]->text.trimmed())
            return false;
    }
    return true;
}

void JoinSelectedFieldValues(morvane::grid::DataGrid *grid, const QString &fieldName,
                             const QString &separator, const QString &quote, bool includeEmpty, QString &text)
{
    DataSet *ds = dataSetOf(grid);
    const morvane::db::Field *field = ds ? ds->findField(fieldName) : nullptr;
    QString joined;
    if (field) {
        // Without a selection the focused node counts as selected.
        QModelIndexList nodes = grid->selectedNodes();
        if (nodes.isEmpty() && grid->focusedNode().isValid())
            nodes << grid->focusedNode();
        // A group node stands for the rows under it, and one of those may be selected too. With a
        // group over rows 3 and 4 and row 4 itself selected, row 4 is still added once.
        std::set<int> seen;
        for (const QModelIndex &node : std::as_const(nodes)) {
            for (int row : grid->sourceRowsUnder(node)) {
                if (!seen.insert(row).second)
                    continue;
                const QString value = morvane::grid::cellText(ds->valueAt(row, field->index()));
                if (value.isEmpty() && !includeEmpty)
                    continue;
                if (!joined.isEmpty())
                    joined += separator;
                joined += quote + value + quote;
            }
        }
    }
    // Assigned even when the field is missing, so the caller's old text does not remain.
    text = joined;
}

void GetNodeKeyValue(morvane::grid::DataGrid *grid, const QModelIndex &node, QVariant &value)
{
    // Cleared first, so the caller gets a null value when there is no row or key field. For a
    // group node the first row under it supplies the key.
    value = QVariant();
    DataSet *ds = dataSetOf(grid);
    const int row = grid ? grid->firstSourceRowUnder(node) : -1;
    const morvane::db::Field *key = ds ? ds->findField(grid->keyField()) : nullptr;
    if (row >= 0 && key)
        value = ds->valueAt(row, key->index());
}

void ExpandTreeToLevel(morvane::grid::DataTreeList *tree, int level)
{
    DataSet *ds = dataSetOf(tree);
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    QTreeView *view = tree->view();
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    // sizeHintForRow gives -1 when there is no row to measure; the minimum of 1 keeps the estimate
    // below positive.
    const int rowHeight = std::max(1, view->sizeHintForRow(0));
    const int fixedRows = view->isHeaderHidden() ? 0 : view->header()->height();
    // If all rows fit unfolded, the level is ignored. With 10 rows of 20 and a header of 24 that
    // is 224, which fits a height of 300.
    if (ds->rowCount() * rowHeight + fixedRows < tree->height()) {
        view->expandAll();
        return;
    }
    if (level < 1)
        return;
    // Depth 0 are the top-level nodes; each node above the level shows its children.
    std::function<void(const QModelIndex &, int)> expand = [&](const QModelIndex &parent, int depth) {
        // Level 1 expands only the top nodes, showing two layers. Level 2 also goes into their
        // children at depth 1 and stops there, since 1 + 1 < 2 is false, which shows three.
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            view->expand(node);
            if (depth + 1 < level)
                expand(node, depth + 1);
        }
    };
    expand(QModelIndex(), 0);
}
