-- Invoice and campaign dictionaries and the campaigns themselves.

CREATE TABLE xr_InvoiceState (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT,
  IsStart INTEGER DEFAULT 0,
  IsFinish INTEGER DEFAULT 0,
  Color INTEGER
);

CREATE TABLE xr_InvoicePaymentType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_EventState (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_EventType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_EventStage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT,
  OrderNumber INTEGER NOT NULL,
  EventType_id INTEGER REFERENCES xr_EventType (id),
  AverageDuration INTEGER
);

CREATE TABLE xr_EventRole (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_MarketingEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Code CITEXT,
  DateBegin TEXT,
  DateEnd TEXT,
  StartPrepare TEXT,
  Responsible_id INTEGER REFERENCES xr_Contact (id),
  EventState_id INTEGER REFERENCES xr_EventState (id),
  EventType_id INTEGER REFERENCES xr_EventType (id),
  PlanningAmount REAL DEFAULT 0,
  RealAmount REAL DEFAULT 0,
  ExpSaleAmount REAL DEFAULT 0,
  Target TEXT,
  TargetSegment TEXT,
  PlanningCoverage INTEGER,
  CalcCoverage INTEGER DEFAULT 1,
  ExpRespCount INTEGER,
  ExpRespPercent REAL DEFAULT 0,
  RealRespCount INTEGER,
  RealRespPercent REAL DEFAULT 0,
  CalcResp INTEGER DEFAULT 1
);
CREATE INDEX IX_xr_MarketingEvent_Name ON xr_MarketingEvent (Name);

-- Campaign groups: one root that shows every campaign, public and private groups, static ones
-- with membership rows and dynamic ones with a stored filter.
CREATE TABLE xr_MarketingEventGroup (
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
CREATE INDEX IX_xr_MarketingEventGroup_Parent ON xr_MarketingEventGroup (Parent_id);

-- A campaign's membership goes with it; a group with members stays.
CREATE TABLE xr_EventInGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id) ON DELETE CASCADE,
  MarketingGroup_id INTEGER NOT NULL REFERENCES xr_MarketingEventGroup (id)
);
CREATE INDEX IX_xr_EventInGroup_Event ON xr_EventInGroup (MarketingEvent_id);
CREATE INDEX IX_xr_EventInGroup_Group ON xr_EventInGroup (MarketingGroup_id);

CREATE TABLE xr_EventStageInEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  EventStage_id INTEGER NOT NULL REFERENCES xr_EventStage (id),
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id),
  DateBegin TEXT NOT NULL,
  DateEnd TEXT NOT NULL,
  ActualDateBegin TEXT,
  ActualDateEnd TEXT
);
CREATE INDEX IX_xr_EventStageInEvent_Event ON xr_EventStageInEvent (MarketingEvent_id);
CREATE INDEX IX_xr_EventStageInEvent_Stage ON xr_EventStageInEvent (EventStage_id);

CREATE TABLE xr_EventTeam (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id),
  EventRole_id INTEGER REFERENCES xr_EventRole (id),
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  Description TEXT
);
CREATE INDEX IX_xr_EventTeam_Event ON xr_EventTeam (MarketingEvent_id);
CREATE INDEX IX_xr_EventTeam_Contact ON xr_EventTeam (Contact_id);
CREATE INDEX IX_xr_EventTeam_Role ON xr_EventTeam (EventRole_id);

CREATE TABLE xr_ProductInEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Product_id INTEGER NOT NULL REFERENCES xr_Product (id),
  Description TEXT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id)
);
CREATE INDEX IX_xr_ProductInEvent_Event ON xr_ProductInEvent (MarketingEvent_id);
CREATE INDEX IX_xr_ProductInEvent_Product ON xr_ProductInEvent (Product_id);

-- A campaign's audience: a contact (Company_id null) or a company per row.
CREATE TABLE xr_EventMember (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MarketingEvent_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id),
  Contact_id INTEGER REFERENCES xr_Contact (id),
  Company_id INTEGER REFERENCES xr_Company (id),
  HasResponse INTEGER DEFAULT 0
);
CREATE INDEX IX_xr_EventMember_Event ON xr_EventMember (MarketingEvent_id);
CREATE INDEX IX_xr_EventMember_Contact ON xr_EventMember (Contact_id);
CREATE INDEX IX_xr_EventMember_Company ON xr_EventMember (Company_id);
INSERT INTO xr_MarketingEventGroup (Name, IsRoot, IsPrivate, IsFiltered) VALUES ('Все', 1, 0, 0);

