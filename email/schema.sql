-- Mail: folders, messages with their recipients, files and links, accounts, incoming-mail rules,
-- templates, and the register of messages already fetched from a server. Every statement may run
-- again: the script also runs at each open of an existing file and adds what an older one lacks.

CREATE TABLE IF NOT EXISTS xr_mailgroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Parent_id INTEGER REFERENCES xr_mailgroup (id),
  Name CITEXT NOT NULL,
  IsPrivate INTEGER DEFAULT 1,
  Owner_id INTEGER REFERENCES xr_Contact (id),
  SysCode INTEGER,
  IsRoot SMALLINT DEFAULT 0,
  Filter BLOB,
  IsFiltered INTEGER
);
CREATE INDEX IF NOT EXISTS IX_xr_mailgroup_SysCode ON xr_mailgroup (SysCode);

-- The system folders a file lacks, each once by its code, under the root.
INSERT INTO xr_mailgroup (Parent_id, Name, IsPrivate, SysCode, IsRoot)
SELECT NULL, 'Почта', 0, 25, 1 WHERE NOT EXISTS (SELECT 1 FROM xr_mailgroup WHERE SysCode = 25);
INSERT INTO xr_mailgroup (Parent_id, Name, IsPrivate, SysCode, IsRoot)
SELECT (SELECT MIN(id) FROM xr_mailgroup WHERE SysCode = 25), 'Входящие', 0, 90, 0
WHERE NOT EXISTS (SELECT 1 FROM xr_mailgroup WHERE SysCode = 90);
INSERT INTO xr_mailgroup (Parent_id, Name, IsPrivate, SysCode, IsRoot)
SELECT (SELECT MIN(id) FROM xr_mailgroup WHERE SysCode = 25), 'Исходящие', 0, 35, 0
WHERE NOT EXISTS (SELECT 1 FROM xr_mailgroup WHERE SysCode = 35);
INSERT INTO xr_mailgroup (Parent_id, Name, IsPrivate, SysCode, IsRoot)
SELECT (SELECT MIN(id) FROM xr_mailgroup WHERE SysCode = 25), 'Отправленные', 0, 44, 0
WHERE NOT EXISTS (SELECT 1 FROM xr_mailgroup WHERE SysCode = 44);
INSERT INTO xr_mailgroup (Parent_id, Name, IsPrivate, SysCode, IsRoot)
SELECT (SELECT MIN(id) FROM xr_mailgroup WHERE SysCode = 25), 'Черновики', 0, 26, 0
WHERE NOT EXISTS (SELECT 1 FROM xr_mailgroup WHERE SysCode = 26);
INSERT INTO xr_mailgroup (Parent_id, Name, IsPrivate, SysCode, IsRoot)
SELECT (SELECT MIN(id) FROM xr_mailgroup WHERE SysCode = 25), 'Удаленные', 0, 37, 0
WHERE NOT EXISTS (SELECT 1 FROM xr_mailgroup WHERE SysCode = 37);

CREATE TABLE IF NOT EXISTS xr_MailMessageTemplateGroup (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Parent_id INTEGER REFERENCES xr_MailMessageTemplateGroup (id),
  Name CITEXT NOT NULL,
  IsRoot INTEGER DEFAULT 0,
  Description TEXT
);
-- The root of the template groups lists every template.
INSERT INTO xr_MailMessageTemplateGroup (Parent_id, Name, IsRoot)
SELECT NULL, 'Все шаблоны', 1 WHERE NOT EXISTS (SELECT 1 FROM xr_MailMessageTemplateGroup WHERE IsRoot = 1);

CREATE TABLE IF NOT EXISTS xr_MailMessageTemplate (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name CITEXT NOT NULL,
  Subject CITEXT,
  Content TEXT,
  Description TEXT,
  IsPrivate INTEGER DEFAULT 0,
  Owner_id INTEGER REFERENCES xr_Contact (id),
  Group_id INTEGER REFERENCES xr_MailMessageTemplateGroup (id)
);

