#pragma once

// Unsaved changes of the record edit window kept across an end the person was not asked about
// (the session ending sends SIGTERM): the changes are written as a draft, and the next start
// offers them back (恢复未保存的修改), reopening the record with them typed in, unsaved.

#include <functional>

#include <QString>

namespace ui {

class Desktop;

// Where the draft is kept: unsaved-edit.json in the user's application data folder.
[[nodiscard]] QString default_draft_path();

// Writes the open edit window's unsaved changes (what its form holds, handed over first) with
// the record number and the database's name to `path`, replacing what was there. Returns
// whether there was anything to keep; with nothing to keep the file is left alone.
bool keep_draft(const Desktop& desktop, const QString& path, const QString& database);

// When `path` holds a draft made on `database`, asks whether to restore it. 恢复 reopens the
// record with the changes typed in (unsaved) and removes the file; 放弃 removes it; 以后再说
// keeps it for the next start. A draft of another database is left for when that database
// is open. Returns whether a record was reopened.
bool offer_draft(const QString& path, const QString& database);

// Runs `then` on the event loop once the process receives SIGTERM or SIGHUP (the session
// ending, a system shutdown). Installed once; later calls replace `then`.
void on_termination(std::function<void()> then);

}  // namespace ui
