#include "TelewardMainForm.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterEventsLib.h"
#include "ConnectionStringForm.h"
#include "IniFile.h"
#include "RuleEditForm.h"
#include "StorageLib.h"
#include "TeleveerRoutines.h"
#include "TelewardRoutines.h"
#include "TranslateRuleEditForm.h"
#include "TrayIcon.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Secured = u"SECURED"_s;

bool IsSecured(const QString &text)
{
    return text.compare(Secured, Qt::CaseInsensitive) == 0;
}

QString WithoutLineBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

QString ServerText(const char *text)
{
    return QString::fromUtf8(text);
}

QLabel *Heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton *Button(const QString &text, QWidget *parent)
{
    auto *button = new TWebStyleButton(parent);
    button->setText(text);
    button->setMinimumWidth(90);
    return button;
}

QIcon Dot(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker());
    painter.drawEllipse(3, 3, 10, 10);
    return QIcon(pixmap);
}

// The images of the operators' states (0, 1, 2) and of an error (3).
QIcon ListImage(int index)
{
    switch (index) {
    case 0:
        return Dot(QColor(0x2E, 0xA0, 0x43));
    case 1:
        return Dot(QColor(0xC8, 0x32, 0x32));
    case 2:
        return Dot(QColor(0xE6, 0xB4, 0x1E));
    default:
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
}

QTreeWidget *ReportList(const QStringList &columns, const QList<int> &widths, bool checkBoxes,
                        QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column)
        list->setColumnWidth(column, widths[column]);
    list->setProperty("checkBoxes", checkBoxes);
    return list;
}

void SetListEnabled(QTreeWidget *list, bool enabled)
{
    list->setEnabled(enabled);
    QPalette palette = list->palette();
    const QPalette standard = QApplication::palette();
    palette.setColor(QPalette::Base, standard.color(enabled ? QPalette::Base : QPalette::Button));
    list->setPalette(palette);
}

void SetCheck(QTreeWidgetItem *item, bool checked)
{
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void Shortcut(QWidget *list, const QKeySequence &keys, const std::function<void()> &command)
{
    auto *shortcut = new QShortcut(keys, list);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, list, command);
}

// A server folder as the server keeps it: with its closing separator.
QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The POA lets go of the servant once no call on it is running.
template <class Servant> void FreeServant(Servant *&servant) noexcept
{
    if (!servant)
        return;
    try {
        PortableServer::POA_var poa = servant->_default_POA();
        PortableServer::ObjectId_var id = poa->servant_to_id(servant);
        poa->deactivate_object(id);
    } catch (...) {
        LogIgnoredFailure("deactivating a listener");
    }
    servant->_remove_ref();
    servant = nullptr;
}

} // namespace

TfrmTelewardMain::TfrmTelewardMain(TTrayIcon *tray, bool trayAvailable, const QString &settingsFile,
                                   QWidget *parent)
    : QWidget(parent), m_tray(tray), m_trayAvailable(trayAvailable), m_settingsFile(settingsFile),
      m_handle(
          [this](quint32 message, qint64 wParam, qint64 lParam) { return WndProc(message, wParam, lParam); })
{
    setObjectName(u"frmTelewardMain"_s);
    setWindowTitle(u"Администратор Call Centre"_s);
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);
    pcMain = new TWebPageControl(this);
    layout->addWidget(pcMain, 1);
    BuildConnectionPage();
    BuildGeneralPage();
    BuildRulesPage();
    BuildTranslateRulesPage();
    BuildOperatorsPage();
    BuildErrorsPage();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = Button(u"ОК"_s, this);
    btnOK->setDefault(true);
    btnCancel = Button(u"Отмена"_s, this);
    btnApply = Button(u"Применить"_s, this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTelewardMain::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTelewardMain::CancelClick);
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplySettings(); });
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { CancelClick(); });
    connect(pcMain, &TCustomWebPageControl::OnChanging, this, &TfrmTelewardMain::PageChanging);

    ClearModified();
    pcMain->SetActivePage(tsConnection);
    LoadLocalSettings();
    ConnectToServer();
    ClearModified();
    BuildTray();
    GetStorage()->Key = u"\\Software\\Morvane\\CRM\\Options\\Teleward"_s;
    UpdateControlStates();
    m_loaded = true;
}

TfrmTelewardMain::~TfrmTelewardMain()
{
    UnsubscribeServerEvents();
    try {
        DoneCallCenter(CallCenter());
    } catch (const CallCenterError &) {
        LogIgnoredFailure("closing the call-centre connection");
    }
}

