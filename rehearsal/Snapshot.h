#pragma once

#include "SchemaScript.h"
#include "engine/Progress.h"
#include "engine/Session.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dbu {
class Upgrade;
} // namespace dbu

namespace dbu::rehearsal {

// The phases of a run; empty: the whole upgrade.
using Phases = std::function<void(Upgrade &)>;

inline constexpr std::int64_t defaultRowLimit = 1'000'000;

// A table whose rows the snapshot holds only in part.
struct CutTable {
    QString table;
    std::int64_t copied = 0;
    std::int64_t total = 0;
    QString reason;
};

// What a snapshot is of, and what it could not hold. Kept in the snapshot
// file itself, so a later rehearsal on the file can say the same.
struct SnapshotInfo {
    QString source;         // the live database, as the connection names it (never the password)
    QString user;
    QDateTime taken;        // UTC
    std::int64_t rowLimit = defaultRowLimit;
    std::int64_t memoryBudget = 0;  // bytes for the rows copied (see MemoryBudget.h); 0: none
    QStringList rowTables;  // tables whose rows were copied, in name order
    std::vector<CutTable> cut;
    std::vector<NotHeld> notHeld;

    // Names whose appearance in a statement makes the outcome of its step
    // uncertain: cut tables, tables with a part left out, objects not held.
    QSet<QString> uncertainNames() const;
};

// How far the copy of the rows has come (ProgressStage::CopyingRows): told
// as a table starts, every few hundred rows and as it ends; the whole copy
// weighs each table by its expected rows up to the limit.
using ProgressSink = std::function<void(const ProgressState &)>;

struct SnapshotRequest {
    QString user;
    QString source;
    QString path;            // where the snapshot dump is written
    std::int64_t rowLimit = defaultRowLimit;
    // Tables whose rows are copied; nullopt: every table the upgrade's
    // statements name, found by running it on the snapshot's bare schema.
    std::optional<QSet<QString>> rowTables;
    SessionOpener openStandIn;
    Phases phases;
    // Bytes the rows copied may take, as RowCost reckons them: a table
    // that would pass it is cut where it would. 0: no budget.
    std::int64_t memoryBudget = 0;
};

// Reads the live schema (SELECTs only) and writes it, with the rows the
// upgrade can depend on, as a dump of the stand-in at request.path. The
// foreign-key parents of a copied table are copied too. `progress` is told
// how the copy goes (when empty, the statistics are not read). Throws DbError.
SnapshotInfo takeSnapshot(Session &live, const SnapshotRequest &request, const ProgressSink &progress = {});

// The record kept in a snapshot file, once the file is known whole and as it
// was written; throws DbError for a file that is not a snapshot,
// RefusedSnapshot for one changed or cut short. Messages name it `shownAs`
// (when a copy is read), else `path`.
SnapshotInfo readSnapshotInfo(const QString &path, const QString &shownAs = {});

// The connection string of a snapshot dump (or a copy of one) in the stand-in.
QString standInConnection(const QString &user, const QString &dumpPath);

// Runs the phases on a session without showing steps: the statements sent,
// in order. An error that ends the run ends it here too.
QStringList recordRun(Session &session, const Phases &phases);

} // namespace dbu::rehearsal
