/*
 * Keeps the registered panel and store as plain pointers it does not own; both getters return null
 * until something is registered.
 */
#include "ChangedFiles.h"

namespace {
IChangedFilesList *changedFilesList = nullptr;
IChangedFileStore *changedFileStore = nullptr;
} // namespace

void SetChangedFilesList(IChangedFilesList *list)
{
    changedFilesList = list;
}

IChangedFilesList *ChangedFilesList()
{
    return changedFilesList;
}

void SetChangedFileStore(IChangedFileStore *store)
{
    changedFileStore = store;
}

IChangedFileStore *ChangedFileStore()
{
    return changedFileStore;
}
