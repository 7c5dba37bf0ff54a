#pragma once

// The mail templates in their groups: public ones and the user's own private ones, with a preview
// of the current template. Users change their private templates, administrators every one.

#include "TreeDictionaryTemplate.h"

class TfmMailTemplateContent;
class TfrmEmailTemplateEdit;
class TfrmMailTemplateGroupEdit;

class TdictEmailTemplate : public TdictTreeTemplate
{
    Q_OBJECT
public:
    explicit TdictEmailTemplate(QWidget *parent = nullptr);

    QWidget *pnlPreview = nullptr;
    // Made on first use.
    TfmMailTemplateContent *Preview = nullptr;
    TfrmMailTemplateGroupEdit *GroupDialog = nullptr;

    // Before every showing: the user's templates and groups, the tree on its root.
    void Prepare();

    void ShowGroupItems(const QVariant &groupId, const QVariant &isRoot) override;
    // Only a template the user may edit moves; it keeps its body and files.
    void MoveItemToGroup(const QVariant &itemId, const QVariant &groupId) override;
    void UpdateButtons() override;
    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;

    void RefreshPreview();
    // The template editor, the window's edit dialog.
    TfrmEmailTemplateEdit *Editor() const;

protected:
    void FormShow() override;
    // The template list is shared (the account dialog's signature choice, the e-mail section):
    // closing gives it back all the user's templates, on the row picked here.
    void FormClose() override;
    void Retranslate() override;

private:
    bool mayChangeCurrent() const;
    // Runs the editor on the current row with the body of sourceTemplateId.
    template <typename Run> bool editWith(qint64 sourceTemplateId, Run run);
};
