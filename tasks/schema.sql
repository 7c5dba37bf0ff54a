-- Task dictionaries and the business-process steps that sales read.

CREATE TABLE xr_TaskState (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Color INTEGER,
  description TEXT,
  isFinish INTEGER DEFAULT 0,
  isStart INTEGER DEFAULT 0
);

CREATE TABLE xr_TaskType (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  description TEXT
);

CREATE TABLE xr_TaskResult (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  TaskType_id INTEGER NOT NULL REFERENCES xr_TaskType (id)
);
CREATE INDEX IX_xr_TaskResult_Type ON xr_TaskResult (TaskType_id);

CREATE TABLE xr_TaskRole (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_TaskPriority (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  OrderNumber INTEGER NOT NULL
);

-- Business processes: steps (process items) joined by links that name the result leading on.
CREATE TABLE xr_Process (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE xr_ProcessItem (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  TaskType_id INTEGER NOT NULL REFERENCES xr_TaskType (id),
  duration INTEGER DEFAULT 0,
  TaskDelay INTEGER DEFAULT 0,
  responsible_id INTEGER REFERENCES xr_Contact (id),
  Process_id INTEGER REFERENCES xr_Process (id) ON DELETE CASCADE,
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
CREATE INDEX IX_xr_ProcessItem_TaskType ON xr_ProcessItem (TaskType_id);

-- A step's links go with either of their steps. One link per start step and result: the writer
-- recognises the refusal by the index name.
CREATE TABLE xr_ProcessItemLink (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  StartItem_id INTEGER NOT NULL REFERENCES xr_ProcessItem (id) ON DELETE CASCADE,
  FinishItem_id INTEGER NOT NULL REFERENCES xr_ProcessItem (id) ON DELETE CASCADE,
  TaskResult_id INTEGER NOT NULL REFERENCES xr_TaskResult (id),
  StartPoint INTEGER,
  EndPoint INTEGER
);
CREATE UNIQUE INDEX IX_XR_PROCESSITEMLINK ON xr_ProcessItemLink (StartItem_id, TaskResult_id);
CREATE INDEX IX_xr_ProcessItemLink_Finish ON xr_ProcessItemLink (FinishItem_id);
CREATE INDEX IX_xr_ProcessItemLink_Result ON xr_ProcessItemLink (TaskResult_id);

-- The task types a property is shown for.
CREATE TABLE xr_AddInfoTaskType (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  AddInfoType_id INTEGER NOT NULL REFERENCES xr_AddInfoType (id) ON DELETE CASCADE,
  SubjType_id INTEGER NOT NULL REFERENCES xr_TaskType (id)
);
CREATE UNIQUE INDEX UX_xr_AddInfoTaskType ON xr_AddInfoTaskType (AddInfoType_id, SubjType_id);

-- Tasks and appointments; StartCounter is set while the work timer runs, RealWork holds minutes.
CREATE TABLE xr_Task (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Type_id INTEGER NOT NULL REFERENCES xr_TaskType (id),
  TaskState_ID INTEGER NOT NULL REFERENCES xr_TaskState (id),
  Priority_id INTEGER NOT NULL REFERENCES xr_TaskPriority (id),
  Manager_ID INTEGER NOT NULL REFERENCES xr_Contact (id),
  Result_id INTEGER REFERENCES xr_TaskResult (id),
  ResultDetails TEXT,
  StartDateTime TEXT NOT NULL,
  EndDateTime TEXT NOT NULL,
  CompletedDateTime TEXT,
  AlarmDateTime TEXT,
  AlarmAuthorDateTime TEXT,
  DonePercent INTEGER DEFAULT 0,
  isTask INTEGER DEFAULT 0,
  isAppointment INTEGER DEFAULT 0,
  StartCounter TEXT,
  RealWork INTEGER DEFAULT 0,
  Sale_id INTEGER REFERENCES xr_Sale (id),
  Company_id INTEGER REFERENCES xr_Company (id),
  MarketingEvent_id INTEGER REFERENCES xr_MarketingEvent (id),
  Process_id INTEGER REFERENCES xr_Process (id),
  ProcessItem_id INTEGER REFERENCES xr_ProcessItem (id),
  StatusChangedBy_id INTEGER REFERENCES xr_Contact (id),
  StatusChangedAt TEXT,
  Description TEXT,
  RecordCreator_id INTEGER REFERENCES xr_Contact (id),
  CreateDate TEXT,
  RecordModifier_id INTEGER REFERENCES xr_Contact (id),
  EditDate TEXT
);
-- What the list, tray and reminder queries filter on, and the references other rows delete through.
CREATE INDEX IX_xr_Task_Manager ON xr_Task (Manager_ID);
CREATE INDEX IX_xr_Task_Start ON xr_Task (StartDateTime);
CREATE INDEX IX_xr_Task_End ON xr_Task (EndDateTime);
CREATE INDEX IX_xr_Task_Creator ON xr_Task (RecordCreator_id);
CREATE INDEX IX_xr_Task_Sale ON xr_Task (Sale_id);
CREATE INDEX IX_xr_Task_Company ON xr_Task (Company_id);
CREATE INDEX IX_xr_Task_Process ON xr_Task (Process_id);
CREATE INDEX IX_xr_Task_ProcessItem ON xr_Task (ProcessItem_id);

CREATE TABLE xr_ContactInTask (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  Task_id INTEGER REFERENCES xr_Task (id) ON DELETE CASCADE,
  TaskRole_id INTEGER REFERENCES xr_TaskRole (id),
  Description TEXT
);
CREATE INDEX IX_xr_ContactInTask_Task ON xr_ContactInTask (Task_id);
CREATE INDEX IX_xr_ContactInTask_Contact ON xr_ContactInTask (Contact_id);

-- A task's grants belong to it (the rights table is declared before tasks exist).
CREATE TRIGGER FK_admTaskRight_Subj_Insert BEFORE INSERT ON xr_admTaskRight
WHEN NOT EXISTS (SELECT 1 FROM xr_Task WHERE ID = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_admTaskRight_Subj_Update BEFORE UPDATE OF Subj_id ON xr_admTaskRight
WHEN NOT EXISTS (SELECT 1 FROM xr_Task WHERE ID = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_admTaskRight_Subj_Delete AFTER DELETE ON xr_Task
BEGIN
  DELETE FROM xr_admTaskRight WHERE Subj_id = OLD.ID;
END;
-- The due reminders: a user's own tasks by the responsible's time, the tasks he made by the creator's.
CREATE INDEX IX_xr_Task_ManagerAlarm ON xr_Task (Manager_ID, AlarmDateTime);
CREATE INDEX IX_xr_Task_CreatorAlarm ON xr_Task (RecordCreator_id, AlarmAuthorDateTime);
-- The read-rights condition of a user's task queries looks his grants up by user and by group.
CREATE INDEX IX_xr_admTaskRight_Contact ON xr_admTaskRight (Contact_id);
CREATE INDEX IX_xr_admTaskRight_Group ON xr_admTaskRight (Group_id);
