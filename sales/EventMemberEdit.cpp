/*
 * Lets the user point at one of four audiences, each a radio button paired with a group tree or a
 * list. TKind, buttons() and lists() share one order, so an index found in one is used directly in
 * the others. A press in a list checks its button, and every toggled button leads to paintLists,
 * which whitens the chosen list and greys the rest. The data sets belong to dmMain and are bound
 * in FormShow, so the id getters have rows to read only once the form has been shown.
 */
#include "EventMemberEdit.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "Field.h"
#include "GridView.h"
#include "GroupCountDelegate.h"
#include "ListColumns.h"
#include "MainDataModule.h"
#include "Translator.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::grid::GridControl;
using morvane::i18n::msg;

namespace {

// A data set without the field counts as not set, so the style hooks also work over lists that
// lack it; a null value reads as 0 and is not set either.
bool flagSet(const DataSet &ds, int row, const QString &name)
{
    const morvane::db::Field *f = ds.findField(name);
    return f && ds.valueAt(row, f->index()).toInt() == 1;
}

void openList(DataSet *list)
{
    // A list that is already active is left as it is, so showing the form again does not open it
    // twice.
    if (list && !list->isActive())
        dmMain->Open(*list);
}

// The groups a user sees, with the root current.
void openGroups(morvane::grid::DataTreeList *tree, DataSet *groups)
{
    if (!groups->isActive())
        dmMain->Open(*groups);
    // Columns are arranged only when the tree gets a new data set; on later shows the layout is
    // kept and only the current node moves.
    if (tree->dataSet() != groups) {
        tree->setDataSet(groups);
        const QAbstractItemModel *model = tree->view()->model();
        const int name = tree->columnOfField(u"Name"_s);
        for (int column = 0; model && column < model->columnCount(); ++column)
            tree->view()->setColumnHidden(column, column != name);
        // A tree view draws its branches in the first column unless told otherwise, and that
        // column may just have been hidden.
        if (name >= 0)
            tree->view()->setTreePosition(name);
    }
    // locate makes the root the current row of groups, and its id then finds the node in the tree.
    // Without a root row the tree keeps its current node.
    if (groups->locate(u"IsRoot"_s, 1))
        tree->locate(groups->field(u"id"_s).value());
}

// Works from tree nodes down to data rows, then to ids. An unbound or closed list gives an empty
// result before its id field is asked for.
QList<qint64> selectedIds(morvane::grid::DataGrid *grid)
{
    QList<qint64> ids;
    const DataSet *ds = grid->dataSet();
    if (!ds || !ds->isActive())
        return ids;
    const int key = ds->field(u"id"_s).index();
    QModelIndexList nodes = grid->selectedNodes();
    // With nothing selected the focused node stands in, so a user who merely moved to a row still
    // gets it.
    if (nodes.isEmpty() && grid->focusedNode().isValid())
        nodes << grid->focusedNode();
    for (const QModelIndex &node : std::as_const(nodes))
        for (int row : grid->sourceRowsUnder(node)) {
            const qint64 id = ds->valueAt(row, key).toLongLong();
            // One node can cover several rows and two nodes can cover the same one. If a selected
            // node covers ids 4 and 7 and another covers 7, the result is 4, 7, in the order first
            // met.
            if (!ids.contains(id))
                ids << id;
        }
    return ids;
}

} // namespace

