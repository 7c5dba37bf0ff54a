-- Shared tables of the application core.

CREATE TABLE xr_Version (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version NUMERIC NOT NULL,
  type INTEGER NOT NULL
);

CREATE TABLE xr_SysInfoGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  IsRoot INTEGER DEFAULT 0,
  Parent_id INTEGER REFERENCES xr_SysInfoGroup (id),
  Description TEXT
);

CREATE TABLE xr_SysInfo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Group_id INTEGER REFERENCES xr_SysInfoGroup (id),
  Code TEXT NOT NULL,
  FieldDataType INTEGER,
  StringValue CITEXT,
  IntValue INTEGER,
  FloatValue REAL,
  DateValue TEXT,
  Description CITEXT
);
CREATE INDEX IX_xr_SysInfo_Code ON xr_SysInfo (Code);

CREATE TABLE xr_Contact (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT,
  Code CITEXT,
  Sex CITEXT,
  Dear CITEXT,
  FullPositionName CITEXT,
  WEBAddress CITEXT,
  PostCode CITEXT,
  Address CITEXT,
  EMailAddress1 CITEXT,
  EMailAddress2 CITEXT,
  Phone1 CITEXT,
  Phone2 CITEXT,
  Phone3 CITEXT,
  Phone4 CITEXT,
  PhoneType1_id INTEGER REFERENCES xr_PhoneType (id),
  PhoneType2_id INTEGER REFERENCES xr_PhoneType (id),
  PhoneType3_id INTEGER REFERENCES xr_PhoneType (id),
  PhoneType4_id INTEGER REFERENCES xr_PhoneType (id),
  AccountManager_id INTEGER REFERENCES xr_Contact (id),
  Department_id INTEGER REFERENCES xr_Department (id),
  Position_id INTEGER REFERENCES xr_Position (id),
  Company_id INTEGER REFERENCES xr_Company (id),
  ContactType_id INTEGER REFERENCES xr_ContactType (id),
  Region_id INTEGER REFERENCES xr_Region (id),
  Country_id INTEGER REFERENCES xr_Country (id),
  City_id INTEGER REFERENCES xr_City (id),
  IsWorker INTEGER DEFAULT 0,
  IsAdmin INTEGER DEFAULT 0,
  Passwd TEXT DEFAULT '',
  RecordCreator_id INTEGER REFERENCES xr_Contact (id),
  CreateDate TEXT,
  RecordModifier_id INTEGER REFERENCES xr_Contact (id),
  EditDate TEXT
);
CREATE INDEX IX_xr_Contact_Name ON xr_Contact (Name);
CREATE INDEX IX_xr_Contact_Company ON xr_Contact (Company_id);
CREATE INDEX IX_xr_Contact_AccountManager ON xr_Contact (AccountManager_id);
-- The workers, in the order the login and the rights lists show them, without a scan of every contact.
CREATE INDEX IX_xr_Contact_Worker ON xr_Contact (Name) WHERE IsWorker = 1;

CREATE TABLE xr_Group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT,
  parent_id INTEGER REFERENCES xr_Group (id),
  Description TEXT,
  IsRoot INTEGER DEFAULT 0,
  IsPrivate INTEGER DEFAULT 0,
  Owner_id INTEGER REFERENCES xr_Contact (id),
  Filter TEXT,
  IsFiltered INTEGER DEFAULT 0
);

CREATE TABLE xr_ContactInGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Group_ID INTEGER NOT NULL REFERENCES xr_Group (id),
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_ContactInGroup_Contact ON xr_ContactInGroup (Contact_id);
CREATE INDEX IX_xr_ContactInGroup_Group ON xr_ContactInGroup (Group_ID);

