#include "FileFrame.h"

#include "Connection.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbError.h"
#include "Error.h"
#include "Field.h"
#include "FileStore.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ModifyDataModule.h"
#include "RegistryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "SharedSettings.h"
#include "TabControls.h"
#include "Translator.h"
#include "WebButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

Q_LOGGING_CATEGORY(lcFiles, "morvane.contacts.files")

const QString kDescriptionKey = u"Files"_s;
const QString kFileFilter = u"All files (*);;Microsoft Office files (*.doc *.xls *.ppt)"_s;

// The files tabs alive now: a stored-back copy refreshes those that show its record.
std::set<TfmFile *> &liveTabs()
{
    static std::set<TfmFile *> tabs;
    return tabs;
}

void warn(const QString &text)
{
    MessageDlgEx(text, mtWarning, {mbOK}, 0, mbOK);
}

class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

bool holdsFile(const DataSet &list, qint64 fileId)
{
    const morvane::db::Field *id = list.findField(u"id"_s);
    for (int row = 0; id && row < list.rowCount(); ++row) {
        if (list.valueAt(row, id->index()).toLongLong() == fileId)
            return true;
    }
    return false;
}

bool storeCopyBack(TFileStore &store, const TChangedFile &file)
{
    const WaitCursor wait;
    if (!store.StoreFileFromDisk(file.TempFileName, file.FileId, file.LinkTable, file.SubjectId,
                                 SharedSettings.SaveFileHistrory)) {
        warn(msg(u"msgCantSaveFileToDataBase"_s).arg(file.FileName));
        return false;
    }
    for (TfmFile *tab : liveTabs()) {
        if (tab->cdFile->isActive() &&
            (holdsFile(*tab->cdFile, file.FileId) ||
             (tab->LinkTable() == file.LinkTable && tab->SubjectId() == file.SubjectId)))
            tab->RefreshKeepPosition();
    }
    return true;
}

class TFileStoreBack : public IChangedFileStore
{
public:
    explicit TFileStoreBack(morvane::db::Connection &connection) : connection(connection), m_store(connection)
    {}
    bool StoreFileFromDisk(const TChangedFile &file) override { return storeCopyBack(m_store, file); }

    morvane::db::Connection &connection;

private:
    TFileStore m_store;
};

std::unique_ptr<TFileStoreBack> &storeBack()
{
    static std::unique_ptr<TFileStoreBack> instance;
    return instance;
}

QVariant rowValue(const morvane::grid::CellDrawInfo &cell, const QString &field)
{
    const DataSet *ds = cell.grid->dataSet();
    const morvane::db::Field *f = ds && cell.sourceRow >= 0 ? ds->findField(field) : nullptr;
    return f ? ds->valueAt(cell.sourceRow, f->index()) : QVariant();
}

} // namespace

void RegisterFileStoreBack(morvane::db::Connection &connection)
{
    if (storeBack() && &storeBack()->connection == &connection)
        return;
    storeBack() = std::make_unique<TFileStoreBack>(connection);
    SetChangedFileStore(storeBack().get());
}

void PostAllPendingFileEdits()
{
    for (TfmFile *tab : liveTabs())
        tab->PostPendingEdit();
}

QString OptionsTempFolder()
{
    try {
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
        return ReadSettingString(ProgramRegistry(), u"TempPath"_s).value_or(QString()).trimmed();
    } catch (const std::exception &e) {
        qCWarning(lcFiles) << "options unreadable:" << e.what();
        return {};
    }
}

bool DetectFileDoubleClick()
{
    try {
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
        return ReadSettingBool(ProgramRegistry(), u"FileEdit"_s).value_or(true);
    } catch (const std::exception &e) {
        qCWarning(lcFiles) << "options unreadable:" << e.what();
        return true;
    }
}

