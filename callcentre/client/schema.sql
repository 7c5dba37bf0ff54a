-- The phone rows of contacts and companies. OptimizedPhone holds the digits of Phone alone: the
-- call centre finds callers by it. They are copies of the record's phone fields and go with it.

CREATE TABLE xr_ContactPhone (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Phone TEXT,
  PhoneType_id INTEGER REFERENCES xr_PhoneType (id),
  OptimizedPhone TEXT,
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_ContactPhone_Contact_id ON xr_ContactPhone (Contact_id);
CREATE INDEX IX_xr_ContactPhone_OptimizedPhone ON xr_ContactPhone (OptimizedPhone);

CREATE TABLE xr_CompanyPhone (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Phone TEXT,
  PhoneType_id INTEGER REFERENCES xr_PhoneType (id),
  OptimizedPhone TEXT,
  Company_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE
);
CREATE INDEX IX_xr_CompanyPhone_Company_id ON xr_CompanyPhone (Company_id);
CREATE INDEX IX_xr_CompanyPhone_OptimizedPhone ON xr_CompanyPhone (OptimizedPhone);
