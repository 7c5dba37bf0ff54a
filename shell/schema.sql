-- Stored reports and their group tree.

CREATE TABLE xr_ReportGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  parent_id INTEGER REFERENCES xr_ReportGroup (id),
  Description TEXT,
  isroot INTEGER DEFAULT 0
);
CREATE INDEX IX_xr_ReportGroup_parent ON xr_ReportGroup (parent_id);

CREATE TABLE xr_report (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Code CITEXT,
  Description TEXT,
  Body BLOB,
  ReportGroup_id INTEGER REFERENCES xr_ReportGroup (id),
  FilterSet BLOB,
  IsInternal INTEGER DEFAULT 0,
  Chapter INTEGER DEFAULT 0,
  NeedFilterForm INTEGER DEFAULT 1
);
CREATE INDEX IX_xr_report_Group ON xr_report (ReportGroup_id);
CREATE INDEX IX_xr_report_Code ON xr_report (Code);

-- The core's report rights point here: a foreign key cannot name a table that a later script
-- creates, so these triggers hold the reference with the same refusals.
CREATE TRIGGER FK_admReportRight_Subj_Insert BEFORE INSERT ON xr_admReportRight
WHEN NOT EXISTS (SELECT 1 FROM xr_report WHERE ID = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER FK_admReportRight_Subj_Update BEFORE UPDATE OF Subj_id ON xr_admReportRight
WHEN NOT EXISTS (SELECT 1 FROM xr_report WHERE ID = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
-- A report's grants go with it.
CREATE TRIGGER FK_admReportRight_Subj_Delete AFTER DELETE ON xr_report
BEGIN
  DELETE FROM xr_admReportRight WHERE Subj_id = OLD.ID;
END;

-- The root stands for all reports.
INSERT INTO xr_ReportGroup (Name, parent_id, Description, isroot) VALUES ('Reports', NULL, NULL, 1);
