-- A site database: the statistics tables, the target page list and the
-- rows that set the colours and text sizes of the site's reports. The
-- settings tables come from settings_tables.sql.
--
-- Dates are text 'YYYY-MM-DD HH:MM:SS'; hourly rows carry the start of their
-- hour, daily rows the start of their day, and rows are found by exact date.
-- The writers select a row by its key before they insert one, so every key
-- below is unique. The date-range reads of the reports are served by keys
-- that begin with EntryDate (read day by day), or by an extra EntryDate
-- index; the visitors' hits per address by their table's address key.
--
-- The tables a run adds to row by row are stored in their key's order,
-- without a second copy of the key in an index (WITHOUT ROWID): a run
-- writes each row once instead of twice. Their key columns refuse an empty
-- value by failing the statement (ON CONFLICT FAIL) rather than undoing it,
-- as the default ABORT would: that spares every grouped insert the
-- statement journal that would copy each page the group touches. The
-- writers never give a key column no value.

-- One row per item (a category and a name). Ids are never reused, not even
-- after the statistics are reset, so old ids in other tables cannot come
-- back to life under a new name.
CREATE TABLE tblData (
  ItemID   INTEGER PRIMARY KEY AUTOINCREMENT,
  Category INTEGER,
  Name     TEXT COLLATE NOCASE,
  LastHit  DATETIME
);
CREATE UNIQUE INDEX ix_tblData_key ON tblData (Category, Name);

-- Counters per item and hour; the site totals carry ItemID 0. Bytes is a
-- double: the sums outgrow 32 bits. A month of a busy site writes hundreds
-- of thousands of them.
CREATE TABLE tblHour (
  EntryDate    DATETIME NOT NULL ON CONFLICT FAIL,
  Category     INTEGER NOT NULL ON CONFLICT FAIL,
  ItemID       INTEGER NOT NULL ON CONFLICT FAIL,
  Hits         INTEGER,
  Bytes        REAL,
  EntryCount   INTEGER,
  ExitCount    INTEGER,
  SessionCount INTEGER,
  ViewTime     INTEGER,
  PRIMARY KEY (EntryDate, Category, ItemID)
) WITHOUT ROWID;

-- The same per item and day.
CREATE TABLE tblDay (
  EntryDate    DATETIME NOT NULL ON CONFLICT FAIL,
  Category     INTEGER NOT NULL ON CONFLICT FAIL,
  ItemID       INTEGER NOT NULL ON CONFLICT FAIL,
  Hits         INTEGER,
  Bytes        REAL,
  EntryCount   INTEGER,
  ExitCount    INTEGER,
  SessionCount INTEGER,
  ViewTime     INTEGER,
  PRIMARY KEY (EntryDate, Category, ItemID)
) WITHOUT ROWID;

-- One row per visitor address and day. The key begins with the address:
-- the new-or-returning test asks for any row of an address, and the
-- visiting-domains report sums an address's hits in the key's order.
CREATE TABLE tblVisitors (
  EntryDate    DATETIME NOT NULL ON CONFLICT FAIL,
  IPaddress    TEXT COLLATE NOCASE NOT NULL ON CONFLICT FAIL,
  Hits         INTEGER,
  Bytes        INTEGER,
  SessionCount INTEGER,
  ViewTime     INTEGER,
  PRIMARY KEY (IPaddress, EntryDate)
) WITHOUT ROWID;
CREATE INDEX ix_tblVisitors_EntryDate ON tblVisitors (EntryDate);

-- The host name found for each visitor address.
CREATE TABLE tblDomains (
  IPaddress  TEXT COLLATE NOCASE,
  DomainName TEXT COLLATE NOCASE,
  LastHit    DATETIME
);
CREATE UNIQUE INDEX ix_tblDomains_key ON tblDomains (IPaddress);

-- Steps from one page (ItemID) to the next (ItemID2), per day.
CREATE TABLE tblPaths (
  EntryDate  DATETIME NOT NULL ON CONFLICT FAIL,
  ItemID     INTEGER NOT NULL ON CONFLICT FAIL,
  ItemID2    INTEGER NOT NULL ON CONFLICT FAIL,
  Hits       INTEGER,
  EntryCount INTEGER,
  ExitCount  INTEGER,
  PRIMARY KEY (EntryDate, ItemID, ItemID2)
) WITHOUT ROWID;

-- Requests by status code (or class) and page, per day; ItemID 0 when the
-- site does not keep the page for that class.
CREATE TABLE tblHitStatus (
  EntryDate  DATETIME NOT NULL ON CONFLICT FAIL,
  StatusCode INTEGER NOT NULL ON CONFLICT FAIL,
  ItemID     INTEGER NOT NULL ON CONFLICT FAIL,
  Hits       INTEGER,
  PRIMARY KEY (EntryDate, StatusCode, ItemID)
) WITHOUT ROWID;

-- Search phrases that led to target pages, per day and referrer; the rows
-- with ReferringSite 0 are the phrase over all referrers. The key's column
-- order also serves the writer's look-up of all target pages of a phrase.
CREATE TABLE tblTargetHits (
  EntryDate         DATETIME,
  ReferringSite     INTEGER,
  ReferringCategory INTEGER,
  KeywordPhrase     INTEGER,
  TargetPage        INTEGER,
  TargetHits        INTEGER,
  TotalSessions     INTEGER
);
CREATE UNIQUE INDEX ix_tblTargetHits_key
  ON tblTargetHits (EntryDate, KeywordPhrase, ReferringSite, ReferringCategory, TargetPage);

-- The site's target pages; rewritten whole whenever the list is stored.
CREATE TABLE tblTargetPages (
  Name      TEXT COLLATE NOCASE,
  DateAdded DATETIME
);

-- How the site's reports look. Colours are RRGGBB without '#', sizes are
-- pixels. A navy header row (the colour of the table borders and of the
-- help pages' banner) with white bold text, dark grey text on two pale
-- alternating row colours, and blue links.
INSERT INTO tblSettingsString (Name, StringValue) VALUES
  ('StatsPageBackgroundColor',   'FFFFFF'),
  ('StatsHeaderBackgroundColor', '304273'),
  ('StatsHeaderForegroundColor', 'FFFFFF'),
  ('StatsBackgroundColor1',      'F3F5FA'),
  ('StatsBackgroundColor2',      'E1E7F2'),
  ('StatsForegroundColor',       '222833'),
  ('StatsLinkColor',             '1F55A8'),
  ('StatsLinkColorHover',        'A63C0E');

INSERT INTO tblSettingsInteger (Name, IntegerValue) VALUES
  ('StatsHeaderTextSize', 14),
  ('StatsTextSize',       12);
