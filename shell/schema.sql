-- Stored reports and their group tree.

CREATE TABLE xr_ReportGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  parent_id INTEGER REFERENCES xr_ReportGroup (id),
  Description TEXT,
  isroot INTEGER DEFAULT 0
);
CREATE INDEX IX_xr_ReportGroup_parent ON xr_ReportGroup (parent_id);

CREATE TABLE xr_report (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT COLLATE CRMCI NOT NULL,
  Code TEXT COLLATE CRMCI,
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

-- The root stands for all reports.
INSERT INTO xr_ReportGroup (Name, parent_id, Description, isroot) VALUES ('Reports', NULL, NULL, 1);
