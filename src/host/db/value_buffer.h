#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "host/db/connection.h"

namespace host::db::detail {

// Makes room for `extra` more values without giving up the vector's geometric growth (a plain
// reserve(size + extra) on every small batch would copy the whole vector each time).
inline void reserve_more(std::vector<Value>& out, std::size_t extra) {
    if (out.capacity() - out.size() >= extra) return;
    out.reserve(std::max(out.size() + extra, 2 * out.capacity()));
}

// Appends rows to `out` through `read(rows)`, which counts the whole rows it appended. When it
// fails, `out` keeps exactly those rows (plus what it held before), `stop()` ends the
// statement, and running out of memory becomes the statement's error.
template <class Read, class Stop>
std::size_t fetch_whole_rows(std::vector<Value>& out, std::size_t columns, Read&& read,
                             Stop&& stop) {
    const std::size_t start = out.size();
    std::size_t rows = 0;
    try {
        read(rows);
    } catch (const DbError&) {
        out.resize(start + rows * columns);
        stop();
        throw;
    } catch (const std::bad_alloc&) {
        out.resize(start + rows * columns);
        stop();
        throw DbError(DbError::Kind::statement, "Not enough memory to hold the rows of the query.");
    }
    return rows;
}

}  // namespace host::db::detail
