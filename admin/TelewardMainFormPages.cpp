/*
 * Builds the administrator window's tab pages and its tray icon. Each page method creates a tab,
 * lays out its widgets, keeps in members those the window needs later, and only then connects the
 * signals, so defaults set during building do not count as edits. Handlers of signals that program
 * changes can also raise test m_loading before marking the settings modified. List commands are
 * reachable by button and by key, and the key handlers read the button's enabled state, so
 * UpdateControlStates governs both. The tray method configures m_tray, which must already exist.
 */
#include "TelewardMainForm.h"
#include "TelewardMainFormParts.h"

#include "TelewardRoutines.h"
#include "TrayIcon.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Copies the label's own font and changes only its weight, so family and size still follow the
// application's style. The parent owns the label.
QLabel *Heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Sets up a QTreeWidget as a flat, read-only table in which a click selects one whole row. A
// column without an entry in widths keeps Qt's default width.
QTreeWidget *ReportList(const QStringList &columns, const QList<int> &widths, bool checkBoxes,
                        QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // Lets Qt measure one row and reuse its height, which holds only while all rows are equally
    // high.
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the order they were inserted. For the translate rules that order matters, as
    // the user moves them up and down.
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(false);
    // Otherwise the last column would be widened to fill the list and its width from the array
    // would be lost.
    list->header()->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column)
        list->setColumnWidth(column, widths[column]);
    // A dynamic property only records the wish: QTreeWidget does nothing with it, and a row shows
    // a check box only once its item has a check state.
    list->setProperty("checkBoxes", checkBoxes);
    return list;
}

// Binds a key to a command of one list. The list is both parent of the shortcut and context of the
// connection, so both end with it and the command cannot run after the list is gone.
void Shortcut(QWidget *list, const QKeySequence &keys, const std::function<void()> &command)
{
    auto *shortcut = new QShortcut(keys, list);
    // The key works only while the list itself has the focus. With a wider context, Insert, F4 and
    // Delete, which two pages use, could become ambiguous, and Delete could be taken from a text
    // field.
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, list, command);
}

} // namespace

// Kept out of the unnamed namespace because TelewardMainFormParts.h offers it to the window's
// other sources. The minimum of 90 pixels gives short captions a common width, while longer ones
// can still widen the button.
QPushButton *Button(const QString &text, QWidget *parent)
{
    auto *button = new TWebStyleButton(parent);
    button->setText(text);
    button->setMinimumWidth(90);
    return button;
}

// Typing a server name or a path only raises its changed flag and marks the settings modified. The
// work on the finished text waits for editingFinished, so it does not run at each keystroke.
void TfrmTelewardMain::BuildConnectionPage()
{
    tsConnection = new TWebTabSheet(pcMain);
    tsConnection->SetCaption(u"Соединение"_s);
    auto *page = new QVBoxLayout(tsConnection);
    page->addWidget(Heading(u"Параметры соединения с сервером Call Centre"_s, tsConnection));
    auto *types = new QHBoxLayout;
    types->addWidget(new QLabel(u"Тип сервера:"_s, tsConnection));
    // Radio buttons with the same parent exclude each other in Qt, so this pair needs no button
    // group and does not interfere with the pair on the general page.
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
    // Tab moves on to the next control instead of putting a tab character into the connection
    // string.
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

    // One button of the pair is enough: a switch in either direction toggles rbDistributed once.
    // Connecting both would run ConnectToServer twice for each switch.
    connect(rbDistributed, &QRadioButton::toggled, this, [this](bool) {
        // Without this test, setting the type while loading would mark the settings modified and
        // start a connection.
        if (m_loading)
            return;
        SetModified();
        ConnectToServer();
        // Comes after the connection attempt, so that the controls can reflect its outcome.
        UpdateControlStates();
    });
    // Qt emits textEdited for the user's edits but not for setText, so no m_loading test is needed
    // here.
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
    // QPlainTextEdit has no signal for user edits alone. textChanged also comes when the program
    // sets the text, hence the m_loading test.
    connect(mmConnectionString, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        // A line break typed or pasted goes at once: the string is one line.
        const QString text = mmConnectionString->toPlainText();
        // The text is rewritten only when it holds a break, so ordinary typing is left alone.
        // Rewriting at each change would alter the text again from inside its own change signal.
        if (text.contains(u'\n') || text.contains(u'\r'))
            SetMemoText(MemoText());
        m_memoChanged = true;
        SetModified();
    });
    connect(btnSetupConnection, &QPushButton::clicked, this, &TfrmTelewardMain::SetupConnectionString);
    // RunStep turns a failure into a message box. An exception must not leave a slot, as Qt's
    // event loop does not support that.
    connect(btnTestConnection, &QPushButton::clicked, this,
            [this] { RunStep([this] { TestDatabaseConnection(true); }); });
}

