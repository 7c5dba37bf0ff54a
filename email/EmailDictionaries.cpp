/*
 * Describes three mail lists to the dictionary registry, each as a bundle of lambdas that create
 * the list window, find its data set, build the edit dialog and prepare the window. Registration
 * itself reads nothing from dmEmail; the lambdas do so when they run, so the data module has to
 * exist by then. The ids 28, 56 and 54 are the same ones the mail section's side panel passes to
 * openDictionary, so the two places must agree.
 */
#include "EmailDictionaries.h"

#include "DataSet.h"
#include "EmailDataModule.h"
#include "EmailRulesDict.h"
#include "EmailRulesEdit.h"
#include "EmailTemplateDict.h"
#include "EmailTemplateEdit.h"
#include "Field.h"
#include "MailAccountDict.h"
#include "MailAccountEdit.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"

using namespace Qt::StringLiterals;

void RegisterEmailDictionaries()
{
    TDictionaryRegistration accounts;
    accounts.createWindow = [](QWidget *owner) -> TdictTemplate * { return new TdictMailAcount(owner); };
    accounts.list = [] { return dmEmail->cdAccount; };
    accounts.createEditDialog = [](QWidget *owner) -> TfrmEditTemplate * {
        auto *dialog = new TfrmMailAcountEdit(owner);
        dialog->dsMainEdit->setDataSet(dmEmail->cdAccount);
        return dialog;
    };
    accounts.promptStem = u"Account"_s;
    accounts.prepare = [](TdictTemplate &window) {
        // Always the accounts of the user logged in now.
        morvane::db::DataSet &list = *dmEmail->cdAccount;
        // A closed list is opened, and an open one is reloaded when its Contact_id parameter
        // differs from CurrentUserId: a list opened for user 5 is read again once user 7 is logged
        // in, while user 5 reuses it.
        if (!list.isActive() || list.param(u"Contact_id"_s) != QVariant(CurrentUserId))
            dmEmail->OpenAccounts();
        window.dsMain->setDataSet(&list);
    };
    RegisterDictionary(28, std::move(accounts));

    TDictionaryRegistration rules;
    rules.createWindow = [](QWidget *owner) -> TdictTemplate * { return new TdictEmailRules(owner); };
    rules.list = [] { return dmEmail->cdMailRules; };
    rules.createEditDialog = [](QWidget *owner) -> TfrmEditTemplate * {
        auto *dialog = new TfrmEmailRulesEdit(owner);
        dialog->dsMainEdit->setDataSet(dmEmail->cdMailRules);
        return dialog;
    };
    rules.promptStem = u"Rule"_s;
    rules.prepare = [](TdictTemplate &window) {
        morvane::db::DataSet &list = *dmEmail->cdMailRules;
        if (!list.isActive() || list.param(u"Contact_id"_s) != QVariant(CurrentUserId))
            dmEmail->OpenRules();
        window.dsMain->setDataSet(&list);
    };
    RegisterDictionary(56, std::move(rules));

    TDictionaryRegistration templates;
    templates.createWindow = [](QWidget *owner) -> TdictTemplate * { return new TdictEmailTemplate(owner); };
    templates.list = [] { return dmEmail->cdMailTemplate; };
    templates.createEditDialog = [](QWidget *owner) -> TfrmEditTemplate * {
        auto *editor = new TfrmEmailTemplateEdit(owner);
        editor->dsMainEdit->setDataSet(dmEmail->cdMailTemplate);
        // The template handlers take the body and files of the row the editor holds.
        dmEmail->TemplateEditor.EditsRow = [editor = QPointer(editor)](const morvane::db::DataSet &list) {
            // These handlers stay in dmEmail after the dialog is gone. The QPointer becomes null
            // when the dialog is destroyed, so a late call answers false instead of reaching a
            // dead editor. A newly created dialog replaces the handlers of the one before.
            return editor && editor->EditsRow(list);
        };
        dmEmail->TemplateEditor.Content = [editor = QPointer(editor)] {
            return editor ? editor->TemplateContent() : QString();
        };
        dmEmail->TemplateEditor.SaveParts = [editor = QPointer(editor)](qint64 id) {
            if (editor)
                editor->SaveParts(id);
        };
        return editor;
    };
    templates.promptStem = u"Template"_s;
    // The downcast relies on createWindow above building a TdictEmailTemplate.
    templates.prepare = [](TdictTemplate &window) { static_cast<TdictEmailTemplate &>(window).Prepare(); };
    RegisterDictionary(54, std::move(templates));
}
