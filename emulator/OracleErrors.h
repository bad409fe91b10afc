/*
 * Declares the functions through which the emulated database words its failures, so that callers
 * pick an error by its meaning and do not handle codes or text. Each function returns a finished
 * DbError by value and raises nothing; checking the condition and reporting the result stay with
 * the caller. Functions without parameters return a constant message, while the others insert
 * names, values or limits as passed. The order runs roughly from parsing and sequence options
 * through tables, constraints and value conversion to sessions and regular expressions, and has no
 * effect on behaviour.
 */
#pragma once

#include "engine/DbError.h"

#include <QString>

#include <cstdint>

// The database's own error texts, one function per error and each text
// written only here, so the executor reads as the rules it enforces.
// `owner` is the schema name.
namespace dbu::emulator::ora {

// The general answer for a statement that is not recognised. The next two functions share its
// code, so they can be told from it only by their longer text.
DbError invalidStatement();                      // ORA-00900
// The argument is the limit to print, not the depth that was reached.
DbError nestingTooDeep(int levels);              // ORA-00900, naming the stand-in's limit
// The argument is again the limit itself; the message reads "more than" that number.
DbError expressionTooLarge(int parts);           // ORA-00900, naming the stand-in's limit
// The limit of 1000 is part of the fixed text, so a check that calls this should use the same
// number.
DbError tooManyListExpressions();                // ORA-01795
DbError unsupportedCharacterSet();               // ORA-01482
DbError invalidNlsEnvironment();                 // ORA-12705
DbError unistrEscape();                          // ORA-30186
DbError notProperlyEnded();                      // ORA-00933
DbError missingRightParenthesis();               // ORA-00907
DbError missingLeftParenthesis();                // ORA-00906
DbError missingExpression();                     // ORA-00936
DbError missingKeyword();                        // ORA-00905
DbError fromNotFound();                          // ORA-00923
DbError invalidTableName();                      // ORA-00903
DbError invalidDatatype();                       // ORA-00902
DbError invalidCharacter();                      // ORA-00911
DbError missingComma();                          // ORA-00917
DbError unterminatedString();                    // ORA-01756
DbError invalidCreateCommand();                  // ORA-00901
DbError invalidAlterCommand();                   // ORA-00940
DbError invalidDropOption();                     // ORA-00950
DbError invalidAlterTableOption();               // ORA-01735
DbError missingInto();                           // ORA-00925
DbError missingValues();                         // ORA-00926
DbError missingSet();                            // ORA-00971
DbError missingEqualSign();                      // ORA-00927
DbError missingOrInvalidOption();                // ORA-00922
DbError identifierTooLong();                     // ORA-00972
DbError zeroLengthIdentifier();                  // ORA-01741
// The name is put in double quotes by the function, so pass it bare. An empty name leaves its
// place in the message blank.
DbError invalidIdentifier(const QString &name);  // ORA-00904 (name may be empty)
// Qualifier first, then name. Both are plain strings, so swapped arguments compile and give a
// misleading message.
DbError invalidIdentifier(const QString &qualifier, const QString &name); // ORA-00904 "Q"."N"
DbError notGroupByExpression();                  // ORA-00979
DbError missingDoubleQuote();                    // ORA-01740
DbError invalidRelationalOperator();             // ORA-00920
DbError variablesNotBound();                     // ORA-01008
// The bounds -84 and 127 are in the text and both are allowed values.
DbError numericScaleRange();                     // ORA-01728
DbError datetimePrecisionRange();                // ORA-30088
// From here to the ORA-04003 entry the errors concern the options of CREATE SEQUENCE and ALTER
// SEQUENCE. Several compare two options, such as START WITH against MINVALUE, so they can be
// decided only once the whole option list has been read and defaults are known.
DbError zeroIncrement();                         // ORA-04002
DbError minValueNotBelowMaxValue();              // ORA-04004
DbError startBelowMinValue();                    // ORA-04006
DbError startAboveMaxValue();                    // ORA-04008
DbError incrementNotBelowRange();                // ORA-04005
// A cache of 1 is already too small, as the text asks for more than 1; 2 is the lowest value it
// admits.
DbError cacheTooSmall();                         // ORA-04010
DbError cacheNotBelowCycle();                    // ORA-04013
DbError descendingCycleNeedsMinValue();          // ORA-04014
DbError ascendingCycleNeedsMaxValue();           // ORA-04015
// This and the next one compare a new bound with the sequence's present value, so they apply to
// altering a sequence, not to creating one.
DbError maxValueBelowCurrent();                  // ORA-04009
DbError minValueAboveCurrent();                  // ORA-04007
DbError cannotAlterStart();                      // ORA-02283
DbError noAlterSequenceOptions();                // ORA-02286
// The parameter is the option's name as it should appear, for example INCREMENT, without quotes.
DbError sequenceParameterNotInteger(const QString &parameter);            // ORA-04001
// The second argument is the largest number of digits allowed, not the length of the value that
// was given.
DbError sequenceParameterTooLong(const QString &parameter, int digits);   // ORA-04003

// The message does not say which table is missing; a caller that wants to show the name has to do
// so itself.
DbError tableNotFound();                                          // ORA-00942
DbError nameInUse();                                              // ORA-00955
DbError constraintNameInUse();                                    // ORA-02264
DbError columnExists();                                           // ORA-01430
DbError duplicateColumn();                                        // ORA-00957
// Concerns adding a column, whereas nullsInKeyColumn() is about turning an existing column into
// NOT NULL while it holds NULLs.
DbError mustBeEmptyForNotNull();                                  // ORA-01758
DbError onlyOnePrimaryKey();                                      // ORA-02260
DbError keyExists();                                              // ORA-02261
DbError noMatchingKey();                                          // ORA-02270
// Stops a single key from being dropped while foreign keys use it; tableReferenced() is the
// matching answer when the whole table is to go.
DbError keyReferenced();                                          // ORA-02273
DbError tableReferenced();                                        // ORA-02449
DbError indexNotFound();                                          // ORA-01418
DbError indexEnforcesKey();                                       // ORA-02429
DbError cannotDecreaseLength();                                   // ORA-01441
DbError mustBeEmptyToChangeType();                                // ORA-01439
DbError mustBeEmptyToDecreasePrecision();                         // ORA-01440
// For a row that a statement tries to write. Schema comes first, then the constraint, both shown
// without quotes; the constraint errors below take the same order.
DbError uniqueViolated(const QString &owner, const QString &name); // ORA-00001
// This and the next three are for constraints checked against rows already in the table, one
// function for each kind of constraint.
DbError cannotValidatePrimaryKey(const QString &owner, const QString &name); // ORA-02437
DbError cannotValidateForeignKey(const QString &owner, const QString &name); // ORA-02298
DbError cannotValidateUnique(const QString &owner, const QString &name);     // ORA-02299
DbError cannotValidateCheck(const QString &owner, const QString &name);      // ORA-02293
DbError checkViolated(const QString &owner, const QString &name);            // ORA-02290
// The counterpart for an index instead of a constraint; it takes no name because the text mentions
// none.
DbError duplicateKeysForUniqueIndex();                            // ORA-01452
DbError nullsInKeyColumn();                                       // ORA-01449
// For a child row without a parent. childRecordFound() is the opposite case, a parent that still
// has children; both take the name of the foreign key.
DbError parentKeyNotFound(const QString &owner, const QString &name); // ORA-02291
DbError childRecordFound(const QString &owner, const QString &name);  // ORA-02292
DbError nonexistentConstraint();                                  // ORA-02443
DbError nonexistentPrimaryKey();                                  // ORA-02441
DbError referencingColumnCount();                                 // ORA-02256
DbError longKeyColumn();                                          // ORA-02269
DbError onlyOneLongColumn();                                      // ORA-01754
DbError multiColumnConstraint();                                  // ORA-12991
DbError parentKeyColumn();                                        // ORA-12992
DbError cannotDropAllColumns();                                   // ORA-12983
// Together with alreadyNull() this makes a change without effect an error: setting NOT NULL on a
// column that has it fails, and so does setting NULL on one that allows it.
DbError alreadyNotNull();                                         // ORA-01442
DbError alreadyNull();                                            // ORA-01451
// Takes no constraint name; the text shows the schema followed by a lone dot.
DbError nullValuesFound(const QString &owner);                    // ORA-02296
DbError sequenceNotFound();                                       // ORA-02289
// This and the next two take the sequence name alone, and the pseudo-column is added by the
// function.
DbError currvalNotDefined(const QString &sequence);               // ORA-08002
// Use this one for passing MAXVALUE and sequenceBelowMinimum() for passing MINVALUE. The code is
// the same, so the text is the only sign of the direction.
DbError sequenceExhausted(const QString &sequence);               // ORA-08004
DbError sequenceBelowMinimum(const QString &sequence);            // ORA-08004
DbError triggerInvalid(const QString &owner, const QString &name); // ORA-04098
DbError triggerExists(const QString &name);                       // ORA-04081
DbError triggerNotFound(const QString &name);                     // ORA-04080
// All three names are quoted by the function, so they are passed bare. The order is schema, table,
// column, as in the next two functions.
DbError cannotInsertNull(const QString &owner, const QString &table, const QString &column); // ORA-01400
DbError cannotUpdateToNull(const QString &owner, const QString &table, const QString &column); // ORA-01407
// Lengths are given as actual first, then maximum, both in the same unit, since the text names
// none.
DbError valueTooLarge(const QString &owner, const QString &table, const QString &column, qsizetype actual,
                      int maximum);                               // ORA-12899
// For numbers with too many digits for their column; valueTooLarge() covers lengths and can name
// the column, while this text names nothing.
DbError precisionExceeded();                                      // ORA-01438
DbError invalidNumber();                                          // ORA-01722
DbError invalidHexNumber();                                       // ORA-01465
DbError inconsistentTypes(const QString &expected, const QString &got); // ORA-00932
// From here to ORA-01839 the errors cover reading a date or time from text by a format. They
// separate a format that is wrong in itself (ORA-01821), input that ends too soon (ORA-01840),
// input left over (ORA-01830) and single fields out of range.
DbError literalDoesNotMatchFormat();                              // ORA-01861
DbError dateFormatNotRecognized();                                // ORA-01821
DbError inputTooShortForFormat();                                 // ORA-01840
DbError nonNumericCharacter();                                    // ORA-01858
DbError notValidMonth();                                          // ORA-01843
DbError dayOfMonthRange();                                        // ORA-01847
DbError notValidDayOfWeek();                                      // ORA-01846
// Accepts 0 to 23, while hour12Range() accepts 1 to 12, so the hour element in the format decides
// which applies: 0 is fine for the first and an error for the second.
DbError hour24Range();                                            // ORA-01850
DbError hour12Range();                                            // ORA-01849
DbError minutesRange();                                           // ORA-01851
DbError secondsRange();                                           // ORA-01852
DbError meridianRequired();                                       // ORA-01855
DbError formatEndsBeforeInput();                                  // ORA-01830
// For a day that exists in some months but not in the given one, such as 30 February, whereas
// dayOfMonthRange() is about the day number itself.
DbError dateNotValidForMonth();                                   // ORA-01839
// Together with tooManyValues() this reports a mismatch between two lists, in one direction each:
// two values for three columns is this one.
DbError notEnoughValues();                                        // ORA-00947
DbError tooManyValues();                                          // ORA-00913
DbError singleRowSubqueryMoreRows();                              // ORA-01427
// For a query that mixes group functions with plain columns without a GROUP BY. With a GROUP BY
// that does not cover the column, notGroupByExpression() applies instead.
DbError notSingleGroup();                                         // ORA-00937
DbError groupFunctionNotAllowed();                                // ORA-00934
DbError invalidArgumentCount();                                   // ORA-00909
DbError notEnoughArguments();                                     // ORA-00938
DbError invalidNumberFormatModel();                               // ORA-01481
DbError columnNotAllowed();                                       // ORA-00984
DbError escapeCharacterLength();                                  // ORA-01425
DbError orderByItemNotInSelectList();                             // ORA-01785
// The bounds 1 and 38 are decimal digits; the next function covers FLOAT, whose 1 to 126 counts
// binary digits.
DbError numericPrecisionRange();                                  // ORA-01727
DbError floatPrecisionRange();                                    // ORA-01724
DbError lengthTooLong();                                          // ORA-00910
DbError zeroLength();                                             // ORA-01723
DbError insufficientPrivileges();                                 // ORA-01031
DbError tablespaceNotFound(const QString &name);                  // ORA-00959
DbError timeZoneRegionNotFound();                                 // ORA-01882
DbError timeZoneHour();                                           // ORA-01874
DbError timeZoneMinute();                                         // ORA-01875
DbError divisorIsZero();                                          // ORA-01476
DbError columnListIndexed();                                      // ORA-01408
DbError foreignKeyGivenTwice();                                   // ORA-02274
DbError referentialConstraintExists();                            // ORA-02275
DbError incompatibleReferencedType();                             // ORA-02267
DbError illegalLong();                                            // ORA-00997
DbError numericOverflow();                                        // ORA-01426
// The text excludes the year 0 as well as anything outside -4713 to 9999, so a check of the two
// ends alone does not cover it.
DbError dateOutOfRange();                                         // ORA-01841
// Covers a wrong name and a wrong password alike, without saying which of them failed.
DbError invalidCredentials();                                     // ORA-01017
DbError userConflicts(const QString &name);                       // ORA-01920
DbError userNotFound(const QString &name);                        // ORA-01918
DbError connectionLost();                                         // ORA-03113
// Carries the text for an ordinary lock conflict. databaseInUse(), at the end, extends this
// message, so a change of wording here shows there too.
DbError resourceBusy();                                           // ORA-00054
DbError unableToExtend();                                         // ORA-01653
DbError readOnlyDatabase();                                       // ORA-16000
// The value is passed as text and appears between single quotes.
DbError argumentOutOfRange(const QString &value);                 // ORA-01428
DbError illegalArgument();                                        // ORA-01760
// From here to ORA-12733 there is one function per way in which a regular expression can be
// malformed. None takes the pattern, so the message does not show where the mistake lies.
DbError regexUnmatchedParentheses();                              // ORA-12725
DbError regexUnmatchedBracket();                                  // ORA-12726
DbError regexInvalidBackReference();                              // ORA-12727
DbError regexInvalidRange();                                      // ORA-12728
DbError regexInvalidCharacterClass();                             // ORA-12729
DbError regexInvalidEquivalenceClass();                           // ORA-12730
DbError regexInvalidCollationClass();                             // ORA-12731
DbError regexInvalidInterval();                                   // ORA-12732
DbError regexTooLong();                                           // ORA-12733
// ORA-00054 for a database file another session has open; holder 0: unknown.
DbError databaseInUse(const QString &path, std::int64_t holderProcess);

} // namespace dbu::emulator::ora
