/*
 * Edits the additional properties and, for the current one, the subject types it applies to. The
 * main grid works on the property dataset of dmAddInfo, while a second dataset holds the link rows
 * of the current property. Scrolling or changing the main dataset calls LoadSubjectTypes, which
 * picks the link and types tables by the property's DataType and reads the rows. UpdateButtons
 * then derives the message and the enabled state from both datasets. Posts and deletes in the link
 * dataset write to the database in its before-hooks, so an exception there stops the local change
 * as well.
 */
#include "AddInfoTypeDict.h"

#include "AddInfoDataModule.h"
#include "AddInfoTypeEdit.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DbError.h"
#include "DictionaryColumns.h"
#include "Error.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ModifyDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The position is the section number minus one, so the order must not change: section 6 is the
// sixth row, xr_AddInfoInvoiceType. The null row keeps the place of section 5, which has no
// subject types. The number in each row is the dictionary that AddSubjectType opens for picking.
const TSubjectTypeTables kTables[] = {
    {"xr_AddInfoCompanyType", "xr_CompanyType", 30},
    {"xr_AddInfoContactType", "xr_ContactType", 9},
    {"xr_AddInfoSaleType", "xr_SaleType", 38},
    {"xr_AddInfoTaskType", "xr_TaskType", 18},
    {nullptr, nullptr, 0},
    {"xr_AddInfoInvoiceType", "xr_InvoiceType", 29},
    {"xr_AddInfoEventType", "xr_EventType", 51},
};

// A closed or empty dataset, a missing field, a null and a value other than 1 all give false.
bool flagSet(const DataSet &ds, const QString &field)
{
    const morvane::db::Field *f = ds.isActive() && !ds.isEmpty() ? ds.findField(field) : nullptr;
    return f && !f->isNull() && f->asInteger() == 1;
}

} // namespace

// The range is tested before the array is indexed, so a section number outside 1 to 7 gives null
// just as section 5 does.
const TSubjectTypeTables *SubjectTypeTables(int section)
{
    if (section < 1 || section > 7 || !kTables[section - 1].link)
        return nullptr;
    return &kTables[section - 1];
}

