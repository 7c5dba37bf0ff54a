#pragma once

// The additional-information properties of every section and, for the current property, the
// record types it is shown for (unless it is shown for all of them).

#include "DictionaryTemplate.h"

#include <QVariant>

class QLabel;
class TfrmAddInfoTypeEdit;

// A section's link table, the table of its record types and the dictionary they are picked
// from; null for a section without record types (products) or an unknown one.
struct TSubjectTypeTables
{
    const char *link;
    const char *types;
    int dictionary;
};
const TSubjectTypeTables *SubjectTypeTables(int section);

class TdictAddInfoType : public TdictTemplate
{
    Q_OBJECT
public:
    // Shows dmAddInfo's properties.
    explicit TdictAddInfoType(QWidget *parent = nullptr);

    TfrmAddInfoTypeEdit *PropertyDialog = nullptr;
    QWidget *pnlAdditional = nullptr;
    morvane::grid::DataGrid *grdSubjectTypes = nullptr;
    QWidget *pnlMessage = nullptr;
    QLabel *lblMessage = nullptr;
    TWebStyleButton *btnNewType = nullptr;
    TWebStyleButton *btnDeleteType = nullptr;
    morvane::db::DataSet *cdAddInfoSubjType = nullptr;

    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;
    void UpdateButtons() override;

    // The record types of the current property, unless they are the ones already loaded.
    void LoadSubjectTypes();
    void AddSubjectType();
    void DeleteSubjectTypes();
    QVariant LoadedId() const { return m_loadedId; }

protected:
    void Retranslate() override;

private:
    void subjectTypeBeforePost(morvane::db::DataSet &ds);
    void subjectTypeBeforeDelete(morvane::db::DataSet &ds);
    const TSubjectTypeTables *currentTables() const;

    QVariant m_loadedId;
};
