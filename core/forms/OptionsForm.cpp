/*
 * Builds the options dialog in code and moves its settings between registry, editors and a plain
 * value struct. The constructor creates the pages and fills in defaults, while stored values
 * arrive through LoadSettings, which has to be called separately. From then on a change in an
 * editor runs publishValues, which refreshes m_values, and the row colour, calendar, tree and
 * additional info hooks installed by the constructor read that struct. OK writes the editors to
 * the registry, and closing with another result reloads them from it, which undoes edits that were
 * already published. Mail settings go a different way: they live in a TMailOptions object and
 * change there on saving or loading.
 */
#include "OptionsForm.h"

#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "MailOptions.h"
#include "ModalResult.h"
#include "OptionValues.h"
#include "RegistryError.h"
#include "RegistryRoutines.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "ServiceRoutinesTimeView.h"
#include "Translator.h"
#include "TreeDictionaryTemplate.h"
#include "WebPageControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;
using morvane::registry::Registry;

// The registered dialog, null when there is none. Assign it through SetOptionsForm, so that this
// pointer and the current option values change together; constructing a dialog does not register
// it.
TfrmOptions *frmOptions = nullptr;

namespace {

// Parent path with a trailing backslash, to which the load and save methods append HomePage,
// Global, Task or Checker.
const QString optionsKey = ProgramRegistryKey + u"\\Options\\"_s;
// Used both to write and to parse the sale date editors, so it has to agree with the mask
// 99.99.9999 in dateEditor. The doubled dd and MM supply the leading zeros the mask needs: 5 March
// 2024 becomes 05.03.2024.
const QString dateFormat = u"dd.MM.yyyy"_s;

// Narrows the Qt call, with its extra default parameters, to the signature a FolderChooser takes.
// A cancelled dialog gives an empty string, which the click handler reads as no change.
QString chooseFolder(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

QString chooseFile(QWidget *parent, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

// One chooser shared by every dialog. As a function-local static it is built on first use, so
// setFolderChooser can replace it before a dialog exists.
TfrmOptions::FolderChooser &folderChooser()
{
    static TfrmOptions::FolderChooser chooser = chooseFolder;
    return chooser;
}

TfrmOptions::FileChooser &fileChooser()
{
    static TfrmOptions::FileChooser chooser = chooseFile;
    return chooser;
}

// Gives a folder exactly one closing slash when it has none: C:/Temp becomes C:/Temp/, while the
// root C:/ stays as it is. Testing for the forward slash is enough for Qt's folder dialog, which
// returns paths in that form.
QString withSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A missing value leaves the box untouched. The loaders rely on this: what setDefaults put there
// is the answer for anything the registry does not hold.
void readBool(Registry &registry, const QString &name, QCheckBox *box)
{
    if (const auto value = ReadSettingBool(registry, name))
        box->setChecked(*value);
}

// Same rule for a missing value as readBool. A stored number outside the box's range is clamped by
// setValue, so an AlarmCheckInterval of 0 shows as 1, and the next save writes 1 back.
void readInteger(Registry &registry, const QString &name, QSpinBox *box)
{
    if (const auto value = ReadSettingInteger(registry, name))
        box->setValue(*value);
}

// Takes the time part and ignores the date, which is the counterpart of timeOfDay on the saving
// side.
QTime readTime(Registry &registry, const QString &name, QTime fallback)
{
    const auto value = ReadSettingDateTime(registry, name);
    return value ? value->time() : fallback;
}

// The registry value is a date with a time, so a bare time needs some date to go with it. 30
// December 1899 is day zero of OLE dates, where 09:00 on that day is the plain fraction 0.375.
QDateTime timeOfDay(QTime time)
{
    return QDateTime(QDate(1899, 12, 30), time);
}

// The object name matters beyond lookup: loadChecker and SaveSettings use it as the registry value
// name for the duplicate check boxes, so renaming one of those loses its stored setting.
QCheckBox *checkBox(const QString &name, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

QToolButton *ellipsisButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(u"..."_s);
    return button;
}

// The range also guards loading, because setValue clamps to it. Set it before a value is assigned,
// or Qt's default limits of 0 to 99 would cut the value first.
QSpinBox *spinBox(const QString &name, int minimum, int maximum, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    return box;
}

// The mask forces the digits and dots but not a real calendar date, so 31.02.2024 can be typed;
// checkSaleDate deals with that afterwards.
QLineEdit *dateEditor(const QString &name, QWidget *parent)
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(name);
    editor->setInputMask(u"99.99.9999"_s);
    return editor;
}

QTimeEdit *timeEditor(const QString &name, QWidget *parent)
{
    auto *editor = new QTimeEdit(parent);
    editor->setObjectName(name);
    editor->setDisplayFormat(u"HH:mm"_s);
    return editor;
}

} // namespace

// Swaps the folder dialog for all instances and returns the previous chooser, so a caller can put
// it back later. An empty function restores the standard Qt dialog, which keeps the stored chooser
// callable at all times.
TfrmOptions::FolderChooser TfrmOptions::setFolderChooser(FolderChooser chooser)
{
    return std::exchange(folderChooser(), chooser ? std::move(chooser) : FolderChooser(chooseFolder));
}

TfrmOptions::FileChooser TfrmOptions::setFileChooser(FileChooser chooser)
{
    return std::exchange(fileChooser(), chooser ? std::move(chooser) : FileChooser(chooseFile));
}

// A null mailOptions means the program-wide MailOptions() object. The object is not copied, so it
// must outlive the dialog, and saving here changes it for its other users too.
TfrmOptions::TfrmOptions(QWidget *parent, TMailOptions *mailOptions)
    : TfrmEditTemplate(parent), m_mail(mailOptions ? mailOptions : &MailOptions())
{
    setObjectName(u"frmOptions"_s);
    // Has to come first: setDefaults, Retranslate and publishValues all dereference the widgets
    // created here. Even setDefaults publishes, since setPhoneType does so while the phone lists
    // are empty.
    buildPages();
    setDefaults();
    // Needed although the toggled signals are connected to the same method: a box that starts
    // unchecked and is set to unchecked emits nothing, and its editors would stay enabled.
    updateMailEditors();
    // Virtual calls do not reach derived classes from a constructor; the qualified name makes it
    // plain that this version runs.
    TfrmOptions::Retranslate();

    // Every edit reaches the values at once, as the rest of the program reads them while the
    // dialog lives.
    for (auto *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, &TfrmOptions::publishValues);
    // A widget added to buildPages is picked up by these searches without more wiring, but its
    // value still has to be copied in publishValues.
    for (auto *box : findChildren<QSpinBox *>())
        connect(box, &QSpinBox::valueChanged, this, &TfrmOptions::publishValues);
    // The search is recursive and also finds the line edits inside spin boxes and time editors.
    // The extra calls do no harm, because publishValues copies everything afresh each time.
    for (auto *editor : findChildren<QLineEdit *>())
        connect(editor, &QLineEdit::textChanged, this, &TfrmOptions::publishValues);
    for (auto *box : findChildren<QComboBox *>())
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmOptions::publishValues);
    for (auto *editor : findChildren<QTimeEdit *>())
        connect(editor, &QTimeEdit::timeChanged, this, &TfrmOptions::publishValues);
    // The connections were made after the defaults were set, so those changes were not reported;
    // this call brings m_values in line with the editors.
    publishValues();