-- The product lines of an invoice: the columns of a sale's lines, with the invoice in place of the
-- sale.
CREATE TABLE xr_ProductInInvoice (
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
CREATE INDEX IX_xr_ProductInInvoice_Invoice ON xr_ProductInInvoice (Invoice_id);
CREATE INDEX IX_xr_ProductInInvoice_Product ON xr_ProductInInvoice (Product_id);

-- References of the core's tables into this schema's tables: a foreign key cannot name a table
-- that a later script creates, so these triggers hold them with the same refusals.
CREATE TRIGGER FK_InvoiceInSale_InvoiceState_id_Insert BEFORE INSERT ON xr_InvoiceInSale
WHEN NEW.InvoiceState_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM xr_InvoiceState WHERE id = NEW.InvoiceState_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_InvoiceState_id_Update BEFORE UPDATE OF InvoiceState_id ON xr_InvoiceInSale
WHEN NEW.InvoiceState_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM xr_InvoiceState WHERE id = NEW.InvoiceState_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_InvoiceState_id_Delete BEFORE DELETE ON xr_InvoiceState
WHEN EXISTS (SELECT 1 FROM xr_InvoiceInSale WHERE InvoiceState_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_InvoicePaymentType_id_Insert BEFORE INSERT ON xr_InvoiceInSale
WHEN NEW.InvoicePaymentType_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM xr_InvoicePaymentType WHERE id = NEW.InvoicePaymentType_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_InvoicePaymentType_id_Update BEFORE UPDATE OF InvoicePaymentType_id ON xr_InvoiceInSale
WHEN NEW.InvoicePaymentType_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM xr_InvoicePaymentType WHERE id = NEW.InvoicePaymentType_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_InvoicePaymentType_id_Delete BEFORE DELETE ON xr_InvoicePaymentType
WHEN EXISTS (SELECT 1 FROM xr_InvoiceInSale WHERE InvoicePaymentType_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_MarketingEvent_id_Insert BEFORE INSERT ON xr_InvoiceInSale
WHEN NEW.MarketingEvent_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM xr_MarketingEvent WHERE id = NEW.MarketingEvent_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_MarketingEvent_id_Update BEFORE UPDATE OF MarketingEvent_id ON xr_InvoiceInSale
WHEN NEW.MarketingEvent_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM xr_MarketingEvent WHERE id = NEW.MarketingEvent_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_InvoiceInSale_MarketingEvent_id_Delete BEFORE DELETE ON xr_MarketingEvent
WHEN EXISTS (SELECT 1 FROM xr_InvoiceInSale WHERE MarketingEvent_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_admMarketingEventRight_Subj_Insert BEFORE INSERT ON xr_admMarketingEventRight
WHEN NOT EXISTS (SELECT 1 FROM xr_MarketingEvent WHERE id = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_admMarketingEventRight_Subj_Update BEFORE UPDATE OF Subj_id ON xr_admMarketingEventRight
WHEN NOT EXISTS (SELECT 1 FROM xr_MarketingEvent WHERE id = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
-- A campaign's grants go with it.
CREATE TRIGGER FK_admMarketingEventRight_Subj_Delete AFTER DELETE ON xr_MarketingEvent
BEGIN
  DELETE FROM xr_admMarketingEventRight WHERE Subj_id = OLD.id;
END;

-- The campaign types a property is shown for.
CREATE TABLE xr_AddInfoEventType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_EventType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoEventType ON xr_AddInfoEventType (AddInfoType_id, SubjType_id);

-- The additional-information values of an invoice go with it.
CREATE TABLE xr_InvoiceInfo (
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
CREATE INDEX IX_xr_InvoiceInfo_Subj ON xr_InvoiceInfo (Subj_id);
CREATE INDEX IX_xr_InvoiceInfo_Type ON xr_InvoiceInfo (InfoType_id);
CREATE INDEX IX_xr_InvoiceInfo_DictValue ON xr_InvoiceInfo (DictValue_id);
