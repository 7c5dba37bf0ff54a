#pragma once

class TfrmInvoiceEdit;
class TfrmMain;

// Enters the invoices section and "Create Invoice"; the section is made on first use.
void RegisterInvoiceSection(TfrmMain &main);
// The invoice dialog of the run, made on first use; the sales section's "Create order" shows it.
TfrmInvoiceEdit *InvoiceDialog(TfrmMain &main);