TfmFile::TfmFile(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_modify(modify),
      m_store(std::make_unique<TFileStore>(connection))
{
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    setObjectName(u"fmFiles"_s);
    liveTabs().insert(this);

    cdFile = new DataSet(this);
    cdFile->setObjectName(u"cdFile"_s);
    cdFile->setConnection(&connection);
    cdFile->setKeyField(u"id"_s);
    cdFile->beforePost = [this](DataSet &ds) { m_modify.SaveRecordSql(u"xr_File"_s, ds); };
    cdFile->beforeDelete = [this](DataSet &ds) {
        m_modify.DeleteRecordSql(u"xr_File"_s, ds, msg(u"msgCantDeleteFile"_s));
    };
    m_source = new morvane::db::DataSource(cdFile, this);
    connect(m_source, &morvane::db::DataSource::scrolled, this, &TfmFile::UpdateButtons);
    connect(m_source, &morvane::db::DataSource::dataSetChanged, this, &TfmFile::UpdateButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    grdFiles = new morvane::grid::DataGrid(this);
    grdFiles->setObjectName(u"grdFiles"_s);
    grdFiles->setKeyField(u"id"_s);
    grdFiles->setGroupPanelVisible(false);
    grdFiles->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdFiles->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmFiles\\grdFiles"_s);
    grdFiles->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        const QString field = cell.grid->fieldNameOfColumn(cell.node.column());
        if (field == u"IsLink" || field == u"IsArchive")
            style.text = style.text == u"1" ? msg(u"msgFlagYes"_s) : msg(u"msgFlagNo"_s);
        if (cell.sourceRow < 0)
            return;
        if (rowValue(cell, u"IsArchive"_s).toInt() == 1)
            style.textColor = QColor(128, 128, 128);
        else if (rowValue(cell, u"IsLink"_s).toInt() == 1)
            style.textColor = QColor(0, 0, 128);
    });
    grdFiles->view()->installEventFilter(this);
    layout->addWidget(grdFiles, 1);

    btnDescription = new QToolButton(this);
    btnDescription->setObjectName(u"btnDescription"_s);
    btnDescription->setCheckable(true);
    btnDescription->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnDescription->setAutoRaise(true);
    layout->addWidget(btnDescription);
    memDescription = new TDBMemo(this);
    memDescription->setObjectName(u"memDescription"_s);
    memDescription->SetDataSource(m_source);
    memDescription->SetDataField(u"Description"_s);
    memDescription->setMaximumHeight(90);
    memDescription->installEventFilter(this);
    layout->addWidget(memDescription);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](TWebStyleButton *&target, const QString &name) {
        target = new TWebStyleButton(this);
        target->setObjectName(name);
        buttons->addWidget(target);
    };
    button(btnAddFile, u"btnAddFile"_s);
    AddTabButton(buttons, this, this, btnDelete, u"btnDelete"_s, &TfmFile::DeleteFiles);
    button(btnEdit, u"btnEdit"_s);
    AddTabButton(buttons, this, this, btnSaveToFile, u"btnSaveToFile"_s, &TfmFile::SaveToFile);
    button(btnAddLink, u"btnAddLink"_s);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    pmGrid = new QMenu(this);
    miGotoCreator = pmGrid->addAction(QString());
    miGotoModifier = pmGrid->addAction(QString());
    grdFiles->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdFiles->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            pmGrid->popup(grdFiles->view()->viewport()->mapToGlobal(pos));
    });
    connect(miGotoCreator, &QAction::triggered, this, [this] { gotoContact("Creator_id"); });
    connect(miGotoModifier, &QAction::triggered, this, [this] { gotoContact("Modifier_id"); });

    connect(btnAddFile, &QAbstractButton::clicked, this, morvane::guarded([this] {
                PostPendingEdit();
                AddFiles(false);
            }));
    connect(btnAddLink, &QAbstractButton::clicked, this, morvane::guarded([this] {
                PostPendingEdit();
                AddFiles(true);
            }));
    connect(btnEdit, &QAbstractButton::clicked, this, morvane::guarded([this] { OpenCurrent(true); }));
    connect(grdFiles, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            morvane::runGuarded([this] { OpenCurrent(DetectFileDoubleClick()); });
    });
    connect(grdFiles, &morvane::grid::GridControl::focusedRowChanged, this, &TfmFile::UpdateButtons);
    connect(btnDescription, &QToolButton::toggled, this, [this](bool open) {
        setDescriptionOpen(open);
        try {
            WriteRegistryInteger(kDescriptionKey, u"Description"_s, open ? 1 : 0);
        } catch (const std::exception &e) {
            qCWarning(lcFiles) << "description panel state not stored:" << e.what();
        }
    });

    bool open = true;
    try {
        open = ReadRegistryInteger(kDescriptionKey, u"Description"_s, 1) != 0;
    } catch (const std::exception &e) {
        qCWarning(lcFiles) << "description panel state unreadable:" << e.what();
    }
    btnDescription->setChecked(open);
    setDescriptionOpen(open);

    ChooseFilesToAdd = [this] {
        QFileDialog dialog(this, msg(u"Add files"_s), QString(), kFileFilter);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    ChooseSavePath = [this](const QString &storedName) {
        return QFileDialog::getSaveFileName(this, msg(u"Select file"_s), storedName, kFileFilter);
    };

    RegisterFileStoreBack(connection);
    Retranslate();
    UpdateButtons();
}

