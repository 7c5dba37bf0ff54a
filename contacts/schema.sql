-- Contacts and companies: descriptions and the additional-information values of records.
-- A value row belongs to its record and goes with it; a type or dictionary value still in use
-- cannot be deleted.

ALTER TABLE xr_Company ADD COLUMN Description TEXT;
ALTER TABLE xr_Contact ADD COLUMN Description TEXT;

CREATE TABLE xr_CompanyInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IX_xr_CompanyInfo_Subj ON xr_CompanyInfo (Subj_id);
CREATE INDEX IX_xr_CompanyInfo_Type ON xr_CompanyInfo (InfoType_id);
CREATE INDEX IX_xr_CompanyInfo_DictValue ON xr_CompanyInfo (DictValue_id);

CREATE TABLE xr_ContactInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IX_xr_ContactInfo_Subj ON xr_ContactInfo (Subj_id);
CREATE INDEX IX_xr_ContactInfo_Type ON xr_ContactInfo (InfoType_id);
CREATE INDEX IX_xr_ContactInfo_DictValue ON xr_ContactInfo (DictValue_id);

CREATE TABLE xr_SaleInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Sale (id) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IX_xr_SaleInfo_Subj ON xr_SaleInfo (Subj_id);
CREATE INDEX IX_xr_SaleInfo_Type ON xr_SaleInfo (InfoType_id);
CREATE INDEX IX_xr_SaleInfo_DictValue ON xr_SaleInfo (DictValue_id);

CREATE TABLE xr_MarketingEventInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IX_xr_MarketingEventInfo_Subj ON xr_MarketingEventInfo (Subj_id);
CREATE INDEX IX_xr_MarketingEventInfo_Type ON xr_MarketingEventInfo (InfoType_id);
CREATE INDEX IX_xr_MarketingEventInfo_DictValue ON xr_MarketingEventInfo (DictValue_id);

CREATE TABLE xr_ProductInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Product (id) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IX_xr_ProductInfo_Subj ON xr_ProductInfo (Subj_id);
CREATE INDEX IX_xr_ProductInfo_Type ON xr_ProductInfo (InfoType_id);
CREATE INDEX IX_xr_ProductInfo_DictValue ON xr_ProductInfo (DictValue_id);
