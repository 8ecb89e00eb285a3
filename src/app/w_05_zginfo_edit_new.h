#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/history.h"
#include "host/controls.h"
#include "host/db/connection.h"
#include "host/window.h"

namespace app {

struct ColumnDef;

// The record edit window. wf_retrievedata loads one record of t_05_baseinfo_old by its record
// number (a bound parameter, never pasted into the statement) and shows every column in a
// field control named after the column (编号 is read-only). cb_save writes the changed fields
// back in one UPDATE with bound parameters inside one transaction; it checks every changed
// field first and writes nothing when one is wrong. The UPDATE only matches the record as it
// was loaded (every column compared, nulls with IS NULL), so a record changed or deleted by
// someone else meanwhile is never overwritten: the clerk is told and may reload it.
class w_05_zginfo_edit_new final : public host::Window {
  public:
    w_05_zginfo_edit_new();
    ~w_05_zginfo_edit_new() override;

    struct Field {
        std::string name;  // the column
        host::db::Value value;
    };

    // Loads the record numbered `as_zgbh`. 1 when it was found, 0 when no record has that
    // number (the fields are then empty), -1 when the database failed (the person is told),
    // -2 when unsaved changes were kept (the person chose 取消, or saving them failed).
    int wf_retrievedata(const std::string& as_zgbh);

    // Writes the changed fields. 1 when they were written (or nothing had changed), 0 when
    // nothing was written because a field is wrong or the record changed meanwhile, -1 when
    // the database failed. The person is told why whenever nothing was written.
    int wf_save();
    // Whether a field's text differs from the record as loaded (or last saved).
    [[nodiscard]] bool wf_modified() const;
    // The fields whose text differs from the record as loaded (or last saved), in table order:
    // the column and the text as typed. Empty when nothing was changed.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> wf_changes() const;
    // Asks whether to save unsaved changes (保存 / 放弃 / 取消). True when the caller may go
    // on: nothing was changed, the changes were saved, or the person chose to drop them.
    bool wf_confirm_leave();

    [[nodiscard]] const std::string& record_number() const { return m_record; }
    // The record as loaded, or as last saved.
    [[nodiscard]] const std::vector<Field>& fields() const { return m_fields; }
    // The field control of a column; nullptr for an unknown name.
    [[nodiscard]] host::SingleLineEdit* field_control(std::string_view column) const;
    // How many times a record number was handed over.
    [[nodiscard]] int retrievals() const { return m_retrievals; }

    // 修改记录: reads the record's edit history anew, newest first, into history() and hands it
    // to on_history (the desktop shows it). False, the person told, when it cannot be read.
    bool wf_show_history();
    [[nodiscard]] const std::vector<history::Entry>& history() const { return m_history; }
    std::function<void()> on_history;

    host::PictureButton cb_save{this, "cb_save"};
    host::PictureButton cb_history{this, "cb_history"};
    host::PictureButton cb_close{this, "cb_close"};

  private:
    int load(const std::string& as_zgbh);
    void show_fields();
    // Why the text cannot go into the column; nullopt when it can (value set in *out).
    [[nodiscard]] std::optional<std::string> convert(const ColumnDef& c, const std::string& text,
                                                     host::db::Value& out) const;
    // Shows the saved values in the rows of the open search windows' grids that hold the record.
    void refresh_grids(const std::vector<std::size_t>& changed) const;
    void record_changed_meanwhile(host::db::Connection& conn);
    // Tells the person at once when the statements just run had to connect again first (or
    // found the database file replaced), not at some later search.
    void tell_connection_notice(host::db::Connection& conn);
    // After the link broke during COMMIT: finds out from the history whether the save
    // committed and tells the person. True when it did.
    bool commit_outcome(host::db::Connection& conn, const std::string& save_id,
                        const std::string& why);

    std::string m_record;
    std::vector<Field> m_fields;  // as shown: decimals at their column's places
    // The record's values exactly as the database returned them, for the conflict check and
    // the history's old values.
    std::vector<host::db::Value> m_stored;
    std::vector<std::unique_ptr<host::SingleLineEdit>> m_edits;  // one per column, table order
    int m_retrievals = 0;
    std::vector<history::Entry> m_history;
};

// Text of a value as the edit window and the runner show it: a decimal with all its places, a
// date as YYYY-MM-DD, null as "".
[[nodiscard]] std::string value_text(const host::db::Value& v);

}  // namespace app
