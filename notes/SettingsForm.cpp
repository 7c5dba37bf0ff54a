/*
 * Builds the options dialog and the tray menu, and runs the notes program from them: opening
 * notes, exporting, importing and mailing them, and quitting. Settings go from the registry to
 * m_settings and on to the controls when loaded, and back along the same path when saved, so
 * Cancel only has to load again. OK and Cancel hide the dialog, while closing it ends the program.
 * Note windows are tracked in m_noteWindows and are deleted rather than closed at the end, which
 * keeps the record of which ones were open.
 */
#include "SettingsForm.h"

#include "Colors.h"
#include "LocalizedDialogs.h"
#include "MapiControl.h"
#include "NoteForm.h"
#include "NotesListModel.h"
#include "NotesMessages.h"
#include "Registry.h"
#include "TrayAnimation.h"
#include "TrayIcon.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;
using morvane::registry::Registry;

namespace {

// Used both as the link's caption and as the recipient of the mail it starts, so the two stay the
// same.
const QString kSupportAddress = u"support@morvane.example"_s;
const QString kWebAddress = u"https://www.morvane.example/"_s;
const QString kNotesFilter = u"Список заметок (*.nlist)"_s;

// The file chooser used unless m_fileDialog is replaced; an empty string means that the user
// cancelled. Saving accepts a name that does not exist yet, opening demands an existing file. The
// suffix is added to a name typed without one: "work" becomes "work.nlist".
QString defaultFileDialog(QWidget *parent, bool save, const QString &title, const QString &filter,
                          const QString &suffix)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

TWebStyleLabel *link(const QString &text, QWidget *parent)
{
    auto *label = new TWebStyleLabel(parent);
    label->setAutoSize(true);
    // The same face colour that buildDialog gives the whole dialog, so the link blends into the
    // page.
    label->setColor(colorFromBgr(morvane::controls::clWebButtonFace));
    label->setText(text);
    label->loaded();
    return label;
}

TWebStyleButton *button(const QString &text, QWidget *parent)
{
    auto *b = new TWebStyleButton(parent);
    b->setText(text);
    b->loaded();
    // At least 75 pixels, or the text plus 16: a text 50 wide gives 75, one 100 wide gives 116.
    b->setMinimumWidth(qMax(75, b->fontMetrics().horizontalAdvance(text) + 16));
    return b;
}

} // namespace

