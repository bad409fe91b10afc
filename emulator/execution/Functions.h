#pragma once

#include "emulator/values/Value.h"
#include "engine/DbError.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace dbu::emulator {

struct Database;

// A built-in function the stand-in models: the parser finds a call's entry
// by its name, the evaluator checks the arguments' count and runs it, and a
// check's condition is enforced only where every call has one.
struct BuiltinFunction {
    const char *name;
    std::size_t fewest;  // arguments
    std::size_t most;
    DbError (*tooFew)();  // Oracle's error below `fewest`; ORA-00909 for most
    // One of the two: a value, or a condition (true, false, unknown).
    Value (*value)(const std::vector<Value> &args, const Database &db);
    std::optional<bool> (*condition)(const std::vector<Value> &args, const Database &db);
    // The REGEXP_ functions: the place of the match parameter, after the
    // pattern at 1; -1 for the others.
    int matchParameterAt;
};

// The built-in named `upperName`, null when the stand-in does not model it.
const BuiltinFunction *findFunction(const QString &upperName);

// ORA-00909 (or the function's own error) unless `count` arguments fit.
void checkArgumentCount(const BuiltinFunction &f, std::size_t count);

} // namespace dbu::emulator
