#pragma once

// The dialog of one campaign: its dates, responsible person and state, budgets, coverage and
// responses with their percents, expected sales and returns, and the additional information of
// its type. It never posts: the marketing section posts the row after OK and saves the additional
// information.

#include "EditTemplate.h"
#include "Money.h"

#include <optional>

class QLabel;
class QToolButton;
class TDBCalcEdit;
class TDBCheckBox;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBMemo;
class TDBTextEdit;
class TFieldView;
class TfmAddInfoInner;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

// The other half of a count / percent pair of a campaign's coverage: the percent of a count
// (four decimals, then two, halves to even; none without coverage) and the count of a percent
// (whole members, 0 without coverage).
std::optional<morvane::db::Money> ResponsePercent(qint64 count, qint64 coverage);
qint64 ResponseCount(morvane::db::Money percent, qint64 coverage);

class TfrmMarketingEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // connection: where the additional fields are read; the program's when null.
    explicit TfrmMarketingEdit(QWidget *parent = nullptr, morvane::db::Connection *connection = nullptr);

    TDBTextEdit *edtName, *edtCode;
    TDBDateEdit *edtStartDate, *edtCloseByDate, *edtPreparationDate;
    TDBLookupComboBox *edtResponsibility, *edtEventState;
    QToolButton *btnResponsibility, *btnEventState;
    TDBCalcEdit *edtPlanningAmount, *edtRealAmount, *edtPlanningCoverage, *edtExpRespCount,
        *edtExpRespPercent, *edtRealRespCount, *edtRealRespPercent, *edtExpSaleAmount;
    TDBCheckBox *chCalcCoverage, *chCalcResp;
    TDBMemo *edtTargetSegment, *edtTarget;
    TFieldView *edtRealSaleAmount, *edtExpROI, *edtRealROI;
    TfmAddInfoInner *AddInfo;

    // Which half of each pair was entered last: the count (true) or the percent.
    bool ExpByCount = true;
    bool RealByCount = true;

    // Works out the other half of the expected, then of the actual responses.
    void RecalcResponses();
    // The enabled state of the coverage and actual responses: typed only while not counted.
    void UpdateCountedFields();
    void chCalcCoverageClick();
    void chCalcRespClick();
    void edtResponsibilityChange();
    void edtEventStateChange();
    void btnResponsibilityClick();
    void btnEventStateClick();

    // OK only for a close-by date not before the start (an empty date counts as the earliest).
    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    morvane::db::DataSet *row() const;
    bool editing() const;
    void lookupChanged(TDBLookupComboBox *editor, const QString &nameField);
    void validateNumber(TDBCalcEdit *editor);
    void recalcPair(const QString &countField, const QString &percentField, bool byCount);

    QList<std::pair<QLabel *, const char *>> m_labels;
    bool m_built = false;
    bool m_recalculating = false;
};
