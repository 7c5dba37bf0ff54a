/*
 * Shows the notes file as a grid. ReloadNotes reads the file into a memory table and copies its
 * rows into mdNotes, whose own query returns none. The new, edit and delete commands do not change
 * mdNotes themselves; they call the functions in m_commands, and the list catches up when the file
 * is read again. RegisterNotesSection ties the frame to the main window, so that showing the
 * section or a reload request also ends in ReloadNotes.
 */
#include "NotesFrame.h"

#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DbError.h"
#include "MemTableStream.h"
#include "NoteRoutines.h"
#include "SectionRegistry.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using morvane::i18n::msg;
using namespace Qt::StringLiterals;

namespace {

// The columns of the notes file that the list uses.
morvane::db::MemTable noteColumns()
{
    // ReloadNotes takes the values by position, so this order must match its indexes 0, 1 and 2.
    morvane::db::MemTable table;
    table.fields = {{u"Caption"_s, morvane::db::MemFieldType::String, 255},
                    {u"NoteText"_s, morvane::db::MemFieldType::Memo, 0},
                    {u"id"_s, morvane::db::MemFieldType::Integer, 0}};
    return table;
}

} // namespace

// The file name is appended to programFolder as it stands, so the folder must end with a
// separator: "/crm/" gives "/crm/Notes.nlist".
TfmNotes::TfmNotes(QWidget *owner, const QString &programFolder, morvane::db::Connection &connection,
                   TNotesCommands commands)
    : TfmInnerTemplate(owner, u"fmNotes"_s), mdNotes(new morvane::db::DataSet(this)),
      m_file(programFolder + u"Notes.nlist"_s), m_commands(std::move(commands))
{
    // Each command is filled in separately, so a caller may supply just some of them. The defaults
    // copy programFolder because they outlive this constructor.
    if (!m_commands.Create)
        m_commands.Create = [programFolder](const QString &text) { CreateNote(programFolder, text); };
    if (!m_commands.Show)
        m_commands.Show = [programFolder](int id) { ShowNote(programFolder, id); };
    if (!m_commands.Delete)
        m_commands.Delete = [programFolder](int id) { DeleteNote(programFolder, id); };

    CanWrite = true;
    btnCopy->hide();
    // The notes live in the file, not in a table: the list starts empty and is filled from it.
    mdNotes->setConnection(&connection);
    // The query supplies the columns but no rows, so closing and reopening the data set is enough
    // to empty the list.
    mdNotes->setSql(u"SELECT '' AS Caption, '' AS NoteText, 0 AS id WHERE 1 = 0"_s);
    mdNotes->addField(u"Caption"_s, morvane::db::FieldType::String).setSize(255);
    mdNotes->addField(u"NoteText"_s, morvane::db::FieldType::Memo);
    mdNotes->addField(u"id"_s, morvane::db::FieldType::Integer).setVisible(false);
    mdNotes->open();
    mdNotes->afterScroll = [this](morvane::db::DataSet &) { UpdateButtons(); };
    grdData->setKeyField(u"id"_s);
    SetGridLayoutKey(u"\\Software\\Morvane\\CRM\\fmNotes\\grdNotes"_s);
    SetMainDataSet(mdNotes);

    pnlActions->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmNotes\\Actions"_s);
    pnlActions->setStoreToRegistry(true);
    auto *links = new QVBoxLayout(sbActions->widget());
    lblRefresh = new TWebStyleLabel(sbActions->widget());
    lblRefresh->setObjectName(u"lblRefresh"_s);
    links->addWidget(lblRefresh);
    links->addStretch();
    connect(lblRefresh, &QPushButton::clicked, this, [this] { ReloadNotes(); });
    // Must follow the creation of lblRefresh and the fields, because Retranslate writes to them.
    Retranslate();
    ReloadNotes();
}

TfmNotes::~TfmNotes() = default;

