#pragma once

#include "engine/StepLog.h"

// A step log that keeps nothing: the benchmarks time the run, not a window.
class NoLog : public dbu::StepLog {
public:
    int appendRow(const QString &) override { return rows++; }
    void setResult(int, const QString &) override {}
    int rows = 0;
};
