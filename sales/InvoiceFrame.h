#pragma once

// The invoices section: the invoices of a period by invoice or payment date, optionally with
// every open one, the product lines, rights, profile and files of the focused invoice, and the
// commands on them.

#include "InnerFrameTemplate.h"
#include "ListColumns.h"

#include <QDate>
#include <QDateTime>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class TCustomWebPageControl;
class TWebPanel;
class TWebStyleButton;
class TWebStyleLabel;
class TWebTabSheet;
class TfmAddInfo;
class TfmChapterReport;
class TfmFile;
class TfmSubjectRights;

namespace morvane::db {
class DataSet;
}

// What the section reaches in the program around it.
struct TInvoiceSectionHost
{
    // Shows a record in its section (SectionId and id).
    std::function<void(int section, qint64 id)> ShowRecord;
    // Opens the products dictionary at a product.
    std::function<void(qint64 productId)> ShowProduct;
    // Sets the report parameters before a report runs.
    std::function<void(const QString &name, const QVariant &value)> SetReportParameter;
    std::function<void()> ClearReportParameters;
};

class TfmInvoice : public TfmInnerTemplate
{
    Q_OBJECT
public:
    using Clock = std::function<QDate()>;
    explicit TfmInvoice(QWidget *owner, Clock today = {});

    TInvoiceSectionHost Host;
    Clock Today;

    TWebPanel *pnlService, *pnlDate, *pnlReports;
    TWebStyleLabel *lblCalcSaleSum, *lblSetInvoiceNumber;
    QComboBox *edtPeriod;
    QDateEdit *edtFrom, *edtTo;
    QCheckBox *dxShowAllNonComplete;
    QRadioButton *frbDate, *frbPaymentDate;
    TfmChapterReport *fmReports = nullptr;
    TWebPanel *wpDetail;
    TCustomWebPageControl *pcDetail;
    TWebTabSheet *tsProduct, *tsAccess, *tsProfile, *tsFile;
    morvane::grid::DataGrid *grdProductInInvoice;
    TWebStyleButton *btnAddProduct, *btnDeleteProduct, *btnCopyProduct, *btnEditProduct;
    TfmSubjectRights *fmRights = nullptr;
    TfmAddInfo *fmAddInfo = nullptr;
    TfmFile *fmFile = nullptr;

    // The invoice dialog's additional values: the subject before it opens, the save after a post
    // (inside the post's transaction).
    std::function<void(qint64 subjectId)> SetAddInfoSubject;
    std::function<void()> SaveAddInfoValues;
    // The product-line dialog, made on first use.
    std::function<TfrmEditTemplate *()> ProductDialog;

    void ReloadInvoices();
    void UpdateWriteRight();
    void RefreshDetails();
    void UpdateButtons() override;
    void SyncPeriodWithDates();
    void SaveShowOptions();
    // Preset index of the period list; 0 keeps the dates.
    void SetPeriodIndex(int index);
    // A date edit changed by the user.
    void DateChanged(bool fromChanged);
    // Shows the invoice, widening the period to from .. to when the list lacks it; false when
    // it cannot be found.
    bool ShowInvoice(qint64 id, const QDateTime &from, const QDateTime &to);
    bool LocateInvoice(qint64 id);

    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;
    void AddProduct();
    void CopyProduct();
    void EditProduct();
    void DeleteProducts();
    void CalcInvoiceSums();
    void GenerateInvoiceNum();
    void GoTo(const QString &field);

    bool HasInvoices() const;
    QVariant CurrentId() const;

protected:
    void Retranslate() override;

private:
    morvane::db::DataSet &invoices() const;
    void readOptions();
    void afterPost();
    void autoCalc();
    bool post(const std::function<bool()> &edit, const std::function<void(qint64 id, bool inserted)> &more);
    bool editProduct(const QString &caption, int mode);

    bool m_periodGuard = false;
    bool m_optionsReady = false;
    bool m_constructed = false;
    bool m_listLaidOut = false;
    TDetailColumns m_lineColumns;
    QList<QAction *> m_goTo;
    QAction *m_goToProduct = nullptr;
};

// The invoices section of the run, while it exists.
TfmInvoice *InvoiceFrame();