TfrmEventMemberEdit::TfrmEventMemberEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmEventMemberEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    // All four buttons get the same parent, which is what makes Qt treat them as exclusive:
    // checking one unchecks the others.
    const auto radio = [this](const char *name) {
        auto *button = new QRadioButton(pnlControls);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    rbGroupOfContacts = radio("rbGroupOfContacts");
    rbContacts = radio("rbContacts");
    rbGroupOfCompanies = radio("rbGroupOfCompanies");
    rbCompanies = radio("rbCompanies");
    // Checked before the toggled signals are connected, because paintLists needs the four lists
    // and they do not exist yet.
    rbGroupOfContacts->setChecked(true);

    const auto groupTree = [this](const char *name) {
        auto *tree = new morvane::grid::DataTreeList(pnlControls);
        tree->setObjectName(QString::fromLatin1(name));
        tree->setKeyField(u"id"_s);
        tree->setParentField(u"parent_id"_s);
        tree->view()->setHeaderHidden(true);
        // Private groups bold, the root navy and bold, as in the sections' trees.
        tree->setCellStyleHook(
            [tree](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
                // The data set is looked up at each drawing, not captured, since the tree is still
                // unbound when the hook is set and FormShow binds it later.
                const DataSet *groups = tree->dataSet();
                if (!groups || cell.sourceRow < 0)
                    return;
                // The root is tested first, so a root that is also private still gets the navy
                // text.
                if (flagSet(*groups, cell.sourceRow, u"IsRoot"_s)) {
                    style.textColor = QColor(0, 0, 128);
                    style.font.setBold(true);
                } else if (flagSet(*groups, cell.sourceRow, u"IsPrivate"_s)) {
                    style.font.setBold(true);
                }
            });
        ShowGroupMemberCounts(tree);
        return tree;
    };
    const auto list = [this](const char *name) {
        auto *g = new morvane::grid::DataGrid(pnlControls);
        g->setObjectName(QString::fromLatin1(name));
        g->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
        g->setGroupPanelVisible(false);
        // A worker in navy; a record the user may not read greyed.
        g->setCellStyleHook([g](const morvane::grid::CellDrawInfo &info, morvane::grid::CellStyle &style) {
            const DataSet *ds = g->dataSet();
            // Selected rows are left alone, so these colours do not override the text colour of
            // the selection.
            if (info.groupRow || !ds || info.sourceRow < 0 || info.selected)
                return;
            if (flagSet(*ds, info.sourceRow, u"isWorker"_s))
                style.textColor = QColor(0, 0, 128);
            const morvane::db::Field *access = ds->findField(u"AccessRights"_s);
            // Runs after the worker test and therefore wins: a worker without read access is grey,
            // not navy. The comparison is with the text "0" because a null would also turn into
            // the number 0 and be greyed.
            if (access && ds->valueAt(info.sourceRow, access->index()).toString() == u"0"_s)
                style.textColor = QColor(128, 128, 128);
        });
        return g;
    };
    tlContactGroup = groupTree("tlContactGroup");
    grdContact = list("grdContact");
    tlCompanyGroup = groupTree("tlCompanyGroup");
    grdCompany = list("grdCompany");
    grid->addWidget(rbGroupOfContacts, 0, 0);
    grid->addWidget(rbContacts, 0, 1);
    grid->addWidget(tlContactGroup, 1, 0);
    grid->addWidget(grdContact, 1, 1);
    grid->addWidget(rbGroupOfCompanies, 2, 0);
    grid->addWidget(rbCompanies, 2, 1);
    grid->addWidget(tlCompanyGroup, 3, 0);
    grid->addWidget(grdCompany, 3, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(0, 1);
    // A change of choice toggles two buttons, so paintLists runs twice; it works from the current
    // state alone, and repeating it changes nothing.
    for (QRadioButton *b : buttons())
        connect(b, &QRadioButton::toggled, this, &TfrmEventMemberEdit::paintLists);
    // A press in a list chooses its kind.
    for (GridControl *g : lists())
        g->view()->viewport()->installEventFilter(this);
    // Virtual calls in a constructor do not reach a derived class; the qualified name makes plain
    // that this version runs.
    TfrmEventMemberEdit::Retranslate();
    paintLists();
    resize(640, 520);
}

QList<GridControl *> TfrmEventMemberEdit::lists() const
{
    // Must follow TKind, as buttons() does: for ekCompanyGroup, 2, SetKind checks
    // rbGroupOfCompanies and paintLists whitens tlCompanyGroup.
    return {tlContactGroup, grdContact, tlCompanyGroup, grdCompany};
}

QList<QRadioButton *> TfrmEventMemberEdit::buttons() const
{
    return {rbGroupOfContacts, rbContacts, rbGroupOfCompanies, rbCompanies};
}

void TfrmEventMemberEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Target audience"_s));
    rbGroupOfContacts->setText(msg(u"eGroupOfContacts"_s));
    rbContacts->setText(msg(u"eContacts"_s));
    rbGroupOfCompanies->setText(msg(u"eGroupOfCompanies"_s));
    rbCompanies->setText(msg(u"eCompanies"_s));
}

