#pragma once

// The dialogs of a campaign's stage, team member and product; each edits the current row of its
// list in the campaign data module and never posts.

#include "EditTemplate.h"

class QLabel;
class QToolButton;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBMemo;

// A stage of the campaign's type with its planned and actual dates (dmMarketing.cdEventStageInEvent).
class TfrmEventStageInEvent : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmEventStageInEvent(QWidget *parent = nullptr);

    TDBLookupComboBox *edtEventStage = nullptr;
    QToolButton *btnEventStage;
    TDBDateEdit *edtDateBegin, *edtDateEnd, *edtActualDateBegin, *edtActualDateEnd;

    void edtEventStageChange();
    // OK only for ranges that do not end before they begin, planned and actual.
    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_stage, *m_begin, *m_end, *m_actualBegin, *m_actualEnd;
};

// A contact on the campaign's team with a role (dmMarketing.cdEventTeam).
class TfrmEventTeamEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmEventTeamEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtPerson_id = nullptr, *edtRole_id = nullptr;
    QToolButton *btnPerson, *btnRole;
    TDBMemo *edtDescription;

    void edtPersonChange();
    void edtRoleChange();

protected:
    void FormShow() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_person, *m_role, *m_description;
};

// A product the campaign offers (dmMarketing.cdProductInEvent).
class TfrmProductInEventEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmProductInEventEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtProduct = nullptr;
    QToolButton *btnProduct;
    TDBMemo *edtDescription;

    void edtProductChange();

protected:
    void FormShow() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_product, *m_description;
};
