#pragma once

#include "Snapshot.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>

namespace dbu::rehearsal {

// The account of a long snapshot for a log that nobody watches live (an
// installer's): nothing for a snapshot that ends within two seconds, so that
// short ones stay quiet; after that a line at most every two seconds, and
// one as each table ends ("snapshot: UNIT_POWER 420000 of about 1000000
// rows (12 s)").
class ProgressLines {
public:
    using Line = std::function<void(const QString &)>;
    // Milliseconds since the snapshot began; empty: the real clock.
    using Clock = std::function<std::int64_t()>;

    explicit ProgressLines(Line line, Clock clock = {});
    void operator()(const CopyProgress &progress);

    static constexpr std::int64_t quietMs = 2000;  // and the least time between two lines

private:
    Line m_line;
    Clock m_clock;
    QElapsedTimer m_started;
    std::int64_t m_lastLineMs = -1;
};

} // namespace dbu::rehearsal