    // The seams read the values while the dialog lives and fall back to what they had before.
    QPointer<TfrmOptions> self(this);
    using morvane::core::OptionValues;
    // Builds a reader for one boolean of m_values, chosen by member pointer. The QPointer turns
    // null when the dialog is gone, so a copy of the function kept elsewhere falls back to the
    // earlier one instead of reading a destroyed object.
    const auto checked = [self](bool OptionValues::*value, std::function<bool()> fallback) {
        return [self, value, fallback] { return self ? self->m_values.*value : fallback(); };
    };
    // These are references to shared settings, so the assignments below take effect for the whole
    // program, not just for this dialog.
    TRowColorSettings &rows = RowColorSettings();
    TTimeViewSettings &week = TimeViewSettings();
    TTreeDictionarySettings &trees = TreeDictionarySettings();
    std::function<bool()> &addInfo = ForceOpenAdditionalInfoOption();
    // Must run before the hooks are replaced: the captures copy the functions as they stand now.
    // Taken later, they would copy this dialog's own readers, and the destructor would restore
    // nothing.
    m_restoreSeams = [rows = rows.overdueHighlight, days = week.workDay, start = week.startTime,
                      end = week.endTime, trees = trees.expandFirstLevel, addInfo] {
        RowColorSettings().overdueHighlight = rows;
        TimeViewSettings().workDay = days;
        TimeViewSettings().startTime = start;
        TimeViewSettings().endTime = end;
        TreeDictionarySettings().expandFirstLevel = trees;
        ForceOpenAdditionalInfoOption() = addInfo;
    };
    // The old function is passed by value before the assignment happens, so the new one wraps the
    // old one and does not call itself.
    rows.overdueHighlight = checked(&OptionValues::highlightDelayed, rows.overdueHighlight);
    trees.expandFirstLevel = checked(&OptionValues::expandTree, trees.expandFirstLevel);
    addInfo = checked(&OptionValues::activateAddInfo, addInfo);
    // Days are counted 1 to 7 here but stored at 0 to 6: day 1 reads workDay[0], the box captioned
    // Monday, and day 7 reads workDay[6], Sunday. A number outside that range, such as 0 or 8,
    // goes to the earlier function and so does not index past the array.
    week.workDay = [self, fallback = week.workDay](int day) {
        if (!self || day < 1 || day > 7)
            return fallback(day);
        return self->m_values.workDay[day - 1];
    };
    week.startTime = [self, fallback = week.startTime] {
        return self ? self->m_values.startTime : fallback();
    };
    week.endTime = [self, fallback = week.endTime] { return self ? self->m_values.endTime : fallback(); };
}

// The hooks go back first, while the object is still whole. If this dialog is the registered one,
// it is also withdrawn, since the current options would otherwise keep pointing at values that
// belong to a destroyed form; another registered dialog is left alone.
TfrmOptions::~TfrmOptions()
{
    m_restoreSeams();
    if (frmOptions == this)
        SetOptionsForm(nullptr);
}

// Hands out the address of the form's values, not a copy, so later edits are seen without
// registering again. Ownership stays with the caller; null withdraws both the form and the values.
void SetOptionsForm(TfrmOptions *form)
{
    frmOptions = form;
    morvane::core::SetCurrentOptions(form ? &form->Values() : nullptr);
}

