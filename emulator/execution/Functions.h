#pragma once

#include "emulator/sql/Ast.h"
#include "emulator/values/ColumnType.h"
#include "emulator/values/Value.h"
#include "engine/DbError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dbu::emulator {

struct Database;

// What a function's arguments are beyond their values: the type each gives,
// and whether it is a stored column's.
struct ArgumentType {
    ColumnType::Base base = ColumnType::Varchar2;
    bool stored = false;
};

// The character set a value of the type is kept in: the database's, or the
// national one (NCHAR, NVARCHAR2, NCLOB).
enum class TextSet { Database, National };
TextSet characterSetKindOf(ColumnType::Base base);

// What a built-in gives: the type of its value.
enum class FunctionResult : std::uint8_t { Text, NationalText, Number, Date, AsFirst };

// A built-in function the stand-in models: the parser finds a call's entry
// by its name, the evaluator checks the arguments' count and runs it, and a
// check's condition is enforced only where every call has one.
struct BuiltinFunction {
    const char *name;
    std::size_t fewest;  // arguments
    std::size_t most;
    DbError (*tooFew)();  // Oracle's error below `fewest`; ORA-00909 for most
    // One of the three: a value, a value of arguments whose types it reads,
    // or a condition (true, false, unknown).
    Value (*value)(const std::vector<Value> &args, const Database &db);
    Value (*typed)(const std::vector<Value> &args, const std::vector<ArgumentType> &types, const Database &db);
    std::optional<bool> (*condition)(const std::vector<Value> &args, const Database &db);
    // The REGEXP_ functions: the place of the match parameter, after the
    // pattern at 1; -1 for the others.
    int matchParameterAt;
    FunctionResult result;
};

// The built-in named `upperName`, null when the stand-in does not model it.
const BuiltinFunction *findFunction(const QString &upperName);

// The built-in a call names, looked up by its name on the first use and
// kept in the call; null when the stand-in does not model it.
const BuiltinFunction *builtinOf(const Expr &call);

// ORA-00909 (or the function's own error) unless `count` arguments fit.
void checkArgumentCount(const BuiltinFunction &f, std::size_t count);

} // namespace dbu::emulator