void TfrmTelewardMain::BuildConnectionPage()
{
    tsConnection = new TWebTabSheet(pcMain);
    tsConnection->SetCaption(u"Соединение"_s);
    auto *page = new QVBoxLayout(tsConnection);
    page->addWidget(Heading(u"Параметры соединения с сервером Call Centre"_s, tsConnection));
    auto *types = new QHBoxLayout;
    types->addWidget(new QLabel(u"Тип сервера:"_s, tsConnection));
    rbLocal = new QRadioButton(u"Локальный"_s, tsConnection);
    rbDistributed = new QRadioButton(u"Распределенный"_s, tsConnection);
    rbLocal->setChecked(true);
    types->addWidget(rbLocal);
    types->addWidget(rbDistributed);
    types->addStretch(1);
    page->addLayout(types);
    page->addWidget(new QLabel(u"Имя сервера Call Centre:"_s, tsConnection));
    auto *name = new QHBoxLayout;
    edServerName = new QLineEdit(tsConnection);
    lblServerType = new QLabel(tsConnection);
    lblServerType->setStyleSheet(u"color: green"_s);
    name->addWidget(edServerName, 1);
    name->addWidget(lblServerType);
    page->addLayout(name);
    page->addWidget(
        new QLabel(u"Каталог для хранения файлов настроек сервера (на сервере):"_s, tsConnection));
    edIniFilesPath = new QLineEdit(tsConnection);
    page->addWidget(edIniFilesPath);
    page->addSpacing(8);
    page->addWidget(Heading(u"Параметры соединения с базой данных"_s, tsConnection));
    cbCryptConnectionString =
        new QCheckBox(u"Шифровать строку соединения в файл SecuredConnection.rsa"_s, tsConnection);
    page->addWidget(cbCryptConnectionString);
    page->addWidget(new QLabel(u"Строка соединения с базой данных:"_s, tsConnection));
    mmConnectionString = new QPlainTextEdit(tsConnection);
    mmConnectionString->setTabChangesFocus(true);
    mmConnectionString->setMaximumHeight(70);
    page->addWidget(mmConnectionString);
    auto *memoButtons = new QHBoxLayout;
    btnSetupConnection = Button(u"Настроить..."_s, tsConnection);
    btnTestConnection = Button(u"Тест"_s, tsConnection);
    memoButtons->addStretch(1);
    memoButtons->addWidget(btnSetupConnection);
    memoButtons->addWidget(btnTestConnection);
    page->addLayout(memoButtons);
    page->addStretch(1);

    connect(rbDistributed, &QRadioButton::toggled, this, [this](bool) {
        if (m_loading)
            return;
        SetModified();
        ConnectToServer();
        UpdateControlStates();
    });
    connect(edServerName, &QLineEdit::textEdited, this, [this] {
        m_serverNameChanged = true;
        SetModified();
    });
    connect(edServerName, &QLineEdit::editingFinished, this, &TfrmTelewardMain::ServerNameLeft);
    connect(edIniFilesPath, &QLineEdit::textEdited, this, [this] {
        m_iniFilesPathChanged = true;
        SetModified();
    });
    connect(edIniFilesPath, &QLineEdit::editingFinished, this, &TfrmTelewardMain::IniFilesPathLeft);
    connect(cbCryptConnectionString, &QCheckBox::toggled, this, [this] {
        if (!m_loading)
            SetModified();
    });
    connect(mmConnectionString, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        // A line break typed or pasted goes at once: the string is one line.
        const QString text = mmConnectionString->toPlainText();
        if (text.contains(u'\n') || text.contains(u'\r'))
            SetMemoText(WithoutLineBreaks(text));
        m_memoChanged = true;
        SetModified();
    });
    connect(btnSetupConnection, &QPushButton::clicked, this, &TfrmTelewardMain::SetupConnectionString);
    connect(btnTestConnection, &QPushButton::clicked, this,
            [this] { RunStep([this] { TestDatabaseConnection(true); }); });
}

void TfrmTelewardMain::BuildGeneralPage()
{
    tsGeneral = new TWebTabSheet(pcMain);
    tsGeneral->SetCaption(u"Общие"_s);
    auto *page = new QVBoxLayout(tsGeneral);
    page->addWidget(Heading(u"Общие настройки Call Centre"_s, tsGeneral));
    page->addWidget(new QLabel(u"Принцип распределения звонков внутри группы операторов:"_s, tsGeneral));
    rbLoading = new QRadioButton(u"По загрузке операторов"_s, tsGeneral);
    rbOrder = new QRadioButton(u"По порядку"_s, tsGeneral);
    rbLoading->setChecked(true);
    page->addWidget(rbLoading);
    page->addWidget(rbOrder);
    page->addWidget(new QLabel(u"Номер системного телефона:"_s, tsGeneral));
    edSystemPhoneNumber = new QLineEdit(tsGeneral);
    page->addWidget(edSystemPhoneNumber);
    page->addSpacing(8);
    page->addWidget(Heading(u"Внешние линии"_s, tsGeneral));
    lvLines = ReportList({u"Наименование"_s, u"Номер телефона"_s}, {320, 200}, true, tsGeneral);
    lvLines->setObjectName(u"lvLines"_s);
    page->addWidget(lvLines, 1);

    connect(rbOrder, &QRadioButton::toggled, this, [this] {
        if (!m_loading)
            SetModified();
    });
    connect(edSystemPhoneNumber, &QLineEdit::textEdited, this, &TfrmTelewardMain::SetModified);
    connect(edSystemPhoneNumber, &QLineEdit::editingFinished, this, &TfrmTelewardMain::ServerNameLeft);
    connect(lvLines, &QTreeWidget::itemChanged, this, &TfrmTelewardMain::ListItemChanged);
}

