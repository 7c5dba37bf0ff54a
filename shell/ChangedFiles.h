#pragma once

// Local copies of stored files that a desktop program wrote: the files tabs report them, the main
// window's changed-files panel lists them until the user stores them back or drops them.

#include <QString>

struct TChangedFile
{
    QString TempFileName; // the local copy, the key of an entry
    QString FileName;     // the stored file's name, as shown
    qint64 FileId = 0;
    QString LinkTable;
    qint64 SubjectId = 0;
};

// The changed-files panel, registered by the main window: shows its tab and lists the copy (a
// path already listed is listed once).
class IChangedFilesList
{
public:
    virtual ~IChangedFilesList() = default;
    virtual void AddChangedFile(const TChangedFile &file) = 0;
};
void SetChangedFilesList(IChangedFilesList *list);
IChangedFilesList *ChangedFilesList();

// Stores a listed copy back into its file row and refreshes the files tabs that show it;
// registered by the files tabs. Returns false when the row is gone (the user has been told;
// the entry leaves the list as a stored one does). Throws when the copy cannot be read or
// stored; nothing is changed then and the entry stays.
class IChangedFileStore
{
public:
    virtual ~IChangedFileStore() = default;
    virtual bool StoreFileFromDisk(const TChangedFile &file) = 0;
};
void SetChangedFileStore(IChangedFileStore *store);
IChangedFileStore *ChangedFileStore();
