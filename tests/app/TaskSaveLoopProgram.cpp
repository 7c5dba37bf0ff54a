// Saves tasks through the task factory and the task dialog as the program registers them, over and
// over, until it is killed: the task save-kill test stops it at random moments and looks at what
// the database kept. Each round adds a task with two contacts, an additional value and a
// description, then edits its name and value in the dialog.
// Usage: task_save_loop DATABASE_FILE, or task_save_loop DATABASE_FILE --prepare to make the
// database with its dictionaries and three kept tasks.
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "EditTemplate.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "ModalResult.h"
#include "ModifyDataModule.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceTaskRoutines.h"
#include "TaskDataModule.h"
#include "TaskFrame.h"
#include "TaskSection.h"
#include "WebButton.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A new task of the administrator, made without the dialog as the call centre makes it.
qint64 addTask(TfmTask &section, const QString &name, const QString &n)
{
    TNewTaskValues v;
    v.Name = name;
    v.Description = u"description "_s + n;
    v.Type_id = 1;
    v.Priority_id = 1;
    v.Manager_ID = 1;
    v.StartDateTime = QDateTime(QDate(2030, 1, 7), QTime(9, 0));
    v.EndDateTime = QDateTime(QDate(2030, 1, 7), QTime(10, 0));
    v.ContactIds = {10, 11};
    v.TaskRole_id = 1;
    v.AddInfoValues = {{1, u"added "_s + n}};
    v.ShowDialog = false;
    return section.AppendTask(v);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        say("usage: task_save_loop DATABASE_FILE");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const bool prepare = argc > 2 && qstrcmp(argv[2], "--prepare") == 0;
    morvane::controls::setMessageBoxAnswerer([](const morvane::controls::MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(request.text));
        return int(mrNo);
    });
    TdmConnection connection;
    BuildVersionCaption(u"for"_s);
    connection.Open(u"Provider=SQLite;Data Source="_s + file);
    if (prepare) {
        connection.ADOConnection().execScript(uR"(
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos)
  VALUES (1, 'tnote', 4, 'Task note', 1, 1, 1, 1);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name, isFinish, isStart) VALUES (1, 'Open', 0, 1);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_TaskRole (ID, Name) VALUES (1, 'Client');
INSERT INTO xr_Contact (id, Name) VALUES (10, 'Ann'), (11, 'Oleg');
)"_s);
    }
    TdmModify modify(connection);
    modify.LogFolder = QDir::tempPath();
    TdmAdmin admin(connection, modify);
    TdmMain main(connection, modify, admin);
    TdmAddInfo addInfo(connection, modify);
    TdmSales sales(connection, modify, admin);
    TdmTask tasks(connection, modify, admin, sales);
    TdmMarketing marketing(connection, modify);
    TdmCallCenter callCenter(connection, modify);
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmMain = &main;
    dmAddInfo = &addInfo;
    dmSales = &sales;
    dmTask = &tasks;
    dmMarketing = &marketing;
    dmCallCenter = &callCenter;
    CurrentUserId = 1;
    CurrentUserIsAdmin = true;
    CurrentUserName = u"Administrator"_s;

    TfrmMain form(nullptr, QFileInfo(file).absolutePath() + u'/');
    frmMain = &form;
    RegisterTaskSection(form);
    TfmTask *section = TaskRoutinesHost().EnsureTaskFrame();
    if (!section)
        return 1;
    if (prepare) {
        for (int i = 1; i <= 3; ++i)
            if (addTask(*section, u"Kept task "_s + QString::number(i), QString::number(i)) <= 0)
                return 1;
        return 0;
    }
    // The user's OK in every task dialog that comes up.
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<TfrmEditTemplate *>(QApplication::activeModalWidget()))
            dialog->btnOK->click();
    });
    ok.start(1);
    say("ready");

    for (int i = 1;; ++i) {
        const QString n = QString::number(i);
        const qint64 id = addTask(*section, u"Saved task "_s + n, n);
        if (id <= 0 || !section->LocateTask(id))
            return 1;
        if (!section->EditCallTask(u"Saved task "_s + n + u" edited"_s, u"description "_s + n,
                                   {{1, u"edited "_s + n}}))
            return 1;
        say("saved");
    }
}
