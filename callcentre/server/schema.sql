-- The call log: one row per logged call event, never updated or deleted.

CREATE TABLE xr_CallCenterLog (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  CallEventType INTEGER NOT NULL,
  CallHandle TEXT NOT NULL,
  BeginTime DATETIME TEXT,
  EndTime DATETIME TEXT,
  LinePhoneNumber TEXT,
  LineIsOuter INTEGER DEFAULT 0,
  CallerPhoneNumber TEXT,
  Operator_id INTEGER DEFAULT 0,
  Task_id INTEGER DEFAULT 0,
  EventOrder INTEGER NOT NULL
);

CREATE INDEX xr_CallCenterLog_CallHandle ON xr_CallCenterLog (CallHandle);