// The clock and the file chooser are held as replaceable functions; nowText and chooseFile go
// through them. The controls do not show the settings until LoadSettings has run, and it must run
// before any save, because saving takes whatever the controls hold.
TfrmOptions::TfrmOptions(TTrayIcon *tray, const QString &programPath, const QString &programFolder,
                         QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_tray(tray),
      m_animation(new TTrayAnimation(tray, this)), m_mail(new TMapiControl(this)), m_programPath(programPath),
      m_programFolder(programFolder), m_clock([] { return QDateTime::currentDateTime(); }),
      m_fileDialog(defaultFileDialog)
{
    setWindowTitle(notesWindowCaption());
    m_window.setHandler([this](quint32 message, morvane::messages::WParam w, morvane::messages::LParam l) {
        return handleMessage(message, w, l);
    });
    connect(m_mail, &TMapiControl::OnMapiError, this,
            [this](int) { showMessageLater(m_mail->ErrorText(), false); });
    buildDialog();
    buildTrayMenu();
    connect(m_tray, &TTrayIcon::clicked, this, [this] { guarded([this] { ShowAllNotes(false); }); });
}

TfrmOptions::~TfrmOptions()
{
    // The note windows go first, while the table and settings they use still exist; being
    // destroyed rather than closed, they keep their rows' visible flags.
    const auto notes = m_noteWindows;
    // The loop walks a copy, so changes to m_noteWindows while notes are destroyed do not disturb
    // it. A note that is already gone leaves a null pointer, and deleting null does nothing.
    for (const QPointer<TfrmNote> &note : notes)
        delete note.data();
}

bool TfrmOptions::publish(QString *error)
{
    // The caption comes from the same function as the window title set in the constructor, so the
    // two agree.
    return m_window.publish(notesWindowClass(), notesWindowCaption(), error);
}

QString TfrmOptions::notesFileName() const
{
    return QDir(m_programFolder).filePath(u"Notes.nlist"_s);
}

QString TfrmOptions::chooseFile(QWidget *parent, bool save, const QString &title, const QString &filter,
                                const QString &suffix)
{
    return m_fileDialog(parent, save, title, filter, suffix);
}

// Day and month are padded to two digits, the hour is not: nine in the morning reads 9:05:00.
QString TfrmOptions::nowText() const
{
    return m_clock().toString(u"dd.MM.yyyy H:mm:ss"_s);
}

// ---- the dialog ------------------------------------------------------------------------------

void TfrmOptions::buildDialog()
{
    // A palette made from one button colour has its other shades worked out by Qt, and child
    // widgets inherit it.
    setPalette(QPalette(colorFromBgr(morvane::controls::clWebButtonFace)));
    auto *pages = new TWebPageControl(this);
    pages->setMinimumSize(440, 290);
    // The order here is the order of the tabs.
    const std::pair<QString, QWidget *> contents[] = {{u"О программе"_s, buildAboutPage()},
                                                      {u"Вид окна заметок"_s, buildViewPage()},
                                                      {u"Список заметок"_s, buildListPage()},
                                                      {u"Настройки"_s, buildSettingsPage()}};
    // The pages are built without a parent; adding each to its sheet's layout makes the sheet its
    // owner.
    for (const auto &[caption, content] : contents) {
        auto *sheet = new TWebTabSheet(pages);
        sheet->SetCaption(caption);
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->addWidget(content);
    }
    pages->SetActivePageIndex(0);

    auto *ok = button(u"ОК"_s, this);
    auto *cancel = button(u"Отменить"_s, this);
    connect(ok, &QPushButton::clicked, this, [this] { guarded([this] { OkClick(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([this] { CancelClick(); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    // The page control sizes itself by no page, so it takes the room of the largest page's
    // contents in the fonts of this desktop, and the dialog the room of the page control.
    pages->resize(pages->minimumSize());
    pages->RedrawButtons();
    // What the tabs and frame take, measured on the active page after the resize above. If a
    // control of 440 x 290 leaves a page of 432 x 260, the difference is 8 x 30, and contents of
    // 500 x 300 then ask for 508 x 330.
    const QSize chrome = pages->size() - pages->ActivePage()->size();
    QSize largest;
    // Width and height grow separately: pages of 400 x 300 and 450 x 200 together need 450 x 300.
    for (int i = 0; i < pages->GetPageCount(); ++i)
        largest = largest.expandedTo(pages->GetPage(i)->minimumSizeHint());
    pages->setMinimumSize(pages->minimumSize().expandedTo(largest + chrome));
    adjustSize();
}

QWidget *TfrmOptions::buildAboutPage()
{
    auto *page = new QWidget;
    auto *picture = new QPushButton(page);
    picture->setFlat(true);
    picture->setIcon(TTrayAnimation::frames(TTrayAnimation::ShowAll).last());
    picture->setIconSize(QSize(48, 48));
    auto *text = new QLabel(u"«Заметки» — настольные заметки рядом с часами. Заметки хранятся в файле "
                            u"Notes.nlist в папке программы; Morvane CRM создаёт, показывает и удаляет их "
                            u"и показывает их список в своём разделе заметок."_s,
                            page);
    text->setWordWrap(true);
    auto *mail = link(kSupportAddress, page);
    auto *web = link(kWebAddress, page);
    connect(mail, &QPushButton::clicked, this, [this] {
        // The mail control is shared with SendNotesByMail, so every field is set or cleared here;
        // otherwise the notes file attached by an earlier mail would go along with this one.
        m_mail->ShowDialog = true;
        m_mail->Subject = u"Вопрос по программе «Заметки»"_s;
        m_mail->Body.clear();
        m_mail->Recipients = {kSupportAddress};
        m_mail->CopyTo.clear();
        m_mail->BlindCopyTo.clear();
        m_mail->AttachedFiles.clear();
        m_mail->Sendmail();
    });
    auto openSite = [] { QDesktopServices::openUrl(QUrl(kWebAddress)); };
    connect(web, &QPushButton::clicked, this, openSite);
    connect(picture, &QPushButton::clicked, this, openSite);
    auto *layout = new QGridLayout(page);
    layout->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(text, 0, 1);
    layout->addWidget(new QLabel(u"Поддержка:"_s, page), 1, 1);
    layout->addWidget(mail, 2, 1);
    auto *more = new QLabel(u"Подробнее о программе Вы можете узнать, посетив наш сайт:"_s, page);
    more->setWordWrap(true);
    layout->addWidget(more, 3, 1);
    layout->addWidget(web, 4, 1);
    // The empty last row takes the spare height, which keeps the contents together at the top.
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(1, 1);
    return page;
}

QWidget *TfrmOptions::buildViewPage()
{
    auto *page = new QGroupBox(u"Вид окна заметок по-умолчанию"_s);
    m_stayOnTop = new QCheckBox(u"Отображать поверх других окон"_s, page);
    m_colors = new QComboBox(page);
    // Items follow kNoteColors, so the combo box index can be stored as defaultColorIndex. The
    // colour number goes along as item data for repaintPreview.
    for (const TNoteColor &c : kNoteColors)
        m_colors->addItem(QString::fromUtf16(c.name), c.color);
    auto *font = button(u"Изменить шрифт"_s, page);
    m_preview = new QLabel(page);
    m_preview->setAutoFillBackground(true);
    m_preview->setMinimumHeight(70);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setWordWrap(true);
    // Connected after the list is filled and the preview exists: adding the first item changes the
    // index, and repaintPreview needs m_preview.
    connect(m_colors, &QComboBox::currentIndexChanged, this, &TfrmOptions::repaintPreview);
    connect(font, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // The dialog starts from the current choice, and cancelling leaves it alone. A new font
        // stays in m_defaultFont until SaveSettings copies it into the settings.
        const QFont chosen = QFontDialog::getFont(&ok, m_defaultFont, this);
        if (ok) {
            m_defaultFont = chosen;
            repaintPreview();
        }
    });
    auto *layout = new QGridLayout(page);
    layout->addWidget(m_stayOnTop, 0, 0, 1, 2);
    layout->addWidget(new QLabel(u"Цвет окна:"_s, page), 1, 0);
    layout->addWidget(m_colors, 1, 1);
    layout->addWidget(font, 2, 0, 1, 2, Qt::AlignLeft);
    layout->addWidget(new QLabel(u"Образец:"_s, page), 3, 0, 1, 2);
    layout->addWidget(m_preview, 4, 0, 1, 2);
    layout->setRowStretch(5, 1);
    return page;
}

QWidget *TfrmOptions::buildListPage()
{
    auto *page = new QGroupBox(u"Все заметки"_s);
    auto *model = new TNotesListModel(m_table, page);
    // The proxy sorts only the view, so a row number in the list is not a row number in the table.
    auto *sorted = new QSortFilterProxyModel(page);
    sorted->setSourceModel(model);
    sorted->setSortLocaleAware(true);
    m_list = new QTableView(page);
    m_list->setModel(sorted);
    m_list->setSortingEnabled(true);
    // Enabling sorting already sorts by the header's current indicator, so the wanted column and
    // direction are set after it.
    m_list->sortByColumn(0, Qt::AscendingOrder);
    // Without this, a double click could start editing the cell as well as open the note.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setAlternatingRowColors(true);
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Base, colorFromBgr(15921906)); // rows 0, 2, ...
    pal.setColor(QPalette::AlternateBase, Qt::white);
    // Active applies while the window has the focus and Inactive otherwise; the text colour below
    // names no group and holds for both.
    pal.setColor(QPalette::Active, QPalette::Highlight, colorFromBgr(16766935));
    pal.setColor(QPalette::Inactive, QPalette::Highlight, colorFromBgr(16774388));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    m_list->setPalette(pal);
    // The identifier is read through the clicked index, which stays right however the list is
    // sorted.
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            guarded([&] { ShowNote(index.data(TNotesListModel::IdRole).toInt()); });
    });
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_list);
    return page;
}

QWidget *TfrmOptions::buildSettingsPage()
{
    auto *page = new QWidget;
    auto *general = new QGroupBox(u"Общие настройки"_s, page);
    m_tips = new QCheckBox(u"Отображать подсказки"_s, general);
    m_autostart = new QCheckBox(u"Запускать автоматически при входе в систему"_s, general);
    m_transparent = new QCheckBox(u"Делать неактивные окна прозрачными"_s, general);
    m_percentLabel = new QLabel(u"Прозрачность:"_s, general);
    m_percent = new QSpinBox(general);
    // Values set from outside this range are moved to the nearest end, so 5 shows as 10. The step
    // concerns the arrows only; 35 can still be typed.
    m_percent->setRange(10, 100);
    m_percent->setSingleStep(10);
    m_percentSign = new QLabel(u"%"_s, general);
    // The signal comes only when the box changes state, so settingsToControls also sets these
    // three widgets itself. The casts give the list one element type, since the widgets are of
    // different classes.
    connect(m_transparent, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : {static_cast<QWidget *>(m_percentLabel), static_cast<QWidget *>(m_percent),
                           static_cast<QWidget *>(m_percentSign)})
            w->setEnabled(on);
    });
    auto *g = new QGridLayout(general);
    g->addWidget(m_tips, 0, 0, 1, 3);
    g->addWidget(m_autostart, 1, 0, 1, 3);
    g->addWidget(m_transparent, 2, 0, 1, 3);
    g->addWidget(m_percentLabel, 3, 0);
    g->addWidget(m_percent, 3, 1);
    g->addWidget(m_percentSign, 3, 2, Qt::AlignLeft);

    auto *more = new QGroupBox(u"Дополнительно"_s, page);
    auto *exportButton = button(u"Экспорт в файл"_s, more);
    auto *importButton = button(u"Импорт из файла"_s, more);
    auto *mailButton = button(u"Отправить по e-mail"_s, more);
    connect(exportButton, &QPushButton::clicked, this, [this] { guarded([this] { ExportNotes(); }); });
    connect(importButton, &QPushButton::clicked, this, [this] { guarded([this] { ImportNotes(); }); });
    connect(mailButton, &QPushButton::clicked, this, [this] { guarded([this] { SendNotesByMail(); }); });
    auto *m = new QHBoxLayout(more);
    m->addWidget(exportButton);
    m->addWidget(importButton);
    m->addWidget(mailButton);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(more);
    layout->addStretch();
    return page;
}

void TfrmOptions::buildTrayMenu()
{
    m_trayMenu = new QMenu(this);
    // The action is copied into the connection, as it must outlive this call. An empty key
    // sequence means no shortcut.
    auto add = [this](const QString &text, const QKeySequence &keys, std::function<void()> action) {
        QAction *a = m_trayMenu->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, [this, action] { guarded(action); });
        return a;
    };
    // The bold default entry does what a click on the tray icon does: both call
    // ShowAllNotes(false).
    QAction *showAll = add(u"Показать все заметки"_s, {}, [this] { ShowAllNotes(false); });
    QFont bold = showAll->font();
    bold.setBold(true);
    showAll->setFont(bold);
    m_trayMenu->setDefaultAction(showAll);
    add(u"Спрятать все заметки"_s, {}, [this] { CloseAllNotes(); });
    // ShowNote takes a note's identifier, here the one CreateNote returns.
    add(u"Создать заметку..."_s, QKeySequence(Qt::CTRL | Qt::Key_N), [this] { ShowNote(CreateNote()); });
    add(u"Настройка..."_s, QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenSettings(); });
    add(u"Закрыть"_s, QKeySequence(Qt::ALT | Qt::Key_F4), [this] { Exit(); });
    m_tray->setMenu(m_trayMenu);
}