TfrmEventMemberEdit::TKind TfrmEventMemberEdit::Kind() const
{
    const QList<QRadioButton *> all = buttons();
    for (int i = 0; i < all.size(); ++i)
        if (all[i]->isChecked())
            return TKind(i);
    // Reached only if no button is checked; the constructor checks the first one, which matches
    // this answer.
    return ekContactGroup;
}

void TfrmEventMemberEdit::SetKind(TKind kind)
{
    // Checking the button fires toggled when the choice really changes, so callers need not
    // repaint the lists themselves.
    buttons().at(int(kind))->setChecked(true);
}

void TfrmEventMemberEdit::paintLists()
{
    const int chosen = int(Kind());
    const QList<GridControl *> all = lists();
    for (int i = 0; i < all.size(); ++i) {
        // Starts from the view's own palette, so only the background changes; the greyed lists
        // stay enabled and can still be clicked.
        QPalette palette = all[i]->view()->palette();
        palette.setColor(QPalette::Base, i == chosen ? QColor(Qt::white) : QColor(0xE4, 0xE4, 0xE4));
        all[i]->view()->setPalette(palette);
    }
}

bool TfrmEventMemberEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QList<GridControl *> all = lists();
        for (int i = 0; i < all.size(); ++i)
            if (watched == all[i]->view()->viewport())
                SetKind(TKind(i));
    }
    // The press is passed on, not swallowed, so the same click that chooses the kind also selects
    // the row under it.
    return TfrmEditTemplate::eventFilter(watched, event);
}

// The lookups are refreshed and opened before the grids are bound to them. Binding and column
// setup happen only when a grid does not yet show its data set, so a second show keeps the columns
// as they are.
void TfrmEventMemberEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    dmMain->RefreshLookups();
    openList(dmMain->cdContactLookup);
    openList(dmMain->cdCompanyLookup);
    openGroups(tlContactGroup, dmMain->cdGroup);
    openGroups(tlCompanyGroup, dmMain->cdCompanyGroup);
    if (grdContact->dataSet() != dmMain->cdContactLookup) {
        grdContact->setDataSet(dmMain->cdContactLookup);
        TListLayout contacts;
        contacts.columns = {{u"Name", u"ContactName"}};
        contacts.inner = {u"AccessRights",   u"isWorker",      u"isAdmin",       u"CompanyName",
                          u"DepartmentName", u"EMailAddress1", u"EMailAddress2", u"Phone1"};
        contacts.shownAtFirst = [](const QString &field) { return field == u"Name"_s; };
        ShowListColumns(*grdContact, contacts);
    }
    if (grdCompany->dataSet() != dmMain->cdCompanyLookup) {
        grdCompany->setDataSet(dmMain->cdCompanyLookup);
        TListLayout companies;
        companies.columns = {{u"Name", u"CompanyName"}};
        companies.inner = {u"CompanyType", u"AccessRights"};
        companies.shownAtFirst = [](const QString &field) { return field == u"Name"_s; };
        ShowListColumns(*grdCompany, companies);
        grdCompany->sortBy(u"Name"_s);
    }
    paintLists();
}

QVariant TfrmEventMemberEdit::ContactGroupId() const
{
    // Gives a single id, unlike the lists. As FormShow makes the root current, an untouched tree
    // answers the root's id when there is one.
    return tlContactGroup->keyOfNode(tlContactGroup->focusedNode());
}

QVariant TfrmEventMemberEdit::CompanyGroupId() const
{
    return tlCompanyGroup->keyOfNode(tlCompanyGroup->focusedNode());
}

// Reads the list's selection whatever Kind() says, so the caller has to check Kind() first to know
// which of the four answers counts.
QList<qint64> TfrmEventMemberEdit::SelectedContactIds() const
{
    return selectedIds(grdContact);
}

QList<qint64> TfrmEventMemberEdit::SelectedCompanyIds() const
{
    return selectedIds(grdCompany);
}
