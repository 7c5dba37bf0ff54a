-- What a database file of an earlier version lacks of the invoice tables; runs on every open.

CREATE TABLE IF NOT EXISTS xr_ProductInInvoice (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Invoice_id INTEGER NOT NULL REFERENCES xr_InvoiceInSale (id),
  Product_id INTEGER NOT NULL REFERENCES xr_Product (id),
  Units REAL NOT NULL,
  Price REAL NOT NULL,
  Amount REAL DEFAULT 0,
  Description TEXT,
  Unit_id INTEGER REFERENCES xr_Unit (id),
  AmountInCurrency REAL NOT NULL,
  Currency_id INTEGER REFERENCES xr_Currency (id),
  CurrencyRate REAL NOT NULL,
  AmountWithTax REAL,
  TaxAmount REAL,
  DiscountAmount REAL,
  Tax_id INTEGER REFERENCES xr_Tax (id),
  DiscountPercent REAL DEFAULT 0,
  SerialNumber CITEXT,
  Loaded REAL DEFAULT 0,
  LoadedDate TEXT,
  PriceInCurrency REAL
);
CREATE INDEX IF NOT EXISTS IX_xr_ProductInInvoice_Invoice ON xr_ProductInInvoice (Invoice_id);
CREATE INDEX IF NOT EXISTS IX_xr_ProductInInvoice_Product ON xr_ProductInInvoice (Product_id);

-- The additional-information values of an invoice go with it.
CREATE TABLE IF NOT EXISTS xr_InvoiceInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_InvoiceInSale (id) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IF NOT EXISTS IX_xr_InvoiceInfo_Subj ON xr_InvoiceInfo (Subj_id);
CREATE INDEX IF NOT EXISTS IX_xr_InvoiceInfo_Type ON xr_InvoiceInfo (InfoType_id);
CREATE INDEX IF NOT EXISTS IX_xr_InvoiceInfo_DictValue ON xr_InvoiceInfo (DictValue_id);