void TfrmOptions::repaintPreview()
{
    // The index is -1 when nothing is selected, and then there is no colour to show.
    if (m_colors->currentIndex() < 0)
        return;
    QPalette pal = m_preview->palette();
    pal.setColor(QPalette::Window, colorFromBgr(m_colors->currentData().toInt()));
    m_preview->setPalette(pal);
    // The face goes through noteFont, which puts the fallback faces behind the chosen one. It
    // takes only the family, so size and style are copied over one by one.
    QFont shown = noteFont(m_defaultFont.family());
    // A font sized in pixels reports -1 points, and the preview then uses 10.
    shown.setPointSize(m_defaultFont.pointSize() > 0 ? m_defaultFont.pointSize() : 10);
    shown.setBold(m_defaultFont.bold());
    shown.setItalic(m_defaultFont.italic());
    shown.setUnderline(m_defaultFont.underline());
    m_preview->setFont(shown);
    m_preview->setText(u"Позвонить в понедельник по поводу встречи."_s);
}

// ---- settings --------------------------------------------------------------------------------

void TfrmOptions::settingsToControls()
{
    m_tips->setChecked(m_settings.tips);
    m_stayOnTop->setChecked(m_settings.stayOnTop);
    m_transparent->setChecked(m_settings.makeTransparent);
    m_percent->setValue(m_settings.transparentPercent);
    // A changed index repaints the preview at once, still with the old font; the call at the end
    // repaints it with the new one.
    m_colors->setCurrentIndex(m_settings.defaultColorIndex);
    m_defaultFont = QFont(m_settings.fontName);
    m_defaultFont.setPointSize(m_settings.fontSize);
    m_defaultFont.setBold(m_settings.fontBold);
    m_defaultFont.setItalic(m_settings.fontItalic);
    m_defaultFont.setUnderline(m_settings.fontUnderline);
    // This box shows the state of the autostart entry itself; it is not one of the values in
    // m_settings.
    m_autostart->setChecked(autostart::isEnabled(m_programPath));
    for (QWidget *w : {static_cast<QWidget *>(m_percentLabel), static_cast<QWidget *>(m_percent),
                       static_cast<QWidget *>(m_percentSign)})
        w->setEnabled(m_settings.makeTransparent);
    // Called outright because an unchanged colour index sends no signal, although the font may
    // differ.
    repaintPreview();
}

