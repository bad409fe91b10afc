#pragma once

#include <QString>

namespace dbu {

// Where executed steps are shown: one row per step, caption and result.
// Rows are only appended; a row's result is set once, after its statement.
class StepLog {
public:
    virtual ~StepLog() = default;
    // Appends a row with the caption; returns its index.
    virtual int appendRow(const QString &caption) = 0;
    virtual void setResult(int row, const QString &result) = 0;
    // A step begins statements that have no row of their own (a conversion's
    // copies before its logged drop): a watcher can name what runs. No row
    // is added or changed.
    virtual void stepUnderWay(const QString &caption) { (void)caption; }
};

} // namespace dbu