void TfrmTelewardMain::BuildRulesPage()
{
    tsRules = new TWebTabSheet(pcMain);
    tsRules->SetCaption(u"Правила приема звонков"_s);
    auto *page = new QVBoxLayout(tsRules);
    page->addWidget(Heading(u"Правила приема звонков"_s, tsRules));
    cbRulesEnabled = new QCheckBox(u"При приеме звонка выполнить следующие првила:"_s, tsRules);
    page->addWidget(cbRulesEnabled);
    lvRules = ReportList({u"Наименование"_s, u"Описание"_s}, {220, 300}, true, tsRules);
    lvRules->setObjectName(u"lvRules"_s);
    page->addWidget(lvRules, 1);
    auto *buttons = new QHBoxLayout;
    btnAddRule = Button(u"Добавить..."_s, tsRules);
    btnEditRule = Button(u"Изменить..."_s, tsRules);
    btnDeleteRule = Button(u"Удалить"_s, tsRules);
    buttons->addWidget(btnAddRule);
    buttons->addWidget(btnEditRule);
    buttons->addWidget(btnDeleteRule);
    buttons->addStretch(1);
    page->addLayout(buttons);

    connect(cbRulesEnabled, &QCheckBox::toggled, this, [this] {
        if (m_loading)
            return;
        SetModified();
        UpdateControlStates();
    });
    connect(lvRules, &QTreeWidget::itemChanged, this, &TfrmTelewardMain::ListItemChanged);
    connect(lvRules, &QTreeWidget::currentItemChanged, this, &TfrmTelewardMain::UpdateControlStates);
    connect(lvRules, &QTreeWidget::itemDoubleClicked, this, [this] { EditRule(); });
    connect(btnAddRule, &QPushButton::clicked, this, &TfrmTelewardMain::AddRule);
    connect(btnEditRule, &QPushButton::clicked, this, &TfrmTelewardMain::EditRule);
    connect(btnDeleteRule, &QPushButton::clicked, this, &TfrmTelewardMain::DeleteRule);
    Shortcut(lvRules, Qt::Key_Insert, [this] {
        if (btnAddRule->isEnabled())
            AddRule();
    });
    Shortcut(lvRules, Qt::Key_F4, [this] {
        if (btnEditRule->isEnabled())
            EditRule();
    });
    Shortcut(lvRules, Qt::Key_Delete, [this] {
        if (btnDeleteRule->isEnabled())
            DeleteRule();
    });
}

void TfrmTelewardMain::BuildTranslateRulesPage()
{
    tsTranslateRules = new TWebTabSheet(pcMain);
    tsTranslateRules->SetCaption(u"Региональные настройки"_s);
    auto *page = new QVBoxLayout(tsTranslateRules);
    page->addWidget(Heading(u"Региональные настройки"_s, tsTranslateRules));
    lvTranslateRules = ReportList({u"Наименование"_s, u"Шаблон номера телефона"_s, u"Применяемое правило"_s},
                                  {220, 150, 150}, true, tsTranslateRules);
    lvTranslateRules->setObjectName(u"lvTranslateRules"_s);
    page->addWidget(lvTranslateRules, 1);
    auto *buttons = new QHBoxLayout;
    btnAddTranslateRule = Button(u"Добавить..."_s, tsTranslateRules);
    btnEditTranslateRule = Button(u"Изменить..."_s, tsTranslateRules);
    btnDeleteTranslateRule = Button(u"Удалить"_s, tsTranslateRules);
    btnTranslateRuleUp = Button(u"Вверх"_s, tsTranslateRules);
    btnTranslateRuleDown = Button(u"Вниз"_s, tsTranslateRules);
    for (QPushButton *button : {btnAddTranslateRule, btnEditTranslateRule, btnDeleteTranslateRule,
                                btnTranslateRuleUp, btnTranslateRuleDown})
        buttons->addWidget(button);
    buttons->addStretch(1);
    page->addLayout(buttons);

    connect(lvTranslateRules, &QTreeWidget::itemChanged, this, &TfrmTelewardMain::ListItemChanged);
    connect(lvTranslateRules, &QTreeWidget::currentItemChanged, this, &TfrmTelewardMain::UpdateControlStates);
    connect(lvTranslateRules, &QTreeWidget::itemDoubleClicked, this, [this] { EditTranslateRule(); });
    connect(btnAddTranslateRule, &QPushButton::clicked, this, &TfrmTelewardMain::AddTranslateRule);
    connect(btnEditTranslateRule, &QPushButton::clicked, this, &TfrmTelewardMain::EditTranslateRule);
    connect(btnDeleteTranslateRule, &QPushButton::clicked, this, &TfrmTelewardMain::DeleteTranslateRule);
    connect(btnTranslateRuleUp, &QPushButton::clicked, this, [this] { MoveTranslateRule(true); });
    connect(btnTranslateRuleDown, &QPushButton::clicked, this, [this] { MoveTranslateRule(false); });
    Shortcut(lvTranslateRules, Qt::Key_Insert, [this] {
        if (btnAddTranslateRule->isEnabled())
            AddTranslateRule();
    });
    Shortcut(lvTranslateRules, Qt::Key_F4, [this] {
        if (btnEditTranslateRule->isEnabled())
            EditTranslateRule();
    });
    Shortcut(lvTranslateRules, Qt::Key_Delete, [this] {
        if (btnDeleteTranslateRule->isEnabled())
            DeleteTranslateRule();
    });
    Shortcut(lvTranslateRules, Qt::CTRL | Qt::Key_Up, [this] {
        if (btnTranslateRuleUp->isEnabled())
            MoveTranslateRule(true);
    });
    Shortcut(lvTranslateRules, Qt::CTRL | Qt::Key_Down, [this] {
        if (btnTranslateRuleDown->isEnabled())
            MoveTranslateRule(false);
    });
}

