#pragma once

// The default-rights tab of a user: the grants that every record he creates in the picked
// section receives. Built like the rights tab of a record, on xr_admDefaultRight.

#include "RightsFrame.h"

class QComboBox;
class QLabel;

class TfmDefaultRights : public TfmSubjectRights
{
    Q_OBJECT
public:
    explicit TfmDefaultRights(QWidget *parent = nullptr);

    QLabel *lblSectionBefore = nullptr;
    QComboBox *edtSection = nullptr;
    QLabel *lblSectionAfter = nullptr;

    // Picks the first section ("Companies").
    void ResetSection();
    // The picked section's code, 1 (companies) to 8 (e-mail messages).
    int SectionCode() const;

protected:
    QString ListSql() const override;
    void SetListParams() override;
    QString WriteTable() const override;
    int DataType() const override { return SectionCode(); }
    int TargetRight(qint64 targetId) const override;
    void AfterDelete() override {}
    void Retranslate() override;
};
