-- Invoice and campaign dictionaries and the campaigns themselves.

CREATE TABLE xr_InvoiceState (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT,
  IsStart INTEGER DEFAULT 0,
  IsFinish INTEGER DEFAULT 0,
  Color INTEGER
);

CREATE TABLE xr_InvoicePaymentType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT
);

CREATE TABLE xr_EventState (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT
);

CREATE TABLE xr_EventType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT
);

CREATE TABLE xr_EventStage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT,
  OrderNumber INTEGER NOT NULL,
  EventType_id INTEGER,
  AverageDuration INTEGER
);

CREATE TABLE xr_EventRole (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT
);

CREATE TABLE xr_MarketingEvent (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Code TEXT COLLATE CRMCI,
  DateBegin TEXT,
  DateEnd TEXT,
  StartPrepare TEXT,
  Responsible_id INTEGER,
  EventState_id INTEGER,
  EventType_id INTEGER,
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
