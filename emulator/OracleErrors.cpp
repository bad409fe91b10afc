/*
 * Builds the error values that an emulated Oracle database hands back, each carrying a message of
 * the form "ORA-nnnnn: text". Errors whose wording is constant come from one macro table, and
 * those that mention a name, value or limit have a handwritten function further down. Both kinds
 * go through the local error() helper, which joins code and text; databaseInUse() alone calls the
 * DbError constructor itself, because it also sets a cause. The functions share no state and need
 * no order of calls. They return the DbError and leave it to the caller to raise or store it.
 */
#include "emulator/OracleErrors.h"

namespace dbu::emulator::ora {

namespace {
// Puts double quotes round a name, so EMP becomes "EMP", the way Oracle shows quoted identifiers.
// The name goes in unchanged: quotes already inside it are not doubled, and an empty name gives a
// bare pair of quotes, which is why invalidIdentifier() tests for empty before calling this.
QString q(const QString &s) { return u'"' + s + u'"'; }

// Joins code and text with a colon and a space, so "ORA-01722" and "invalid number" become
// "ORA-01722: invalid number". The text is appended rather than run through arg(), so percent
// signs in it survive.
DbError error(const char *code, const QString &text)
{
    // QLatin1String wraps the code without copying it, which suits the plain ASCII literals passed
    // here. No cause is given, so DbError's own default applies.
    return DbError(QLatin1String(code) + QStringLiteral(": ") + text);
}
} // namespace

// Defines one parameterless function that returns a constant error. The text must be a string
// literal, since QStringLiteral builds its data at compile time, so a message with a variable part
// needs a handwritten function instead. The expansion is a complete function body, which is why
// the uses below carry no semicolon.
#define DBU_ORA(fn, code, text) \
    DbError fn() { return error(code, QStringLiteral(text)); }

// One entry per fixed message. An entry also needs its declaration in the header before other
// files can call it, and a declaration without an entry shows up only when linking. Numbers inside
// the texts, such as 1000 list expressions, a scale of -84 to 127 or a precision of 1 to 38, are
// plain wording; the code that enforces those limits has to agree with them by itself. In
// unistrEscape the doubled backslash is C++ escaping, and the message holds a single one.
DBU_ORA(invalidStatement, "ORA-00900", "invalid SQL statement")
DBU_ORA(tooManyListExpressions, "ORA-01795", "maximum number of expressions in a list is 1000")
DBU_ORA(unsupportedCharacterSet, "ORA-01482", "unsupported character set")
DBU_ORA(invalidNlsEnvironment, "ORA-12705", "Cannot access NLS data files or invalid environment specified")
DBU_ORA(unistrEscape, "ORA-30186", "'\\' must be followed by four hexadecimal characters or another '\\'")
DBU_ORA(notProperlyEnded, "ORA-00933", "SQL command not properly ended")
DBU_ORA(missingRightParenthesis, "ORA-00907", "missing right parenthesis")
DBU_ORA(missingLeftParenthesis, "ORA-00906", "missing left parenthesis")
DBU_ORA(missingExpression, "ORA-00936", "missing expression")
DBU_ORA(missingKeyword, "ORA-00905", "missing keyword")
DBU_ORA(fromNotFound, "ORA-00923", "FROM keyword not found where expected")
DBU_ORA(invalidTableName, "ORA-00903", "invalid table name")
DBU_ORA(invalidDatatype, "ORA-00902", "invalid datatype")
DBU_ORA(invalidCharacter, "ORA-00911", "invalid character")
DBU_ORA(missingComma, "ORA-00917", "missing comma")
DBU_ORA(unterminatedString, "ORA-01756", "quoted string not properly terminated")
DBU_ORA(invalidCreateCommand, "ORA-00901", "invalid CREATE command")
DBU_ORA(invalidAlterCommand, "ORA-00940", "invalid ALTER command")
DBU_ORA(invalidDropOption, "ORA-00950", "invalid DROP option")
DBU_ORA(invalidAlterTableOption, "ORA-01735", "invalid ALTER TABLE option")
DBU_ORA(missingInto, "ORA-00925", "missing INTO keyword")
DBU_ORA(missingValues, "ORA-00926", "missing VALUES keyword")
DBU_ORA(missingSet, "ORA-00971", "missing SET keyword")
DBU_ORA(missingEqualSign, "ORA-00927", "missing equal sign")
DBU_ORA(missingOrInvalidOption, "ORA-00922", "missing or invalid option")
DBU_ORA(identifierTooLong, "ORA-00972", "identifier is too long")
DBU_ORA(zeroLengthIdentifier, "ORA-01741", "illegal zero-length identifier")
DBU_ORA(missingDoubleQuote, "ORA-01740", "missing double quote in identifier")
DBU_ORA(invalidRelationalOperator, "ORA-00920", "invalid relational operator")
DBU_ORA(variablesNotBound, "ORA-01008", "not all variables bound")
DBU_ORA(numericScaleRange, "ORA-01728", "numeric scale specifier is out of range (-84 to 127)")
DBU_ORA(datetimePrecisionRange, "ORA-30088", "datetime/interval precision is out of range")
DBU_ORA(zeroIncrement, "ORA-04002", "INCREMENT must be a non-zero integer")
DBU_ORA(minValueNotBelowMaxValue, "ORA-04004", "MINVALUE must be less than MAXVALUE")
DBU_ORA(startBelowMinValue, "ORA-04006", "START WITH cannot be less than MINVALUE")
DBU_ORA(startAboveMaxValue, "ORA-04008", "START WITH cannot be more than MAXVALUE")
DBU_ORA(incrementNotBelowRange, "ORA-04005", "INCREMENT must be less than MAXVALUE minus MINVALUE")
DBU_ORA(cacheTooSmall, "ORA-04010", "the number of values to CACHE must be greater than 1")
DBU_ORA(cacheNotBelowCycle, "ORA-04013", "number to CACHE must be less than one cycle")
DBU_ORA(descendingCycleNeedsMinValue, "ORA-04014", "descending sequences that CYCLE must specify MINVALUE")
DBU_ORA(ascendingCycleNeedsMaxValue, "ORA-04015", "ascending sequences that CYCLE must specify MAXVALUE")
DBU_ORA(maxValueBelowCurrent, "ORA-04009", "MAXVALUE cannot be made to be less than the current value")
DBU_ORA(minValueAboveCurrent, "ORA-04007", "MINVALUE cannot be made to exceed the current value")
DBU_ORA(cannotAlterStart, "ORA-02283", "cannot alter starting sequence number")
DBU_ORA(noAlterSequenceOptions, "ORA-02286", "no options specified for ALTER SEQUENCE")
DBU_ORA(tableNotFound, "ORA-00942", "table or view does not exist")
DBU_ORA(nameInUse, "ORA-00955", "name is already used by an existing object")
DBU_ORA(constraintNameInUse, "ORA-02264", "name already used by an existing constraint")
DBU_ORA(columnExists, "ORA-01430", "column being added already exists in table")
DBU_ORA(duplicateColumn, "ORA-00957", "duplicate column name")
DBU_ORA(mustBeEmptyForNotNull, "ORA-01758", "table must be empty to add mandatory (NOT NULL) column")
DBU_ORA(onlyOnePrimaryKey, "ORA-02260", "table can have only one primary key")
DBU_ORA(keyExists, "ORA-02261", "such unique or primary key already exists in the table")
DBU_ORA(noMatchingKey, "ORA-02270", "no matching unique or primary key for this column-list")
DBU_ORA(keyReferenced, "ORA-02273", "this unique/primary key is referenced by some foreign keys")
DBU_ORA(tableReferenced, "ORA-02449", "unique/primary keys in table referenced by foreign keys")
DBU_ORA(indexNotFound, "ORA-01418", "specified index does not exist")
DBU_ORA(indexEnforcesKey, "ORA-02429", "cannot drop index used for enforcement of unique/primary key")
DBU_ORA(cannotDecreaseLength, "ORA-01441", "cannot decrease column length because some value is too big")
DBU_ORA(mustBeEmptyToChangeType, "ORA-01439", "column to be modified must be empty to change datatype")
DBU_ORA(mustBeEmptyToDecreasePrecision, "ORA-01440",
        "column to be modified must be empty to decrease precision or scale")
DBU_ORA(duplicateKeysForUniqueIndex, "ORA-01452", "cannot CREATE UNIQUE INDEX; duplicate keys found")
DBU_ORA(nullsInKeyColumn, "ORA-01449", "column contains NULL values; cannot alter to NOT NULL")
DBU_ORA(nonexistentConstraint, "ORA-02443", "Cannot drop constraint  - nonexistent constraint")
DBU_ORA(nonexistentPrimaryKey, "ORA-02441", "Cannot drop nonexistent primary key")
DBU_ORA(referencingColumnCount, "ORA-02256", "number of referencing columns must match referenced columns")
DBU_ORA(longKeyColumn, "ORA-02269", "key column cannot be of LONG datatype")
DBU_ORA(onlyOneLongColumn, "ORA-01754", "a table may contain only one column of type LONG")
DBU_ORA(multiColumnConstraint, "ORA-12991", "column is referenced in a multi-column constraint")
DBU_ORA(parentKeyColumn, "ORA-12992", "cannot drop parent key column")
DBU_ORA(cannotDropAllColumns, "ORA-12983", "cannot drop all columns in a table")
DBU_ORA(alreadyNotNull, "ORA-01442", "column to be modified to NOT NULL is already NOT NULL")
DBU_ORA(alreadyNull, "ORA-01451", "column to be modified to NULL cannot be modified to NULL")
DBU_ORA(sequenceNotFound, "ORA-02289", "sequence does not exist")
DBU_ORA(precisionExceeded, "ORA-01438", "value larger than specified precision allowed for this column")
DBU_ORA(invalidNumber, "ORA-01722", "invalid number")
DBU_ORA(invalidHexNumber, "ORA-01465", "invalid hex number")
DBU_ORA(literalDoesNotMatchFormat, "ORA-01861", "literal does not match format string")
DBU_ORA(dateFormatNotRecognized, "ORA-01821", "date format not recognized")
DBU_ORA(inputTooShortForFormat, "ORA-01840", "input value not long enough for date format")
DBU_ORA(nonNumericCharacter, "ORA-01858", "a non-numeric character was found where a numeric was expected")
DBU_ORA(notValidMonth, "ORA-01843", "not a valid month")
DBU_ORA(dayOfMonthRange, "ORA-01847", "day of month must be between 1 and last day of month")
DBU_ORA(notValidDayOfWeek, "ORA-01846", "not a valid day of the week")
DBU_ORA(hour24Range, "ORA-01850", "hour must be between 0 and 23")
DBU_ORA(hour12Range, "ORA-01849", "hour must be between 1 and 12")
DBU_ORA(minutesRange, "ORA-01851", "minutes must be between 0 and 59")
DBU_ORA(secondsRange, "ORA-01852", "seconds must be between 0 and 59")
DBU_ORA(meridianRequired, "ORA-01855", "AM/A.M. or PM/P.M. required")
DBU_ORA(formatEndsBeforeInput, "ORA-01830", "date format picture ends before converting entire input string")
DBU_ORA(dateNotValidForMonth, "ORA-01839", "date not valid for month specified")
DBU_ORA(notEnoughValues, "ORA-00947", "not enough values")
DBU_ORA(tooManyValues, "ORA-00913", "too many values")
DBU_ORA(singleRowSubqueryMoreRows, "ORA-01427", "single-row subquery returns more than one row")
DBU_ORA(notSingleGroup, "ORA-00937", "not a single-group group function")
DBU_ORA(groupFunctionNotAllowed, "ORA-00934", "group function is not allowed here")
DBU_ORA(invalidArgumentCount, "ORA-00909", "invalid number of arguments")
DBU_ORA(illegalArgument, "ORA-01760", "illegal argument for function")
DBU_ORA(regexUnmatchedParentheses, "ORA-12725", "unmatched parentheses in regular expression")
DBU_ORA(regexUnmatchedBracket, "ORA-12726", "unmatched bracket in regular expression")
DBU_ORA(regexInvalidBackReference, "ORA-12727", "invalid back reference in regular expression")
DBU_ORA(regexInvalidRange, "ORA-12728", "invalid range in regular expression")
DBU_ORA(regexInvalidCharacterClass, "ORA-12729", "invalid character class in regular expression")
DBU_ORA(regexInvalidEquivalenceClass, "ORA-12730", "invalid equivalence class in regular expression")
DBU_ORA(regexInvalidCollationClass, "ORA-12731", "invalid collation class in regular expression")
DBU_ORA(regexInvalidInterval, "ORA-12732", "invalid interval value in regular expression")
DBU_ORA(regexTooLong, "ORA-12733", "regular expression is too long")
DBU_ORA(notEnoughArguments, "ORA-00938", "not enough arguments for function")
DBU_ORA(invalidNumberFormatModel, "ORA-01481", "invalid number format model")
DBU_ORA(columnNotAllowed, "ORA-00984", "column not allowed here")
DBU_ORA(escapeCharacterLength, "ORA-01425", "escape character must be character string of length 1")
DBU_ORA(orderByItemNotInSelectList, "ORA-01785", "ORDER BY item must be the number of a SELECT-list expression")
DBU_ORA(numericPrecisionRange, "ORA-01727", "numeric precision specifier is out of range (1 to 38)")
DBU_ORA(floatPrecisionRange, "ORA-01724", "floating point precision is out of range (1 to 126)")
DBU_ORA(lengthTooLong, "ORA-00910", "specified length too long for its datatype")
DBU_ORA(zeroLength, "ORA-01723", "zero-length columns are not allowed")
DBU_ORA(insufficientPrivileges, "ORA-01031", "insufficient privileges")
DBU_ORA(timeZoneRegionNotFound, "ORA-01882", "timezone region not found")
DBU_ORA(timeZoneHour, "ORA-01874", "time zone hour must be between -15 and 15")
DBU_ORA(timeZoneMinute, "ORA-01875", "time zone minute must be between -59 and 59")
DBU_ORA(columnListIndexed, "ORA-01408", "such column list already indexed")
DBU_ORA(foreignKeyGivenTwice, "ORA-02274", "duplicate referential constraint specifications")
DBU_ORA(referentialConstraintExists, "ORA-02275", "such a referential constraint already exists in the table")
DBU_ORA(incompatibleReferencedType, "ORA-02267", "column type incompatible with referenced column type")
DBU_ORA(illegalLong, "ORA-00997", "illegal use of LONG datatype")
DBU_ORA(numericOverflow, "ORA-01426", "numeric overflow")
DBU_ORA(dateOutOfRange, "ORA-01841", "(full) year must be between -4713 and +9999, and not be 0")
DBU_ORA(divisorIsZero, "ORA-01476", "divisor is equal to zero")
DBU_ORA(invalidCredentials, "ORA-01017", "invalid username/password; logon denied")
DBU_ORA(connectionLost, "ORA-03113", "end-of-file on communication channel")
DBU_ORA(readOnlyDatabase, "ORA-16000", "database or pluggable database open for read-only access")
DBU_ORA(notGroupByExpression, "ORA-00979", "not a GROUP BY expression")
DBU_ORA(resourceBusy, "ORA-00054", "resource busy and acquire with NOWAIT specified or timeout expired")
DBU_ORA(unableToExtend, "ORA-01653", "unable to extend table by 128 in tablespace USERS")

#undef DBU_ORA

DbError databaseInUse(const QString &path, std::int64_t holderProcess)
{
    // A process id above 0 is named, so 4321 gives "process 4321". Zero or a negative value falls
    // back to "another process", so a caller that could not find the holder still gets a readable
    // sentence.
    const QString holder = holderProcess > 0 ? QStringLiteral("process %1").arg(holderProcess)
                                             : QStringLiteral("another process");
    // Starts from the message of resourceBusy(), so code and wording stay the same in both errors,
    // and adds the file and its holder in brackets. The FileInUse cause is what lets a caller tell
    // this case from an ordinary busy resource, as the ORA code is equal. Both placeholders are
    // filled by one arg() call, which replaces them in a single pass: a "%2" that happens to be
    // part of the path is left alone.
    return DbError(resourceBusy().message() +
                       QStringLiteral(" (the database file %1 is in use by %2)").arg(q(path), holder),
                   DbCause::FileInUse);
}

// Shows the offending value between single quotes, so -1 reads "argument '-1' is out of range".
// The caller turns the value into text first, which lets one function serve numbers and strings.
DbError argumentOutOfRange(const QString &value)
{
    return error("ORA-01428", QStringLiteral("argument '") + value + QStringLiteral("' is out of range"));
}

// Reports an unknown name in double quotes, as in "ORA-00904: "SALARY": invalid identifier".
DbError invalidIdentifier(const QString &name)
{
    // An empty name is left out altogether instead of being shown as an empty pair of quotes, so
    // the message becomes "ORA-00904: : invalid identifier" with nothing between the colons.
    return error("ORA-00904", (name.isEmpty() ? QString() : q(name)) + QStringLiteral(": invalid identifier"));
}

// Quotes the two parts separately and joins them with a dot: E and SALARY give "E"."SALARY".
// Neither part is tested for empty here, so a name without a qualifier belongs in the one-argument
// overload.
DbError invalidIdentifier(const QString &qualifier, const QString &name)
{
    return error("ORA-00904", q(qualifier) + u'.' + q(name) + QStringLiteral(": invalid identifier"));
}

// Schema and constraint appear without quotes, as in "unique constraint (HR.EMP_PK) violated",
// unlike the column errors further down, which quote each part. The two-argument arg() fills both
// placeholders in one pass, so percent signs in a name cannot be taken for a placeholder. The
// constraint errors that follow use the same form.
DbError uniqueViolated(const QString &owner, const QString &name)
{
    return error("ORA-00001", QStringLiteral("unique constraint (%1.%2) violated").arg(owner, name));
}

// The four cannotValidate functions have matching layouts but separate codes, because Oracle
// numbers a failed check of existing rows by the kind of constraint. This one gives "cannot
// validate (HR.EMP_PK) - primary key violated".
DbError cannotValidatePrimaryKey(const QString &owner, const QString &name)
{
    return error("ORA-02437", QStringLiteral("cannot validate (%1.%2) - primary key violated").arg(owner, name));
}

// Here the name is that of the foreign key, not of the parent key the rows fail to find.
DbError cannotValidateForeignKey(const QString &owner, const QString &name)
{
    return error("ORA-02298", QStringLiteral("cannot validate (%1.%2) - parent keys not found").arg(owner, name));
}

// Differs from uniqueViolated() in code and wording: ORA-02299 is about duplicates already stored
// when the constraint is validated, ORA-00001 about a statement that would create one.
DbError cannotValidateUnique(const QString &owner, const QString &name)
{
    return error("ORA-02299", QStringLiteral("cannot validate (%1.%2) - duplicate keys found").arg(owner, name));
}

// ORA-02293 is the validation counterpart of checkViolated(), which has ORA-02290.
DbError cannotValidateCheck(const QString &owner, const QString &name)
{
    return error("ORA-02293", QStringLiteral("cannot validate (%1.%2) - check constraint violated").arg(owner, name));
}

// For a row that breaks the condition, for example "check constraint (HR.SAL_MIN) violated".
DbError checkViolated(const QString &owner, const QString &name)
{
    return error("ORA-02290", QStringLiteral("check constraint (%1.%2) violated").arg(owner, name));
}

// The child side of a foreign key: a row refers to a key that is not there. The name shown is the
// foreign key constraint.
DbError parentKeyNotFound(const QString &owner, const QString &name)
{
    return error("ORA-02291",
                 QStringLiteral("integrity constraint (%1.%2) violated - parent key not found").arg(owner, name));
}

// The parent side of the same constraint: a key cannot go because rows still refer to it. Only the
// code and the ending of the text separate it from parentKeyNotFound(), so choosing the wrong one
// of the two would turn the message round.
DbError childRecordFound(const QString &owner, const QString &name)
{
    return error("ORA-02292",
                 QStringLiteral("integrity constraint (%1.%2) violated - child record found").arg(owner, name));
}

// Takes the schema alone, and the text keeps the dot with nothing after it: HR gives "cannot
// enable (HR.) - null values found".
DbError nullValuesFound(const QString &owner)
{
    return error("ORA-02296", QStringLiteral("cannot enable (%1.) - null values found").arg(owner));
}

// Limits of the stand-in, not of the database, which takes more: the text
// says so, under the code of a statement that cannot be run.
DbError nestingTooDeep(int levels)
{
    // The limit passed in is printed, so 200 reads "more than 200 levels deep". The text opens
    // with the same words as invalidStatement() and shares its code, so only the rest of the
    // message tells the two apart.
    return error("ORA-00900", QStringLiteral("invalid SQL statement: expressions nested more than %1 levels deep "
                                             "(parentheses, NOT, signs, CASE, calls), the stand-in's nesting limit")
                                  .arg(levels));
}

DbError expressionTooLarge(int parts)
{
    // Counts expression parts over the whole statement, where nestingTooDeep() is about depth: a
    // long flat statement can reach this limit without deep nesting.
    return error("ORA-00900", QStringLiteral("invalid SQL statement: more than %1 parts of expressions in one "
                                             "statement, the stand-in's limit")
                                  .arg(parts));
}

// The parameter is the word to show, such as MINVALUE, and goes in without quotes.
DbError sequenceParameterNotInteger(const QString &parameter)
{
    return error("ORA-04001", QStringLiteral("sequence parameter %1 must be an integer").arg(parameter));
}

// Two arg() calls are chained because the second value is a number. Each call fills the lowest
// placeholder still present, so the parameter takes %1 and the digit count %2: MAXVALUE and 28
// give "sequence parameter MAXVALUE exceeds maximum size allowed (28 digits)".
DbError sequenceParameterTooLong(const QString &parameter, int digits)
{
    return error("ORA-04003",
                 QStringLiteral("sequence parameter %1 exceeds maximum size allowed (%2 digits)").arg(parameter).arg(digits));
}

// The function adds ".CURRVAL" itself, so the caller passes just the sequence name. In Oracle
// CURRVAL has a value only after NEXTVAL has been used in the same session.
DbError currvalNotDefined(const QString &sequence)
{
    return error("ORA-08002", QStringLiteral("sequence %1.CURRVAL is not yet defined in this session").arg(sequence));
}

// Covers a sequence that has run past its upper bound. For SEQ1 the text begins "sequence
// SEQ1.NEXTVAL exceeds MAXVALUE".
DbError sequenceExhausted(const QString &sequence)
{
    return error("ORA-08004",
                 QStringLiteral("sequence %1.NEXTVAL exceeds MAXVALUE and cannot be instantiated").arg(sequence));
}

// The counterpart for a sequence counting down. Oracle uses ORA-08004 for both directions, so the
// caller picks the function by the bound that was passed, and code that looks only at the number
// sees no difference.
DbError sequenceBelowMinimum(const QString &sequence)
{
    return error("ORA-08004",
                 QStringLiteral("sequence %1.NEXTVAL goes below MINVALUE and cannot be instantiated").arg(sequence));
}

// One pair of single quotes encloses schema and trigger together: 'HR.EMP_BI'. The two trigger
// errors below take a single name and put no schema in front of it.
DbError triggerInvalid(const QString &owner, const QString &name)
{
    return error("ORA-04098",
                 QStringLiteral("trigger '%1.%2' is invalid and failed re-validation").arg(owner, name));
}

// For creating a trigger under a name that is taken; the name is shown in single quotes, as in
// 'EMP_BI'.
DbError triggerExists(const QString &name)
{
    return error("ORA-04081", QStringLiteral("trigger '%1' already exists").arg(name));
}

// Mirror of triggerExists(), for a statement that names a trigger which is not there.
DbError triggerNotFound(const QString &name)
{
    return error("ORA-04080", QStringLiteral("trigger '%1' does not exist").arg(name));
}

// Each part is quoted on its own and the dots come from the text, so HR, EMP and ID give
// ("HR"."EMP"."ID"). Passing an already quoted name would double the quotes.
DbError cannotInsertNull(const QString &owner, const QString &table, const QString &column)
{
    return error("ORA-01400", QStringLiteral("cannot insert NULL into (%1.%2.%3)").arg(q(owner), q(table), q(column)));
}

// Same three quoted parts as cannotInsertNull(), but a separate code, since Oracle tells a NULL
// written by an update from one written by an insert.
DbError cannotUpdateToNull(const QString &owner, const QString &table, const QString &column)
{
    return error("ORA-01407", QStringLiteral("cannot update (%1.%2.%3) to NULL").arg(q(owner), q(table), q(column)));
}

// The text names no unit for the two lengths, so the caller must give both in the same one, bytes
// or characters, for the comparison to make sense.
DbError valueTooLarge(const QString &owner, const QString &table, const QString &column, qsizetype actual,
                      int maximum)
{
    // The first arg() fills %1 to %3 in one pass. The two numbers then follow in order, as each
    // call takes the lowest placeholder left: 12 goes to %4 and 10 to %5, which ends the text with
    // "(actual: 12, maximum: 10)". Swapping the last two calls would swap the figures.
    return error("ORA-12899", QStringLiteral("value too large for column %1.%2.%3 (actual: %4, maximum: %5)")
                                  .arg(q(owner), q(table), q(column))
                                  .arg(actual)
                                  .arg(maximum));
}

// Both arguments are type names shown as given, so NUMBER and DATE read "expected NUMBER got
// DATE". They have the same C++ type, so the compiler accepts them the wrong way round.
DbError inconsistentTypes(const QString &expected, const QString &got)
{
    return error("ORA-00932", QStringLiteral("inconsistent datatypes: expected %1 got %2").arg(expected, got));
}

// Single quotes here, unlike the double quotes of q(): tablespace and user errors print the name
// as a value.
DbError tablespaceNotFound(const QString &name)
{
    return error("ORA-00959", QStringLiteral("tablespace '%1' does not exist").arg(name));
}

// For a statement that refers to a missing user, as opposed to a refused logon, which is
// invalidCredentials() and names nobody.
DbError userNotFound(const QString &name)
{
    return error("ORA-01918", QStringLiteral("user '%1' does not exist").arg(name));
}

// The wording covers users and roles alike, because in Oracle the two share one set of names.
DbError userConflicts(const QString &name)
{
    return error("ORA-01920", QStringLiteral("user name '%1' conflicts with another user or role name").arg(name));
}

} // namespace dbu::emulator::ora