void TfrmTelewardMain::BuildOperatorsPage()
{
    tsOperators = new TWebTabSheet(pcMain);
    tsOperators->SetCaption(u"Зарегистрированные операторы"_s);
    auto *page = new QVBoxLayout(tsOperators);
    page->addWidget(Heading(u"Список зарегистрированных операторов"_s, tsOperators));
    lvOperators = ReportList({u"Оператор"_s, u"Имя компьютера"_s, u"Линия"_s, u"Телефон"_s, u"Состояние"_s,
                              u"Время регистрации"_s},
                             {100, 100, 80, 80, 80, 80}, false, tsOperators);
    lvOperators->setObjectName(u"lvOperators"_s);
    page->addWidget(lvOperators, 1);
    auto *buttons = new QHBoxLayout;
    btnRefreshOperators = Button(u"Обновить"_s, tsOperators);
    cbAutoRefreshOperators = new QCheckBox(u"Автоматически обновлять список операторов"_s, tsOperators);
    cbAutoRefreshOperators->setChecked(true);
    buttons->addWidget(btnRefreshOperators);
    buttons->addWidget(cbAutoRefreshOperators);
    buttons->addStretch(1);
    page->addLayout(buttons);

    connect(btnRefreshOperators, &QPushButton::clicked, this,
            [this] { RunStep([this] { FillOperatorsList(); }); });
    connect(cbAutoRefreshOperators, &QCheckBox::toggled, this, [this] {
        if (!m_loading)
            SetModified();
    });
    Shortcut(lvOperators, Qt::Key_F5, [this] {
        if (btnRefreshOperators->isEnabled())
            RunStep([this] { FillOperatorsList(); });
    });
}

void TfrmTelewardMain::BuildErrorsPage()
{
    tsErrors = new TWebTabSheet(pcMain);
    tsErrors->SetCaption(u"Ошибки"_s);
    auto *page = new QVBoxLayout(tsErrors);
    page->addWidget(Heading(u"Ошибки работы сервера Call Centre"_s, tsErrors));
    lvErrorLog = ReportList({u"Ошибка"_s, u"Дата"_s, u"Время"_s}, {160, 100, 100}, false, tsErrors);
    lvErrorLog->setObjectName(u"lvErrorLog"_s);
    page->addWidget(lvErrorLog, 1);
    auto *buttons = new QHBoxLayout;
    btnClearErrors = Button(u"Очистить"_s, tsErrors);
    buttons->addWidget(btnClearErrors);
    buttons->addStretch(1);
    page->addLayout(buttons);
    connect(btnClearErrors, &QPushButton::clicked, lvErrorLog, &QTreeWidget::clear);
    Shortcut(lvErrorLog, Qt::CTRL | Qt::Key_X, [this] { lvErrorLog->clear(); });
}

void TfrmTelewardMain::BuildTray()
{
    auto *menu = new QMenu(this);
    QAction *toggle = menu->addAction(u"Показать/Скрыть"_s, this, &TfrmTelewardMain::ToggleVisible);
    menu->setDefaultAction(toggle);
    menu->addAction(u"Закрыть"_s, this, &TfrmTelewardMain::CloseForGood);
    m_tray->setHint(windowTitle());
    m_tray->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    m_tray->setMenu(menu);
    connect(m_tray, &TTrayIcon::clicked, this, &TfrmTelewardMain::ToggleVisible);
    m_tray->show();
}

bool TfrmTelewardMain::IsConnected() const
{
    return !CORBA::is_nil(CallCenter().environment);
}

void TfrmTelewardMain::SetModified()
{
    if (m_loading)
        return;
    m_modified = true;
    btnApply->setEnabled(true);
}

void TfrmTelewardMain::ClearModified()
{
    m_modified = false;
    btnApply->setEnabled(false);
}

void TfrmTelewardMain::SetMemoText(const QString &text)
{
    const bool loading = m_loading;
    m_loading = true;
    mmConnectionString->setPlainText(cbCryptConnectionString->isChecked() ? Secured : text);
    mmConnectionString->moveCursor(QTextCursor::End);
    m_loading = loading;
}

QString TfrmTelewardMain::MemoText() const
{
    return WithoutLineBreaks(mmConnectionString->toPlainText());
}

QString TfrmTelewardMain::IniFilesFolder() const
{
    return WithSeparator(edIniFilesPath->text().trimmed());
}

void TfrmTelewardMain::LoadLocalSettings()
{
    try {
        const morvane::ini::IniFile ini(m_settingsFile);
        const bool loading = m_loading;
        m_loading = true;
        const int type =
            ini.readInteger(u"CallCenter"_s, u"ServerType"_s, rbDistributed->isChecked() ? 1 : 0);
        (type == 1 ? rbDistributed : rbLocal)->setChecked(true);
        edServerName->setText(ini.readString(u"CallCenter"_s, u"ServerName"_s, edServerName->text()));
        cbAutoRefreshOperators->setChecked(
            ini.readBool(u"CallCenter"_s, u"AutoRefreshOperators"_s, cbAutoRefreshOperators->isChecked()));
        m_loading = loading;
    } catch (const std::exception &failure) {
        ShowError(FailureText(failure));
    }
}

void TfrmTelewardMain::SaveLocalSettings()
{
    try {
        morvane::ini::IniFile ini(m_settingsFile);
        ini.writeInteger(u"CallCenter"_s, u"ServerType"_s, rbDistributed->isChecked() ? 1 : 0);
        ini.writeString(u"CallCenter"_s, u"ServerName"_s, edServerName->text());
        ini.writeBool(u"CallCenter"_s, u"AutoRefreshOperators"_s, cbAutoRefreshOperators->isChecked());
        ini.save();
    } catch (const std::exception &failure) {
        ShowError(FailureText(failure));
    }
}

