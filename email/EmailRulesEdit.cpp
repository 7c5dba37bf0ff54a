/*
 * Edits one mail rule, holding its parts in two places until OK. Name, flags and description are
 * bound to the row's fields, while conditions and actions stay in m_lines and in three ids.
 * ResetParams or LoadRule fills these, and a clicked link goes through ParamClicked to a picker
 * and back through SetParam. Signal handlers keep the radio buttons, check boxes and texts in
 * agreement, so the order of assignments matters in several places. OK validates first, then
 * writes flags and ids to the row and leaves the patterns on dmEmail before the base class
 * finishes.
 */
#include "EmailRulesEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "RulePatternEdit.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

constexpr int kAccountDictionary = 28;
constexpr int kTemplateDictionary = 54;
// This order is the order of the lines on screen, which is why the account comes last. Clearing
// the conditions and checking them on OK walk the same array, so a new condition has to be added
// here to take part.
constexpr int kConditions[] = {rpTo, rpCopy, rpFrom, rpSubject, rpText, rpAccount};
constexpr int kActions[] = {rpFolder, rpTemplate, rpForward};

// The strings are keys for msg(), so their spelling has to match the translations exactly. The
// default branch serves rpForward; LineHtml has already turned away numbers that have no line.
const char16_t *lineKey(int param)
{
    switch (param) {
    case rpTo:
        return u"Field \"To\" contains";
    case rpCopy:
        return u"Field \"Copy\" contains";
    case rpFrom:
        return u"Field \"From\" contains";
    case rpSubject:
        return u"Subject contains";
    case rpText:
        return u"Message text contains";
    case rpAccount:
        return u"Resived via account";
    case rpFolder:
        return u"Move message into group";
    case rpTemplate:
        return u"Reply use teplate";
    default:
        return u"Forward to";
    }
}

// Fields are written only in these two states; a null dataset counts as not editing.
bool editing(const DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// The dialog uses 0 for nothing chosen, while the row stores null: 0 becomes null and 12 stays 12.
QVariant idOrNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// A name picked from a dictionary's list after the pick: its current row.
QString pickedName(int dictionary, const QString &field)
{
    // Each step can be missing: the registration, its list function, the open list, a row or the
    // field. The name is then empty, and SetParam treats an empty name as a parameter that is not
    // set.
    const TDictionaryRegistration *registration = FindDictionary(dictionary);
    const DataSet *list = registration && registration->list ? registration->list() : nullptr;
    const morvane::db::Field *name =
        list && list->isActive() && !list->isEmpty() ? list->findField(field) : nullptr;
    return name ? name->asString() : QString();
}

} // namespace

