-- What a database file of an earlier version lacks of the invoice and campaign tables; runs on
-- every open.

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

-- Campaign groups: one root that shows every campaign, public and private groups, static ones
-- with membership rows and dynamic ones with a stored filter.
CREATE TABLE IF NOT EXISTS xr_MarketingEventGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Parent_id INTEGER REFERENCES xr_MarketingEventGroup (id),
  Target TEXT,
  TargetSegment TEXT,
  IsRoot INTEGER DEFAULT 0,
  IsPrivate INTEGER DEFAULT 1,
  Owner_id INTEGER REFERENCES xr_Contact (id),
  IsFiltered INTEGER DEFAULT 0,
  Filter TEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_MarketingEventGroup_Parent ON xr_MarketingEventGroup (Parent_id);

-- A campaign's membership goes with it; a group with members stays.
CREATE TABLE IF NOT EXISTS xr_EventInGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id) ON DELETE CASCADE,
  MarketingGroup_id INTEGER NOT NULL REFERENCES xr_MarketingEventGroup (id)
);
CREATE INDEX IF NOT EXISTS IX_xr_EventInGroup_Event ON xr_EventInGroup (MarketingEvent_id);
CREATE INDEX IF NOT EXISTS IX_xr_EventInGroup_Group ON xr_EventInGroup (MarketingGroup_id);

CREATE TABLE IF NOT EXISTS xr_EventStageInEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  EventStage_id INTEGER NOT NULL REFERENCES xr_EventStage (id),
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id),
  DateBegin TEXT NOT NULL,
  DateEnd TEXT NOT NULL,
  ActualDateBegin TEXT,
  ActualDateEnd TEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_EventStageInEvent_Event ON xr_EventStageInEvent (MarketingEvent_id);
CREATE INDEX IF NOT EXISTS IX_xr_EventStageInEvent_Stage ON xr_EventStageInEvent (EventStage_id);

CREATE TABLE IF NOT EXISTS xr_EventTeam (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id),
  EventRole_id INTEGER REFERENCES xr_EventRole (id),
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  Description TEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_EventTeam_Event ON xr_EventTeam (MarketingEvent_id);
CREATE INDEX IF NOT EXISTS IX_xr_EventTeam_Contact ON xr_EventTeam (Contact_id);
CREATE INDEX IF NOT EXISTS IX_xr_EventTeam_Role ON xr_EventTeam (EventRole_id);

CREATE TABLE IF NOT EXISTS xr_ProductInEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Product_id INTEGER NOT NULL REFERENCES xr_Product (id),
  Description TEXT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id)
);
CREATE INDEX IF NOT EXISTS IX_xr_ProductInEvent_Event ON xr_ProductInEvent (MarketingEvent_id);
CREATE INDEX IF NOT EXISTS IX_xr_ProductInEvent_Product ON xr_ProductInEvent (Product_id);

-- A campaign's audience: a contact (Company_id null) or a company per row.
CREATE TABLE IF NOT EXISTS xr_EventMember (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id),
  Contact_id INTEGER REFERENCES xr_Contact (id),
  Company_id INTEGER REFERENCES xr_Company (id),
  HasResponse INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS IX_xr_EventMember_Event ON xr_EventMember (MarketingEvent_id);
CREATE INDEX IF NOT EXISTS IX_xr_EventMember_Contact ON xr_EventMember (Contact_id);
CREATE INDEX IF NOT EXISTS IX_xr_EventMember_Company ON xr_EventMember (Company_id);
INSERT INTO xr_MarketingEventGroup (Name, IsRoot, IsPrivate, IsFiltered)
  SELECT 'Все', 1, 0, 0 WHERE NOT EXISTS (SELECT 1 FROM xr_MarketingEventGroup WHERE IsRoot = 1);