TdictAddInfoType::TdictAddInfoType(QWidget *parent) : TdictTemplate(u"dictAddInfoType"_s, parent)
{
    // The fields are declared by hand instead of being taken from the query, so the field() calls
    // below and in Retranslate find them while the dataset is still closed.
    cdAddInfoSubjType = new DataSet(this);
    cdAddInfoSubjType->setObjectName(u"cdAddInfoSubjType"_s);
    cdAddInfoSubjType->addField(u"id"_s, morvane::db::FieldType::Integer).setReadOnly(true);
    cdAddInfoSubjType->addField(u"AddInfoType_id"_s, morvane::db::FieldType::Integer).setTag(ftSave);
    cdAddInfoSubjType->addField(u"SubjType_id"_s, morvane::db::FieldType::Integer).setTag(ftSave);
    // The name comes from the joined types table and, unlike the two link columns, is not tagged
    // ftSave.
    cdAddInfoSubjType->addField(u"SubjTypeName"_s, morvane::db::FieldType::String);
    for (const char *hidden : {"id", "AddInfoType_id", "SubjType_id"})
        cdAddInfoSubjType->field(QString::fromLatin1(hidden)).setVisible(false);
    // These hooks carry the database writes; the dataset itself has only a SELECT.
    cdAddInfoSubjType->beforePost = [this](DataSet &ds) { subjectTypeBeforePost(ds); };
    cdAddInfoSubjType->beforeDelete = [this](DataSet &ds) { subjectTypeBeforeDelete(ds); };

    pnlAdditional = new QWidget(pnlMain);
    pnlAdditional->setObjectName(u"pnlAdditional"_s);
    auto *additional = new QVBoxLayout(pnlAdditional);
    additional->setContentsMargins(0, 0, 0, 0);
    pnlMessage = new QWidget(pnlAdditional);
    auto *message = new QHBoxLayout(pnlMessage);
    lblMessage = new QLabel(pnlMessage);
    message->addWidget(lblMessage);
    additional->addWidget(pnlMessage);
    grdSubjectTypes = new morvane::grid::DataGrid(pnlAdditional);
    grdSubjectTypes->setObjectName(u"grdSubjectTypes"_s);
    grdSubjectTypes->setKeyField(u"id"_s);
    grdSubjectTypes->setGroupPanelVisible(false);
    grdSubjectTypes->setCellStyleHook(GetGridStripeColor);
    grdSubjectTypes->setDataSet(cdAddInfoSubjType);
    additional->addWidget(grdSubjectTypes, 1);
    auto *buttons = new QHBoxLayout;
    btnNewType = new TWebStyleButton(pnlAdditional);
    btnNewType->setObjectName(u"btnNewType"_s);
    btnDeleteType = new TWebStyleButton(pnlAdditional);
    btnDeleteType->setObjectName(u"btnDeleteType"_s);
    buttons->addWidget(btnNewType);
    buttons->addWidget(btnDeleteType);
    buttons->addStretch(1);
    additional->addLayout(buttons);
    // The cast relies on the template having given pnlMain a vertical layout. Index 2 places the
    // panel behind the first two items of that layout.
    static_cast<QVBoxLayout *>(pnlMain->layout())->insertWidget(2, pnlAdditional);
    connect(btnNewType, &QAbstractButton::clicked, this, &TdictAddInfoType::AddSubjectType);
    connect(btnDeleteType, &QAbstractButton::clicked, this, &TdictAddInfoType::DeleteSubjectTypes);

    DataSet &properties = *dmAddInfo->cdAddInfoType;
    properties.field(u"CustomDictionary_id"_s)
        .setTranslatedLabel(morvane::i18n::translation(u"UserDictionaryName"_s));
    properties.field(u"SystemDictionary"_s)
        .setTranslatedLabel(morvane::i18n::translation(u"SystemDictionaryName"_s));
    properties.field(u"DictionaryName"_s)
        .setTranslatedLabel(morvane::i18n::translation(u"UserDictionaryName"_s));
    for (const char *hidden : {"id", "Code", "DataType", "CustomDictionary_id"})
        properties.field(QString::fromLatin1(hidden)).setVisible(false);
    // A property saved with "UseForAllTypes" unticked shows its types at once.
    QPointer<TdictAddInfoType> self(this);
    // The dataset belongs to the data module and keeps this handler after the form is gone, hence
    // the guarded pointer. An earlier handler is kept and runs first. Clearing m_loadedId makes
    // the next LoadSubjectTypes query again although the id is unchanged.
    auto previous = properties.afterPost;
    properties.afterPost = [self, previous](DataSet &ds) {
        if (previous)
            previous(ds);
        if (self)
            self->m_loadedId = QVariant();
    };

    // Only the painted text changes here; the dataset keeps the numeric codes. The stripe colour
    // is applied first, so cells without a source row get it too.
    grdData->setCellStyleHook(
        FormattedColumns({{u"IsDefault"_s, -1, true}}, [](const auto &cell, auto &style) {
            GetGridStripeColor(cell, style);
            if (!cell.grid || cell.sourceRow < 0)
                return;
            const QString field = cell.grid->fieldNameOfColumn(cell.node.column());
            const QVariant value = CellRowValue(cell, field);
            auto describe = [&](const std::vector<std::pair<QVariant, QString>> &choices) {
                // The text is cleared before the search, so a null or a code outside the choices
                // shows as blank instead of a bare number.
                style.text.clear();
                for (const auto &[key, text] : choices)
                    if (!value.isNull() && key.toInt() == value.toInt())
                        style.text = text;
            };
            if (field.compare(u"FieldDataType"_s, Qt::CaseInsensitive) == 0)
                describe(AddInfoValueTypeChoices());
            else if (field.compare(u"SystemDictionary"_s, Qt::CaseInsensitive) == 0)
                describe(SystemLookupChoices());
        }));

    Retranslate();
    AddPrompt = msg(u"msgAddProfileType"_s);
    EditPrompt = msg(u"msgEditProfileType"_s);
    CopyPrompt = msg(u"msgCopyProfileType"_s);
    DeletePrompt = msg(u"msgDelProfileType"_s);
    PropertyDialog = new TfrmAddInfoTypeEdit(this);
    PropertyDialog->dsMainEdit->setDataSet(&properties);
    EditDialog = PropertyDialog;
    // The property dataset is shared, so it may already be open and is then used as it stands.
    if (!properties.isActive())
        dmAddInfo->Open(properties);
    dsMain->setDataSet(&properties);
    grdData->sortBy(u"XPos"_s);
    grdData->addSortField(u"YPos"_s);
    // Moving to another row and changing the dataset arrive as separate signals. Both may fire for
    // one action, and the id check in LoadSubjectTypes then saves the second query. The direct
    // call below does the first load, since the dataset was attached before these connections.
    connect(dsMain, &morvane::db::DataSource::scrolled, this, &TdictAddInfoType::LoadSubjectTypes);
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, &TdictAddInfoType::LoadSubjectTypes);
    LoadSubjectTypes();
}

