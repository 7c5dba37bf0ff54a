-- What a database file of an earlier version lacks of these tables; runs on every open.
CREATE TABLE IF NOT EXISTS xr_FileInTask (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Task (ID) ON DELETE CASCADE,
  File_id INTEGER NOT NULL REFERENCES xr_File (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS IX_xr_FileInTask_Subj ON xr_FileInTask (Subj_id);
CREATE INDEX IF NOT EXISTS IX_xr_FileInTask_File ON xr_FileInTask (File_id);