TfrmEmailRulesEdit::TfrmEmailRulesEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmEmailRulesEdit"_s);
    auto *layout = new QVBoxLayout(pnlControls);
    auto *nameRow = new QHBoxLayout;
    m_nameLabel = new QLabel(pnlControls);
    edtRuleName = BoundEditor<TDBTextEdit>("edtRuleName", "name");
    m_nameLabel->setBuddy(edtRuleName);
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(edtRuleName, 1);
    layout->addLayout(nameRow);

    auto listPanel = [this](const char16_t *name) {
        auto *panel = new QFrame(pnlControls);
        panel->setObjectName(QString::fromUtf16(name));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Base));
        panel->setPalette(palette);
        // Constructing the layout with the panel as parent installs it; addLine relies on this
        // when it casts the panel's layout to QVBoxLayout.
        new QVBoxLayout(panel);
        return panel;
    };
    // Each pair of choices is a group of its own.
    auto choice = [this](QRadioButton *&a, const char16_t *nameA, QRadioButton *&b, const char16_t *nameB) {
        // Qt makes radio buttons with a common parent exclusive. Without a box for each pair, all
        // four would form one group, and choosing an action mode would clear the condition mode.
        auto *box = new QWidget(pnlControls);
        auto *line = new QVBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        a = new QRadioButton(box);
        a->setObjectName(QString::fromUtf16(nameA));
        b = new QRadioButton(box);
        b->setObjectName(QString::fromUtf16(nameB));
        line->addWidget(a);
        line->addWidget(b);
        return box;
    };
    m_conditionsTitle = new QLabel(pnlControls);
    QWidget *conditionChoice = choice(rbApplyAll, u"rbApplyAll", rbApplyWhere, u"rbApplyWhere");
    pnlConditions = listPanel(u"pnlConditions");
    for (int param : kConditions)
        addLine(pnlConditions, param, false);
    m_actionsTitle = new QLabel(pnlControls);
    QWidget *actionChoice = choice(rbDoNotDownload, u"rbDoNotDownload", rbRunActions, u"rbRunActions");
    pnlActions = listPanel(u"pnlActions");
    for (int param : kActions)
        addLine(pnlActions, param, true);
    for (QWidget *w : std::initializer_list<QWidget *>{m_conditionsTitle, conditionChoice, pnlConditions,
                                                       m_actionsTitle, actionChoice, pnlActions})
        layout->addWidget(w);

    chFinal = BoundEditor<TDBCheckBox>("chFinal", "isfinal");
    chEnabled = BoundEditor<TDBCheckBox>("chEnabled", "enabled");
    m_descriptionLabel = new QLabel(pnlControls);
    mmDescription = BoundEditor<TDBMemo>("mmDescription", "Description");
    mmDescription->setMaximumHeight(70);
    for (QWidget *w : std::initializer_list<QWidget *>{chFinal, chEnabled, m_descriptionLabel, mmDescription})
        layout->addWidget(w);

    // Only switching on clears the conditions; the off signal arrives when the other button is
    // chosen. Passing RuleParamEmpty is not a set value, so SetParam does not jump back to
    // rbApplyWhere from inside this handler.
    connect(rbApplyAll, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        for (int param : kConditions)
            SetParam(param, RuleParamEmpty);
        AccountId = 0;
    });
    // The actions are cleared with their ids. Unticking the boxes here cannot choose rbRunActions
    // again, because the handler in addLine reacts to ticking alone.
    connect(rbDoNotDownload, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        for (int param : kActions) {
            SetParam(param, RuleParamEmpty);
            SetActionChecked(param, false);
        }
        FolderId = TemplateId = 0;
    });
    connect(chEnabled, &QCheckBox::toggled, this, &TfrmEmailRulesEdit::enableControls);
    // After the editors, which reread their state from the row on every change.
    connect(dsMainEdit, &morvane::db::DataSource::dataSetChanged, this, &TfrmEmailRulesEdit::enableControls);
    connect(dsMainEdit, &morvane::db::DataSource::recordChanged, this, &TfrmEmailRulesEdit::enableControls);
    connect(dsMainEdit, &morvane::db::DataSource::stateChanged, this, &TfrmEmailRulesEdit::enableControls);
    connect(dsMainEdit, &morvane::db::DataSource::rowChanged, this, &TfrmEmailRulesEdit::enableControls);
    connect(dsMainEdit, &morvane::db::DataSource::scrolled, this, &TfrmEmailRulesEdit::enableControls);

    frmPattern = new TfrmRulePatternEdit(this);
    frmGroup = new TfrmRuleGroupEdit(this);
    // A result of 0 or less means nothing was picked, and both arguments are then left as they
    // were. The name is read only after the pick, when the dictionary's current row is the picked
    // one.
    PickAccount = [](qint64 &id, QString &name) {
        const int picked = PickDictionaryRecord(kAccountDictionary, nullptr, {}, {}, true, false, false, id);
        if (picked <= 0)
            return false;
        id = picked;
        name = pickedName(kAccountDictionary, u"sendername"_s);
        return true;
    };
    PickTemplate = [](qint64 &id, QString &name) {
        const int picked = PickDictionaryRecord(kTemplateDictionary, nullptr, {}, {}, true, false, false, id);
        if (picked <= 0)
            return false;
        id = picked;
        name = pickedName(kTemplateDictionary, u"Name"_s);
        return true;
    };
    Folders = [] {
        std::vector<TRuleFolder> folders;
        if (!dmEmail)
            return folders;
        // The folders are opened only if they are not open yet. Column indexes are looked up once
        // and the rows read by number, so this loop does not move the current folder.
        DataSet &groups = *dmEmail->cdMailGroup;
        if (!groups.isActive())
            dmEmail->OpenFolders();
        const int id = groups.field(u"id"_s).index(), parent = groups.field(u"Parent_id"_s).index(),
                  name = groups.field(u"Name"_s).index(), code = groups.field(u"SysCode"_s).index();
        for (int row = 0; row < groups.rowCount(); ++row)
            folders.push_back({groups.valueAt(row, id).toLongLong(), groups.valueAt(row, parent),
                               groups.valueAt(row, name).toString(), groups.valueAt(row, code).toInt()});
        return folders;
    };
    FocusControl = edtRuleName;
    resize(520, 620);
    Retranslate();
    // Comes last because checking rbApplyAll fires its handler, which goes through all the
    // condition lines and needs them to exist.
    ResetParams();
}