// Here a change of the distribution principle or the phone number only marks the settings
// modified; unlike the server type, the principle does not reconnect.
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
    // Connected without a lambda because textEdited does not come from loading the field.
    connect(edSystemPhoneNumber, &QLineEdit::textEdited, this, &TfrmTelewardMain::SetModified);
    connect(edSystemPhoneNumber, &QLineEdit::editingFinished, this, &TfrmTelewardMain::ServerNameLeft);
    // itemChanged comes for a ticked box but also for each cell the program writes. The slot,
    // shared by the three lists with check boxes, therefore has to tell the two apart;
    // FillObjectListView raises its updating flag for this.
    connect(lvLines, &QTreeWidget::itemChanged, this, &TfrmTelewardMain::ListItemChanged);
}

// The rule commands can be started from the buttons, by Insert, F4 and Delete in the list, and
// editing also by a double click. All paths end in the same AddRule, EditRule and DeleteRule.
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

    // The switch affects more than its own value, so the other controls' states are refreshed as
    // well. While loading, both steps are skipped, and the loading code has to see to the states
    // itself.
    connect(cbRulesEnabled, &QCheckBox::toggled, this, [this] {
        if (m_loading)
            return;
        SetModified();
        UpdateControlStates();
    });
    connect(lvRules, &QTreeWidget::itemChanged, this, &TfrmTelewardMain::ListItemChanged);
    // Refreshes the button states whenever the current row changes, also when there is none left.
    // The shortcuts below read these states.
    connect(lvRules, &QTreeWidget::currentItemChanged, this, &TfrmTelewardMain::UpdateControlStates);
    connect(lvRules, &QTreeWidget::itemDoubleClicked, this, [this] { EditRule(); });
    connect(btnAddRule, &QPushButton::clicked, this, &TfrmTelewardMain::AddRule);
    connect(btnEditRule, &QPushButton::clicked, this, &TfrmTelewardMain::EditRule);
    connect(btnDeleteRule, &QPushButton::clicked, this, &TfrmTelewardMain::DeleteRule);
    // The shortcut belongs to the list, not to the button, so a disabled button does not stop it.
    // The test keeps the key from running a command the button would refuse.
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

// Works like the rules page, with two more commands that change a rule's position in the list.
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
    // The order in these braces is the order of the buttons from left to right.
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
    // The argument gives the direction: true moves the rule up, false moves it down. The two
    // shortcuts below must pass the same values as their buttons.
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
    // A QShortcut takes the key before the list sees it, so Ctrl+Up and Ctrl+Down no longer move
    // the current row as Qt's item views do. The plain arrow keys still do.
    Shortcut(lvTranslateRules, Qt::CTRL | Qt::Key_Up, [this] {
        if (btnTranslateRuleUp->isEnabled())
            MoveTranslateRule(true);
    });
    Shortcut(lvTranslateRules, Qt::CTRL | Qt::Key_Down, [this] {
        if (btnTranslateRuleDown->isEnabled())
            MoveTranslateRule(false);
    });
}

// This list only displays: its rows are made without check boxes and no itemChanged handler is
// connected, so filling it cannot mark the settings modified.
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
    // Set before the connect below, so this default does not reach SetModified.
    cbAutoRefreshOperators->setChecked(true);
    buttons->addWidget(btnRefreshOperators);
    buttons->addWidget(cbAutoRefreshOperators);
    buttons->addStretch(1);
    page->addLayout(buttons);

    connect(btnRefreshOperators, &QPushButton::clicked, this,
            [this] { RunStep([this] { FillOperatorsList(); }); });
    // Ticking the box only marks the settings modified; it does not itself start a refresh.
    connect(cbAutoRefreshOperators, &QCheckBox::toggled, this, [this] {
        if (!m_loading)
            SetModified();
    });
    // F5 takes the same way as the button, RunStep included, so a failure is shown rather than
    // thrown out of the slot.
    Shortcut(lvOperators, Qt::Key_F5, [this] {
        if (btnRefreshOperators->isEnabled())
            RunStep([this] { FillOperatorsList(); });
    });
}

// Both ways of clearing the log empty only the rows on display. They neither call the server nor
// mark the settings modified.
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

// Takes the hint from windowTitle() at this moment, so the title must be set before the call; a
// later change of it is not passed on here. The window owns the menu.
void TfrmTelewardMain::BuildTray()
{
    auto *menu = new QMenu(this);
    QAction *toggle = menu->addAction(u"Показать/Скрыть"_s, this, &TfrmTelewardMain::ToggleVisible);
    // Shown in bold as the main entry, and it does the same as a click on the icon.
    menu->setDefaultAction(toggle);
    menu->addAction(u"Закрыть"_s, this, &TfrmTelewardMain::CloseForGood);
    m_tray->setHint(windowTitle());
    // The picture comes from the current style, so no image file of the program's own is needed.
    m_tray->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    m_tray->setMenu(menu);
    connect(m_tray, &TTrayIcon::clicked, this, &TfrmTelewardMain::ToggleVisible);
    // Last, so that the icon appears with its hint, picture and menu in place.
    m_tray->show();
}
