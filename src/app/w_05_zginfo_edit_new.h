#pragma once

#include <string>
#include <vector>

#include "host/db/connection.h"
#include "host/window.h"

namespace app {

// The record edit window. wf_retrievedata loads one record of t_05_baseinfo_old by its record
// number (a bound parameter, never pasted into the statement) and holds every column of it.
class w_05_zginfo_edit_new final : public host::Window {
  public:
    w_05_zginfo_edit_new();

    struct Field {
        std::string name;  // the column
        host::db::Value value;
    };

    // Loads the record numbered `as_zgbh`. 1 when it was found, 0 when no record has that
    // number (the fields are then empty), -1 when the database failed (the person is told).
    int wf_retrievedata(const std::string& as_zgbh);

    [[nodiscard]] const std::string& record_number() const { return m_record; }
    [[nodiscard]] const std::vector<Field>& fields() const { return m_fields; }
    // How many times a record number was handed over.
    [[nodiscard]] int retrievals() const { return m_retrievals; }

  private:
    std::string m_record;
    std::vector<Field> m_fields;
    int m_retrievals = 0;
};

// Text of a value as the edit window and the runner show it: a decimal with all its places, a
// date as YYYY-MM-DD, null as "".
[[nodiscard]] std::string value_text(const host::db::Value& v);

}  // namespace app
