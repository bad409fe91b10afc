#pragma once

#include "emulator/catalog/Catalog.h"

#include <optional>
#include <utility>
#include <vector>

namespace dbu::emulator {

// A data dictionary view, built from the catalog when a query names it.
struct View {
    const std::vector<Column> *columns = nullptr;  // the same for every query of the view, made once
    std::vector<Row> rows;
};

// Names a query requires of every row it can return: COLUMN = 'text' or
// COLUMN IN ('text', …), each compared exactly as `=` compares two texts
// (letter case and blanks count).
// A view leaves out the rows whose name differs before building them; the
// query still tests its whole condition on the rows that are left, so the
// answer is the same as from every row. A requirement on a column the view
// does not narrow by is left to the query.
using NameFilter = std::vector<std::pair<QString, QStringList>>;  // a column and the names it may hold

// USER_ and ALL_ views of tables, columns, constraints, key columns,
// indexes, sequences, triggers and objects, NLS_DATABASE_PARAMETERS, NLS_SESSION_PARAMETERS and DUAL; nullopt for any other
// name. Column names are Oracle's; rows come in name order.
std::optional<View> dictionaryView(const Database &db, const QString &name, const NameFilter &filter = {});
bool isDictionaryView(const QString &name);

} // namespace dbu::emulator