void TfrmOptions::controlsToSettings()
{
    m_settings.tips = m_tips->isChecked();
    m_settings.stayOnTop = m_stayOnTop->isChecked();
    m_settings.makeTransparent = m_transparent->isChecked();
    m_settings.transparentPercent = m_percent->value();
    // No selection gives -1, which is stored as 0, since defaultColor uses the index directly on
    // the colour table.
    m_settings.defaultColorIndex = qMax(0, m_colors->currentIndex());
    m_settings.fontName = m_defaultFont.family();
    // A font without a point size keeps the size already in the settings, unlike the preview,
    // which falls back to 10.
    m_settings.fontSize = m_defaultFont.pointSize() > 0 ? m_defaultFont.pointSize() : m_settings.fontSize;
    m_settings.fontBold = m_defaultFont.bold();
    m_settings.fontItalic = m_defaultFont.italic();
    m_settings.fontUnderline = m_defaultFont.underline();
}

// Values missing from the registry keep what m_settings holds. Edits in the controls reach
// m_settings only through SaveSettings, so loading again discards them.
void TfrmOptions::LoadSettings()
{
    Registry registry;
    m_settings.load(registry);
    settingsToControls();
}

void TfrmOptions::SaveSettings()
{
    controlsToSettings();
    Registry registry;
    m_settings.save(registry);
    const bool wanted = m_autostart->isChecked();
    // Writes the entry whenever it is wanted, even if there is one already, and removes it when it
    // exists but is unwanted. When it is neither wanted nor there, nothing is touched. A failure
    // throws, by which time the registry values have been saved.
    if (wanted || autostart::isEnabled(m_programPath))
        autostart::setEnabled(m_programPath, wanted);
}

