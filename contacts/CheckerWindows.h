#pragma once

// The windows listing the records that resemble one being entered. The user saves the new
// record anyway (OK), goes back to it (Cancel) or opens the selected record (mrGoToRecord);
// the found records themselves cannot be changed here.

#include "DictionaryTemplate.h"

class TdmChecker;
class TfmSubjectRights;

class TdictCheckTemplate : public TdictTemplate
{
    Q_OBJECT
public:
    TWebStyleButton *btnGoTo = nullptr;
    QWidget *pnlRights = nullptr;
    QLabel *lblRights = nullptr;
    // Created on the first change of the selected row.
    TfmSubjectRights *fmRights = nullptr;

    bool AddRecord() override { return false; }
    bool EditRecord() override { return false; }
    bool DeleteRecord() override { return false; }
    bool CopyRecord() override { return false; }
    void UpdateButtons() override;

    // The attribute list under the title, for the switches now on.
    QString Description() const;

protected:
    TdictCheckTemplate(const QString &name, morvane::db::DataSet &query, const QString &rightsTable,
                       QWidget *parent);
    void FormShow() override;
    // The attributes compared and the opening words of the description.
    virtual QStringList Attributes() const = 0;
    virtual QString DescriptionStart() const = 0;
    virtual bool PaintWorkers() const { return false; }
    void fitButtons();
    // The texts both windows set on a language change, by message key.
    void RetranslateTexts(const QString &title, const QString &addNew, const QString &goTo,
                          const QString &rights);

private:
    void rowChanged();

    morvane::db::DataSet &m_query;
    QString m_rightsTable;
};

class TdictCheckContact : public TdictCheckTemplate
{
    Q_OBJECT
public:
    TdictCheckContact(TdmChecker &checker, QWidget *parent = nullptr);

protected:
    void Retranslate() override;
    QStringList Attributes() const override;
    QString DescriptionStart() const override;
    bool PaintWorkers() const override { return true; }
};

class TdictCheckCompany : public TdictCheckTemplate
{
    Q_OBJECT
public:
    TdictCheckCompany(TdmChecker &checker, QWidget *parent = nullptr);

protected:
    void Retranslate() override;
    QStringList Attributes() const override;
    QString DescriptionStart() const override;
};
