-- Contacts, their properties, groups and rights rows for the filter tests.
CREATE TABLE xr_Contact (id INTEGER PRIMARY KEY, Name CITEXT, CreateDate TEXT,
  Amount REAL, isWorker INTEGER, Company_id INTEGER, Note TEXT, CallTime TEXT);
CREATE TABLE xr_ContactInfo (id INTEGER PRIMARY KEY, Subj_id INTEGER, InfoType_id INTEGER,
  StringValue TEXT, IntValue INTEGER, FloatValue REAL, DateValue TEXT, DictValue_id INTEGER);
CREATE TABLE xr_ContactInGroup (Contact_id INTEGER, Group_id INTEGER);
CREATE TABLE xr_Rights (Contact_id INTEGER, User_id INTEGER);
