#pragma once

#include "InnerFrameTemplate.h"

#include <functional>

class TWebStyleLabel;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

// What the notes section asks of the notes program.
struct TNotesCommands
{
    std::function<void(const QString &text)> Create;
    std::function<void(int id)> Show;
    std::function<void(int id)> Delete;
};

// The notes section: the notes program's notes as a list, read from its notes file. Its
// commands go to the notes program, which tells the main window when the file changed.
class TfmNotes : public TfmInnerTemplate
{
    Q_OBJECT
public:
    // programFolder holds "Notes.nlist"; the list opens on connection (no table is read).
    // Without commands the notes program of programFolder is used.
    TfmNotes(QWidget *owner, const QString &programFolder, morvane::db::Connection &connection,
             TNotesCommands commands = {});
    ~TfmNotes() override;

    morvane::db::DataSet *mdNotes;
    TWebStyleLabel *lblRefresh;

    // Reads the notes file again, staying at the same position in the list; a missing file
    // leaves the list as it was.
    void ReloadNotes();

    bool AddRecord() override;
    bool EditRecord() override;
    bool DeleteRecord() override;
    void RefreshKeepPosition() override;
    void UpdateButtons() override;

protected:
    void Retranslate() override;

private:
    QString m_file;
    TNotesCommands m_commands;
};

// Makes the notes section known to the main window.
void RegisterNotesSection(const QString &programFolder);
