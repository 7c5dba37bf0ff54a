-- What a database file of an earlier version lacks of the task tables; runs on every open.
-- Older files keep xr_Task.Process_id and xr_ProcessItem.Process_id without a declared reference:
-- SQLite cannot add one to an existing column.

CREATE TABLE IF NOT EXISTS xr_Process (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Description TEXT
);

CREATE TABLE IF NOT EXISTS xr_ProcessItemLink (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  StartItem_id INTEGER NOT NULL REFERENCES xr_ProcessItem (id) ON DELETE CASCADE,
  FinishItem_id INTEGER NOT NULL REFERENCES xr_ProcessItem (id) ON DELETE CASCADE,
  TaskResult_id INTEGER NOT NULL REFERENCES xr_TaskResult (id),
  StartPoint INTEGER,
  EndPoint INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS IX_XR_PROCESSITEMLINK ON xr_ProcessItemLink (StartItem_id, TaskResult_id);
CREATE INDEX IF NOT EXISTS IX_xr_ProcessItemLink_Finish ON xr_ProcessItemLink (FinishItem_id);
CREATE INDEX IF NOT EXISTS IX_xr_ProcessItemLink_Result ON xr_ProcessItemLink (TaskResult_id);
CREATE INDEX IF NOT EXISTS IX_xr_ProcessItem_TaskType ON xr_ProcessItem (TaskType_id);

CREATE INDEX IF NOT EXISTS IX_xr_Task_End ON xr_Task (EndDateTime);
CREATE INDEX IF NOT EXISTS IX_xr_Task_Creator ON xr_Task (RecordCreator_id);
CREATE INDEX IF NOT EXISTS IX_xr_Task_ManagerAlarm ON xr_Task (Manager_ID, AlarmDateTime);
CREATE INDEX IF NOT EXISTS IX_xr_Task_CreatorAlarm ON xr_Task (RecordCreator_id, AlarmAuthorDateTime);
CREATE INDEX IF NOT EXISTS IX_xr_admTaskRight_Contact ON xr_admTaskRight (Contact_id);
CREATE INDEX IF NOT EXISTS IX_xr_admTaskRight_Group ON xr_admTaskRight (Group_id);
CREATE INDEX IF NOT EXISTS IX_xr_Task_Sale ON xr_Task (Sale_id);
CREATE INDEX IF NOT EXISTS IX_xr_Task_Company ON xr_Task (Company_id);
CREATE INDEX IF NOT EXISTS IX_xr_Task_Process ON xr_Task (Process_id);
CREATE INDEX IF NOT EXISTS IX_xr_Task_ProcessItem ON xr_Task (ProcessItem_id);

CREATE TRIGGER IF NOT EXISTS FK_admTaskRight_Subj_Insert BEFORE INSERT ON xr_admTaskRight
WHEN NOT EXISTS (SELECT 1 FROM xr_Task WHERE ID = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER IF NOT EXISTS FK_admTaskRight_Subj_Update BEFORE UPDATE OF Subj_id ON xr_admTaskRight
WHEN NOT EXISTS (SELECT 1 FROM xr_Task WHERE ID = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER IF NOT EXISTS FK_admTaskRight_Subj_Delete AFTER DELETE ON xr_Task
BEGIN
  DELETE FROM xr_admTaskRight WHERE Subj_id = OLD.ID;
END;