void TfrmTelewardMain::ConnectToServer()
{
    UnsubscribeServerEvents();
    try {
        DoneCallCenter(CallCenter());
    } catch (const CallCenterError &) {
        LogIgnoredFailure("ending the earlier connection");
    }
    lblServerType->clear();
    const int type = rbDistributed->isChecked() ? 1 : 0;
    const QString host = type == 1 ? edServerName->text().trimmed() : GetLocalComputerName();
    if (host.isEmpty())
        return;
    QString failure;
    try {
        InitCallCenter(type, host, CallCenter());
        SubscribeServerEvents();
        m_serverNameChanged = false;
        switch (CallCenter().environment->GetServerType()) {
        case ::Local:
            lblServerType->setText(u"[Локальный]"_s);
            break;
        case Distributed:
            lblServerType->setText(u"[Распределенный]"_s);
            break;
        default:
            break;
        }
        LoadServerPages();
        return;
    } catch (const CORBA::Exception &error) {
        failure = FailureText(error);
    } catch (const std::exception &error) {
        failure = FailureText(error);
    }
    UnsubscribeServerEvents();
    try {
        DoneCallCenter(CallCenter());
    } catch (const CallCenterError &) {
        LogIgnoredFailure("ending a failed connection");
    }
    lblServerType->clear();
    ShowError(u"Ошибка соединения с сервером Call Centre:\r\n"_s + failure);
}

void TfrmTelewardMain::SubscribeServerEvents()
{
    UnsubscribeServerEvents();
    Environment_ptr environment = CallCenter().environment.in();
    m_baseEvents = new TBaseEvents_Impl(&m_handle, WM_CCSERVERERROR, -1);
    BaseEvents_var baseListener = m_baseEvents->This();
    environment->SetBaseEventsListener(baseListener);
    m_containerEvents = new TContainerEvents_Impl(&m_handle, WM_CCOPERATORSCHANGED, WM_CCOPERATORSCHANGED,
                                                  WM_CCOPERATORSCHANGED);
    ContainerEvents_var containerListener = m_containerEvents->This();
    Operators_var operators = GetOperators();
    if (!CORBA::is_nil(operators))
        operators->SetContainerEventsListener(containerListener);
}

void TfrmTelewardMain::UnsubscribeServerEvents()
{
    Environment_ptr environment = CallCenter().environment.in();
    if (m_baseEvents && !CORBA::is_nil(environment)) {
        try {
            environment->SetBaseEventsListener(BaseEvents::_nil());
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("removing the server's error listener");
        }
    }
    if (m_containerEvents) {
        try {
            Operators_var operators = GetOperators();
            if (!CORBA::is_nil(operators))
                operators->SetContainerEventsListener(ContainerEvents::_nil());
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("removing the operators' listener");
        }
    }
    FreeServant(m_baseEvents);
    FreeServant(m_containerEvents);
}

void TfrmTelewardMain::LoadServerPages()
{
    if (!IsConnected())
        return;
    Environment_ptr environment = CallCenter().environment.in();
    Database_var database = GetDatabase();
    Rules_var rules = GetRules();
    const bool loading = m_loading;
    m_loading = true;
    struct Restore
    {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_loading, loading};

    CORBA::String_var folder = environment->GetIniFilesPath();
    edIniFilesPath->setText(ServerText(folder.in()));
    if (!CORBA::is_nil(database)) {
        cbCryptConnectionString->setChecked(database->GetCryptConnectionString());
        CORBA::String_var text = database->GetConnectionString();
        SetMemoText(ServerText(text.in()));
        m_memoChanged = false;
    }
    if (!CORBA::is_nil(rules)) {
        (rules->GetCallsDistributionType() == Order ? rbOrder : rbLoading)->setChecked(true);
        CORBA::String_var phone = rules->GetSystemPhoneNumber();
        edSystemPhoneNumber->setText(ServerText(phone.in()));
        cbRulesEnabled->setChecked(rules->GetEnabled());
    }
    FillRulesList();
    FillTranslateRulesList();
    FillLinesList();
    FillOperatorsList();
    m_iniFilesPathChanged = false;
}

void TfrmTelewardMain::FillLinesList(ContainerItem_ptr select)
{
    Lines_var lines = GetLines();
    if (!CORBA::is_nil(lines))
        lines->SortByName();
    FillObjectListView(
        lvLines, lines,
        [](QTreeWidgetItem *item, const QString &reference) {
            Line_var line = Line::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(line))
                return;
            CORBA::String_var name = line->GetObjectName();
            CORBA::String_var phone = line->GetDevicePhoneNumber();
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(phone.in()));
            const bool outer = line->GetIsOuter();
            SetCheck(item, outer);
            const QColor colour = outer ? QColor(Qt::darkGreen) : QColor(Qt::blue);
            item->setForeground(0, colour);
            item->setForeground(1, colour);
        },
        m_updating, select);
}

void TfrmTelewardMain::FillRulesList(ContainerItem_ptr select)
{
    Rules_var rules = GetRules();
    if (!CORBA::is_nil(rules))
        rules->SortByOrder();
    FillObjectListView(
        lvRules, rules,
        [](QTreeWidgetItem *item, const QString &reference) {
            Rule_var rule = Rule::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(rule))
                return;
            CORBA::String_var name = rule->GetObjectName();
            CORBA::String_var description = rule->GetDescription();
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(description.in()));
            SetCheck(item, rule->GetEnabled());
        },
        m_updating, select);
}

