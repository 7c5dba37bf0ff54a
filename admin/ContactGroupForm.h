#pragma once

// The picker of a contact group of the CRM database, for an action that routes to a group.

#include <QDialog>

class QTreeWidget;

class TfrmContactGroup : public QDialog
{
    Q_OBJECT
public:
    // Reads the groups at once; a database that cannot be opened or read raises its error.
    explicit TfrmContactGroup(const QString &connectionString, int groupId, QWidget *parent = nullptr);

    // The chosen group, -1 for none.
    int CurrentGroupID() const;
    void accept() override;

    QTreeWidget *tlGroups;
};

// True and the chosen group when closed with OK. Throws when the database cannot be read.
bool SelectContactGroup(const QString &connectionString, int &groupId, QWidget *parent = nullptr);