// Copies every editor it covers on every call, so it does not matter which signal triggered it.
// Mail settings are left out, as they travel through loadMail and saveMail.
void TfrmOptions::publishValues()
{
    morvane::core::OptionValues &v = m_values;
    v.autoCalcSale = cbGlobalAutoCalcSale->isChecked();
    v.tempPath = edtTempPath->text();
    v.fileEdit = cbFileEdit->isChecked();
    v.highlightDelayed = cbHighLightDelayed->isChecked();
    v.onlyWithFilter = cbFilter->isChecked();
    v.startTaskTimer = cbStartTaskTimer->isChecked();
    v.activateAddInfo = dxActivateAddInfo->isChecked();
    v.reportDialogSelectAll = cbReportDialogSelectAll->isChecked();
    v.expandTree = dxExpandTree->isChecked();
    v.checkTaskStatus = dxCheckTaskStatus->isChecked();
    v.checkGotoRecord = dxCheckGotoRecord->isChecked();
    for (int i = 0; i < 4; ++i)
        v.defaultPhoneType[i] = DefaultPhoneType(i + 1);
    // The number of days goes out as an integer, but the two sale dates below go out as the
    // editor's text, so a reader has to parse dd.MM.yyyy and may meet a date that is still being
    // typed.
    v.homeDateRange = seHPDateRange->value();
    v.saleDateBegin = edtSaleDateBegin->text();
    v.saleDateEnd = edtSaleDateEnd->text();
    v.dueSales = dxDueSales->isChecked();
    v.dueTask = dxDueTask->isChecked();
    v.checkName = dxCheckFIO->isChecked();
    v.checkPhone = dxCheckPhone->isChecked();
    v.checkEmail = dxCheckEmail->isChecked();
    v.checkCompanyName = dxCheckCompanyName->isChecked();
    v.checkCompanyPhone = dxCheckCompanyPhone->isChecked();
    v.checkCompanyEmail = dxCheckCompanyEmail->isChecked();
    v.alarmCheckInterval = edtAlarmCheckInterval->value();
    v.alarmFileName = edtAlarmFileName->text();
    for (int i = 0; i < 7; ++i)
        v.workDay[i] = ch[i]->isChecked();
    v.startTime = edtStartTime->time();
    v.endTime = edtEndTime->time();
}