void TfrmOptions::OpenSettings()
{
    // Above the notes while open, also those that stay on top.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides the window in Qt, so it has to be shown again even if it was
    // already open.
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

// Hidden first, and left hidden by the flag change, so the next OpenSettings starts from a plain
// window.
void TfrmOptions::parkDialog()
{
    hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
}

void TfrmOptions::OkClick()
{
    parkDialog();
    SaveSettings();
    // Runs after saving, because m_settings gets its new values there. Notes without an open
    // window give null and are skipped.
    for (int row = 0; row < m_table.rowCount(); ++row)
        if (TfrmNote *note = noteWindow(m_table.id(row)))
            note->WMRECREATETRANSPARENT();
}

// Loading again also puts the autostart box and the preview back.
void TfrmOptions::CancelClick()
{
    parkDialog();
    LoadSettings();
}

void TfrmOptions::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Quitting closes the remaining windows and so can bring this event a second time; the flag,
    // set first thing in Exit, keeps Exit from running again.
    if (!m_exiting)
        Exit();
}

void TfrmOptions::Exit()
{
    m_exiting = true;
    // The controls are saved as they stand, including changes not yet confirmed with OK when the
    // program is closed from the tray menu.
    guarded([this] { SaveSettings(); });
    // Quitting closes every window that is left, and a closed note is a hidden one: the notes go
    // first, destroyed rather than closed, so that the open ones open again at the next start.
    const auto notes = m_noteWindows;
    for (const QPointer<TfrmNote> &note : notes)
        delete note.data();
    QCoreApplication::quit();
}