-- One grant a row: a group or a user may read and/or write the record Subj_id. The grants belong
-- to their record and go with it; a group or user still named by a grant stays. The records of
-- tasks, reports and mail messages are declared by their own subsystems, and the campaigns' grants
-- are tied to their campaigns by the sales schema.
CREATE TABLE xr_admCompanyRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admContactRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admSaleRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_Sale (id) ON DELETE CASCADE,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admTaskRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admProductRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_Product (id) ON DELETE CASCADE,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admInvoiceInSaleRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_InvoiceInSale (id) ON DELETE CASCADE,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admMarketingEventRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admMessageRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admReportRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0);
CREATE TABLE xr_admDefaultRight (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  Group_id INTEGER REFERENCES xr_Group (id), Contact_id INTEGER REFERENCES xr_Contact (id), CanRead INTEGER DEFAULT 0, CanWrite INTEGER DEFAULT 0,
  DataType INTEGER);

CREATE INDEX IX_xr_admCompanyRight_Subj ON xr_admCompanyRight (Subj_id);
CREATE INDEX IX_xr_admContactRight_Subj ON xr_admContactRight (Subj_id);
CREATE INDEX IX_xr_admSaleRight_Subj ON xr_admSaleRight (Subj_id);
CREATE INDEX IX_xr_admTaskRight_Subj ON xr_admTaskRight (Subj_id);
CREATE INDEX IX_xr_admProductRight_Subj ON xr_admProductRight (Subj_id);
CREATE INDEX IX_xr_admInvoiceInSaleRight_Subj ON xr_admInvoiceInSaleRight (Subj_id);
CREATE INDEX IX_xr_admMarketingEventRight_Subj ON xr_admMarketingEventRight (Subj_id);
CREATE INDEX IX_xr_admMessageRight_Subj ON xr_admMessageRight (Subj_id);
CREATE INDEX IX_xr_admReportRight_Subj ON xr_admReportRight (Subj_id);
CREATE INDEX IX_xr_admDefaultRight_Subj ON xr_admDefaultRight (Subj_id, DataType);

-- Reference tables of additional information.
CREATE TABLE xr_CustomDictionary (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT,
  Description TEXT
);

CREATE TABLE xr_CustomDictionaryValue (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  DictionaryValue CITEXT NOT NULL,
  CustomDictionary_id INTEGER NOT NULL REFERENCES xr_CustomDictionary (id)
);
CREATE INDEX IX_xr_CustomDictionaryValue_Dictionary ON xr_CustomDictionaryValue (CustomDictionary_id);

CREATE TABLE xr_AddInfoType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Code CITEXT NOT NULL,
  DataType INTEGER,
  Name CITEXT NOT NULL,
  FieldDataType INTEGER,
  IsDefault INTEGER DEFAULT 0,
  CustomDictionary_id INTEGER REFERENCES xr_CustomDictionary (id),
  XPos INTEGER,
  YPos INTEGER,
  SystemDictionary INTEGER
);

CREATE TABLE xr_Interest (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT
);

CREATE TABLE xr_InterestType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT
);

CREATE TABLE xr_LoyaltyType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