TfmFile::~TfmFile()
{
    liveTabs().erase(this);
    if (grdFiles->dataSet())
        grdFiles->storeLayout();
}

void TfmFile::Retranslate()
{
    btnDescription->setText(msg(u"Description"_s));
    btnAddFile->setText(msg(u"Add file..."_s));
    btnDelete->setText(msg(u"Delete..."_s));
    btnEdit->setText(msg(u"Edit..."_s));
    btnSaveToFile->setText(msg(u"Save to file..."_s));
    btnAddLink->setText(msg(u"Add link..."_s));
    miGotoCreator->setText(msg(u"Go to creator..."_s));
    miGotoModifier->setText(msg(u"Go to modifier..."_s));
}

void TfmFile::setDescriptionOpen(bool open)
{
    btnDescription->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    memDescription->setVisible(open);
}

void TfmFile::SetSubjectTable(const QString &linkTable)
{
    if (!IsFileLinkTable(linkTable))
        throw morvane::db::DbError(u"Unknown file link table: "_s + linkTable);
    if (linkTable == m_linkTable)
        return;
    m_linkTable = linkTable;
    cdFile->close();
    cdFile->setSql(
        u"SELECT f.IsArchive, f.id, f.Name, f.DateCreate, f.DateModify, f.IsLink, f.Description, "
        u"f.Modifier_id, f.Creator_id, m.Name AS ModifierName, c.Name AS CreatorName FROM xr_File f "
        u"INNER JOIN "_s +
        linkTable +
        u" l ON l.File_id = f.id LEFT JOIN xr_Contact c ON f.Creator_id = c.id "
        u"LEFT JOIN xr_Contact m ON f.Modifier_id = m.id WHERE l.Subj_id = :Subj_id"_s);
}

void TfmFile::ShowSubject(qint64 subjectId)
{
    PostPendingEdit();
    m_subjectId = subjectId;
    if (cdFile->sql().isEmpty())
        throw morvane::db::DbError(u"The files tab has no link table"_s);
    cdFile->close();
    cdFile->setParam(u"Subj_id"_s, subjectId);
    openList();
    UpdateButtons();
}