// Creates the pages in tab order, which is also the meaning of the index given to Execute: 0 is
// General, 1 Phones, 2 E-mail. Widgets get their page as parent and are freed with it. Captions
// stay empty until Retranslate.
void TfrmOptions::buildPages()
{
    pcOptions = new TWebPageControl(pnlControls);
    pcOptions->setObjectName(u"pcOptions"_s);
    auto *controls = new QVBoxLayout(pnlControls);
    controls->addWidget(pcOptions);
    const auto page = [this](const QString &name) {
        auto *sheet = new TWebTabSheet(pcOptions);
        sheet->setObjectName(name);
        return sheet;
    };

    tsGeneral = page(u"tsGeneral"_s);
    cbGlobalAutoCalcSale = checkBox(u"cbGlobalAutoCalcSale"_s, tsGeneral);
    lblTempPath = new QLabel(tsGeneral);
    edtTempPath = new QLineEdit(tsGeneral);
    edtTempPath->setObjectName(u"edtTempPath"_s);
    // QLineEdit applies this limit to setText as well as to typing, so a longer path from the
    // registry is cut to 2048 characters.
    edtTempPath->setMaxLength(2048);
    btnTempPath = ellipsisButton(u"btnTempPath"_s, tsGeneral);
    cbFileEdit = checkBox(u"cbFileEdit"_s, tsGeneral);
    cbHighLightDelayed = checkBox(u"cbHighLightDelayed"_s, tsGeneral);
    cbFilter = checkBox(u"cbFilter"_s, tsGeneral);
    cbStartTaskTimer = checkBox(u"cbStartTaskTimer"_s, tsGeneral);
    dxActivateAddInfo = checkBox(u"dxActivateAddInfo"_s, tsGeneral);
    cbReportDialogSelectAll = checkBox(u"cbReportDialogSelectAll"_s, tsGeneral);
    dxExpandTree = checkBox(u"dxExpandTree"_s, tsGeneral);
    {
        auto *box = new QVBoxLayout(tsGeneral);
        box->addWidget(cbGlobalAutoCalcSale);
        box->addWidget(lblTempPath);
        auto *path = new QHBoxLayout;
        path->addWidget(edtTempPath, 1);
        path->addWidget(btnTempPath);
        box->addLayout(path);
        for (QWidget *w :
             std::initializer_list<QWidget *>{cbFileEdit, cbHighLightDelayed, cbFilter, cbStartTaskTimer,
                                              dxActivateAddInfo, cbReportDialogSelectAll, dxExpandTree})
            box->addWidget(w);
        box->addStretch();
    }
    // The chooser is fetched at the moment of the click, so a replacement made after the dialog
    // was built is used. Cancelling keeps the old path.
    connect(btnTempPath, &QToolButton::clicked, this, [this] {
        const QString folder = folderChooser()(this, u"Выберите каталог"_s);
        if (!folder.isEmpty())
            edtTempPath->setText(withSeparator(folder));
    });

    tsPhones = page(u"tsPhones"_s);
    lblDefaultTypes = new QLabel(tsPhones);
    {
        auto *box = new QVBoxLayout(tsPhones);
        box->addWidget(lblDefaultTypes);
        auto *grid = new QFormLayout;
        for (int i = 0; i < 4; ++i) {
            lblPhone[i] = new QLabel(tsPhones);
            edtPhoneDesc[i] = new QComboBox(tsPhones);
            edtPhoneDesc[i]->setObjectName(u"edtPhoneDesc"_s + QString::number(i + 1));
            grid->addRow(lblPhone[i], edtPhoneDesc[i]);
        }
        box->addLayout(grid);
        box->addStretch();
    }

    tsEmail = page(u"tsEmail"_s);
    cbUseInternalMailClient = checkBox(u"cbUseInternalMailClient"_s, tsEmail);
    cbAutoCheck = checkBox(u"cbAutoCheck"_s, tsEmail);
    edtCheckPeriod = spinBox(u"edtCheckPeriod"_s, 1, 1440, tsEmail);
    lblReadedTime = new QLabel(tsEmail);
    edtReadedTime = spinBox(u"edtReadedTime"_s, 0, 3600, tsEmail);
    cbNewMailAlarm = checkBox(u"cbNewMailAlarm"_s, tsEmail);
    edtNewMailAlarmFileName = new QLineEdit(tsEmail);
    edtNewMailAlarmFileName->setObjectName(u"edtNewMailAlarmFileName"_s);
    btnNewMailAlarmFile = ellipsisButton(u"btnNewMailAlarmFile"_s, tsEmail);
    cdNewMailTrayToolTip = checkBox(u"cdNewMailTrayToolTip"_s, tsEmail);
    {
        auto *box = new QVBoxLayout(tsEmail);
        box->addWidget(cbUseInternalMailClient);
        auto *check = new QHBoxLayout;
        check->addWidget(cbAutoCheck);
        check->addWidget(edtCheckPeriod);
        check->addStretch();
        box->addLayout(check);
        auto *read = new QHBoxLayout;
        read->addWidget(lblReadedTime);
        read->addWidget(edtReadedTime);
        read->addStretch();
        box->addLayout(read);
        box->addWidget(cbNewMailAlarm);
        auto *sound = new QHBoxLayout;
        sound->addWidget(edtNewMailAlarmFileName, 1);
        sound->addWidget(btnNewMailAlarmFile);
        box->addLayout(sound);
        box->addWidget(cdNewMailTrayToolTip);
        box->addStretch();
    }
    // Typing and loading both end in toggled, so the dependent editors follow the box whichever
    // way it changes.
    connect(cbAutoCheck, &QCheckBox::toggled, this, [this] { updateMailEditors(); });
    connect(cbNewMailAlarm, &QCheckBox::toggled, this, [this] { updateMailEditors(); });

    tsAdditional = page(u"tsAdditional"_s);
    lblHPDateRange = new QLabel(tsAdditional);
    seHPDateRange = spinBox(u"seHPDateRange"_s, 0, 366, tsAdditional);
    lblHPDateRangeDays = new QLabel(tsAdditional);
    lblSaleDateBegin = new QLabel(tsAdditional);
    edtSaleDateBegin = dateEditor(u"edtSaleDateBegin"_s, tsAdditional);
    lblSaleDateEnd = new QLabel(tsAdditional);
    edtSaleDateEnd = dateEditor(u"edtSaleDateEnd"_s, tsAdditional);
    dxDueSales = checkBox(u"dxDueSales"_s, tsAdditional);
    dxDueTask = checkBox(u"dxDueTask"_s, tsAdditional);
    lblCheckContact = new QLabel(tsAdditional);
    dxCheckFIO = checkBox(u"dxCheckFIO"_s, tsAdditional);
    dxCheckPhone = checkBox(u"dxCheckPhone"_s, tsAdditional);
    dxCheckEmail = checkBox(u"dxCheckEmail"_s, tsAdditional);
    lblCheckCompany = new QLabel(tsAdditional);
    dxCheckCompanyName = checkBox(u"dxCheckCompanyName"_s, tsAdditional);
    dxCheckCompanyPhone = checkBox(u"dxCheckCompanyPhone"_s, tsAdditional);
    dxCheckCompanyEmail = checkBox(u"dxCheckCompanyEmail"_s, tsAdditional);
    {
        auto *box = new QVBoxLayout(tsAdditional);
        auto *range = new QHBoxLayout;
        range->addWidget(lblHPDateRange);
        range->addWidget(seHPDateRange);
        range->addWidget(lblHPDateRangeDays);
        range->addStretch();
        box->addLayout(range);
        auto *dates = new QHBoxLayout;
        dates->addWidget(lblSaleDateBegin);
        dates->addWidget(edtSaleDateBegin);
        dates->addWidget(lblSaleDateEnd);
        dates->addWidget(edtSaleDateEnd);
        dates->addStretch();
        box->addLayout(dates);
        for (QWidget *w : std::initializer_list<QWidget *>{
                 dxDueSales, dxDueTask, lblCheckContact, dxCheckFIO, dxCheckPhone, dxCheckEmail,
                 lblCheckCompany, dxCheckCompanyName, dxCheckCompanyPhone, dxCheckCompanyEmail})
            box->addWidget(w);
        box->addStretch();
    }
    // The check waits for editingFinished instead of textChanged, as a date is invalid during most
    // of its typing and would be replaced under the user's hands.
    for (QLineEdit *editor : {edtSaleDateBegin, edtSaleDateEnd})
        connect(editor, &QLineEdit::editingFinished, this, [this, editor] { checkSaleDate(editor); });

    tsTask = page(u"tsTask"_s);
    lblAlarmCheckInterval = new QLabel(tsTask);
    edtAlarmCheckInterval = spinBox(u"edtAlarmCheckInterval"_s, 1, 3600, tsTask);
    lblAlarmCheckIntervalMin = new QLabel(tsTask);
    lblAlarmFileName = new QLabel(tsTask);
    edtAlarmFileName = new QLineEdit(tsTask);
    edtAlarmFileName->setObjectName(u"edtAlarmFileName"_s);
    btnAlarmFile = ellipsisButton(u"btnAlarmFile"_s, tsTask);
    lblWorkWeek = new QLabel(tsTask);
    // Index 0 is Monday and carries the name ch1, index 6 is Sunday and carries ch7. The captions,
    // the defaults, the registry names and workDay all depend on this order.
    for (int i = 0; i < 7; ++i)
        ch[i] = checkBox(u"ch"_s + QString::number(i + 1), tsTask);
    lblStartTime = new QLabel(tsTask);
    edtStartTime = timeEditor(u"edtStartTime"_s, tsTask);
    lblEndTime = new QLabel(tsTask);
    edtEndTime = timeEditor(u"edtEndTime"_s, tsTask);
    {
        auto *box = new QVBoxLayout(tsTask);
        auto *interval = new QHBoxLayout;
        interval->addWidget(lblAlarmCheckInterval);
        interval->addWidget(edtAlarmCheckInterval);
        interval->addWidget(lblAlarmCheckIntervalMin);
        interval->addStretch();
        box->addLayout(interval);
        box->addWidget(lblAlarmFileName);
        auto *sound = new QHBoxLayout;
        sound->addWidget(edtAlarmFileName, 1);
        sound->addWidget(btnAlarmFile);
        box->addLayout(sound);
        box->addWidget(lblWorkWeek);
        auto *days = new QHBoxLayout;
        for (QCheckBox *day : ch)
            days->addWidget(day);
        days->addStretch();
        box->addLayout(days);
        auto *hours = new QHBoxLayout;
        hours->addWidget(lblStartTime);
        hours->addWidget(edtStartTime);
        hours->addWidget(lblEndTime);
        hours->addWidget(edtEndTime);
        hours->addStretch();
        box->addLayout(hours);
        box->addStretch();
    }
    // Shared by the reminder and the new mail sound buttons. The connected lambdas below copy it
    // by value, since this local is gone once buildPages returns.
    const auto chooseSound = [this](QLineEdit *editor) {
        const QString file = fileChooser()(this, u"Wav - file (*.wav)"_s);
        if (!file.isEmpty())
            editor->setText(file);
    };
    connect(btnAlarmFile, &QToolButton::clicked, this, [=, this] { chooseSound(edtAlarmFileName); });
    connect(btnNewMailAlarmFile, &QToolButton::clicked, this,
            [=, this] { chooseSound(edtNewMailAlarmFileName); });

    tsConfirmation = page(u"tsConfirmation"_s);
    dxCheckTaskStatus = checkBox(u"dxCheckTaskStatus"_s, tsConfirmation);
    dxCheckGotoRecord = checkBox(u"dxCheckGotoRecord"_s, tsConfirmation);
    {
        auto *box = new QVBoxLayout(tsConfirmation);
        box->addWidget(dxCheckTaskStatus);
        box->addWidget(dxCheckGotoRecord);
        box->addStretch();
    }
    pcOptions->SetActivePage(tsGeneral);
    resize(560, 440);
}

