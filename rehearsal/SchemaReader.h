#pragma once

#include "Schema.h"

namespace dbu {
class Session;
}

namespace dbu::rehearsal {

// Reads the connected user's schema with plain SELECTs on the USER_ views
// every account of the application may read (no DBA views, no packages).
// LONG columns (DATA_DEFAULT, SEARCH_CONDITION, TRIGGER_BODY,
// COLUMN_EXPRESSION) are read as text, as a plain select of them allows.
// A failing query throws the database's error.
Schema readSchema(Session &session, const QString &user);

} // namespace dbu::rehearsal