void TfmFile::openList()
{
    cdFile->open();
    // Only the description is written from the list; adding and storing go through the store.
    cdFile->field(u"Description"_s).setTag(ftSave);
    if (grdFiles->dataSet() == cdFile)
        return;
    const std::pair<const char *, const char *> labels[] = {{"IsLink", "Link"},
                                                            {"Name", "Name"},
                                                            {"Description", "Description"},
                                                            {"CreatorName", "Creator"},
                                                            {"ModifierName", "Modifier"},
                                                            {"IsArchive", "Archive"},
                                                            {"DateCreate", "Created"},
                                                            {"DateModify", "Modified"}};
    for (const auto &[field, label] : labels)
        cdFile->field(QString::fromLatin1(field))
            .setTranslatedLabel(morvane::i18n::translation(QString::fromLatin1(label)));
    grdFiles->setDataSet(cdFile);
    for (const char *hidden : {"id", "DateCreate", "DateModify", "Modifier_id", "Creator_id"})
        grdFiles->setColumnVisible(QString::fromLatin1(hidden), false);
    QHeaderView *header = grdFiles->view()->header();
    int place = 0;
    for (const char *field : {"IsLink", "Name", "Description", "CreatorName", "ModifierName", "IsArchive"}) {
        const int column = grdFiles->columnOfField(QString::fromLatin1(field));
        if (column >= 0)
            header->moveSection(header->visualIndex(column), place++);
    }
    grdFiles->sortBy(u"Description"_s);
    grdFiles->restoreLayout();
}

void TfmFile::RefreshKeepPosition()
{
    if (cdFile->isActive())
        RefreshGridKeepPosition(grdFiles);
    UpdateButtons();
}

bool TfmFile::currentIs(const char *field, int value) const
{
    return cdFile->isActive() && !cdFile->isEmpty() &&
           cdFile->field(QString::fromLatin1(field)).asInteger() == value;
}

void TfmFile::UpdateButtons()
{
    const bool open = cdFile->isActive();
    const bool rows = open && !cdFile->isEmpty();
    btnAddFile->setEnabled(open && CanEdit);
    btnAddLink->setEnabled(open && CanEdit);
    btnDelete->setEnabled(btnAddFile->isEnabled() && rows &&
                          (SharedSettings.UserCanDeleteFiles || CurrentUserIsAdmin));
    btnSaveToFile->setEnabled(rows && !currentIs("IsLink", 1));
    btnEdit->setEnabled(rows);
    memDescription->setEnabled(btnEdit->isEnabled());
    memDescription->setReadOnly(!btnDelete->isEnabled());
    miGotoCreator->setEnabled(rows && cdFile->field(u"Creator_id"_s).asInteger() > 0);
    miGotoModifier->setEnabled(rows && cdFile->field(u"Modifier_id"_s).asInteger() > 0);
}

void TfmFile::PostPendingEdit()
{
    if (cdFile->isActive() && cdFile->state() != morvane::db::DataSetState::Browse)
        cdFile->post();
}

void TfmFile::gotoContact(const char *field)
{
    if (!cdFile->isActive() || cdFile->isEmpty() || !OnGotoContact)
        return;
    const qint64 id = cdFile->field(QString::fromLatin1(field)).value().toLongLong();
    if (id > 0)
        OnGotoContact(id);
}

bool TfmFile::AddFile(const QString &fileName, bool isLink, bool historyMode, const QString &linkTable,
                      qint64 subjectId, bool notArchived)
{
    SetSubjectTable(linkTable);
    ShowSubject(subjectId);
    qint64 id = 0;
    try {
        id = m_store->AddFile(fileName, isLink, historyMode, linkTable, subjectId, notArchived);
    } catch (const FileReadError &e) {
        warn(msg(u"msgCantOpenFile"_s).arg(fileName, QString::fromLocal8Bit(e.what())));
        return false;
    }
    RefreshKeepPosition();
    cdFile->locate(u"id"_s, id);
    UpdateButtons();
    return true;
}

void TfmFile::AddFiles(bool links)
{
    if (!(links ? btnAddLink : btnAddFile)->isEnabled() || !ChooseFilesToAdd)
        return;
    for (const QString &file : ChooseFilesToAdd())
        AddFile(file, links, false, m_linkTable, m_subjectId, true);
}

bool TfmFile::StoreFileFromDisk(const QString &tempFileName, qint64 fileId, const QString &linkTable,
                                qint64 subjectId)
{
    const QVariant name =
        m_connection.scalar(u"SELECT Name FROM xr_File WHERE id = :ID"_s, {{u"ID"_s, fileId}});
    const QString shown = name.isNull() ? QFileInfo(tempFileName).fileName() : name.toString();
    return storeCopyBack(*m_store, {tempFileName, shown, fileId, linkTable, subjectId});
}