// Sets all captions again and keeps no state, so it can run repeatedly when the language changes.
// A new caption belongs here, not in buildPages. The strings are the keys handed to msg, so their
// spelling, including the trailing blank in one of them, is part of the lookup.
void TfrmOptions::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"General settings"_s));
    tsGeneral->SetCaption(msg(u"General"_s));
    tsPhones->SetCaption(msg(u"Phones"_s));
    tsEmail->SetCaption(msg(u"E-mail"_s));
    tsAdditional->SetCaption(msg(u"Additional"_s));
    tsTask->SetCaption(msg(u"dTask"_s));
    tsConfirmation->SetCaption(msg(u"Confirmation"_s));

    cbGlobalAutoCalcSale->setText(msg(u"AutoCalcSum"_s));
    lblTempPath->setText(msg(u"Temporary files folder"_s));
    cbFileEdit->setText(msg(u"DetectFileDoubleClick"_s));
    cbHighLightDelayed->setText(msg(u"ShowoverdueTaskAndSale"_s));
    cbFilter->setText(msg(u"ShowDataOnlyWithFilter"_s));
    cbStartTaskTimer->setText(msg(u"ShowTimerIconInTray"_s));
    dxActivateAddInfo->setText(msg(u"ForceOpenAdditionalInfo"_s));
    cbReportDialogSelectAll->setText(msg(u"ReportDialogSelectAll"_s));
    dxExpandTree->setText(msg(u"Expand first level of groups tree"_s));

    lblDefaultTypes->setText(msg(u"Default types"_s));
    // The number is put in before the lookup, so four separate keys are asked for, Phone 1: to
    // Phone 4:, and not one pattern.
    for (int i = 0; i < 4; ++i)
        lblPhone[i]->setText(msg(u"Phone %1:"_s.arg(i + 1)));

    cbUseInternalMailClient->setText(msg(u"Use internal e-mail client"_s));
    cbAutoCheck->setText(msg(u"Periodical checking each"_s));
    lblReadedTime->setText(msg(u"Mark message as read when it is being read for:"_s));
    cbNewMailAlarm->setText(msg(u"Play sound when new mail arrives"_s));
    cdNewMailTrayToolTip->setText(msg(u"Show tooltip in system tray when new mail arrives"_s));

    lblHPDateRange->setText(msg(u"Show contact events "_s));
    lblHPDateRangeDays->setText(msg(u"day(s) before it appear"_s));
    lblSaleDateBegin->setText(msg(u"Show projects from"_s));
    lblSaleDateEnd->setText(msg(u"to:"_s));
    dxDueSales->setText(msg(u"Always show overdue projects"_s));
    dxDueTask->setText(msg(u"Always show overdue tasks"_s));
    lblCheckContact->setText(msg(u"When create new contact check dublicate by:"_s));
    dxCheckFIO->setText(msg(u"Last name and First name"_s));
    dxCheckPhone->setText(msg(u"Phone numbers"_s));
    dxCheckEmail->setText(msg(u"E-mail"_s));
    lblCheckCompany->setText(msg(u"When create new company check dublicate by:"_s));
    dxCheckCompanyName->setText(msg(u"Name"_s));
    dxCheckCompanyPhone->setText(msg(u"Phone numbers"_s));
    dxCheckCompanyEmail->setText(msg(u"E-mail"_s));

    lblAlarmCheckInterval->setText(msg(u"Reminder interval"_s));
    lblAlarmCheckIntervalMin->setText(msg(u"min."_s));
    lblAlarmFileName->setText(msg(u"Reminder sound:"_s));
    lblWorkWeek->setText(msg(u"Calendar work week"_s));
    // Listed in the same Monday-first order as ch; moving an entry would caption the wrong day
    // while the stored values stay where they are.
    static const char *const dayKeys[7] = {"DayShortMonday",   "DayShortTuesday", "DayShortWednesday",
                                           "DayShortThursday", "DayShortFriday",  "DayShortSaturday",
                                           "DayShortSunday"};
    for (int i = 0; i < 7; ++i)
        ch[i]->setText(msg(QString::fromLatin1(dayKeys[i])));
    lblStartTime->setText(msg(u"Start time:"_s));
    lblEndTime->setText(msg(u"End time:"_s));

    dxCheckTaskStatus->setText(msg(u"Send notification when task status changed"_s));
    dxCheckGotoRecord->setText(msg(u"Move to record if it's not created in current section"_s));
}