void TfrmTelewardMain::FillTranslateRulesList(ContainerItem_ptr select)
{
    TranslateRules_var rules = GetTranslateRules();
    if (!CORBA::is_nil(rules))
        rules->SortByOrder();
    FillObjectListView(
        lvTranslateRules, rules,
        [](QTreeWidgetItem *item, const QString &reference) {
            TranslateRule_var rule = TranslateRule::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(rule))
                return;
            CORBA::String_var name = rule->GetObjectName();
            CORBA::String_var oldMask = rule->GetOldMask();
            CORBA::String_var newMask = rule->GetNewMask();
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(oldMask.in()));
            item->setText(2, ServerText(newMask.in()));
            SetCheck(item, rule->GetEnabled());
        },
        m_updating, select);
}

void TfrmTelewardMain::FillOperatorsList()
{
    Operators_var operators = GetOperators();
    FillObjectListView(
        lvOperators, operators,
        [](QTreeWidgetItem *item, const QString &reference) {
            Operator_var person = Operator::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(person))
                return;
            CORBA::String_var name = person->GetObjectName();
            CORBA::String_var computer = person->GetComputerName();
            CORBA::String_var line = person->GetLineName();
            CORBA::String_var phone = person->GetLinePhoneNumber();
            const int status = static_cast<int>(person->GetStatus());
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(computer.in()));
            item->setText(2, ServerText(line.in()));
            item->setText(3, ServerText(phone.in()));
            item->setText(4, OperatorStatusCaption(status));
            item->setText(5, ServerDateTimeToDateTime(person->GetLoginTime()).time().toString(u"hh:mm:ss"_s));
            item->setIcon(0, ListImage(status));
        },
        m_updating, ContainerItem::_nil());
    lvOperators->sortItems(0, Qt::AscendingOrder);
}

void TfrmTelewardMain::UpdateControlStates()
{
    const bool connected = IsConnected();
    edServerName->setEnabled(rbDistributed->isChecked());
    bool folderExists = false;
    if (connected) {
        try {
            folderExists =
                CallCenter().environment->GetIsDirectoryExists(IniFilesFolder().toUtf8().constData());
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("asking whether the folder exists");
        }
    }
    for (QWidget *control : std::initializer_list<QWidget *>{cbCryptConnectionString, mmConnectionString,
                                                             btnSetupConnection, btnTestConnection})
        control->setEnabled(connected && folderExists);
    rbLoading->setEnabled(connected);
    rbOrder->setEnabled(connected);
    SetListEnabled(lvLines, connected);
    cbRulesEnabled->setEnabled(connected);
    const bool rulesOn = connected && cbRulesEnabled->isChecked();
    SetListEnabled(lvRules, rulesOn);
    btnAddRule->setEnabled(rulesOn);
    const bool ruleSelected = rulesOn && lvRules->currentItem() != nullptr;
    btnEditRule->setEnabled(ruleSelected);
    btnDeleteRule->setEnabled(ruleSelected);

    SetListEnabled(lvTranslateRules, connected);
    btnAddTranslateRule->setEnabled(connected);
    const bool translateSelected = connected && lvTranslateRules->currentItem() != nullptr;
    btnEditTranslateRule->setEnabled(translateSelected);
    btnDeleteTranslateRule->setEnabled(translateSelected);
    bool canUp = false, canDown = false;
    if (translateSelected) {
        try {
            TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
            if (!CORBA::is_nil(rule)) {
                canUp = rule->GetCanMoveUp();
                canDown = rule->GetCanMoveDown();
            }
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("asking whether a rule can move");
        }
    }
    btnTranslateRuleUp->setEnabled(canUp);
    btnTranslateRuleDown->setEnabled(canDown);

    SetListEnabled(lvOperators, connected);
    btnRefreshOperators->setEnabled(connected);
    cbAutoRefreshOperators->setEnabled(connected);
    btnApply->setEnabled(m_modified);
}

bool TfrmTelewardMain::CheckIniFilesDirectory()
{
    if (!IsConnected())
        return false;
    const QString folder = IniFilesFolder();
    if (CallCenter().environment->GetIsDirectoryExists(folder.toUtf8().constData()))
        return true;
    pcMain->SetActivePage(tsConnection);
    edIniFilesPath->setFocus();
    ShowError(u"Директория \"%1\" не существует на сервере."_s.arg(folder));
    return false;
}

bool TfrmTelewardMain::TestDatabaseConnection(bool showSuccess)
{
    Database_var database = GetDatabase();
    if (CORBA::is_nil(database))
        return false;
    QString text = MemoText();
    if (IsSecured(text)) {
        CORBA::String_var current = database->GetConnectionString();
        text = ServerText(current.in());
    }
    CORBA::String_var error;
    if (database->TestConnection(text.toUtf8().constData(), error.out())) {
        if (showSuccess)
            ShowInfo(u"Успешное соединение с базой данных"_s);
        return true;
    }
    ShowError(u"Ошибка соединения с базой данных:\r\n"_s + ServerText(error.in()));
    return false;
}

void TfrmTelewardMain::PageChanging(TWebTabSheet *newPage, bool &allow)
{
    if (!m_loaded || newPage == tsConnection || newPage == tsErrors)
        return;
    allow = false;
    try {
        if (!IsConnected() || !CheckIniFilesDirectory() || !TestDatabaseConnection(false))
            return;
        Database_var database = GetDatabase();
        if (!m_memoChanged && database->GetConnected()) {
            allow = true;
            return;
        }
        const QString text = MemoText();
        if (!IsSecured(text))
            database->SetConnectionString(text.toUtf8().constData());
        CORBA::String_var error;
        if (!database->SetConnected(true, error.out())) {
            ShowError(ServerText(error.in()));
            return;
        }
        m_memoChanged = false;
        allow = true;
    } catch (const CORBA::Exception &failure) {
        ShowError(FailureText(failure));
    }
}