void TdictAddInfoType::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Additional info types"_s));
    lblTitle->setText(msg(u"Additional info types"_s));
    Label3->setText(msg(u"dictAddInfoTypesDescription"_s));
    // The buttons are created in the constructor after the template's part, so nothing below may
    // be touched before they exist.
    if (!btnNewType)
        return;
    btnNewType->setText(msg(u"Add..."_s));
    btnDeleteType->setText(msg(u"Delete..."_s));
    cdAddInfoSubjType->field(u"SubjTypeName"_s)
        .setTranslatedLabel(morvane::i18n::translation(u"SubjTypeName"_s));
}

// Null covers three cases alike: no current property, a property with a null DataType, and a
// section without subject types.
const TSubjectTypeTables *TdictAddInfoType::currentTables() const
{
    const DataSet &properties = *dmAddInfo->cdAddInfoType;
    if (!properties.isActive() || properties.isEmpty())
        return nullptr;
    const morvane::db::Field &section = properties.field(u"DataType"_s);
    return section.isNull() ? nullptr : SubjectTypeTables(section.asInteger());
}

// Brings the link dataset in line with the current property. The dataset is closed first and
// reopened only for a property that has a types table and is not marked IsDefault; staying closed
// is what keeps the add and delete buttons disabled.
void TdictAddInfoType::LoadSubjectTypes()
{
    if (!cdAddInfoSubjType)
        return;
    const DataSet &properties = *dmAddInfo->cdAddInfoType;
    const QVariant id =
        properties.isActive() && !properties.isEmpty() ? properties.field(u"id"_s).value() : QVariant();
    if (properties.state() != DataSetState::Browse && properties.isActive())
        return; // a property being edited keeps the loaded types
    // Repeated signals for one property end here: with id 12 current and m_loadedId 12 nothing is
    // queried. A null m_loadedId lets the load go on.
    if (!id.isNull() && !m_loadedId.isNull() && id.toLongLong() == m_loadedId.toLongLong())
        return;
    cdAddInfoSubjType->close();
    if (id.isNull()) {
        UpdateButtons();
        return;
    }
    // A property with IsDefault set applies to all types, so its link rows are not read. The id is
    // still noted, and it takes the afterPost handler to have the same property looked at again.
    if (flagSet(properties, u"IsDefault"_s)) {
        m_loadedId = id;
        UpdateButtons();
        return;
    }
    const TSubjectTypeTables *tables = currentTables();
    if (!tables) {
        UpdateButtons();
        return;
    }
    // Both tables come from the fixed table above; the id is bound.
    const QString link = QString::fromLatin1(tables->link);
    const QString types = QString::fromLatin1(tables->types);
    // The link rows are read over the same connection as the properties. For section 1 the query
    // reads xr_AddInfoCompanyType joined to xr_CompanyType, and the inner join leaves out links
    // whose type row does not exist.
    cdAddInfoSubjType->setConnection(properties.connection());
    cdAddInfoSubjType->setSql(u"SELECT "_s + link + u".id, "_s + link + u".AddInfoType_id, "_s + link +
                              u".SubjType_id, "_s + types + u".Name AS SubjTypeName FROM "_s + link +
                              u" INNER JOIN "_s + types + u" ON "_s + link + u".SubjType_id = "_s + types +
                              u".ID WHERE "_s + link + u".AddInfoType_id = :AddInfoType_id"_s);
    cdAddInfoSubjType->setParam(u"AddInfoType_id"_s, id);
    cdAddInfoSubjType->open();
    UpdateButtons();
    // The id is noted only after open has succeeded, so a query that throws is not recorded as
    // loaded.
    m_loadedId = id;
}

// The message also acts as the switch: when it is not empty, the types grid and both buttons are
// disabled. A section without types is tested first, so its message wins over the one for
// IsDefault.
void TdictAddInfoType::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    if (!btnNewType)
        return;
    const DataSet &properties = *dmAddInfo->cdAddInfoType;
    QString message;
    if (properties.isActive() && !properties.isEmpty() && !currentTables())
        message = msg(u"Not use for this section"_s);
    else if (properties.isActive() && flagSet(properties, u"IsDefault"_s))
        message = msg(u"Property will used for all types"_s);
    lblMessage->setText(message);
    pnlMessage->setVisible(!message.isEmpty());
    grdSubjectTypes->setEnabled(message.isEmpty());
    // btnDelete belongs to the template, whose UpdateButtons has already run, so adding and
    // removing types follows the state the main delete button has now. Deleting also needs at
    // least one row.
    const bool canAdd = message.isEmpty() && cdAddInfoSubjType->isActive() && btnDelete->isEnabled();
    btnNewType->setEnabled(canAdd);
    btnDeleteType->setEnabled(canAdd && !cdAddInfoSubjType->isEmpty());
}