void TfmNotes::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"fcNote"_s));
    tsMain->SetCaption(lblFrameCaption->text());
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    lblRefresh->setText(msg(u"Refresh list"_s));
    mdNotes->field(u"Caption"_s).setTranslatedLabel(morvane::i18n::translation(u"NoteCaption"_s));
    mdNotes->field(u"NoteText"_s).setTranslatedLabel(morvane::i18n::translation(u"NoteText"_s));
}

void TfmNotes::ReloadNotes()
{
    // Runs on every way out, including a missing file and an exception from the load, so the
    // buttons match the rows that are left.
    const auto buttons = qScopeGuard([this] { UpdateButtons(); });
    if (!QFileInfo(m_file).isFile())
        return;
    morvane::db::MemTable notes = noteColumns();
    // The file is loaded before mdNotes is touched; if this throws, the old rows are still there.
    morvane::db::loadMemTableFromFile(m_file, notes);
    // Must be read before close(), which loses the current row.
    const int position = mdNotes->recNo();
    mdNotes->disableControls();
    const auto resume = qScopeGuard([this] { mdNotes->enableControls(); });
    mdNotes->close();
    mdNotes->open();
    for (const morvane::db::Row &row : notes.rows) {
        mdNotes->append();
        mdNotes->field(u"Caption"_s).setValue(row[0]);
        mdNotes->field(u"NoteText"_s).setValue(row[1]);
        mdNotes->field(u"id"_s).setValue(row[2]);
        mdNotes->post();
    }
    if (mdNotes->isEmpty())
        return;
    // The position is a row number, not a note id. From row 5 with only 3 rows left the cursor
    // goes to row 3; with no earlier row it goes to the first.
    if (position > 0)
        mdNotes->setRecNo(std::min(position, mdNotes->recordCount()));
    else
        mdNotes->first();
}

// The new note starts with the current date and time as its text. If the notes program writes its
// file only after this reload, the note appears with the next one.
bool TfmNotes::AddRecord()
{
    m_commands.Create(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    ReloadNotes();
    return false;
}

bool TfmNotes::EditRecord()
{
    if (mdNotes->isEmpty())
        return false;
    // No reload follows, because the note is edited in the other program and the list changes once
    // the file is read again.
    m_commands.Show(mdNotes->field(u"id"_s).asInteger());
    return false;
}

bool TfmNotes::DeleteRecord()
{
    // A row without an id names no note, so no command is sent for it.
    if (mdNotes->isEmpty() || mdNotes->field(u"id"_s).isNull())
        return false;
    m_commands.Delete(mdNotes->field(u"id"_s).asInteger());
    ReloadNotes();
    return true;
}

void TfmNotes::RefreshKeepPosition()
{
    ReloadNotes();
}

void TfmNotes::UpdateButtons()
{
    const bool rows = mdNotes && mdNotes->isActive() && !mdNotes->isEmpty();
    // New and refresh need no current row, so they stay enabled on an empty list.
    btnNew->setEnabled(true);
    btnEdit->setEnabled(rows);
    btnDelete->setEnabled(rows);
    btnRefresh->setEnabled(true);
}

void RegisterNotesSection(const QString &programFolder)
{
    TSectionDef notes;
    notes.Id = SectionId::Notes;
    notes.History = THistoryRule::Always;
    notes.WhenCurrent = TCurrentRule::Stop;
    // dmConnection is used when the frame is made, so it need not exist yet at registration.
    notes.CreateFrame = [programFolder](QWidget *host) {
        return new TfmNotes(host, programFolder, dmConnection->ADOConnection());
    };
    // Made or not, every show reads the file again; so does the notes program's change notice.
    const auto reload = [](QWidget *frame) { static_cast<TfmNotes *>(frame)->ReloadNotes(); };
    // The cast inside reload relies on CreateFrame making a TfmNotes and nothing else.
    notes.Shown = [reload](QWidget *frame, const QVariant &) { reload(frame); };
    notes.Reload = reload;
    Sections().Register(notes);
}