// Gives every setting a known state without reading the registry. It is the first step of each
// load as well as part of construction, so a new editor needs its default here or a reload keeps
// its last value.
void TfrmOptions::setDefaults()
{
    cbGlobalAutoCalcSale->setChecked(false);
    edtTempPath->clear();
    cbFileEdit->setChecked(true);
    cbHighLightDelayed->setChecked(false);
    cbFilter->setChecked(false);
    cbStartTaskTimer->setChecked(true);
    dxActivateAddInfo->setChecked(false);
    cbReportDialogSelectAll->setChecked(true);
    dxExpandTree->setChecked(true);
    for (int i = 0; i < 4; ++i)
        setPhoneType(i + 1, -1);
    // Mail has no defaults of its own here; the editors show what m_mail holds at this moment.
    // LoadSettings calls this again after m_mail has been read.
    loadMail();
    seHPDateRange->setValue(7);
    // The default period is the whole current year: opened in 2024, it runs from 01.01.2024 to
    // 31.12.2024.
    const int year = QDate::currentDate().year();
    edtSaleDateBegin->setText(QDate(year, 1, 1).toString(dateFormat));
    edtSaleDateEnd->setText(QDate(year, 12, 31).toString(dateFormat));
    for (QCheckBox *box : {dxDueSales, dxDueTask, dxCheckFIO, dxCheckPhone, dxCheckEmail, dxCheckCompanyName,
                           dxCheckCompanyPhone, dxCheckCompanyEmail, dxCheckTaskStatus, dxCheckGotoRecord})
        box->setChecked(true);
    edtAlarmCheckInterval->setValue(1);
    edtAlarmFileName->setText(ProgramFolder() + u"Reminder.wav"_s);
    // Checks indexes 0 to 4, Monday to Friday, and clears the weekend.
    for (int i = 0; i < 7; ++i)
        ch[i]->setChecked(i < 5);
    edtStartTime->setTime(QTime(9, 0));
    edtEndTime->setTime(QTime(18, 0));
}

void TfrmOptions::LoadSettings()
{
    // Every load starts from the defaults, so a value removed since the last load is not kept.
    setDefaults();
    loadHomePage();
    loadGlobal();
    loadTask();
    loadChecker();
    // m_mail has to be read before loadMail copies it into the editors; the other way round they
    // would show the previous mail settings.
    m_mail->LoadMailOptions();
    loadMail();
    updateMailEditors();
}

// The key object is not used by name, but the reads through r depend on it having opened the
// HomePage key, so it is declared first and kept for the whole method.
void TfrmOptions::loadHomePage()
{
    TOpenRegistryKey key(ProgramRegistry(), optionsKey + u"HomePage"_s);
    Registry &r = ProgramRegistry();
    readInteger(r, u"DateRange"_s, seHPDateRange);
    const int year = QDate::currentDate().year();
    // Pairs each value name with its editor and its replacement date. A missing or invalid stored
    // date falls back to the first or last day of the current year, and a stored time part is
    // dropped.
    const auto dates = {std::pair{u"SaleDateBegin"_s, std::pair{edtSaleDateBegin, QDate(year, 1, 1)}},
                        std::pair{u"SaleDateEnd"_s, std::pair{edtSaleDateEnd, QDate(year, 12, 31)}}};
    for (const auto &[name, target] : dates) {
        const auto value = ReadSettingDateTime(r, name);
        const QDate date = value ? value->date() : QDate();
        target.first->setText((date.isValid() ? date : target.second).toString(dateFormat));
    }
    readBool(r, u"DueSales"_s, dxDueSales);
    readBool(r, u"DueTask"_s, dxDueTask);
}

void TfrmOptions::loadGlobal()
{
    TOpenRegistryKey key(ProgramRegistry(), optionsKey + u"Global"_s);
    Registry &r = ProgramRegistry();
    readBool(r, u"AutoCalcSaleSum"_s, cbGlobalAutoCalcSale);
    // With no stored path, the program's default folder is worked out instead, and a failure there
    // is shown to the user. The load then goes on with whatever path came back.
    if (const auto path = ReadSettingString(r, u"TempPath"_s)) {
        edtTempPath->setText(*path);
    } else {
        QString error;
        edtTempPath->setText(DefaultTempFolder(&error));
        if (!error.isEmpty())
            MessageDlgEx(error, mtError, {mbOK}, 0, mbOK);
    }
    readBool(r, u"FileEdit"_s, cbFileEdit);
    readBool(r, u"HighLightDelayed"_s, cbHighLightDelayed);
    readBool(r, u"Filter"_s, cbFilter);
    readBool(r, u"cbStartTaskTimer"_s, cbStartTaskTimer);
    readBool(r, u"dxActivateAddInfo"_s, dxActivateAddInfo);
    readBool(r, u"ReportDialogSelectAll"_s, cbReportDialogSelectAll);
    readBool(r, u"dxExpandTree"_s, dxExpandTree);
    // The ids may be read before the phone types are available; setPhoneType remembers them until
    // a list is set.
    for (int i = 0; i < 4; ++i) {
        if (const auto id = ReadSettingInteger(r, u"DefaultPhoneType"_s + QString::number(i + 1)))
            setPhoneType(i + 1, *id);
    }
    readBool(r, u"dxCheckTaskStatus"_s, dxCheckTaskStatus);
    readBool(r, u"dxCheckGotoRecord"_s, dxCheckGotoRecord);
}