void TfrmEmailRulesEdit::addLine(QFrame *panel, int param, bool withCheck)
{
    // Creates the map entry, and the reference stays valid while later lines are added, since
    // std::map does not move its elements.
    Line &line = m_lines[param];
    auto *row = new QHBoxLayout;
    if (withCheck) {
        line.check = new QCheckBox(panel);
        line.check->setObjectName(u"chAction"_s + QString::number(param));
        row->addWidget(line.check);
        // Unticking the last action leaves rbRunActions chosen; OK refuses that state later.
        connect(line.check, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                rbRunActions->setChecked(true);
        });
    }
    line.label = new QLabel(panel);
    line.label->setObjectName(u"lblParam"_s + QString::number(param));
    line.label->setTextFormat(Qt::RichText);
    line.label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target is the parameter number as text, so a click on the "From" line delivers
    // "3" and ends in ParamClicked(3).
    connect(line.label, &QLabel::linkActivated, this,
            [this](const QString &href) { ParamClicked(href.toInt()); });
    row->addWidget(line.label, 1);
    static_cast<QVBoxLayout *>(panel->layout())->addLayout(row);
    line.text = RuleParamEmpty;
}

void TfrmEmailRulesEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // mmDescription is the last of the widgets used below to be created, so once it exists the
    // others do too.
    if (!mmDescription)
        return;
    setWindowTitle(msg(u"Rules"_s));
    m_nameLabel->setText(msg(u"eRuleName:"_s));
    m_conditionsTitle->setText(msg(u"1. Select the conditions for rule:"_s));
    rbApplyAll->setText(msg(u"eApply for all incoming messages"_s));
    rbApplyWhere->setText(msg(u"eApply only for messages where:"_s));
    m_actionsTitle->setText(msg(u"2. Select the actions for rule:"_s));
    rbDoNotDownload->setText(msg(u"Do not download it from server"_s));
    rbRunActions->setText(msg(u"Run next actions:"_s));
    chFinal->setText(msg(u"Stop processing more rules"_s));
    chEnabled->setText(msg(u"Enable rule"_s));
    m_descriptionLabel->setText(msg(u"Description:"_s));
    // Each label holds its translated caption and its value in one string, so the whole line has
    // to be rebuilt.
    for (const auto &[param, line] : m_lines)
        showLine(param);
}

QString TfrmEmailRulesEdit::LineHtml(int param) const
{
    const auto it = m_lines.find(param);
    if (it == m_lines.end())
        return {};
    // The texts are the user's (patterns, folder and account names): never markup.
    return msg(QString::fromUtf16(lineKey(param))).toHtmlEscaped() + u" <a href=\""_s +
           QString::number(param) + u"\">"_s + it->second.text.toHtmlEscaped() + u"</a>"_s;
}

// at() throws for an unknown number; callers pass only keys that they took from the map or found
// in it.
void TfrmEmailRulesEdit::showLine(int param)
{
    m_lines.at(param).label->setText(LineHtml(param));
}

void TfrmEmailRulesEdit::ResetParams()
{
    // The lines are cleared directly and not left to the rbApplyAll handler: setChecked() on a
    // button that is already checked emits no signal, so nothing would be cleared then.
    for (auto &[param, line] : m_lines) {
        line.text = RuleParamEmpty;
        if (line.check)
            line.check->setChecked(false);
        showLine(param);
    }
    AccountId = FolderId = TemplateId = 0;
    rbApplyAll->setChecked(true);
    rbRunActions->setChecked(true);
}