bool TfrmTelewardMain::ApplySettings()
{
    SaveLocalSettings();
    if (!IsConnected()) {
        ClearModified();
        return true;
    }
    bool saved = false;
    RunStep([&] {
        Environment_ptr environment = CallCenter().environment.in();
        const QString folder = IniFilesFolder();
        environment->SetIniFilesPath(folder.toUtf8().constData());
        Database_var database = GetDatabase();
        Rules_var rules = GetRules();
        if (!CORBA::is_nil(database)) {
            database->SetCryptConnectionString(cbCryptConnectionString->isChecked());
            const QString text = MemoText();
            if (!IsSecured(text))
                database->SetConnectionString(text.toUtf8().constData());
        }
        if (!CORBA::is_nil(rules)) {
            rules->SetCallsDistributionType(rbOrder->isChecked() ? Order : Loading);
            rules->SetSystemPhoneNumber(edSystemPhoneNumber->text().toUtf8().constData());
            rules->SetEnabled(cbRulesEnabled->isChecked());
        }
        if (!environment->SaveToRegistry() || !environment->SaveToIniFiles(folder.toUtf8().constData())) {
            CORBA::String_var error = environment->GetLastError();
            ShowError(ServerText(error.in()));
            return;
        }
        saved = true;
    });
    if (saved)
        ClearModified();
    return saved;
}

void TfrmTelewardMain::ListItemChanged(QTreeWidgetItem *item, int column)
{
    if (m_updating || column != 0)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    RunStep([&] {
        if (item->treeWidget() == lvLines) {
            Line_var line = ListItemLine(item);
            if (!CORBA::is_nil(line) && line->GetIsOuter() != checked) {
                line->SetIsOuter(checked);
                const QColor colour = checked ? QColor(Qt::darkGreen) : QColor(Qt::blue);
                const bool updating = m_updating;
                m_updating = true;
                item->setForeground(0, colour);
                item->setForeground(1, colour);
                m_updating = updating;
                SetModified();
            }
            return;
        }
        ContainerItem_var object = ListItemContainerItem(item);
        if (!CORBA::is_nil(object) && object->GetEnabled() != checked) {
            object->SetEnabled(checked);
            SetModified();
        }
    });
}

void TfrmTelewardMain::ServerNameLeft()
{
    if (m_serverNameChanged)
        ConnectToServer();
    UpdateControlStates();
}

void TfrmTelewardMain::IniFilesPathLeft()
{
    if (!m_iniFilesPathChanged)
        return;
    m_iniFilesPathChanged = false;
    RunStep([this] {
        const QString folder = IniFilesFolder();
        if (folder.isEmpty() || !CheckIniFilesDirectory())
            return;
        CallCenter().environment->LoadFromIniFiles(folder.toUtf8().constData());
        LoadServerPages();
        edIniFilesPath->setText(folder);
    });
    UpdateControlStates();
}

void TfrmTelewardMain::SetupConnectionString()
{
    QString text = MemoText();
    if (IsSecured(text))
        text.clear();
    const QString before = text;
    if (!EditConnectionString(this, text) || text == before)
        return;
    SetMemoText(text);
    m_memoChanged = true;
    SetModified();
}

void TfrmTelewardMain::AddRule()
{
    RunStep([this] {
        Rules_var rules = GetRules();
        if (CORBA::is_nil(rules))
            return;
        CORBA::String_var reference = rules->CreateItemReference(true);
        Rule_var rule = Rule::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(reference.in()))));
        if (CORBA::is_nil(rule))
            return;
        if (::EditRule(rule, this)) {
            FillRulesList(rule);
            SetModified();
        } else {
            rules->DeleteItem(rule);
        }
    });
    UpdateControlStates();
}

void TfrmTelewardMain::EditRule()
{
    RunStep([this] {
        Rule_var rule = ListItemRule(lvRules->currentItem());
        if (CORBA::is_nil(rule))
            return;
        if (::EditRule(rule, this)) {
            FillRulesList(rule);
            SetModified();
        }
    });
    UpdateControlStates();
}

void TfrmTelewardMain::DeleteRule()
{
    RunStep([this] {
        QTreeWidgetItem *item = lvRules->currentItem();
        Rule_var rule = ListItemRule(item);
        if (CORBA::is_nil(rule))
            return;
        CORBA::String_var name = rule->GetObjectName();
        if (!AskConfirmation(u"Вы действительно хотите удалить правило \"%1\"?"_s.arg(ServerText(name.in()))))
            return;
        CORBA::String_var nearestReference = rule->GetNearestItemReference();
        ContainerItem_var nearest =
            ContainerItem::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(nearestReference.in()))));
        Rules_var rules = GetRules();
        rules->DeleteItem(rule);
        FillRulesList(nearest);
        SetModified();
    });
    UpdateControlStates();
}

void TfrmTelewardMain::AddTranslateRule()
{
    RunStep([this] {
        TranslateRules_var rules = GetTranslateRules();
        if (CORBA::is_nil(rules))
            return;
        CORBA::String_var reference = rules->CreateItemReference(true);
        TranslateRule_var rule =
            TranslateRule::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(reference.in()))));
        if (CORBA::is_nil(rule))
            return;
        if (::EditTranslateRule(rule, this)) {
            FillTranslateRulesList(rule);
            SetModified();
        } else {
            rules->DeleteItem(rule);
        }
    });
    UpdateControlStates();
}

