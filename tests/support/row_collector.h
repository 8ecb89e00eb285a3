#pragma once

// Takes the rows a cursor lends (Cursor::visit_batch) as owned values, row after row.

#include <span>
#include <vector>

#include "host/db/connection.h"

namespace trq05_test {

struct RowCollector final : host::db::RowVisitor {
    void row(std::span<const host::db::ValueView> values) override {
        for (const auto& v : values) got.push_back(host::db::value_of(v));
    }
    std::vector<host::db::Value> got;
};

}  // namespace trq05_test