void TfrmOptions::loadTask()
{
    TOpenRegistryKey key(ProgramRegistry(), optionsKey + u"Task"_s);
    Registry &r = ProgramRegistry();
    readInteger(r, u"AlarmCheckInterval"_s, edtAlarmCheckInterval);
    if (const auto file = ReadSettingString(r, u"PlayAlarmFile"_s))
        edtAlarmFileName->setText(*file);
    for (int i = 0; i < 7; ++i)
        readBool(r, u"ch"_s + QString::number(i + 1), ch[i]);
    // The fallback is the time already in the editor, which setDefaults has just made 09:00, and
    // 18:00 for the end. Called without that step, it would keep the last edit.
    edtStartTime->setTime(readTime(r, u"edtStartTime"_s, edtStartTime->time()));
    edtEndTime->setTime(readTime(r, u"edtEndTime"_s, edtEndTime->time()));
}

// The value names are the object names given in buildPages, and SaveSettings loops over the same
// six boxes, so a box added here has to be added there too.
void TfrmOptions::loadChecker()
{
    TOpenRegistryKey key(ProgramRegistry(), optionsKey + u"Checker"_s);
    Registry &r = ProgramRegistry();
    for (QCheckBox *box : {dxCheckFIO, dxCheckPhone, dxCheckEmail, dxCheckCompanyName, dxCheckCompanyPhone,
                           dxCheckCompanyEmail})
        readBool(r, box->objectName(), box);
}

void TfrmOptions::loadMail()
{
    cbUseInternalMailClient->setChecked(m_mail->UseInternalMailClient);
    cbAutoCheck->setChecked(m_mail->AutoCheck);
    edtCheckPeriod->setValue(m_mail->CheckInterval);
    edtReadedTime->setValue(m_mail->ReadedTime);
    cbNewMailAlarm->setChecked(m_mail->UseNewMailAlarmFile);
    edtNewMailAlarmFileName->setText(m_mail->NewMailAlarmFileName);
    cdNewMailTrayToolTip->setChecked(m_mail->UseNewMailTrayToolTip);
}

// Copies the editors into m_mail, then stores, then applies, so both later steps work on the new
// values. Until this runs, mail edits are visible in the dialog alone.
void TfrmOptions::saveMail()
{
    m_mail->UseInternalMailClient = cbUseInternalMailClient->isChecked();
    m_mail->AutoCheck = cbAutoCheck->isChecked();
    m_mail->CheckInterval = edtCheckPeriod->value();
    m_mail->ReadedTime = edtReadedTime->value();
    m_mail->UseNewMailAlarmFile = cbNewMailAlarm->isChecked();
    m_mail->NewMailAlarmFileName = edtNewMailAlarmFileName->text();
    m_mail->UseNewMailTrayToolTip = cdNewMailTrayToolTip->isChecked();
    m_mail->SaveMailOptions();
    m_mail->ApplyMailOptions();
}

void TfrmOptions::updateMailEditors()
{
    edtNewMailAlarmFileName->setEnabled(cbNewMailAlarm->isChecked());
    btnNewMailAlarmFile->setEnabled(cbNewMailAlarm->isChecked());
    edtCheckPeriod->setEnabled(cbAutoCheck->isChecked());
}

// Value names must match those in the load methods letter for letter, as nothing else ties the two
// sides together. Each block closes its key before the next one is opened on the same registry.
void TfrmOptions::SaveSettings()
{
    Registry &r = ProgramRegistry();
    {
        TOpenRegistryKey key(r, optionsKey + u"HomePage"_s);
        key->writeInteger(u"DateRange"_s, seHPDateRange->value());
        // The editors only ever hold dates: a bad one is replaced by today when it is left.
        for (auto [name, date] :
             {std::pair{u"SaleDateBegin"_s, SaleDateBegin()}, std::pair{u"SaleDateEnd"_s, SaleDateEnd()}}) {
            // A date that does not parse is not written, so the value stored earlier stays in
            // place.
            if (date.isValid())
                key->writeDateTime(name, QDateTime(date, QTime(0, 0)));
        }
        key->writeBool(u"DueSales"_s, dxDueSales->isChecked());
        key->writeBool(u"DueTask"_s, dxDueTask->isChecked());
    }
    {
        TOpenRegistryKey key(r, optionsKey + u"Global"_s);
        key->writeBool(u"AutoCalcSaleSum"_s, cbGlobalAutoCalcSale->isChecked());
        key->writeString(u"TempPath"_s, edtTempPath->text());
        key->writeBool(u"FileEdit"_s, cbFileEdit->isChecked());
        key->writeBool(u"HighLightDelayed"_s, cbHighLightDelayed->isChecked());
        key->writeBool(u"Filter"_s, cbFilter->isChecked());
        key->writeBool(u"cbStartTaskTimer"_s, cbStartTaskTimer->isChecked());
        key->writeBool(u"dxActivateAddInfo"_s, dxActivateAddInfo->isChecked());
        key->writeBool(u"ReportDialogSelectAll"_s, cbReportDialogSelectAll->isChecked());
        key->writeBool(u"dxExpandTree"_s, dxExpandTree->isChecked());
        for (int i = 0; i < 4; ++i)
            key->writeInteger(u"DefaultPhoneType"_s + QString::number(i + 1), DefaultPhoneType(i + 1));
        key->writeBool(u"dxCheckTaskStatus"_s, dxCheckTaskStatus->isChecked());
        key->writeBool(u"dxCheckGotoRecord"_s, dxCheckGotoRecord->isChecked());
    }
    {
        TOpenRegistryKey key(r, optionsKey + u"Task"_s);
        key->writeInteger(u"AlarmCheckInterval"_s, edtAlarmCheckInterval->value());
        key->writeString(u"PlayAlarmFile"_s, edtAlarmFileName->text());
        for (int i = 0; i < 7; ++i)
            key->writeBool(u"ch"_s + QString::number(i + 1), ch[i]->isChecked());
        // Stored as a full date and time through timeOfDay; readTime discards the date again.
        key->writeDateTime(u"edtStartTime"_s, timeOfDay(edtStartTime->time()));
        key->writeDateTime(u"edtEndTime"_s, timeOfDay(edtEndTime->time()));
    }
    {
        TOpenRegistryKey key(r, optionsKey + u"Checker"_s);
        for (QCheckBox *box : {dxCheckFIO, dxCheckPhone, dxCheckEmail, dxCheckCompanyName,
                               dxCheckCompanyPhone, dxCheckCompanyEmail})
            key->writeBool(box->objectName(), box->isChecked());
    }
    saveMail();
}

