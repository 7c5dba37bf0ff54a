#pragma once

// The plug-in registration dialog: a plug-in file is chosen, and its name without folder, its
// CRC-32 and its SHA-256 are stored.

#include "ReferenceDictionary.h"

class TfrmPluginEdit : public TfrmReferenceEdit
{
    Q_OBJECT
public:
    TfrmPluginEdit(const TReferenceDescriptor &descriptor, QWidget *parent = nullptr);

    QToolButton *btnFile = nullptr;
    // Asks for the file; empty when cancelled. Tests answer it.
    std::function<QString()> ChooseFile;
    // Takes the file into the row being edited; an unreadable file changes nothing but warns.
    void TakeFile(const QString &path);
};