// While the property is being edited, LoadSubjectTypes returns early on the dataset's state. This
// override and the three after it therefore call it again once the template is done, whether the
// result is true or false.
bool TdictAddInfoType::AddRecord()
{
    const bool done = TdictTemplate::AddRecord();
    LoadSubjectTypes();
    return done;
}

bool TdictAddInfoType::EditRecord()
{
    const bool done = TdictTemplate::EditRecord();
    LoadSubjectTypes();
    return done;
}

bool TdictAddInfoType::CopyRecord()
{
    const bool done = TdictTemplate::CopyRecord();
    LoadSubjectTypes();
    return done;
}

bool TdictAddInfoType::DeleteRecord()
{
    const bool done = TdictTemplate::DeleteRecord();
    LoadSubjectTypes();
    return done;
}

// Appends a row, lets the user pick a type into it and posts it. The post runs
// subjectTypeBeforePost, which writes the link to the database.
void TdictAddInfoType::AddSubjectType()
{
    const TSubjectTypeTables *tables = currentTables();
    if (!tables || !cdAddInfoSubjType->isActive())
        return;
    // Read before the picker opens, so the link gets the property that was current at the click.
    const QVariant propertyId = dmAddInfo->cdAddInfoType->field(u"id"_s).value();
    cdAddInfoSubjType->append();
    // Drops the appended row when the function is left with the row still in Insert state: nothing
    // picked, an exception from the picker, or a post that failed with a reported error. After a
    // successful post the state is no longer Insert and nothing happens.
    struct CancelPending
    {
        DataSet &ds;
        ~CancelPending()
        {
            if (ds.state() == DataSetState::Insert)
                ds.cancel();
        }
    } cancelPending{*cdAddInfoSubjType};
    const int picked = PickDictionaryRecord(tables->dictionary, cdAddInfoSubjType, u"SubjType_id"_s,
                                            u"SubjTypeName"_s, true, false, true, 0);
    // The picker is given only the type's id and name fields, so the property's id has to be set
    // here, before the post writes the row.
    cdAddInfoSubjType->field(u"AddInfoType_id"_s).setValue(propertyId);
    try {
        if (picked > 0)
            cdAddInfoSubjType->post();
    } catch (const morvane::db::Abort &) {
        // Refused with its message: the picked row goes.
        cdAddInfoSubjType->cancel();
    } catch (const std::exception &e) {
        morvane::reportError(e);
    }
    UpdateButtons();
}

// The rows leave through the link dataset, so subjectTypeBeforeDelete runs for them.
void TdictAddInfoType::DeleteSubjectTypes()
{
    DeleteGridRecords(grdSubjectTypes, msg(u"msgDeleteSubjectType"_s));
    UpdateButtons();
}

// Runs inside post() while the row is still pending. Throwing keeps the row from being accepted
// locally, so the grid does not show a link the database refused. The link table is looked up
// again from the property current at this moment.
void TdictAddInfoType::subjectTypeBeforePost(DataSet &ds)
{
    const TSubjectTypeTables *tables = currentTables();
    if (!tables)
        throw morvane::db::Abort();
    try {
        dmModify->SaveRecordSql(QString::fromLatin1(tables->link), ds);
    } catch (const morvane::db::DbError &e) {
        // Only a duplicate link gets its own message; other database errors go on unchanged to the
        // caller of post().
        if (!e.isUniqueViolation())
            throw;
        // The write is rolled back by now.
        MessageDlgEx(msg(u"msgSubjectTypeAlreadyAdded"_s), mtWarning, {mbOK}, 0, mbOK);
        // Abort ends the post without a second message, and AddSubjectType catches it and cancels
        // the row.
        throw morvane::db::Abort();
    }
}

// The link row is deleted from the database before the dataset drops its own copy, so an exception
// here leaves the row in the grid. Without a types table there is nothing to delete from, and the
// delete is aborted.
void TdictAddInfoType::subjectTypeBeforeDelete(DataSet &ds)
{
    const TSubjectTypeTables *tables = currentTables();
    if (!tables)
        throw morvane::db::Abort();
    dmModify->DeleteRecordSql(QString::fromLatin1(tables->link), ds, msg(u"msgCantDeleteRecord"_s));
}