void TfmFile::OpenCurrent(bool startWatch)
{
    if (!cdFile->isActive() || cdFile->isEmpty())
        return;
    PostPendingEdit();
    const WaitCursor wait;
    const qint64 id = cdFile->field(u"id"_s).value().toLongLong();
    const auto rows =
        m_connection.query(u"SELECT Name, IsLink, IsArchive FROM xr_File WHERE id = :ID"_s, {{u"ID"_s, id}});
    if (rows.rows.empty()) {
        warn(msg(u"msgCantFindFileInDataBase"_s));
        return;
    }
    const QString name = rows.value(0, u"Name"_s).toString();
    if (rows.value(0, u"IsLink"_s).toInt() == 1) {
        if (!OpenInDesktop(name))
            warn(msg(u"msgCantOpenFileLink"_s)
                     .arg(name, msg(u"The desktop's file opener cannot be started."_s)));
        return;
    }
    QString copy;
    try {
        copy = m_store->SaveCopy(id, OptionsTempFolder());
    } catch (const std::exception &e) {
        qCWarning(lcFiles) << "copy not written:" << e.what();
        warn(msg(u"msgCantSaveFileToDisk"_s).arg(copy.isEmpty() ? name : copy));
        return;
    }
    if (!OpenInDesktop(copy)) {
        warn(msg(u"msgCantOpenFile"_s).arg(copy, msg(u"The desktop's file opener cannot be started."_s)));
        return;
    }
    if (rows.value(0, u"IsArchive"_s).toInt() != 1 && CanEdit && startWatch) {
        // The watch outlives the tab and the record shown: it ends with its report or the program.
        new TFileOpenWatch({copy, name, id, m_linkTable, m_subjectId}, QCoreApplication::instance());
    }
}

void TfmFile::SaveToFile()
{
    if (!btnSaveToFile->isEnabled() || !ChooseSavePath)
        return;
    PostPendingEdit();
    const qint64 id = cdFile->field(u"id"_s).value().toLongLong();
    const QString path = ChooseSavePath(cdFile->field(u"Name"_s).asString());
    if (path.isEmpty())
        return;
    if (m_connection.scalar(u"SELECT id FROM xr_File WHERE id = :ID AND IsLink = 0"_s, {{u"ID"_s, id}})
            .isNull()) {
        warn(msg(u"msgCantFindFileInDataBase"_s));
        return;
    }
    QSaveFile file(path);
    try {
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        m_store->WriteStoredFile(id, file);
        if (!file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception &e) {
        qCWarning(lcFiles) << "file not written:" << e.what();
        warn(msg(u"msgCantSaveFileToDisk"_s).arg(path));
        return;
    }
    if (MessageDlgEx(msg(u"msgFileSavedAndOpen"_s).arg(path), mtConfirmation, {mbYes, mbNo}, 0, mbYes) ==
            mrYes &&
        !OpenInDesktop(path))
        warn(msg(u"msgCantOpenFile"_s).arg(path, msg(u"The desktop's file opener cannot be started."_s)));
}

void TfmFile::DeleteFiles()
{
    if (!btnDelete->isEnabled())
        return;
    PostPendingEdit();
    if (DeleteGridRecords(grdFiles, msg(u"msgDoYouWantToDeleteFiles"_s)))
        RefreshKeepPosition();
    UpdateButtons();
}

bool TfmFile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memDescription && event->type() == QEvent::FocusOut) {
        morvane::runGuarded([this] { PostPendingEdit(); });
    } else if (watched == grdFiles->view() && event->type() == QEvent::KeyPress) {
        if (HandleTabGridKey(static_cast<QKeyEvent *>(event), grdFiles, btnDelete,
                             [this] { RefreshKeepPosition(); }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
