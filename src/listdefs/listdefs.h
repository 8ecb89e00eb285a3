#pragma once

// The module's three list definitions: the result lists of the employee and spouse search
// windows, and the chosen-conditions list both windows share.

#include "host/grid/list_definition.h"

namespace listdefs {

// Employee search results over t_05_baseinfo_old.
[[nodiscard]] const host::grid::ListDefinition& d_05_search_jbxx();
// Spouse search results over t_05_baseinfo_old.
[[nodiscard]] const host::grid::ListDefinition& d_05_search_pojbxx();
// The chosen conditions: item name, display value, SQL fragment, an unused column; no query.
[[nodiscard]] const host::grid::ListDefinition& d_public_forfind_list();

}  // namespace listdefs