-- Contacts and companies: reference lists, companies, groups and details.
CREATE TABLE xr_ContactType (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_PhoneType (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL);
CREATE TABLE xr_Department (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_Country (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_City (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT,
  Country_id INTEGER NOT NULL REFERENCES xr_Country (id));
CREATE INDEX IX_xr_City_Country ON xr_City (Country_id);
CREATE TABLE xr_Position (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_Region (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_Industry (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_Source (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_ContactDateType (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_CompanyType (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);
CREATE TABLE xr_ActivityType (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT NOT NULL, Description CITEXT);

CREATE TABLE xr_Bank (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Code CITEXT NOT NULL,
  Country_id INTEGER REFERENCES xr_Country (id),
  City_id INTEGER REFERENCES xr_City (id),
  PostCode CITEXT,
  Address CITEXT
);

CREATE TABLE xr_Company (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT,
  FullName CITEXT,
  Code CITEXT,
  Phone1 CITEXT,
  Phone2 CITEXT,
  Phone3 CITEXT,
  PhoneType1_id INTEGER REFERENCES xr_PhoneType (id),
  PhoneType2_id INTEGER REFERENCES xr_PhoneType (id),
  PhoneType3_id INTEGER REFERENCES xr_PhoneType (id),
  Address CITEXT,
  PostCode CITEXT,
  EMailAddress CITEXT,
  WEBAddress CITEXT,
  City_id INTEGER REFERENCES xr_City (id),
  Country_id INTEGER REFERENCES xr_Country (id),
  Region_id INTEGER REFERENCES xr_Region (id),
  CompanyType_id INTEGER REFERENCES xr_CompanyType (id),
  AccountNumber CITEXT,
  Bank_id INTEGER REFERENCES xr_Bank (id),
  AccountManager_id INTEGER REFERENCES xr_Contact (id),
  RecordCreator_id INTEGER REFERENCES xr_Contact (id),
  CreateDate TEXT,
  RecordModifier_id INTEGER REFERENCES xr_Contact (id),
  EditDate TEXT
);
CREATE INDEX IX_xr_Company_Name ON xr_Company (Name);
CREATE INDEX IX_xr_Company_AccountManager ON xr_Company (AccountManager_id);

-- Dates of a contact (birthdays, anniversaries...).
CREATE TABLE xr_ContactDate (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  ContactDateType_id INTEGER NOT NULL REFERENCES xr_ContactDateType (id),
  ContactDate TEXT NOT NULL,
  Description CITEXT
);
CREATE INDEX IX_xr_ContactDate_Contact ON xr_ContactDate (Contact_id);

CREATE TABLE xr_CompanyGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT,
  parent_id INTEGER REFERENCES xr_CompanyGroup (id),
  Description TEXT,
  IsRoot INTEGER DEFAULT 0,
  IsPrivate INTEGER DEFAULT 0,
  Owner_id INTEGER REFERENCES xr_Contact (id),
  Filter TEXT,
  IsFiltered INTEGER DEFAULT 0
);

CREATE TABLE xr_CompanyInGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Company_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  CompanyGroup_id INTEGER NOT NULL REFERENCES xr_CompanyGroup (id)
);
CREATE INDEX IX_xr_CompanyInGroup_Company ON xr_CompanyInGroup (Company_id);
CREATE INDEX IX_xr_CompanyInGroup_Group ON xr_CompanyInGroup (CompanyGroup_id);

CREATE TABLE xr_CompanyActivity (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Company_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  Industry_id INTEGER NOT NULL REFERENCES xr_Industry (id),
  ActivityType_id INTEGER REFERENCES xr_ActivityType (id),
  Description CITEXT
);
CREATE INDEX IX_xr_CompanyActivity_Company ON xr_CompanyActivity (Company_id);

-- The lists' rights clauses look grants up by grantee.
CREATE INDEX IX_xr_admContactRight_Contact ON xr_admContactRight (Contact_id);
CREATE INDEX IX_xr_admContactRight_Group ON xr_admContactRight (Group_id);
CREATE INDEX IX_xr_admCompanyRight_Contact ON xr_admCompanyRight (Contact_id);
CREATE INDEX IX_xr_admCompanyRight_Group ON xr_admCompanyRight (Group_id);

-- The root of the contact groups and of the company groups.
INSERT INTO xr_Group (Name, IsRoot, IsPrivate, IsFiltered) VALUES ('Все', 1, 0, 0);
INSERT INTO xr_CompanyGroup (Name, IsRoot, IsPrivate, IsFiltered) VALUES ('Все', 1, 0, 0);

-- The version this program expects (3.1 of kind 1) and the first administrator, with no password.
INSERT INTO xr_Version (version, type) VALUES (3.1, 1);
INSERT INTO xr_Contact (Name, IsWorker, IsAdmin, Passwd, CreateDate, EditDate)
  VALUES ('Administrator', 1, 1, '', datetime('now', 'localtime'), datetime('now', 'localtime'));

-- Sales data module: sales with their contacts, product lines, invoices and stage schedule, the
-- catalogue, currencies with their rates and taxes. Amounts are REAL with at most four decimals
-- and are read back through the exact decimal type of the program.

CREATE TABLE xr_SaleType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_SaleStage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT,
  OrderNumber INTEGER NOT NULL,
  SaleType_id INTEGER NOT NULL REFERENCES xr_SaleType (id),
  AverageDuration INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_xr_SaleStage_SaleType ON xr_SaleStage (SaleType_id, OrderNumber);

CREATE TABLE xr_SaleState (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT,
  IsStart INTEGER DEFAULT 0,
  IsFinish INTEGER DEFAULT 0,
  Color INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE xr_SaleRole (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_InvoiceType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_ProductGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  IsRoot INTEGER DEFAULT 0,
  Parent_id INTEGER REFERENCES xr_ProductGroup (id),
  Description TEXT
);

CREATE TABLE xr_Unit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Code CITEXT NOT NULL
);

CREATE TABLE xr_Product (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Price REAL NOT NULL DEFAULT 0,
  Currency_id INTEGER REFERENCES xr_Currency (id),
  DefaultUnit_id INTEGER REFERENCES xr_Unit (id),
  ProductGroup_id INTEGER REFERENCES xr_ProductGroup (id),
  Code CITEXT,
  StoreUnits REAL DEFAULT 0,
  Description TEXT,
  Picture BLOB,
  PictureType TEXT
);
CREATE INDEX IX_xr_Product_Group ON xr_Product (ProductGroup_id);

CREATE TABLE xr_Currency (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Code CITEXT NOT NULL,
  isDefault INTEGER DEFAULT 0,
  ShortName CITEXT,
  CoinsName CITEXT,
  ShortCoinsName CITEXT
);
-- One base currency, also when two users save at once.
CREATE UNIQUE INDEX UX_xr_Currency_Base ON xr_Currency (isDefault) WHERE isDefault = 1;

CREATE TABLE xr_CurrencyRate (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  DateBegin TEXT NOT NULL,
  DateEnd TEXT NOT NULL,
  Rate REAL NOT NULL,
  Currency_id INTEGER NOT NULL REFERENCES xr_Currency (id),
  CurCount INTEGER NOT NULL
);
CREATE INDEX IX_xr_CurrencyRate_Currency ON xr_CurrencyRate (Currency_id, DateBegin);

CREATE TABLE xr_PriceType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Code CITEXT,
  Name CITEXT NOT NULL
);

CREATE TABLE xr_ProductPrice (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Currency_id INTEGER NOT NULL REFERENCES xr_Currency (id),
  Product_id INTEGER NOT NULL REFERENCES xr_Product (id),
  PriceType_id INTEGER NOT NULL REFERENCES xr_PriceType (id),
  isDefault INTEGER DEFAULT 0,
  Coeficient REAL,
  Price REAL NOT NULL
);
-- One default price per product.
CREATE UNIQUE INDEX UX_xr_ProductPrice_Default ON xr_ProductPrice (Product_id) WHERE isDefault = 1;

CREATE TABLE xr_Tax (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  FixedAmount REAL NOT NULL DEFAULT 0,
  PercentAmount REAL NOT NULL DEFAULT 0,
  IsDefault INTEGER DEFAULT 0
);
-- One default tax.
CREATE UNIQUE INDEX UX_xr_Tax_Default ON xr_Tax (IsDefault) WHERE IsDefault = 1;

CREATE TABLE xr_Sale (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Company_id INTEGER REFERENCES xr_Company (id),
  Probability INTEGER DEFAULT 100,
  StartDate TEXT NOT NULL,
  CloseByDate TEXT,
  ActualCloseDate TEXT,
  SaleState_id INTEGER REFERENCES xr_SaleState (id),
  SaleStage_id INTEGER REFERENCES xr_SaleStage (id),
  Amount REAL NOT NULL DEFAULT 0,
  RecordCreator_id INTEGER REFERENCES xr_Contact (id),
  CreateDate TEXT,
  RecordModifier_id INTEGER REFERENCES xr_Contact (id),
  EditDate TEXT,
  Responsible_id INTEGER REFERENCES xr_Contact (id),
  AgreementNumber CITEXT,
  AmountInCurrency REAL NOT NULL DEFAULT 0,
  Currency_id INTEGER REFERENCES xr_Currency (id),
  CurrencyRate REAL NOT NULL,
  AmountWithTax REAL DEFAULT 0,
  TaxAmount REAL DEFAULT 0,
  Tax_id INTEGER REFERENCES xr_Tax (id),
  DiscountAmount REAL DEFAULT 0,
  DiscountPercent REAL DEFAULT 0,
  SaleType_id INTEGER NOT NULL REFERENCES xr_SaleType (id),
  Description TEXT
);
CREATE INDEX IX_xr_Sale_Name ON xr_Sale (Name);
CREATE INDEX IX_xr_Sale_Company ON xr_Sale (Company_id);

CREATE TABLE xr_ContactInSale (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  SaleRole_id INTEGER REFERENCES xr_SaleRole (id),
  Sale_id INTEGER REFERENCES xr_Sale (id),
  Description TEXT
);
CREATE INDEX IX_xr_ContactInSale_Sale ON xr_ContactInSale (Sale_id);

CREATE TABLE xr_ProductInSale (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Sale_id INTEGER NOT NULL REFERENCES xr_Sale (id),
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
CREATE INDEX IX_xr_ProductInSale_Sale ON xr_ProductInSale (Sale_id);

CREATE TABLE xr_InvoiceInSale (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  InvoiceType_id INTEGER NOT NULL REFERENCES xr_InvoiceType (id),
  InvoiceDate TEXT NOT NULL,
  Amount REAL NOT NULL,
  Description TEXT,
  Sale_id INTEGER REFERENCES xr_Sale (id),
  PaymentDate TEXT,
  InvoiceNumber CITEXT,
  PaymentAmount REAL DEFAULT 0,
  Currency_id INTEGER NOT NULL REFERENCES xr_Currency (id),
  Company_id INTEGER REFERENCES xr_Company (id),
  InvoiceState_id INTEGER,
  Responsible_id INTEGER REFERENCES xr_Contact (id),
  SupplierCompany_id INTEGER REFERENCES xr_Company (id),
  MarketingEvent_id INTEGER,
  Contact_id INTEGER REFERENCES xr_Contact (id),
  InvoicePaymentType_id INTEGER,
  RecordCreator_id INTEGER REFERENCES xr_Contact (id),
  CreateDate TEXT,
  RecordModifier_id INTEGER REFERENCES xr_Contact (id),
  EditDate TEXT
);
CREATE INDEX IX_xr_InvoiceInSale_Sale ON xr_InvoiceInSale (Sale_id);

CREATE TABLE xr_SaleStageInSale (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  SaleStage_id INTEGER NOT NULL REFERENCES xr_SaleStage (id),
  Sale_id INTEGER NOT NULL REFERENCES xr_Sale (id),
  DateBegin TEXT NOT NULL,
  DateEnd TEXT NOT NULL,
  ActualDateBegin TEXT,
  ActualDateEnd TEXT
);
CREATE INDEX IX_xr_SaleStageInSale_Sale ON xr_SaleStageInSale (Sale_id);

-- Plug-in files the program accepts: CRC-32 as an unsigned decimal, SHA-256 as 64 hex digits.
CREATE TABLE xr_Plugin (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  CRC TEXT NOT NULL,
  FileName CITEXT NOT NULL,
  Hash TEXT
);


-- The record types a property is shown for, by section (a property may name each type once).
CREATE TABLE xr_AddInfoCompanyType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_CompanyType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoCompanyType ON xr_AddInfoCompanyType (AddInfoType_id, SubjType_id);

CREATE TABLE xr_AddInfoContactType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_ContactType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoContactType ON xr_AddInfoContactType (AddInfoType_id, SubjType_id);

CREATE TABLE xr_AddInfoSaleType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_SaleType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoSaleType ON xr_AddInfoSaleType (AddInfoType_id, SubjType_id);

CREATE TABLE xr_AddInfoInvoiceType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_InvoiceType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoInvoiceType ON xr_AddInfoInvoiceType (AddInfoType_id, SubjType_id);
