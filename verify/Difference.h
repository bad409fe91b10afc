#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace dbu::verify {

// One way the database differs from version 7.5.
struct Difference {
    enum class Object { Table, Column, PrimaryKey, ForeignKey, Index, Sequence, Trigger, Row };
    enum class Aspect {
        Presence,   // 7.5 has it, the database has none
        Absence,    // 7.5 has none, the database has it
        Type,
        Nullable,
        Default,
        Definition, // a key's or an index's columns, references, table; a trigger's table and timing
        Draws,      // the sequence and column a trigger numbers rows with
        Value,      // of a catalog row's column (`detail`)
        Rows,       // how many rows the table holds
    };

    QString group;  // the table it belongs to
    Object object = Object::Table;
    QString name;   // of the object; a row's key
    Aspect aspect = Aspect::Presence;
    QString detail;   // Value: the column
    QString defined;  // what 7.5 defines, as SQL writes it; empty: nothing said
    QString held;     // what the database holds; empty: nothing
    bool fixedByRun = false;  // the step that owns the object would act on this database
};

// What the database holds that 7.5 does not name (the application's own),
// counted, not compared.
struct Unnamed {
    int tables = 0;
    int columns = 0;  // of the tables the upgrade creates
    int keys = 0;
    int indexes = 0;
    int sequences = 0;
    int triggers = 0;
    int deviceTypes = 0;
    int taskTypes = 0;
};

struct Verdict {
    std::vector<Difference> differences;  // grouped by table
    Unnamed unnamed;

    int fixedByRun() const;
    bool matches() const { return differences.empty(); }
};

// The lines of the record and of stdout, one per difference, then the
// count of what was not compared and the verdict.
QStringList reportLines(const Verdict &verdict);

// The same for the window, in its language: one row per difference (the
// object with both sides, and who fixes it), then the verdict.
struct ShownRow {
    QString caption;
    QString result;
};
std::vector<ShownRow> shownRows(const Verdict &verdict);
// The verdict alone, for the window's closing message.
QString shownVerdict(const Verdict &verdict);

} // namespace dbu::verify