// ---- files -----------------------------------------------------------------------------------

void TfrmOptions::balloon(const QString &title, const QString &text)
{
    // Reads the setting and not the check box, so a change of the box counts only once it is
    // saved.
    if (m_settings.tips)
        m_tray->showBalloon(title, text, TTrayIcon::BalloonIcon::Information, 10000);
}

// False means only that no file was chosen; a failed save throws instead. ImportNotes relies on
// the difference.
bool TfrmOptions::ExportNotes()
{
    const QString path = chooseFile(this, true, u"Экспорт заметок в файл"_s, kNotesFilter, u"nlist"_s);
    if (path.isEmpty())
        return false;
    m_table.save(path);
    balloon(u"Экспорт"_s, u"Заметки успешно сохранены в файле "_s + path);
    return true;
}

void TfrmOptions::ImportNotes()
{
    if (m_table.rowCount() > 0) {
        const int answer = MessageDlgEx(u"Эта операция приведёт к потере текущих заметок.\n\r"
                                        u"Вы хотите сохранить текущие заметки в файл?"_s,
                                        mtWarning, {mbYes, mbNo, mbCancel}, 0, mbYes);
        // Yes exports first, and cancelling that export stops the import too, so the notes are not
        // lost by a slip. No goes straight on, Cancel ends here. A failed export throws and ends
        // the import as well.
        if (answer == mrCancel || (answer == mrYes && !ExportNotes()))
            return;
    }
    const QString path = chooseFile(this, false, u"Импорт заметок из файла"_s, kNotesFilter, u"nlist"_s);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    TNotesTable probe; // a damaged file is refused before anything is closed
    // Loaded by the default rule, so a file cut short is refused like a damaged one. The probe is
    // a separate table and leaves m_table as it is.
    probe.load(path, bounds());
    // Windows are looked up by identifier, so the old ones are closed before the rows change: an
    // open note 3 could otherwise be taken for the imported note 3.
    CloseAllNotes();
    ReloadNotesFile(path);
    Post();
    SendFeedBack();
    ShowAllNotes(true);
    // Counted after the reload, so the message gives the number of imported notes.
    balloon(u"Импорт"_s, u"Импорт успешно завершен.\n\rКоличество проимпортированных заметок - %1."_s.arg(
                             m_table.rowCount()));
}

void TfrmOptions::SendNotesByMail()
{
    // Saved first, so that the attached file holds the rows as they are now.
    m_table.save(notesFileName());
    balloon(u"Отправка по e-mail"_s,
            u"Вам необходимо вписать адрес получателя. Получив этот файл адресат может "
            u"проимпортировать его в свои заметки."_s);
    m_mail->ShowDialog = true;
    m_mail->Subject = u"Заметки"_s;
    // The body is just the file's path as text; the notes themselves travel as the attachment
    // below.
    m_mail->Body = notesFileName();
    // Left empty for the user to fill in; without the clearing, the recipient set by the support
    // link would still be there.
    m_mail->Recipients.clear();
    m_mail->CopyTo.clear();
    m_mail->BlindCopyTo.clear();
    m_mail->AttachedFiles = {notesFileName()};
    m_mail->Sendmail();
}
