-- Story file schema, format "inkwold-sqlite" version 1. Times are epoch milliseconds, booleans 0 or 1, ids
-- random UUID text (the story row is always id 1). Writers insert parents before children and delete
-- children before parents, so the file works with foreign keys enforced.

CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE story (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  title TEXT NOT NULL,
  phase TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  encryption TEXT,
  book_meta TEXT,
  paragraph_style TEXT,
  page_size TEXT,
  chapter_numbering TEXT,
  target_wordcount INTEGER
);

CREATE TABLE chapters (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  position INTEGER NOT NULL,
  active_manifest_id TEXT NOT NULL,
  plan TEXT,
  deleted_at INTEGER
);

CREATE TABLE manifests (
  id TEXT PRIMARY KEY,
  chapter_id TEXT NOT NULL REFERENCES chapters(id),
  name TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 0,
  save_counter INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE manifest_blocks (
  manifest_id TEXT NOT NULL REFERENCES manifests(id),
  position INTEGER NOT NULL,
  block_id TEXT NOT NULL,
  rev_no INTEGER NOT NULL,
  PRIMARY KEY (manifest_id, position)
);

CREATE TABLE blocks (
  id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);

CREATE TABLE revisions (
  block_id TEXT NOT NULL REFERENCES blocks(id),
  rev_no INTEGER NOT NULL,
  content TEXT NOT NULL,
  created_in_phase TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_edited_at INTEGER NOT NULL,
  settled_at INTEGER,
  word_count INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (block_id, rev_no)
);

CREATE TABLE passes (
  id TEXT PRIMARY KEY,
  block_id TEXT NOT NULL,
  rev_no INTEGER NOT NULL,
  pass_type TEXT NOT NULL,
  agent TEXT NOT NULL,
  notes TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE cuts (
  id TEXT PRIMARY KEY,
  source_chapter_id TEXT,
  source_title TEXT NOT NULL,
  source_manifest_name TEXT NOT NULL,
  position INTEGER NOT NULL,
  prev_block_id TEXT,
  next_block_id TEXT,
  note TEXT,
  cut_at INTEGER NOT NULL
);

CREATE TABLE cut_blocks (
  cut_id TEXT NOT NULL REFERENCES cuts(id),
  position INTEGER NOT NULL,
  block_id TEXT NOT NULL,
  rev_no INTEGER NOT NULL,
  PRIMARY KEY (cut_id, position)
);

-- Kept for the file format; device-only stories have no comments.
CREATE TABLE comments (
  id TEXT PRIMARY KEY,
  chapter_id TEXT NOT NULL,
  block_id TEXT,
  author TEXT NOT NULL,
  body TEXT NOT NULL,
  quote TEXT,
  resolved INTEGER NOT NULL DEFAULT 0,
  replies TEXT,
  created_at INTEGER NOT NULL
);
