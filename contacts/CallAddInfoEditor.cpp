/*
 * Builds a one-column TfmAddInfoInner for the task of a call and wraps it in a TCallAddInfoEditor,
 * a widget plus three functions, so the caller works without knowing the editor's type. The two
 * datasets and their sources are children of the editor and live as long as it does.
 * SetTypeAndSubject must run before the fields mean anything: it looks up the type row and then
 * loads the fields. GetValues and SetValues only convert between the two value list types.
 */
#include "CallAddInfoEditor.h"

#include "AddInfoInnerFrame.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DataSource.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

TCallAddInfoEditor CreateCallAddInfoEditor(QWidget *parent)
{
    morvane::db::Connection &db = dmConnection->ADOConnection();
    auto *editor = new TfmAddInfoInner(db, parent);
    editor->setObjectName(u"fmCallAddInfo"_s);
    editor->setMinimumHeight(120);
    editor->Docked = true;
    editor->DataType = 4;
    editor->TypeDictionary = 18;
    editor->TypeField = u"Type_id"_s;
    editor->TypeNameField = u"TypeName"_s;
    editor->SubjInfoTable = u"xr_TaskInfo"_s;
    editor->SubjInfoTypeTable = u"xr_AddInfoTaskType"_s;
    // The task's type on a row of its own, named from the task types.
    auto *subject = new DataSet(editor);
    // The dataset stays closed here because Type_id has no value until SetTypeAndSubject supplies
    // one.
    subject->setConnection(&db);
    subject->setReadOnly(true);
    subject->setSql(u"SELECT ID AS Type_id, Name AS TypeName FROM xr_TaskType WHERE ID = :Type_id"_s);
    auto *types = new DataSet(editor);
    types->setConnection(&db);
    types->setReadOnly(true);
    types->setSql(u"SELECT ID AS id, Name FROM xr_TaskType ORDER BY Name"_s);
    editor->SubjectSource = new morvane::db::DataSource(editor);
    editor->SubjectSource->setDataSet(subject);
    editor->TypeListSource = new morvane::db::DataSource(editor);
    editor->TypeListSource->setDataSet(types);
    // Both sources are assigned before this call, since binding works on them.
    editor->BindSubjectType();
    editor->SetSubjectTypeEnabled(false);

    TCallAddInfoEditor out;
    out.widget = editor;
    // The functions may be kept longer than the widget. Since subject and types are children of
    // the editor, this one check also guards their raw pointers.
    const QPointer<TfmAddInfoInner> alive(editor);
    out.SetTypeAndSubject = [alive, subject, types](int typeId, qint64 taskId) {
        if (!alive)
            return;
        // The type list takes no parameter, so it is opened on first use and then left open.
        if (!types->isActive())
            types->open();
        // The type row is reopened with the new id before LoadFields, which takes the type from
        // the bound source.
        subject->close();
        subject->setParam(u"Type_id"_s, typeId);
        subject->open();
        // A task id of 0 or below becomes 0, meaning no stored task yet.
        alive->SubjectId = taskId > 0 ? int(taskId) : 0;
        alive->LoadFields();
    };
    // With the editor gone the result is an empty list, the same as for an editor without fields.
    out.GetValues = [alive] {
        TCallAddInfoValues values;
        if (!alive)
            return values;
        TAddInfoValues read;
        alive->GetValues(read);
        for (const TAddInfoValue &value : read)
            values.append({value.InfoType_id, value.Value});
        return values;
    };
    out.SetValues = [alive](const TCallAddInfoValues &values) {
        if (!alive)
            return;
        TAddInfoValues written;
        for (const auto &[typeId, value] : values)
            written.append({typeId, value});
        alive->SetValues(written);
    };
    return out;
}