void TfrmTelewardMain::EditTranslateRule()
{
    RunStep([this] {
        TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
        if (CORBA::is_nil(rule))
            return;
        if (::EditTranslateRule(rule, this)) {
            FillTranslateRulesList(rule);
            SetModified();
        }
    });
    UpdateControlStates();
}

void TfrmTelewardMain::DeleteTranslateRule()
{
    RunStep([this] {
        TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
        if (CORBA::is_nil(rule) || !AskConfirmation(u"Вы действительно хотите удалить правило?"_s))
            return;
        CORBA::String_var nearestReference = rule->GetNearestItemReference();
        ContainerItem_var nearest =
            ContainerItem::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(nearestReference.in()))));
        TranslateRules_var rules = GetTranslateRules();
        rules->DeleteItem(rule);
        FillTranslateRulesList(nearest);
        SetModified();
    });
    UpdateControlStates();
}

void TfrmTelewardMain::MoveTranslateRule(bool up)
{
    RunStep([&] {
        TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
        if (CORBA::is_nil(rule))
            return;
        if (up)
            rule->MoveUp();
        else
            rule->MoveDown();
        FillTranslateRulesList(rule);
        SetModified();
    });
    UpdateControlStates();
}

morvane::messages::LResult TfrmTelewardMain::WndProc(quint32 message, qint64, qint64)
{
    if (message == WM_CCSERVERERROR)
        WMServerError();
    else if (message == WM_CCOPERATORSCHANGED)
        WMOperatorsChanged();
    return 0;
}

void TfrmTelewardMain::WMServerError()
{
    QString text;
    try {
        if (IsConnected()) {
            CORBA::String_var error = CallCenter().environment->GetLastError();
            text = ServerText(error.in());
        }
    } catch (const CORBA::Exception &) {
        LogIgnoredFailure("reading the server's last error");
    }
    if (text.isEmpty())
        text = u" "_s;
    const QDateTime now = QDateTime::currentDateTime();
    auto *item = new QTreeWidgetItem(lvErrorLog);
    item->setText(0, text);
    item->setIcon(0, ListImage(3));
    item->setText(1, now.date().toString(u"dd.MM.yyyy"_s));
    item->setText(2, now.time().toString(u"hh:mm:ss"_s));
    lvErrorLog->sortItems(0, Qt::AscendingOrder);
    m_tray->showBalloon(u"Ошибка сервера Call Centre [%1]"_s.arg(now.toString(u"dd.MM.yyyy hh:mm:ss"_s)),
                        text, TTrayIcon::BalloonIcon::Warning, 10000);
}

void TfrmTelewardMain::WMOperatorsChanged()
{
    if (cbAutoRefreshOperators->isChecked())
        RunStep([this] { FillOperatorsList(); });
}

void TfrmTelewardMain::OkClick()
{
    if (ApplySettings())
        hide();
}

void TfrmTelewardMain::CancelClick()
{
    close();
}

bool TfrmTelewardMain::ConfirmDiscard()
{
    if (!m_modified)
        return true;
    if (!AskConfirmation(
            u"Настройки Call Centre были изменены. Вы действительно хотите отменить внесенные изменения?"_s))
        return false;
    DiscardChanges();
    return true;
}

void TfrmTelewardMain::DiscardChanges()
{
    RunStep([this] {
        if (IsConnected()) {
            Environment_ptr environment = CallCenter().environment.in();
            CORBA::String_var folder = environment->GetIniFilesPath();
            environment->LoadFromIniFiles(folder.in());
            LoadServerPages();
        }
    });
    ClearModified();
    UpdateControlStates();
}

void TfrmTelewardMain::closeEvent(QCloseEvent *event)
{
    if (m_closingForGood) {
        event->accept();
        return;
    }
    if (!ConfirmDiscard()) {
        event->ignore();
        return;
    }
    if (m_trayAvailable) {
        event->ignore();
        hide();
        return;
    }
    m_closingForGood = true;
    m_tray->hide();
    event->accept();
    emit Terminated();
}

void TfrmTelewardMain::CloseForGood()
{
    m_closingForGood = true;
    m_tray->hide();
    close();
    emit Terminated();
}

void TfrmTelewardMain::ToggleVisible()
{
    if (isVisible()) {
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TfrmTelewardMain::LoadLayouts()
{
    TStorage *storage = GetStorage();
    storage->LoadFormPlacement(this, u"MainForm"_s);
    storage->LoadListLayout(lvLines, u"MainFormLinesList"_s);
    storage->LoadListLayout(lvRules, u"MainFormRulesList"_s);
    storage->LoadListLayout(lvTranslateRules, u"MainFormTranslateRulesList"_s);
    storage->LoadListLayout(lvOperators, u"MainFormOperatorsList"_s);
    storage->LoadListLayout(lvErrorLog, u"MainFormErrorLogList"_s);
}

void TfrmTelewardMain::SaveLayouts()
{
    TStorage *storage = GetStorage();
    storage->SaveFormPlacement(this, u"MainForm"_s);
    storage->SaveListLayout(lvLines, u"MainFormLinesList"_s);
    storage->SaveListLayout(lvRules, u"MainFormRulesList"_s);
    storage->SaveListLayout(lvTranslateRules, u"MainFormTranslateRulesList"_s);
    storage->SaveListLayout(lvOperators, u"MainFormOperatorsList"_s);
    storage->SaveListLayout(lvErrorLog, u"MainFormErrorLogList"_s);
}

void TfrmTelewardMain::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        LoadLayouts();
    QWidget::showEvent(event);
}

void TfrmTelewardMain::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        SaveLayouts();
    QWidget::hideEvent(event);
}
