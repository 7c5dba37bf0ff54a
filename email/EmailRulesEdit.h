#pragma once

// The rule dialog: the rule's conditions and actions as lines with a link each, which opens the
// pattern dialog, the folder picker or a dictionary to set that parameter.

#include "EditTemplate.h"
#include "MailRules.h"
#include "RuleGroupEdit.h"

#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class TDBCheckBox;
class TDBMemo;
class TDBTextEdit;
class TfrmRulePatternEdit;

namespace morvane::db {
class DataSet;
}

// Parameters of the dialog: 1 to 5 the conditions of those detail kinds, 9 the account; 6 the
// move, 7 the reply and 8 the forward action.
enum TRuleParam {
    rpTo = 1,
    rpCopy = 2,
    rpFrom = 3,
    rpSubject = 4,
    rpText = 5,
    rpFolder = 6,
    rpTemplate = 7,
    rpForward = 8,
    rpAccount = 9,
};

class TfrmEmailRulesEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmEmailRulesEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtRuleName = nullptr;
    QRadioButton *rbApplyAll = nullptr;
    QRadioButton *rbApplyWhere = nullptr;
    QFrame *pnlConditions = nullptr;
    QRadioButton *rbDoNotDownload = nullptr;
    QRadioButton *rbRunActions = nullptr;
    QFrame *pnlActions = nullptr;
    TDBCheckBox *chFinal = nullptr;
    TDBCheckBox *chEnabled = nullptr;
    TDBMemo *mmDescription = nullptr;
    TfrmRulePatternEdit *frmPattern = nullptr;
    TfrmRuleGroupEdit *frmGroup = nullptr;

    // All parameters "(...)", every action unchecked, "Apply for all incoming messages" and
    // "Run next actions:" chosen.
    void ResetParams();
    // The current rule of the list with its details, as the dialog shows it.
    void LoadRule(const morvane::db::DataSet &rule, const std::vector<TMailRuleDetail> &details);

    QString ParamText(int param) const;
    bool ParamSet(int param) const;
    // A condition set chooses "Apply only for messages where:"; an action set is checked, which
    // chooses "Run next actions:".
    void SetParam(int param, const QString &text);
    bool ActionChecked(int param) const;
    void SetActionChecked(int param, bool checked);
    // What a click on the parameter's link does.
    void ParamClicked(int param);
    // The text a line shows, its parameter as a link.
    QString LineHtml(int param) const;

    qint64 AccountId = 0, FolderId = 0, TemplateId = 0;

    // The pickers of the account, the template and the folder list; the program's lists unless a
    // test sets others. A pick answers false when cancelled.
    std::function<bool(qint64 &id, QString &name)> PickAccount;
    std::function<bool(qint64 &id, QString &name)> PickTemplate;
    std::function<std::vector<TRuleFolder>()> Folders;

    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    struct Line
    {
        QLabel *label = nullptr;
        QCheckBox *check = nullptr; // actions only
        QString text;
    };
    void addLine(QFrame *panel, int param, bool withCheck);
    void showLine(int param);
    void enableControls();

    std::map<int, Line> m_lines;
    QLabel *m_nameLabel = nullptr, *m_conditionsTitle = nullptr, *m_actionsTitle = nullptr,
           *m_descriptionLabel = nullptr;
};