void TfrmEmailRulesEdit::LoadRule(const DataSet &rule, const std::vector<TMailRuleDetail> &details)
{
    // Only parameters that the rule has are set below, so the rest must not keep values from the
    // rule shown before.
    ResetParams();
    auto text = [&](const char16_t *field) {
        const QString value = rule.field(QString::fromUtf16(field)).asString();
        return value.isEmpty() ? RuleParamEmpty : value;
    };
    auto id = [&](const char16_t *field) {
        const morvane::db::Field &f = rule.field(QString::fromUtf16(field));
        return f.isNull() ? 0 : f.asLargeInt();
    };
    if (rule.field(u"isentire"_s).asInteger() == 0) {
        // Chosen explicitly because SetParam does it only for a value that is set. A rule with
        // isentire 0 but no stored condition would otherwise appear to apply to all messages.
        rbApplyWhere->setChecked(true);
        // Detail kinds in this range have the same numbers as the parameters, so kind 4 goes
        // straight to rpSubject. The forward address is stored under rdForward and has to be
        // mapped to rpForward by hand.
        for (const TMailRuleDetail &detail : details)
            if (detail.Kind >= rpTo && detail.Kind <= rpText)
                SetParam(detail.Kind, detail.Pattern);
        SetParam(rpAccount, text(u"AccountName"));
    }
    if (rule.field(u"isaction"_s).asInteger() != 0) {
        for (const TMailRuleDetail &detail : details)
            if (detail.Kind == rdForward)
                SetParam(rpForward, detail.Pattern);
        SetParam(rpFolder, text(u"GroupName"));
        SetParam(rpTemplate, text(u"TemplateName"));
        rbRunActions->setChecked(true);
    } else {
        rbDoNotDownload->setChecked(true);
    }
    // The ids come after the radio buttons, whose handlers reset them: with isaction 0,
    // rbDoNotDownload has just set FolderId and TemplateId to 0.
    AccountId = id(u"account_id");
    FolderId = id(u"folder_id");
    TemplateId = id(u"template_id");
}

// An unknown number gives an empty string, a line without a value gives RuleParamEmpty; ParamSet
// takes both as not set.
QString TfrmEmailRulesEdit::ParamText(int param) const
{
    const auto it = m_lines.find(param);
    return it == m_lines.end() ? QString() : it->second.text;
}

bool TfrmEmailRulesEdit::ParamSet(int param) const
{
    const QString text = ParamText(param);
    return !text.isEmpty() && text != RuleParamEmpty;
}

void TfrmEmailRulesEdit::SetParam(int param, const QString &text)
{
    const auto it = m_lines.find(param);
    if (it == m_lines.end())
        return;
    it->second.text = text.isEmpty() ? RuleParamEmpty : text;
    showLine(param);
    // Setting a value also moves the choices around it. For example, SetParam(rpFolder, "Work")
    // ticks the folder's box, whose handler then chooses rbRunActions. Clearing a condition leaves
    // the radio buttons alone, so the user can fill in another one.
    const bool set = ParamSet(param);
    if (it->second.check)
        it->second.check->setChecked(set);
    else if (set)
        rbApplyWhere->setChecked(true);
}

bool TfrmEmailRulesEdit::ActionChecked(int param) const
{
    const auto it = m_lines.find(param);
    return it != m_lines.end() && it->second.check && it->second.check->isChecked();
}

void TfrmEmailRulesEdit::SetActionChecked(int param, bool checked)
{
    const auto it = m_lines.find(param);
    if (it != m_lines.end() && it->second.check)
        it->second.check->setChecked(checked);
}

void TfrmEmailRulesEdit::ParamClicked(int param)
{
    // A disabled rule, or a dialog that only shows it, sets nothing.
    const bool action = param == rpFolder || param == rpTemplate || param == rpForward;
    if (!(action ? pnlActions : pnlConditions)->isEnabled())
        return;
    switch (param) {
    case rpTo:
    case rpCopy:
    case rpFrom:
    case rpSubject:
    case rpText:
    case rpForward: {
        // Starts from the text on the line, which is RuleParamEmpty while nothing is set. The line
        // changes only if the dialog is accepted.
        QString pattern = ParamText(param);
        if (frmPattern->Execute(pattern))
            SetParam(param, pattern);
        break;
    }
    case rpAccount: {
        // The picker works on a copy, so a cancelled pick leaves AccountId and the name on the
        // line belonging together.
        qint64 id = AccountId;
        QString name;
        if (PickAccount && PickAccount(id, name)) {
            AccountId = id;
            SetParam(rpAccount, name);
        }
        break;
    }
    case rpFolder: {
        qint64 id = FolderId;
        QString name;
        // The folder list is built again for each click, so the picker receives the folders as
        // they are at that moment.
        if (Folders && frmGroup->Execute(Folders(), id, name)) {
            FolderId = id;
            SetParam(rpFolder, name);
        }
        break;
    }
    case rpTemplate: {
        qint64 id = TemplateId;
        QString name;
        if (PickTemplate && PickTemplate(id, name)) {
            TemplateId = id;
            SetParam(rpTemplate, name);
        }
        break;
    }
    default:
        break;
    }
}