// Saving is tied to the OK click. The done method does not save, so closing the dialog with mrOk
// from elsewhere keeps the edits in memory but leaves the registry as it was.
void TfrmOptions::btnOKClick()
{
    TfrmEditTemplate::btnOKClick();
    SaveSettings();
}

// Edits are already live when the user cancels, so they have to be taken back: a result other than
// mrOk rereads the registry, mail options included. This happens before the base class closes the
// dialog, so the caller of Execute finds the stored values in force.
void TfrmOptions::done(int result)
{
    if (result != mrOk)
        LoadSettings();
    TfrmEditTemplate::done(result);
}

bool TfrmOptions::Execute(int pageIndex)
{
    SetPhoneTypeList(m_phoneTypes); // the list is loaded after the log-in
    // An index outside the pages, such as the -1 a caller can pass for no preference, leaves the
    // page that was active last time.
    if (pageIndex >= 0 && pageIndex < pcOptions->GetPageCount())
        pcOptions->SetActivePageIndex(pageIndex);
    return exec() == mrOk;
}

// Returns an invalid QDate when the text is incomplete or not a real date, so callers have to test
// isValid.
QDate TfrmOptions::SaleDateBegin() const
{
    return QDate::fromString(edtSaleDateBegin->text(), dateFormat);
}

QDate TfrmOptions::SaleDateEnd() const
{
    return QDate::fromString(edtSaleDateEnd->text(), dateFormat);
}

// Ends the edit of a sale date. 31.02.2024 fits the mask but does not parse, so the user gets a
// warning and the editor receives today's date; a valid date passes without a message.
void TfrmOptions::checkSaleDate(QLineEdit *editor)
{
    if (QDate::fromString(editor->text(), dateFormat).isValid())
        return;
    MessageDlgEx(msg(u"msgDateIsNotValid"_s), mtWarning, {mbOK}, 0, mbOK);
    editor->setText(QDate::currentDate().toString(dateFormat));
}

// Keeps a pointer to the data set without owning it, because Execute fills the lists from it again
// on each opening. The data set must therefore outlive the dialog or be replaced by null.
void TfrmOptions::SetPhoneTypeList(morvane::db::DataSet *phoneTypes)
{
    m_phoneTypes = phoneTypes;
    for (int i = 0; i < 4; ++i) {
        QComboBox *box = edtPhoneDesc[i];
        const int keep = m_storedPhoneType[i];
        box->clear();
        // The blank row must come first and carry -1: setPhoneType falls back to row 0, and
        // DefaultPhoneType then reports -1 for no type.
        box->addItem(QString(), -1);
        if (phoneTypes && phoneTypes->isActive()) {
            const auto *id = phoneTypes->findField(u"id"_s);
            const auto *name = phoneTypes->findField(u"Name"_s);
            // If either field is missing, the loop adds nothing and only the blank row remains.
            for (int row = 0; id && name && row < phoneTypes->rowCount(); ++row)
                box->addItem(phoneTypes->valueAt(row, name->index()).toString(),
                             phoneTypes->valueAt(row, id->index()));
        }
        // The selection is found again by id, since a row number from the old list means nothing
        // in the new one.
        setPhoneType(i + 1, keep);
    }
}

// Numbers run from 1 to 4 and are not checked. With a list, id 3 selects its row, while an id the
// list lacks, say 99, selects the blank row. With an empty box the index is -1, and
// DefaultPhoneType returns the remembered 99. The id is remembered in all three cases, so a list
// that arrives later can still match it.
void TfrmOptions::setPhoneType(int number, int id)
{
    QComboBox *box = edtPhoneDesc[number - 1];
    // Stored before anything is published, because publishValues reads this field through
    // DefaultPhoneType while the box has no rows.
    m_storedPhoneType[number - 1] = id;
    const int index = box->findData(id);
    box->setCurrentIndex(index >= 0 ? index : (box->count() > 0 ? 0 : -1));
    if (box->currentIndex() < 0) // no list: the signal of an index change tells nothing
        publishValues();
}

// The selected row decides once there is one; before that the remembered id is returned, so saving
// ahead of the list's arrival writes back the id that was loaded.
int TfrmOptions::DefaultPhoneType(int number) const
{
    const QComboBox *box = edtPhoneDesc[number - 1];
    if (box->currentIndex() < 0) // the list is not loaded: the stored type stands
        return m_storedPhoneType[number - 1];
    const QVariant id = box->currentData();
    // A row without an id counts as no type, the same -1 that the blank row carries.
    return id.isValid() ? id.toInt() : -1;
}
