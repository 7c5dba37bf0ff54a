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

CREATE TABLE xr_TaskInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Task (ID) ON DELETE CASCADE,
  InfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id),
  StringValue TEXT,
  IntValue INTEGER,
  FloatValue NUMERIC,
  DateValue TEXT,
  DictValue_id INTEGER REFERENCES xr_CustomDictionaryValue (id),
  ShowInEdit INTEGER
);
CREATE INDEX IX_xr_TaskInfo_Subj ON xr_TaskInfo (Subj_id);
CREATE INDEX IX_xr_TaskInfo_Type ON xr_TaskInfo (InfoType_id);
CREATE INDEX IX_xr_TaskInfo_DictValue ON xr_TaskInfo (DictValue_id);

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

-- Stored files and links to files on disk. A link row goes with its file and with its record.
CREATE TABLE xr_File (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  DateCreate TEXT,
  DateModify TEXT,
  IsLink INTEGER NOT NULL DEFAULT 0,
  Description TEXT,
  Creator_id INTEGER REFERENCES xr_Contact (id) ON DELETE SET NULL,
  Modifier_id INTEGER REFERENCES xr_Contact (id) ON DELETE SET NULL,
  IsArchive INTEGER NOT NULL DEFAULT 0,
  -- Last, so a large value can be reserved without writing its zeros first and then streamed in.
  FileImage BLOB
);
-- No index on Name: files are found through their record's link rows, and an index on a name would
-- bring a sort-key column after FileImage.

CREATE TABLE xr_FileInCompany (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_FileInCompany_Subj ON xr_FileInCompany (Subj_id);
CREATE INDEX IX_xr_FileInCompany_File ON xr_FileInCompany (File_id);

CREATE TABLE xr_FileInContact (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_FileInContact_Subj ON xr_FileInContact (Subj_id);
CREATE INDEX IX_xr_FileInContact_File ON xr_FileInContact (File_id);

CREATE TABLE xr_FileInSale (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Sale (id) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_FileInSale_Subj ON xr_FileInSale (Subj_id);
CREATE INDEX IX_xr_FileInSale_File ON xr_FileInSale (File_id);

CREATE TABLE xr_FileInTask (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Task (ID) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_FileInTask_Subj ON xr_FileInTask (Subj_id);
CREATE INDEX IX_xr_FileInTask_File ON xr_FileInTask (File_id);

CREATE TABLE xr_FileInInvoice (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_InvoiceInSale (id) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_FileInInvoice_Subj ON xr_FileInInvoice (Subj_id);
CREATE INDEX IX_xr_FileInInvoice_File ON xr_FileInInvoice (File_id);

CREATE TABLE xr_FileInMarketingEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_MarketingEvent (id) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_FileInMarketingEvent_Subj ON xr_FileInMarketingEvent (Subj_id);
CREATE INDEX IX_xr_FileInMarketingEvent_File ON xr_FileInMarketingEvent (File_id);

-- Plans, product interests, loyalty reasons and information sources of companies and contacts.
-- A row belongs to its record and goes with it; a supplier that is deleted leaves the plan.

CREATE TABLE xr_CompanyPlan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  DateBegin TEXT,
  DateEnd TEXT,
  Supplier_id INTEGER REFERENCES xr_Company (id) ON DELETE SET NULL,
  Description CITEXT NOT NULL,
  Reason CITEXT
);
CREATE INDEX IX_xr_CompanyPlan_Subj ON xr_CompanyPlan (Subj_id);
CREATE INDEX IX_xr_CompanyPlan_Supplier ON xr_CompanyPlan (Supplier_id);

CREATE TABLE xr_CompanyProductInterest (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  ProductGroup_id INTEGER NOT NULL REFERENCES xr_ProductGroup (id),
  Description CITEXT,
  DateBegin TEXT,
  DateEnd TEXT
);
CREATE INDEX IX_xr_CompanyProductInterest_Subj ON xr_CompanyProductInterest (Subj_id);
CREATE INDEX IX_xr_CompanyProductInterest_Group ON xr_CompanyProductInterest (ProductGroup_id);

CREATE TABLE xr_CompanyLoyalty (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  Loyalty_id INTEGER NOT NULL REFERENCES xr_LoyaltyType (id)
);
CREATE INDEX IX_xr_CompanyLoyalty_Subj ON xr_CompanyLoyalty (Subj_id);
CREATE INDEX IX_xr_CompanyLoyalty_Type ON xr_CompanyLoyalty (Loyalty_id);

CREATE TABLE xr_CompanySource (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  Source_id INTEGER NOT NULL REFERENCES xr_Source (id)
);
CREATE INDEX IX_xr_CompanySource_Subj ON xr_CompanySource (Subj_id);
CREATE INDEX IX_xr_CompanySource_Source ON xr_CompanySource (Source_id);

CREATE TABLE xr_ContactPlan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  DateBegin TEXT,
  DateEnd TEXT,
  Supplier_id INTEGER REFERENCES xr_Company (id) ON DELETE SET NULL,
  Description CITEXT NOT NULL,
  Reason CITEXT
);
CREATE INDEX IX_xr_ContactPlan_Subj ON xr_ContactPlan (Subj_id);
CREATE INDEX IX_xr_ContactPlan_Supplier ON xr_ContactPlan (Supplier_id);

CREATE TABLE xr_ContactProductInterest (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  ProductGroup_id INTEGER NOT NULL REFERENCES xr_ProductGroup (id),
  Description CITEXT,
  DateBegin TEXT,
  DateEnd TEXT
);
CREATE INDEX IX_xr_ContactProductInterest_Subj ON xr_ContactProductInterest (Subj_id);
CREATE INDEX IX_xr_ContactProductInterest_Group ON xr_ContactProductInterest (ProductGroup_id);

CREATE TABLE xr_ContactLoyalty (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  Loyalty_id INTEGER NOT NULL REFERENCES xr_LoyaltyType (id)
);
CREATE INDEX IX_xr_ContactLoyalty_Subj ON xr_ContactLoyalty (Subj_id);
CREATE INDEX IX_xr_ContactLoyalty_Type ON xr_ContactLoyalty (Loyalty_id);

CREATE TABLE xr_ContactSource (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  Source_id INTEGER NOT NULL REFERENCES xr_Source (id)
);
CREATE INDEX IX_xr_ContactSource_Subj ON xr_ContactSource (Subj_id);
CREATE INDEX IX_xr_ContactSource_Source ON xr_ContactSource (Source_id);