CREATE TABLE IF NOT EXISTS xr_MailMessageTemplatePart (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Template_id INTEGER NOT NULL REFERENCES xr_MailMessageTemplate (id) ON DELETE CASCADE,
  FileName CITEXT,
  FileContent BLOB,
  IsInner INTEGER DEFAULT 0,
  FileSize INTEGER
);
CREATE INDEX IF NOT EXISTS IX_xr_MailMessageTemplatePart_Template ON xr_MailMessageTemplatePart (Template_id);

-- Passwords are kept in the keyring; the password columns hold a marker (or a legacy value).
-- pop3security and smtpsecurity: 0 or null STARTTLS, 1 TLS, 2 none.
CREATE TABLE IF NOT EXISTS xr_MailAccount (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Contact_id INTEGER NOT NULL REFERENCES xr_Contact (id),
  address CITEXT NOT NULL,
  sendername CITEXT NOT NULL,
  pop3server CITEXT NOT NULL,
  pop3port INTEGER NOT NULL,
  pop3username TEXT NOT NULL,
  pop3password TEXT,
  pop3deleteflag INTEGER DEFAULT 1,
  pop3security INTEGER,
  smtpserver CITEXT NOT NULL,
  smtpport INTEGER NOT NULL,
  smtpauth INTEGER,
  md5 INTEGER,
  smtpusername TEXT,
  smtppassword TEXT,
  smtpsecurity INTEGER,
  defaultdomain CITEXT,
  Signature_id INTEGER REFERENCES xr_MailMessageTemplate (id) ON DELETE SET NULL,
  isdefault INTEGER DEFAULT 0,
  issent INTEGER DEFAULT 0,
  Description TEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_MailAccount_Contact ON xr_MailAccount (Contact_id);

CREATE TABLE IF NOT EXISTS xr_MailMessage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER REFERENCES xr_mailgroup (id),
  account_id INTEGER REFERENCES xr_MailAccount (id),
  messagetype INTEGER,
  messagestatus INTEGER,
  charset TEXT,
  contenttype TEXT,
  sendername CITEXT,
  senderaddress CITEXT,
  messagesize TEXT,
  messagesubject CITEXT,
  messagedate TEXT,
  createdate TEXT,
  priority INTEGER,
  mark INTEGER DEFAULT 0,
  files INTEGER DEFAULT 0,
  content TEXT,
  owner_id INTEGER REFERENCES xr_Contact (id),
  Recipients CITEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_MailMessage_Group ON xr_MailMessage (group_id, owner_id);
CREATE INDEX IF NOT EXISTS IX_xr_MailMessage_Account ON xr_MailMessage (account_id, messagetype);

CREATE TABLE IF NOT EXISTS xr_MailMessageRecipient (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mailmessage_id INTEGER NOT NULL REFERENCES xr_MailMessage (id) ON DELETE CASCADE,
  recipttype INTEGER,
  emailaddress CITEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_MailMessageRecipient_Message ON xr_MailMessageRecipient (mailmessage_id);

CREATE TABLE IF NOT EXISTS xr_MailMessagePart (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  message_id INTEGER NOT NULL REFERENCES xr_MailMessage (id) ON DELETE CASCADE,
  filename CITEXT,
  filecontent BLOB,
  isinner INTEGER DEFAULT 0,
  FileSize INTEGER
);
CREATE INDEX IF NOT EXISTS IX_xr_MailMessagePart_Message ON xr_MailMessagePart (message_id, isinner);

CREATE TABLE IF NOT EXISTS xr_ContactInMessage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Contact (id) ON DELETE CASCADE,
  Message_id INTEGER NOT NULL REFERENCES xr_MailMessage (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS IX_xr_ContactInMessage_Message ON xr_ContactInMessage (Message_id);
CREATE INDEX IF NOT EXISTS IX_xr_ContactInMessage_Subj ON xr_ContactInMessage (Subj_id);

CREATE TABLE IF NOT EXISTS xr_CompanyInMessage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id) ON DELETE CASCADE,
  Message_id INTEGER NOT NULL REFERENCES xr_MailMessage (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS IX_xr_CompanyInMessage_Message ON xr_CompanyInMessage (Message_id);
CREATE INDEX IF NOT EXISTS IX_xr_CompanyInMessage_Subj ON xr_CompanyInMessage (Subj_id);

CREATE TABLE IF NOT EXISTS xr_SaleInMessage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Sale (id) ON DELETE CASCADE,
  Message_id INTEGER NOT NULL REFERENCES xr_MailMessage (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS IX_xr_SaleInMessage_Message ON xr_SaleInMessage (Message_id);
CREATE INDEX IF NOT EXISTS IX_xr_SaleInMessage_Subj ON xr_SaleInMessage (Subj_id);

-- A rule keeps its template and account: deleting one a rule still names is refused, so that a
-- rule never silently widens to every account. A deleted folder leaves the rule without a move.
CREATE TABLE IF NOT EXISTS xr_MailRule (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name CITEXT NOT NULL,
  owner_id INTEGER REFERENCES xr_Contact (id),
  isentire INTEGER DEFAULT 1,
  isaction INTEGER DEFAULT 1,
  folder_id INTEGER REFERENCES xr_mailgroup (id) ON DELETE SET NULL,
  template_id INTEGER REFERENCES xr_MailMessageTemplate (id),
  account_id INTEGER REFERENCES xr_MailAccount (id),
  execorder INTEGER,
  isfinal INTEGER DEFAULT 0,
  enabled INTEGER DEFAULT 1,
  Description TEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_MailRule_Owner ON xr_MailRule (owner_id, execorder);

CREATE TABLE IF NOT EXISTS xr_MailRuleDetails (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  rule_id INTEGER NOT NULL REFERENCES xr_MailRule (id) ON DELETE CASCADE,
  exectype INTEGER,
  pattern TEXT
);
CREATE INDEX IF NOT EXISTS IX_xr_MailRuleDetails_Rule ON xr_MailRuleDetails (rule_id);

-- The account's address followed by the server's unique id, for accounts that keep their mail.
CREATE TABLE IF NOT EXISTS xr_ReceivedMail (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ServerMessage_id TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_xr_ReceivedMail ON xr_ReceivedMail (ServerMessage_id);

-- A message's grants belong to it (the rights table is declared before messages exist).
CREATE TRIGGER IF NOT EXISTS FK_admMessageRight_Subj_Insert BEFORE INSERT ON xr_admMessageRight
WHEN NOT EXISTS (SELECT 1 FROM xr_MailMessage WHERE id = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER IF NOT EXISTS FK_admMessageRight_Subj_Update BEFORE UPDATE OF Subj_id ON xr_admMessageRight
WHEN NOT EXISTS (SELECT 1 FROM xr_MailMessage WHERE id = NEW.Subj_id)
BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed');
END;
CREATE TRIGGER IF NOT EXISTS FK_admMessageRight_Subj_Delete AFTER DELETE ON xr_MailMessage
BEGIN
  DELETE FROM xr_admMessageRight WHERE Subj_id = OLD.id;
END;
-- The read-rights condition of the message lists looks grants up by user and by group.
CREATE INDEX IF NOT EXISTS IX_xr_admMessageRight_Contact ON xr_admMessageRight (Contact_id);
CREATE INDEX IF NOT EXISTS IX_xr_admMessageRight_Group ON xr_admMessageRight (Group_id);

-- The automatic replies and forwards of the incoming-mail rules, which leave with an
-- Auto-Submitted header. A table of its own, so that files made before it gain it at their open.
CREATE TABLE IF NOT EXISTS xr_MailAutoSubmitted (
  Message_id INTEGER PRIMARY KEY REFERENCES xr_MailMessage (id) ON DELETE CASCADE
);
