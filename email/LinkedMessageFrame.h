#pragma once

// The e-mail tab of a company, a contact or a sale: the messages linked to the record that the
// user may read, whoever owns them. It only lists and opens them (read-only).

#include "LinkedMessageTab.h"

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

class TfmLinkedMessage : public QWidget, public ILinkedMessageTab
{
    Q_OBJECT
public:
    explicit TfmLinkedMessage(QWidget *parent = nullptr);

    QWidget *Widget() override { return this; }
    // Refuses any name but the three link tables.
    void SetLinkTable(const QString &name) override;
    void LoadMessages(qint64 recordId) override;

    // "Show message...": the current row's message in a read-only message window.
    void ShowMessage();
    // "Go to message...": the e-mail section at the current row's message.
    void GoToMessage();
    void UpdateMenu();

    QString LinkTable;
    morvane::db::DataSet *cdLinkedMessage;
    morvane::grid::DataGrid *grdLinkedMessage;
    QMenu *pmGrid;
    QAction *miShowMessage, *miGoToMessage;

    // Shows the e-mail section at the message; the program sets it.
    std::function<void(qint64 messageId)> ShowInEmailSection;

private:
    void retranslate();
    qint64 currentId() const;
};
