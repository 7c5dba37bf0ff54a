#pragma once

// The currencies, and below the list the dated exchange rates of the current currency into the
// base currency. This is the only place where rates are entered.

#include "DictionaryTemplate.h"

#include <QDate>

#include <functional>

class QTabWidget;
class TfrmCurrencyRateEdit;

class TdictCurrency : public TdictTemplate
{
    Q_OBJECT
public:
    // Shows dmSales's currencies and their rates.
    explicit TdictCurrency(QWidget *parent = nullptr);

    QTabWidget *pcDetail = nullptr;
    QWidget *tsRate = nullptr;
    TWebStyleButton *btnNewRate = nullptr, *btnDeleteRate = nullptr, *btnEditRate = nullptr,
                    *btnCopyRate = nullptr;
    morvane::grid::DataGrid *grdRate = nullptr;
    morvane::db::DataSource *dsRate = nullptr;

    // Made on the first rate command and kept.
    TfrmCurrencyRateEdit &RateDialog();

    void AddRate();
    void EditRate();
    void CopyRate();
    void DeleteRate();
    // The rates of the current currency, when the rate page is shown.
    void LoadRates();
    void UpdateButtons() override;

    // The day whose rate is drawn bold navy.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;

private:
    TfrmCurrencyRateEdit *m_rateDialog = nullptr;
};
