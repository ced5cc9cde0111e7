#pragma once
// The run file: one SQLite database per run, in write-ahead-log mode, one
// table per concern. The header's application id marks it as ours and its
// user version is the format version; a later format adds tables or columns
// and raises the version, and this program refuses versions above its own.
//
//   run          one row: program, rule-set name, mode, start, resumptions, end
//   settings     name/value: threads, delay, user_agent, use_proxies, unique, hide
//   rules        the rule set the run used, by position (1-based)
//   urls         the URL list at the start, by number; checked: fetched by this run
//   tasks        one row per finished task: outcome, error code and text, time
//   task_values  the values of every rule on every finished page, in order
//   log          the run's log lines
//   pages        (format 2) the pages that answered 200, packed, when the run keeps pages

#include <QtGlobal>

namespace runfile {

inline constexpr quint32 kApplicationId = 0x546D526E;  // "TmRn"
inline constexpr int kFormatVersion = 2;
// The first format with the pages table, the run's source column and the
// reasons of failed tasks.
inline constexpr int kPagesVersion = 2;
inline constexpr const char* kExtension = ".sqlite";

inline constexpr const char* kSchema = R"sql(
CREATE TABLE run(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  program TEXT NOT NULL,
  rule_set_name TEXT NOT NULL,
  mode TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  resumed INTEGER NOT NULL DEFAULT 0,
  ended_at INTEGER,
  end_state TEXT,
  source TEXT
);
CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE rules(
  position INTEGER PRIMARY KEY,
  name TEXT NOT NULL, qtype INTEGER NOT NULL, query TEXT NOT NULL,
  attr TEXT NOT NULL, etype INTEGER NOT NULL
);
CREATE TABLE urls(num INTEGER PRIMARY KEY, url TEXT NOT NULL, checked INTEGER NOT NULL);
CREATE TABLE tasks(
  num INTEGER PRIMARY KEY,
  outcome INTEGER NOT NULL, error_code INTEGER NOT NULL, error_text TEXT NOT NULL,
  value_count INTEGER NOT NULL, finished_at INTEGER, carried INTEGER NOT NULL DEFAULT 0,
  failure_kind INTEGER NOT NULL DEFAULT 0, failure_text TEXT NOT NULL DEFAULT ''
);
CREATE TABLE task_values(
  num INTEGER NOT NULL, rule_num INTEGER NOT NULL, position INTEGER NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (num, rule_num, position)
) WITHOUT ROWID;
CREATE TABLE log(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, text TEXT NOT NULL);
CREATE TABLE pages(
  num INTEGER PRIMARY KEY,
  content_type TEXT NOT NULL, size INTEGER NOT NULL, codec TEXT NOT NULL, body BLOB NOT NULL
);
)sql";

// The one codec of the pages table's bodies.
inline constexpr const char* kZstd = "zstd";

// The mode of a re-application of rules to the pages of another run.
inline constexpr const char* kReapplyMode = "reapply";

// end_state values; NULL while the run is going on or was interrupted.
inline constexpr const char* kFinished = "finished";
inline constexpr const char* kCancelled = "cancelled";

}  // namespace runfile