void TfrmEmailRulesEdit::FormShow()
{
    // The default is written before the base shows the form, and only while the row is being
    // edited, since otherwise the field may not be set.
    DataSet *ds = dsMainEdit->dataSet();
    // A rule without the switch is enabled.
    if (editing(ds) && ds->field(u"enabled"_s).isNull())
        ds->field(u"enabled"_s).setValue(1);
    TfrmEditTemplate::FormShow();
    enableControls();
}

void TfrmEmailRulesEdit::enableControls()
{
    // chEnabled decides but is not in the list below, so a rule that is switched off can be
    // switched on again. The OK button's state covers a dialog that only shows the rule.
    const bool on = chEnabled->isChecked() && btnOK->isEnabled();
    for (QWidget *w :
         std::initializer_list<QWidget *>{edtRuleName, rbApplyAll, rbApplyWhere, pnlConditions,
                                          rbDoNotDownload, rbRunActions, pnlActions, chFinal, mmDescription})
        w->setEnabled(on);
}

void TfrmEmailRulesEdit::btnOKClick()
{
    // Both checks come before the first write, so a refused OK leaves the row and dmEmail
    // untouched and the dialog open.
    const bool where = rbApplyWhere->isChecked();
    bool anyCondition = false;
    for (int param : kConditions)
        anyCondition = anyCondition || ParamSet(param);
    if (where && !anyCondition) {
        MessageDlgEx(msg(u"msgNeedToSetConditions"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    const bool run = rbRunActions->isChecked();
    // At least one ticked action needs a value, and no ticked action may lack one. With the folder
    // set to "Work" and forward ticked but still "(...)", both flags are true and OK is refused.
    // Text on an unticked line does not count.
    bool checkedWithValue = false, checkedWithout = false;
    for (int param : kActions) {
        if (!ActionChecked(param))
            continue;
        (ParamSet(param) ? checkedWithValue : checkedWithout) = true;
    }
    if (run && (!checkedWithValue || checkedWithout)) {
        MessageDlgEx(msg(u"msgNeedToSetActions"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    DataSet *ds = dsMainEdit->dataSet();
    if (editing(ds)) {
        // The column is the reverse of the choice: conditions give 0, all messages give 1.
        ds->field(u"isentire"_s).setValue(where ? 0 : 1);
        ds->field(u"isaction"_s).setValue(run ? 1 : 0);
        // The tick decides, not the remembered id: with FolderId 7 and the box unticked, null is
        // stored.
        ds->field(u"folder_id"_s).setValue(ActionChecked(rpFolder) ? idOrNull(FolderId) : QVariant());
        ds->field(u"template_id"_s).setValue(ActionChecked(rpTemplate) ? idOrNull(TemplateId) : QVariant());
        // The account line has no check box, so its text shows whether the id counts.
        ds->field(u"account_id"_s).setValue(ParamSet(rpAccount) ? idOrNull(AccountId) : QVariant());
        if (ds->field(u"enabled"_s).isNull())
            ds->field(u"enabled"_s).setValue(1);
    }
    if (dmEmail) {
        std::vector<TMailRuleDetail> details;
        for (int param : {rpTo, rpCopy, rpFrom, rpSubject, rpText})
            if (ParamSet(param))
                details.push_back({param, ParamText(param)});
        // The forward address follows the conditions under its own kind. With rbDoNotDownload
        // chosen its box is already unticked, so no address is added.
        if (ActionChecked(rpForward))
            details.push_back({rdForward, ParamText(rpForward)});
        dmEmail->RuleDetailsToSave = std::move(details);
        // Set even when the vector is empty, so a rule that lost its last pattern still requests a
        // write. It must be in place before the base call, which continues the OK.
        dmEmail->SaveRuleDetails = true;
    }
    TfrmEditTemplate::btnOKClick();
}
