// Saves companies and contacts through their sections and dialogs, over and over, until it is
// killed: the save-kill test stops it at random moments and looks at what the database kept.
// Usage: save_loop DATABASE_FILE, or save_loop DATABASE_FILE --prepare to make the database with
// one additional field for companies and one for contacts.
#include "AddInfoDataModule.h"
#include "AddInfoInnerFrame.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CompanyEdit.h"
#include "CompanyFilter.h"
#include "CompanyFrame.h"
#include "ConnectionDataModule.h"
#include "ContactPersonEdit.h"
#include "ContactPersonFrame.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "GroupEdit.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ModalResult.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// The dialog as a user fills it: shown (so that it loads its fields), filled, closed with OK.
template <class Base> class Filled : public Base
{
public:
    using Base::Base;
    // Set anew before each save and called from exec() while the dialog is visible.
    std::function<void(Filled &)> fill;
    // Takes the place of the modal loop: nobody is there to press OK, so it fills the fields and
    // reports mrOk to the section that opened it.
    int exec() override
    {
        this->show();
        if (fill)
            fill(*this);
        this->hide();
        return mrOk;
    }
    // The record being edited. The dialog's data source must have a data set by then.
    DataSet &row() { return *this->dsMainEdit->dataSet(); }
};

// Output to a pipe is buffered in blocks, so each line is flushed; the test would otherwise wait
// for "ready" in vain.
void say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Lets the program run without a display, unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        say("usage: save_loop DATABASE_FILE");
        return 2;
    }
    // A message box would stop the loop for good. Its text goes to stderr, which the test prints
    // when the loop ends unexpectedly, and the answer is No.
    morvane::controls::setMessageBoxAnswerer([](const morvane::controls::MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(request.text));
        return int(mrNo);
    });
    TdmConnection connection;
    BuildVersionCaption(u"for"_s);
    connection.Open(u"Provider=SQLite;Data Source="_s + QString::fromLocal8Bit(argv[1]));
    // Preparing ends here, before any data module or dialog beyond the connection is built.
    if (argc > 2 && qstrcmp(argv[2], "--prepare") == 0) {
        connection.ADOConnection().execScript(
            u"INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) "
            u"VALUES (1, 'cnote', 1, 'Company note', 1, 1, 1, 1), (2, 'pnote', 2, 'Contact note', 1, 1, 1, 1);"_s);
        return 0;
    }
    // Each module takes references to those before it, so this order has to stay; being locals,
    // they are destroyed in reverse.
    TdmModify modify(connection);
    modify.LogFolder = QDir::tempPath();
    TdmAdmin admin(connection, modify);
    TdmMain main(connection, modify, admin);
    TdmAddInfo addInfo(connection, modify);
    TdmCallCenter callCenter(connection, modify);
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmMain = &main;
    dmAddInfo = &addInfo;
    dmCallCenter = &callCenter;
    CurrentUserId = 1;
    CurrentUserIsAdmin = true;
    CurrentUserName = u"Administrator"_s;

    Filled<TfrmCompanyEdit> companyDialog(nullptr, &connection.ADOConnection());
    TfrmGroupEdit groupDialog;
    TfmCompany companies(nullptr, &companyDialog, &groupDialog);
    companies.SetFilterFrame(new TfmCompanyFilter(&companies, &connection.ADOConnection()));
    // Kept in the temporary folder, as is the log folder above.
    companies.LastFilterPath = QDir::tempPath() + u"/LastCompanyFilter.flt"_s;
    companies.Start();

    Filled<TfrmContactEdit> contactDialog(connection.ADOConnection());
    // Answers the check for similar contacts without asking, since near-identical names are added
    // round after round.
    contactDialog.CheckSimilar = [](QDialog *, const QString &, const QStringList &, const QString &,
                                    const QString &) { return true; };
    // Connected by hand so that row() has a record to fill.
    contactDialog.dsMainEdit->setDataSet(main.cdContact);
    TfmContact contacts(nullptr);
    contacts.EditDialog = &contactDialog;
    contacts.DialogFilledFromCompany = [&contactDialog] { return contactDialog.FilledFromCompany; };
    contacts.OpenGroups();
    contacts.Suspended = false;
    contacts.RefreshContactList();
    // Said only once both sections are open, so the test's random delay starts at the first save
    // and not during start-up.
    say("ready");

    // Takes the values the editor holds, changes only their text and hands them back, so whatever
    // else they carry is kept. The prepared database has one field for each kind of record.
    const auto note = [](TfmAddInfoInner *editor, const QString &text) {
        TAddInfoValues values;
        editor->GetValues(values);
        for (TAddInfoValue &value : values)
            value.Value = text;
        editor->SetValues(values);
    };
    // Ends only by a kill or a failed save.
    for (int i = 1;; ++i) {
        const QString n = QString::number(i);
        // The lambdas refer to this round's n, so each must be replaced before the next round uses
        // the dialog; the assignments before each save see to that.
        companyDialog.fill = [&](Filled<TfrmCompanyEdit> &d) {
            d.row().field(u"Name"_s).setValue(u"Saved company "_s + n);
            d.row().field(u"Phone1"_s).setValue(u"1-"_s + n);
            d.row().field(u"Phone2"_s).setValue(u"2-"_s + n);
            note(d.AddInfo, u"added "_s + n);
        };
        // A refused save ends the program, which the test reports as a loop that stopped by
        // itself.
        if (!companies.AddRecord())
            return 1;
        // Phone1 gets a new value, Phone3 is filled and Phone2 is left alone, so the save has to
        // replace, add and keep phone rows at once. In round 7 the new values are 3-7 and 4-7.
        companyDialog.fill = [&](Filled<TfrmCompanyEdit> &d) {
            d.row().field(u"Phone1"_s).setValue(u"3-"_s + n);
            d.row().field(u"Phone3"_s).setValue(u"4-"_s + n);
            note(d.AddInfo, u"edited "_s + n);
        };
        if (!companies.EditRecord())
            return 1;
        contactDialog.fill = [&](Filled<TfrmContactEdit> &d) {
            d.row().field(u"Name"_s).setValue(u"Saved contact "_s + n);
            d.row().field(u"Phone1"_s).setValue(u"5-"_s + n);
            d.row().field(u"Phone4"_s).setValue(u"6-"_s + n);
            note(d.AddInfo, u"added "_s + n);
        };
        if (!contacts.AddRecord())
            return 1;
        // Fills Phone2 and replaces Phone4. The eight phone prefixes all differ, so a leftover row
        // with an old number cannot pass for the new one.
        contactDialog.fill = [&](Filled<TfrmContactEdit> &d) {
            d.row().field(u"Phone2"_s).setValue(u"7-"_s + n);
            d.row().field(u"Phone4"_s).setValue(u"8-"_s + n);
            note(d.AddInfo, u"edited "_s + n);
        };
        if (!contacts.EditRecord())
            return 1;
        // Marks a full round of four saves; the test itself waits only for "ready".
        say("saved");
    }
}
