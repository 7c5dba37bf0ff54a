#pragma once

// The choice of a campaign's new audience: a contact group, contacts, a company group or
// companies. It edits no row; after OK the marketing section reads the choice and adds the
// members.

#include "EditTemplate.h"

#include <QList>

class QRadioButton;

namespace morvane::grid {
class DataGrid;
class DataTreeList;
class GridControl;
} // namespace morvane::grid

class TfrmEventMemberEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmEventMemberEdit(QWidget *parent = nullptr);

    enum TKind { ekContactGroup = 0, ekContacts = 1, ekCompanyGroup = 2, ekCompanies = 3 };

    QRadioButton *rbGroupOfContacts, *rbContacts, *rbGroupOfCompanies, *rbCompanies;
    morvane::grid::DataTreeList *tlContactGroup, *tlCompanyGroup;
    morvane::grid::DataGrid *grdContact, *grdCompany;

    TKind Kind() const;
    void SetKind(TKind kind);
    // The current rows of the two group trees; null when none.
    QVariant ContactGroupId() const;
    QVariant CompanyGroupId() const;
    // The ids of the selected rows of a list, the focused one when none is selected.
    QList<qint64> SelectedContactIds() const;
    QList<qint64> SelectedCompanyIds() const;

protected:
    void FormShow() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintLists();
    QList<morvane::grid::GridControl *> lists() const;
    QList<QRadioButton *> buttons() const;
};
