#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace dbu {

// The completion report: "Обновление завершено. " with the counts that are
// not zero.
QString completionText(std::int32_t good, std::int32_t bad);

// What a rehearsal predicts of a run: its counts, and the steps whose outcome
// depends on what the snapshot does not hold in full.
struct Prediction {
    std::int32_t good = 0;
    std::int32_t bad = 0;
    int uncertain = 0;
};

// A rehearsal's report, in its box and its window: that it was a rehearsal,
// which changed nothing, and what a run would do.
QString rehearsalCompletionText(const Prediction &prediction);

} // namespace dbu
