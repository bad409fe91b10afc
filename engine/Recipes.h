#pragma once

#include "TableDef.h"

#include <QString>

#include <vector>

namespace dbu {

class StepRunner;

// A statement run as one logged step.
struct LoggedStatement {
    QString statement;
    QString caption;
};

// The probe-then-act patterns from which every upgrade step is built. Each
// leaves no result open on any path.

// Creates a table when user_tables has no row for it: every pair, in order,
// each as a step whatever the result of the one before. True when it found
// the table missing.
bool EnsureTable(StepRunner &run, const QString &table, const std::vector<LoggedStatement> &pairs);
// The common case: the creation statement of the definition, with its caption.
bool EnsureTable(StepRunner &run, const TableDef &table, const std::vector<LoggedStatement> &extra = {});

// Sets the statement and runs it as one logged step.
void RunLogged(StepRunner &run, const LoggedStatement &step);

// Runs a creation as one logged step. Its ORA-00955 counts as done when
// countQuery then finds the object there: a run cut off between several
// creations leaves some made, and the next run takes those as they are.
// The probe is sent only after that error, so a run that creates the
// object sends the creation alone.
void CreateUnlessPresent(StepRunner &run, const LoggedStatement &step, const QString &countQuery);

// True when the first field of a COUNT(*) probe is above 0.
bool ProbeCount(StepRunner &run, const QString &countQuery);

// Adds a column when its probe cannot be opened, whatever the reason.
void EnsureColumn(StepRunner &run, const QString &probe, const QString &alter, const QString &caption);

// The column a conversion to FLOAT leaves, and the temporary column it copies through.
inline const ColumnDef convertedPower{QStringLiteral("POWER"), QStringLiteral("FLOAT(48)")};
inline const QString conversionTemporary = QStringLiteral("POWER_");

// Rebuilds TABLE.POWER as FLOAT(48) through the temporary column POWER_;
// a POWER_ left by an interrupted conversion makes it resume where it stopped.
void ConvertColumnToFloat(StepRunner &run, const QString &table, const QString &caption);

// Replaces a primary key whose column count is not the wanted one. A table
// without a key whose old index is left under the key's name loses that
// index first.
void ReplacePrimaryKey(StepRunner &run, const QString &table, const QString &constraint, int wantedCount,
                       const QString &columns, const QString &caption);

// Runs the MODIFY statement when the probed CHAR_LENGTH is not the wanted one.
void WidenColumn(StepRunner &run, const QString &probe, int wantedLength, const QString &modify,
                 const QString &caption);

// Widens TABLE.COLUMN to the column's declared type unless the user's own
// table already has its declared CHAR_LENGTH.
void WidenColumn(StepRunner &run, const QString &table, const ColumnDef &column, const QString &caption);

// The statement that gives device type `type_id` the name `name`.
QString renameTypeStatement(int type_id, const QString &name);
// Renames a device type whose stored name, upper-cased, equals expectedUpper.
void RenameTypeIf(StepRunner &run, int type_id, const QString &expectedUpper, const QString &newName,
                  const QString &caption);

// Executes a statement without a log row; a failure is not caught.
void ExecuteSilently(StepRunner &run, const QString &statement);

// ASCII-only upper-casing, as the data type comparison wants it.
QString asciiUpper(const QString &text);

} // namespace dbu
