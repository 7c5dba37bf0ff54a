-- Task dictionaries and the business-process steps that sales read.

CREATE TABLE xr_TaskState (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Color INTEGER,
  description TEXT,
  isFinish INTEGER DEFAULT 0,
  isStart INTEGER DEFAULT 0
);

CREATE TABLE xr_TaskType (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  description TEXT
);

CREATE TABLE xr_TaskResult (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  TaskType_id INTEGER NOT NULL REFERENCES xr_TaskType (id)
);
CREATE INDEX IX_xr_TaskResult_Type ON xr_TaskResult (TaskType_id);

CREATE TABLE xr_TaskRole (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Description TEXT
);

CREATE TABLE xr_TaskPriority (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  OrderNumber INTEGER NOT NULL
);

CREATE TABLE xr_ProcessItem (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  TaskType_id INTEGER NOT NULL REFERENCES xr_TaskType (id),
  duration INTEGER DEFAULT 0,
  TaskDelay INTEGER DEFAULT 0,
  responsible_id INTEGER REFERENCES xr_Contact (id),
  Process_id INTEGER,
  X INTEGER,
  Y INTEGER,
  W INTEGER,
  H INTEGER,
  isNew INTEGER DEFAULT 0,
  SaleState_id INTEGER REFERENCES xr_SaleState (id),
  SaleStage_id INTEGER REFERENCES xr_SaleStage (id),
  StopStage_id INTEGER REFERENCES xr_SaleStage (id)
);
CREATE INDEX IX_xr_ProcessItem_Process ON xr_ProcessItem (Process_id);

-- The task types a property is shown for.
CREATE TABLE xr_AddInfoTaskType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_TaskType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoTaskType ON xr_AddInfoTaskType (AddInfoType_id, SubjType_id);
