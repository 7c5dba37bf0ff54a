#pragma once

// What the call-centre tabs use of the main window and of the sections. The client does not link
// them: each registers its part here when it exists, and an unregistered part answers "none".

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
class TWebTabSheet;

// Additional-information values of a task: (type id, value) pairs.
using TCallAddInfoValues = QList<QPair<int, QVariant>>;

// The additional-information editor a call tab embeds; the sections make it.
struct TCallAddInfoEditor
{
    QWidget *widget = nullptr;
    // The information type shown and the task whose values it stands for (-1 none).
    std::function<void(int typeId, qint64 taskId)> SetTypeAndSubject;
    std::function<TCallAddInfoValues()> GetValues;
    std::function<void(const TCallAddInfoValues &)> SetValues;
};

// The values of a task made from a completed call.
struct TCallTask
{
    QString name;
    QString description;
    int typeId = -1, priorityId = -1, stateId = -1, resultId = -1;
    int managerId = 0;
    QDateTime start, end;
    int realWork = 0;
    qint64 companyId = -1;
    qint64 contactId = -1;
    int roleId = -1;
    TCallAddInfoValues addInfo;
};

struct TCallCentreServices
{
    // Main window: a new sheet of the extra panel, the sheet that must stay chosen (null: none).
    std::function<TWebTabSheet *()> NewExtraSheet;
    std::function<void(TWebTabSheet *)> SetDialSheet;
    std::function<void(qint64 contactId)> ShowContactSection;
    std::function<void(qint64 companyId)> ShowCompanySection;
    // Shows and enables the call-centre commands by the processor's connection.
    std::function<void()> UpdateCallCentreCommands;

    // Sections. *ListOpen: the section exists and its data set is open; Ensure*Frame makes it.
    std::function<bool()> CompanyListOpen, ContactListOpen, TaskListOpen;
    std::function<void()> EnsureCompanyFrame, EnsureContactFrame, EnsureTaskFrame;
    // The new-record command with its dialog: the new id, -1 when cancelled.
    std::function<qint64(const QString &name)> NewCompany;
    std::function<qint64(const QString &name, qint64 companyId)> NewContact;
    // Appends the task with its dialog shown: the new id, -1 when cancelled.
    std::function<qint64(const TCallTask &task)> AppendTask;
    // Edits the task in its dialog with the name and values set; on OK the description follows.
    std::function<bool(qint64 taskId, const QString &name, const QString &description,
                       const TCallAddInfoValues &addInfo)>
        EditTask;
    std::function<TCallAddInfoEditor(QWidget *parent)> CreateAddInfoEditor;
    // Asks for a number (title, prompt, proposed text); false when cancelled.
    std::function<bool(const QString &title, const QString &prompt, QString &text)> InputQuery;
};

TCallCentreServices &CallCentreServices();
