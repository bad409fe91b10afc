/*
 * Turns tokenized SQL text into statement structures by recursive descent. The free functions at
 * the end pick a range of tokens and hand it to a short-lived Parser, whose dispatch() chooses a
 * method by the first word. The statement methods call shared helpers for names, types,
 * constraints and sizes, and the expression methods call one another from the loosest binding
 * operator to the tightest. They share one position in the token list, which moves forward as
 * tokens are accepted, and two counters that bound nesting and expression size. Errors leave as
 * exceptions, except in a trigger body, where a form that is not recognised just clears a flag.
 */
#include "Parser.h"

#include "OracleErrors.h"

namespace dbu::emulator {

namespace {

// Oracle 12.2 and later: names of up to 128 characters.
constexpr qsizetype maxIdentifierLength = 128;
// Nesting of parentheses, NOT and signs, and the size of one statement's
// expressions, are bounded so that hostile text fails with a parse error
// instead of exhausting the stack in the parser or the evaluator.
constexpr int maxNesting = 200;
// Needed beside maxNesting because long chains are read in loops: 1+1+1+1 does not raise the
// nesting depth, yet builds a tree that leans left with one level per operator, and whatever walks
// that tree recurses that deep.
constexpr int maxExpressionNodes = 5000;

// Reads one statement or one condition from the tokens in [begin, end). It keeps references to the
// source and the tokens, so both must outlive it, and after a throw it must be dropped, since
// position and counters are not restored.
class Parser {
public:
    Parser(const QString &source, const std::vector<Token> &tokens, std::size_t begin, std::size_t end)
        : m_source(source), m_tokens(tokens), m_pos(begin), m_end(end)
    {
        // The end token carries the offset where the range stops, so text cut up to peek().offset
        // is right even for the last clause. With several statements in one source that is the
        // start of the token after this range, otherwise the end of the text.
        m_endToken.offset = end < tokens.size() ? tokens[end].offset : source.size();
        m_endToken.line = end < tokens.size() ? tokens[end].line : 1;
    }

    // The statement methods stop at the first token they do not know; the check for leftovers here
    // is what turns such a token into an error. DELETE t x y reads x as the alias and fails on y.
    Statement statement()
    {
        if (atEnd())
            throw ora::invalidStatement();
        Statement st = dispatch();
        if (!atEnd())
            throw ora::notProperlyEnded();
        return st;
    }

    // Like statement(), but for a bare condition: whatever condition() leaves unread is an error.
    ExprPtr wholeCondition()
    {
        ExprPtr e = condition();
        if (!atEnd())
            throw ora::notProperlyEnded();
        return e;
    }

private:
    // --- token access -----------------------------------------------------
    const Token &peek(std::size_t ahead = 0) const
    {
        // Looking past the range gives m_endToken and not a token of the next statement, so
        // callers can look several tokens ahead without checking bounds.
        return m_pos + ahead < m_end ? m_tokens[m_pos + ahead] : m_endToken;
    }
    bool atEnd() const { return m_pos >= m_end; }
    // At the end nothing is consumed and m_endToken is returned.
    const Token &take() { return atEnd() ? m_endToken : m_tokens[m_pos++]; }
    // Moves only on a match. Chains such as acceptWord("A") || acceptWord("B") depend on this, as
    // a failed try must leave the position alone for the next one.
    bool acceptWord(const char *w)
    {
        if (peek().isWord(w)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool acceptSymbol(const char *s)
    {
        if (peek().isSymbol(s)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expectWord(const char *w)
    {
        if (!acceptWord(w))
            throw ora::missingKeyword();
    }
    void expectOpen()
    {
        if (!acceptSymbol("("))
            throw ora::missingLeftParenthesis();
    }
    void expectClose()
    {
        if (!acceptSymbol(")"))
            throw ora::missingRightParenthesis();
    }

    // An identifier: unquoted (upper-cased, not reserved) or quoted.
    bool isIdentifier(const Token &t) const
    {
        // A quoted name passes even if it spells a reserved word.
        return (t.kind == Token::Word && !isReservedWord(t.text)) || t.kind == Token::QuotedName;
    }
    // The caller chooses the error for a token that is no name, as the same mistake is reported
    // differently for a column, a table or an option. Length is counted in UTF-16 units: 128 pass,
    // 129 do not.
    QString identifier(DbError (*onError)())
    {
        const Token &t = peek();
        if (!isIdentifier(t))
            throw onError();
        if (t.text.size() > maxIdentifierLength)
            throw ora::identifierTooLong();
        ++m_pos;
        return t.text;
    }
    static DbError badColumn() { return ora::invalidIdentifier(QString()); }
    QString columnName() { return identifier(&Parser::badColumn); }
    QString objectName() { return identifier(&ora::invalidStatement); }

    // [owner.]name of a schema object. One statement names one schema: an
    // owner that differs from one named before is refused.
    QString ownedName(QString &owner, DbError (*onError)())
    {
        const QString first = identifier(onError);
        // A dot with no identifier behind it stays unread, so the caller's next check reports it.
        if (!peek().isSymbol(".") || !isIdentifier(peek(1)))
            return first;
        ++m_pos;
        // The owner belongs to the caller and carries over between names. CREATE INDEX a.i ON b.t
        // fails here, while a.i ON t and i ON a.t both end with owner a.
        if (!owner.isEmpty() && owner != first)
            throw ora::insufficientPrivileges();
        owner = first;
        return identifier(onError);
    }
    QString ownedTable(QString &owner) { return ownedName(owner, &ora::invalidTableName); }
    QString ownedObject(QString &owner) { return ownedName(owner, &ora::invalidStatement); }

    QStringList columnList()
    {
        expectOpen();
        QStringList names;
        do
            names << columnName();
        while (acceptSymbol(","));
        expectClose();
        return names;
    }

    // The sign arrives as a symbol of its own and is applied after the digits are read. Numbers
    // that parseNumber() does not give as an Int are refused, so fractions held as another kind do
    // not get rounded.
    std::int64_t integerLiteral()
    {
        const bool negative = acceptSymbol("-");
        const Token &t = peek();
        if (t.kind != Token::Number)
            throw ora::missingOrInvalidOption();
        ++m_pos;
        const auto v = parseNumber(t.text);
        if (!v || v->kind() != Value::Kind::Int)
            throw ora::invalidNumber();
        return negative ? -v->asInt() : v->asInt();
    }

    QString textBetween(qsizetype from, qsizetype to) const { return m_source.mid(from, to - from).trimmed(); }
    // Needs at least one token to have been read, as it looks at the one before m_pos. Call it
    // before taking a closing parenthesis or an alias, or that token's text is included.
    qsizetype lastTokenEnd() const
    {
        const Token &t = m_tokens[m_pos - 1];
        return t.offset + t.length;
    }

    // --- statements -------------------------------------------------------
    Statement dispatch()
    {
        // The first word is only looked at, because each method reads its own keyword again with
        // expectWord(). RENAME, COMMIT and ROLLBACK have no method and are consumed right here.
        const Token &t = peek();
        if (t.isWord("SELECT"))
            return select();
        if (t.isWord("INSERT"))
            return insert();
        if (t.isWord("UPDATE"))
            return update();
        if (t.isWord("DELETE"))
            return remove();
        if (t.isWord("CREATE"))
            return create();
        if (t.isWord("ALTER"))
            return alter();
        if (t.isWord("DROP"))
            return drop();
        if (t.isWord("RENAME")) {
            // RENAME old TO new: the table's own ALTER TABLE ... RENAME TO.
            ++m_pos;
            AlterTableStmt s;
            s.action = AlterTableStmt::RenameTable;
            s.table = objectName();
            expectWord("TO");
            // The names are the pair old, new, in the order alter() also builds for its RENAME TO.
            s.names << s.table << objectName();
            return s;
        }
        if (t.isWord("COMMIT") || t.isWord("ROLLBACK")) {
            ++m_pos;
            // WORK is optional and the result carries no action. ROLLBACK TO x leaves TO unread,
            // which statement() then refuses.
            acceptWord("WORK");
            return NoOpStmt{};
        }
        throw ora::invalidStatement();
    }

    // Serves subqueries as well as whole statements, so it ends quietly at a token it does not
    // know and leaves the caller to demand the closing parenthesis or the end. Clauses are tried
    // in one fixed order: a WHERE after ORDER BY is not read.
    SelectStmt select()
    {
        expectWord("SELECT");
        SelectStmt s;
        s.distinct = acceptWord("DISTINCT") || acceptWord("UNIQUE");
        if (!s.distinct)
            acceptWord("ALL");
        do {
            SelectItem item;
            // t.* and t.col begin alike, so three tokens must be seen before deciding; the second
            // form belongs to expression().
            if (isIdentifier(peek()) && peek(1).isSymbol(".") && peek(2).isSymbol("*")) {
                item.star = true;
                item.starQualifier = take().text;
                m_pos += 2;
            } else if (peek().isSymbol("*")) {
                // A bare * stands alone in the select list.
                if (!s.items.empty())
                    throw ora::missingExpression();
                ++m_pos;
                item.star = true;
                // SELECT *, a FROM t is refused here with the error for a missing FROM, whereas
                // SELECT a, * FROM t fails a few lines above as a missing expression.
                if (peek().isSymbol(","))
                    throw ora::fromNotFound();
            } else {
                const qsizetype from = peek().offset;
                item.expr = expression();
                // A column keeps its own name as heading, qualified or not,
                // and so do NEXTVAL and CURRVAL.
                const Expr::Kind k = item.expr->kind;
                // Must run before the alias is read, while lastTokenEnd() is still the end of the
                // expression. For a + 1 total the heading is A+1 and the alias TOTAL; for t.a the
                // heading is A.
                item.expr->sourceText = k == Expr::Column    ? item.expr->name
                                        : k == Expr::CurrentUser ? QStringLiteral("USER")
                                        : k == Expr::NextVal ? QStringLiteral("NEXTVAL")
                                        : k == Expr::CurrVal ? QStringLiteral("CURRVAL")
                                                             : heading(from, lastTokenEnd());
                // Without AS, any identifier that follows is the alias. This works only as long as
                // isReservedWord() knows FROM, or else FROM itself would be taken as an alias.
                if (acceptWord("AS"))
                    item.alias = columnName();
                else if (isIdentifier(peek()))
                    item.alias = columnName();
            }
            s.items.push_back(std::move(item));
        } while (acceptSymbol(","));
        if (!acceptWord("FROM"))
            throw ora::fromNotFound();
        // One table is read and no joins or comma lists; a comma after the name stays unread and
        // fails in the caller.
        s.from = ownedTable(s.owner);
        // As with column aliases, the words that may open the next clause (WHERE, GROUP, HAVING,
        // ORDER) have to be reserved, or they would be swallowed here.
        if (isIdentifier(peek()))
            s.fromAlias = take().text;
        if (acceptWord("WHERE"))
            s.where = condition();
        if (acceptWord("GROUP")) {
            expectWord("BY");
            do
                s.groupBy.push_back(expression());
            while (acceptSymbol(","));
        }
        // Read independently of GROUP BY, so a HAVING alone also parses.
        if (acceptWord("HAVING"))
            s.having = condition();
        if (acceptWord("ORDER")) {
            expectWord("BY");
            do {
                OrderItem o;
                o.expr = expression();
                // Ascending is the default, so ASC is read without setting anything.
                if (acceptWord("DESC"))
                    o.descending = true;
                else
                    acceptWord("ASC");
                s.orderBy.push_back(std::move(o));
            } while (acceptSymbol(","));
        }
        return s;
    }

    // Takes only the VALUES form with a single row. The column list stays empty when it is left
    // out, and the number of columns is not compared with the number of values here.
    InsertStmt insert()
    {
        expectWord("INSERT");
        if (!acceptWord("INTO"))
            throw ora::missingInto();
        InsertStmt s;
        s.table = ownedTable(s.owner);
        if (peek().isSymbol("("))
            s.columns = columnList();
        if (!acceptWord("VALUES"))
            throw ora::missingValues();
        // DEFAULT is tried before expression() because it may only stand as a whole value; it
        // becomes a node of its own kind for the executor to replace.
        expectOpen();
        do
            s.values.push_back(acceptWord("DEFAULT") ? make(Expr::Default) : expression());
        while (acceptSymbol(","));
        expectClose();
        return s;
    }

    // The alias is held only to check qualifiers in SET. In UPDATE emp e SET e.sal = 1 both e.sal
    // and emp.sal pass and x.sal fails; the assignment stores the bare column name.
    UpdateStmt update()
    {
        expectWord("UPDATE");
        UpdateStmt s;
        s.table = ownedTable(s.owner);
        QString alias;
        if (isIdentifier(peek()))
            alias = take().text;
        if (!acceptWord("SET"))
            throw ora::missingSet();
        do {
            QString column = columnName();
            if (acceptSymbol(".")) {
                const QString qualifier = column;
                column = columnName();
                if (qualifier != s.table && qualifier != alias)
                    throw ora::invalidIdentifier(qualifier, column);
            }
            if (!acceptSymbol("="))
                throw ora::missingEqualSign();
            s.assignments.emplace_back(std::move(column), expression());
        } while (acceptSymbol(","));
        if (acceptWord("WHERE"))
            s.where = condition();
        return s;
    }

    DeleteStmt remove()
    {
        expectWord("DELETE");
        acceptWord("FROM");
        DeleteStmt s;
        s.table = ownedTable(s.owner);
        // An alias is skipped over and not stored in the statement.
        if (isIdentifier(peek()))
            ++m_pos;
        if (acceptWord("WHERE"))
            s.where = condition();
        return s;
    }

    // TRIGGER is only looked at, as trigger() reads that word itself, while the other kinds are
    // consumed here before their method runs. OR REPLACE is accepted for triggers alone.
    Statement create()
    {
        expectWord("CREATE");
        bool orReplace = false;
        if (acceptWord("OR")) {
            expectWord("REPLACE");
            orReplace = true;
        }
        if (peek().isWord("TRIGGER"))
            return trigger(orReplace);
        if (orReplace)
            throw ora::invalidCreateCommand();
        if (acceptWord("TABLE"))
            return createTable();
        if (acceptWord("UNIQUE")) {
            if (!acceptWord("INDEX"))
                throw ora::invalidCreateCommand();
            return createIndex(true);
        }
        if (acceptWord("INDEX"))
            return createIndex(false);
        if (acceptWord("SEQUENCE"))
            return createSequence();
        if (acceptWord("USER"))
            return createUser();
        if (acceptWord("DATABASE"))
            return createDatabase();
        throw ora::invalidCreateCommand();
    }

    CreateTableStmt createTable()
    {
        CreateTableStmt s;
        s.name = ownedTable(s.owner);
        expectOpen();
        do {
            // Columns and table constraints may be mixed in any order, so every entry is decided
            // anew by its first word.
            if (startsConstraint())
                s.constraints.push_back(constraint());
            else
                s.columns.push_back(columnSpec(true));
        } while (acceptSymbol(","));
        expectClose();
        // storage() returns at the first word it does not know, so an unsupported table option
        // surfaces as the end check in statement().
        s.storage = storage();
        return s;
    }

    // Decides by the first token alone. The list has to match the words constraint() can handle; a
    // kind added to one must be added to the other.
    bool startsConstraint() const
    {
        const Token &t = peek();
        return t.isWord("CONSTRAINT") || t.isWord("PRIMARY") || t.isWord("FOREIGN") || t.isWord("UNIQUE") ||
               t.isWord("CHECK");
    }

    ConstraintSpec constraint()
    {
        ConstraintSpec c;
        if (acceptWord("CONSTRAINT"))
            c.name = objectName();
        if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            c.kind = ConstraintSpec::PrimaryKey;
            c.columns = columnList();
        } else if (acceptWord("FOREIGN")) {
            expectWord("KEY");
            c.columns = columnList();
            expectWord("REFERENCES");
            references(c);
        } else if (acceptWord("UNIQUE")) {
            c.kind = ConstraintSpec::Unique;
            c.columns = columnList();
        } else if (acceptWord("CHECK")) {
            check(c);
        } else {
            // As callers ask startsConstraint() first, this is reached only when a CONSTRAINT name
            // is followed by no known kind.
            throw ora::invalidAlterTableOption();
        }
        return c;
    }

    // REFERENCES has been read: table [(columns)] [ON DELETE CASCADE | SET NULL].
    void references(ConstraintSpec &c)
    {
        c.kind = ConstraintSpec::ForeignKey;
        // The referenced table has an owner of its own, so the rule of one schema per statement in
        // ownedName() does not compare it with the altered or created table's owner.
        c.refTable = ownedTable(c.refOwner);
        // Without a list refColumns stays empty and the columns are left for the executor to
        // settle. Likewise deleteRule keeps its initial value when ON DELETE is not given.
        if (peek().isSymbol("("))
            c.refColumns = columnList();
        if (acceptWord("ON")) {
            expectWord("DELETE");
            if (acceptWord("CASCADE")) {
                c.deleteRule = QStringLiteral("CASCADE");
            } else {
                expectWord("SET");
                expectWord("NULL");
                c.deleteRule = QStringLiteral("SET NULL");
            }
        }
    }

    // CHECK has been read: (condition), kept as written.
    void check(ConstraintSpec &c)
    {
        c.kind = ConstraintSpec::Check;
        expectOpen();
        const qsizetype from = peek().offset;
        // condition() returns sole ownership of the tree; release() passes it on to the shared
        // pointer held by the constraint.
        c.check = std::shared_ptr<Expr>(condition().release());
        // Taken before the closing parenthesis is read, so CHECK ( a > 0 ) keeps the text a > 0.
        c.condition = textBetween(from, lastTokenEnd());
        expectClose();
    }

    // Reads the type name first and then branches on it. The references t and w stay valid after
    // m_pos moves, because they point into the token vector and not at the current position.
    ColumnType columnType()
    {
        const Token &t = peek();
        if (t.kind != Token::Word)
            throw ora::invalidDatatype();
        ++m_pos;
        const QString &w = t.text;
        ColumnType type;
        // integerLiteralOr() caps the value at 1000000, which keeps this cast to int exact.
        auto size = [&] { return static_cast<int>(integerLiteralOr(&ora::invalidDatatype)); };
        // (n [BYTE | CHAR]); the qualifier only for the types it may follow.
        auto length = [&](bool qualified, int defaultLength) {
            // A default length of 0 means the parentheses are required: VARCHAR2 alone is an
            // error, CHAR alone has length 1.
            if (!acceptSymbol("(")) {
                if (defaultLength == 0)
                    throw ora::missingLeftParenthesis();
                type.length = defaultLength;
                return;
            }
            type.length = size();
            if (qualified && acceptWord("CHAR"))
                type.charSemantics = true;
            else if (qualified)
                (void)acceptWord("BYTE");
            expectClose();
            // No sign is read in size(), so in practice this catches a length of 0, as in
            // VARCHAR2(0).
            if (type.length < 1)
                throw ora::zeroLength();
        };
        // The longest any database allows; a national type's limit in
        // characters also depends on the national set (the executor's).
        auto maximum = [&](int longest) {
            if (type.length > longest)
                throw ora::lengthTooLong();
        };
        if (w == QLatin1String("NUMBER") || w == QLatin1String("DECIMAL") || w == QLatin1String("DEC") ||
            w == QLatin1String("NUMERIC")) {
            type.base = ColumnType::Number;
            const bool ansi = w != QLatin1String("NUMBER");
            if (acceptSymbol("(")) {
                // An asterisk leaves the precision open and fixes only the scale: NUMBER(*,2)
                // gives scaleOnly with scale 2, and the precision range is then not checked.
                if (acceptSymbol("*"))
                    type.scaleOnly = true;
                else
                    type.precision = size();
                if (acceptSymbol(",")) {
                    // The sign must be taken here because size() accepts none. NUMBER(5,-2) gives
                    // precision 5 and scale -2.
                    const bool negative = acceptSymbol("-");
                    type.scale = size() * (negative ? -1 : 1);
                } else if (type.scaleOnly) {
                    type.scaleOnly = false;  // NUMBER(*) is NUMBER
                }
                expectClose();
                if (!type.scaleOnly && (type.precision < 1 || type.precision > 38))
                    throw ora::numericPrecisionRange();
                if (type.scale < -84 || type.scale > 127)
                    throw ora::numericScaleRange();
            } else if (ansi) {
                // DECIMAL, DEC and NUMERIC without parentheses are treated like INTEGER below,
                // with a fixed scale; a plain NUMBER is not restricted that way.
                type.scaleOnly = true;
            }
        } else if (w == QLatin1String("INTEGER") || w == QLatin1String("INT") || w == QLatin1String("SMALLINT")) {
            type.base = ColumnType::Number;
            type.scaleOnly = true;
        } else if (w == QLatin1String("FLOAT") || w == QLatin1String("REAL") ||
                   (w == QLatin1String("DOUBLE") && acceptWord("PRECISION"))) {
            // DOUBLE gets here only together with PRECISION, which the branch's condition has
            // consumed. DOUBLE alone falls through the remaining comparisons and ends as an
            // invalid datatype.
            type.base = ColumnType::Float;
            type.precision = w == QLatin1String("REAL") ? 63 : 126;
            // Only FLOAT takes its own precision, which replaces the 126 set above; REAL(10)
            // leaves its parenthesis unread.
            if (w == QLatin1String("FLOAT") && acceptSymbol("(")) {
                type.precision = size();
                expectClose();
                if (type.precision < 1 || type.precision > 126)
                    throw ora::floatPrecisionRange();
            }
        } else if (w == QLatin1String("DATE")) {
            type.base = ColumnType::Date;
        } else if (w == QLatin1String("TIMESTAMP")) {
            type.base = ColumnType::Timestamp;
            type.precision = 6;
            if (acceptSymbol("(")) {
                type.precision = size();
                expectClose();
                // Zero is allowed, and a negative precision cannot arrive because size() reads no
                // sign.
                if (type.precision > 9)
                    throw ora::datetimePrecisionRange();
            }
        } else if (w == QLatin1String("NVARCHAR2") || w == QLatin1String("VARCHAR2") || w == QLatin1String("VARCHAR")) {
            type.base = w == QLatin1String("NVARCHAR2") ? ColumnType::NVarchar2 : ColumnType::Varchar2;
            // The national type takes no BYTE or CHAR qualifier, so NVARCHAR2(10 CHAR) fails at
            // the closing parenthesis.
            length(type.base == ColumnType::Varchar2, 0);
            maximum(4000);
        } else if (w == QLatin1String("CHAR") || w == QLatin1String("NCHAR")) {
            type.base = w == QLatin1String("CHAR") ? ColumnType::Char : ColumnType::NChar;
            length(type.base == ColumnType::Char, 1);
            maximum(2000);
        } else if (w == QLatin1String("RAW")) {
            type.base = ColumnType::Raw;
            length(false, 0);
            maximum(2000);
        } else if (w == QLatin1String("LONG")) {
            // LONG RAW is two words, so the second one has to be tried before settling on LONG.
            type.base = acceptWord("RAW") ? ColumnType::LongRaw : ColumnType::Long;
        } else if (w == QLatin1String("CLOB") || w == QLatin1String("NCLOB") || w == QLatin1String("BLOB")) {
            type.base = w == QLatin1String("CLOB")    ? ColumnType::Clob
                        : w == QLatin1String("NCLOB") ? ColumnType::NClob
                                                      : ColumnType::Blob;
        } else {
            throw ora::invalidDatatype();
        }
        return type;
    }

    // Differs from integerLiteral() in three ways: it takes no minus sign, reports the caller's
    // error and refuses values above 1000000.
    std::int64_t integerLiteralOr(DbError (*onError)())
    {
        const Token &t = peek();
        if (t.kind != Token::Number)
            throw onError();
        ++m_pos;
        const auto v = parseNumber(t.text);
        if (!v || v->kind() != Value::Kind::Int || v->asInt() > 1000000)
            throw onError();
        return v->asInt();
    }

    // name type [DEFAULT expr] [NOT NULL | NULL | [CONSTRAINT n] PRIMARY KEY]...
    // In MODIFY the type is optional.
    ColumnSpec columnSpec(bool typeRequired)
    {
        ColumnSpec c;
        c.name = columnName();
        const Token &next = peek();
        // Tells an omitted type from a present one. Without this test MODIFY a NOT NULL would try
        // to read NOT as a datatype. An option handled in the loop below but absent here would
        // break MODIFY in the same way.
        const bool startsOption = next.isWord("DEFAULT") || next.isWord("NOT") || next.isWord("NULL") ||
                                  next.isWord("CONSTRAINT") || next.isWord("PRIMARY") || next.isWord("UNIQUE") ||
                                  next.isWord("REFERENCES") || next.isWord("CHECK");
        if (typeRequired || (!startsOption && !atEnd() && !next.isSymbol(",") && !next.isSymbol(")")))
            c.type = columnType();
        if (acceptWord("DEFAULT")) {
            // DEFAULT 0 NOT NULL stores the digit with the blank behind it, which textBetween()
            // would have trimmed off.
            const qsizetype from = peek().offset;
            c.defaultExpr = expression();
            // As Oracle keeps it: up to the next token, blanks included.
            c.defaultText = m_source.mid(from, peek().offset - from);
        }
        // Options may come in any order and number until a word fits none of them. If NULL and NOT
        // NULL are both given, the last one counts.
        for (;;) {
            // Fresh on every round, so a name applies only to the option directly behind it.
            QString constraintName;
            if (acceptWord("CONSTRAINT"))
                constraintName = objectName();
            if (acceptWord("NOT")) {
                if (!acceptWord("NULL"))
                    throw ora::missingKeyword();
                c.notNull = true;
            } else if (acceptWord("NULL")) {
                c.notNull = false;
            } else if (acceptWord("PRIMARY")) {
                expectWord("KEY");
                c.inlinePrimaryKey = true;
                c.inlineConstraintName = constraintName;
            } else if (peek().isWord("UNIQUE") || peek().isWord("REFERENCES") || peek().isWord("CHECK")) {
                ConstraintSpec k;
                k.name = constraintName;
                if (acceptWord("UNIQUE"))
                    k.kind = ConstraintSpec::Unique;
                else if (acceptWord("REFERENCES"))
                    references(k);
                else if (acceptWord("CHECK"))
                    check(k);
                // The other kinds get this one column as their list, giving them the same shape as
                // a constraint written at table level. A CHECK names its columns inside the
                // condition and gets none.
                if (k.kind != ConstraintSpec::Check)
                    k.columns = {c.name};
                c.inlineConstraints.push_back(std::move(k));
            } else if (!constraintName.isEmpty()) {
                // A name was read but no constraint followed it.
                throw ora::missingKeyword();
            } else {
                break;
            }
        }
        return c;
    }

    std::int64_t sizeClause()
    {
        const Token &t = peek();
        if (t.kind != Token::Number)
            throw ora::missingOrInvalidOption();
        std::int64_t v = integerLiteral();
        const Token &unit = peek();
        // A unit must touch its number: 64K is 64 * 1024 = 65536. This keeps INITIAL 64 NEXT 1M
        // readable, since NEXT stands apart and is left for storage() as the next clause.
        if (unit.kind == Token::Word && unit.offset == t.offset + t.length) {
            if (unit.text == QLatin1String("K"))
                v *= 1024;
            else if (unit.text == QLatin1String("M"))
                v *= 1024 * 1024;
            else if (unit.text == QLatin1String("G"))
                v *= 1024 * 1024 * 1024;
            else
                throw ora::missingOrInvalidOption();
            ++m_pos;
        }
        return v;
    }

    // Clauses may come in any order and a repeated one overwrites the earlier value. The first
    // unknown word ends the loop without an error and is left to the caller.
    StorageSpec storage()
    {
        StorageSpec s;
        for (;;) {
            if (acceptWord("TABLESPACE")) {
                s.tablespace = identifier(&ora::missingOrInvalidOption);
            } else if (acceptWord("LOGGING")) {
                s.logging = true;
            } else if (acceptWord("NOLOGGING")) {
                s.logging = false;
            } else if (acceptWord("STORAGE")) {
                expectOpen();
                // Records whether at least one clause was read, as an empty STORAGE () is refused.
                bool any = false;
                for (;;) {
                    // MAXEXTENTS UNLIMITED is stored as the number 2147483645, so no separate flag
                    // is needed for it.
                    if (acceptWord("INITIAL"))
                        s.initial = sizeClause();
                    else if (acceptWord("NEXT"))
                        s.next = sizeClause();
                    else if (acceptWord("MINEXTENTS"))
                        s.minExtents = integerLiteral();
                    else if (acceptWord("MAXEXTENTS"))
                        s.maxExtents = acceptWord("UNLIMITED") ? 2147483645 : integerLiteral();
                    else if (acceptWord("PCTINCREASE"))
                        s.pctIncrease = integerLiteral();
                    else
                        break;
                    any = true;
                }
                if (!any)
                    throw ora::missingOrInvalidOption();
                expectClose();
            } else {
                return s;
            }
        }
    }

    CreateIndexStmt createIndex(bool unique)
    {
        CreateIndexStmt s;
        s.unique = unique;
        s.name = ownedObject(s.owner);
        expectWord("ON");
        // Passing the same owner as for the index name puts index and table in one schema;
        // ownedName() refuses two different ones.
        s.table = ownedTable(s.owner);
        expectOpen();
        do {
            IndexKeySpec key;
            const Token &t = peek();
            // A key is either a plain column or a constant, as in (a, 0). For a constant the text
            // is cut from the source as written, so a string keeps its quotes.
            if (t.kind == Token::String || t.kind == Token::Number) {
                ++m_pos;
                key.constant = t.kind == Token::String ? Value::text(t.text) : parseNumber(t.text).value_or(Value());
                key.text = m_source.mid(t.offset, t.length);
            } else {
                key.column = columnName();
                key.text = key.column;
            }
            s.keys.push_back(std::move(key));
        } while (acceptSymbol(","));
        expectClose();
        if (acceptWord("TABLESPACE"))
            s.tablespace = identifier(&ora::missingOrInvalidOption);
        return s;
    }

    // A bound beyond 64 bits, as Oracle's own DDL writes its default
    // (MAXVALUE 9999999999999999999999999999), is as far as none.
    std::optional<std::int64_t> boundLiteral(bool upper)
    {
        // An out-of-range bound counts as none only in the direction it opens: positive for
        // MAXVALUE, negative for MINVALUE. A huge positive MINVALUE fails the comparison negative
        // != upper and goes on to integerLiteral(), which refuses it.
        const bool negative = peek().isSymbol("-");
        const Token &t = m_tokens[m_pos + (negative ? 1 : 0)];
        // Only whole numbers of more than 18 integer digits that did not fit an Int qualify; a
        // fraction fails the roundToScale() comparison. An empty result means no bound.
        if (t.kind == Token::Number && negative != upper)
            if (const auto v = parseNumber(t.text); v && v->kind() == Value::Kind::Decimal && integerDigits(*v) > 18 &&
                                                    roundToScale(*v, 0) == *v) {
                m_pos += negative ? 2 : 1;
                return std::nullopt;
            }
        return integerLiteral();
    }

    // Each clause may be given once; the checks against one another are the
    // executor's, which knows whether a dump or a client speaks.
    CreateSequenceStmt createSequence()
    {
        CreateSequenceStmt s;
        s.name = ownedObject(s.owner);
        for (;;) {
            if (acceptWord("START")) {
                expectWord("WITH");
                s.start = integerLiteral();
            } else if (acceptWord("INCREMENT")) {
                expectWord("BY");
                s.increment = integerLiteral();
                // Refused at once, as a sequence that does not move is wrong whatever the other
                // clauses say.
                if (s.increment == 0)
                    throw ora::zeroIncrement();
            } else if (acceptWord("MINVALUE")) {
                s.minValue = boundLiteral(false);
            } else if (acceptWord("MAXVALUE")) {
                s.maxValue = boundLiteral(true);
            } else if (acceptWord("NOMINVALUE")) {
                // Leaves the same empty value that boundLiteral() returns for a bound beyond 64
                // bits.
                s.minValue.reset();
            } else if (acceptWord("NOMAXVALUE")) {
                s.maxValue.reset();
            } else if (acceptWord("CACHE")) {
                s.cache = integerLiteral();
            } else if (acceptWord("NOCACHE")) {
                // NOCACHE has no flag and is represented by a cache size of 0.
                s.cache = 0;
            } else if (acceptWord("CYCLE") || acceptWord("NOCYCLE")) {
                // Either word may have matched, so the token just consumed tells which one it was.
                // The same trick serves ORDER below and NEXTVAL in primary().
                s.cycle = m_tokens[m_pos - 1].text == QLatin1String("CYCLE");
            } else if (acceptWord("ORDER") || acceptWord("NOORDER")) {
                s.order = m_tokens[m_pos - 1].text == QLatin1String("ORDER");
            } else {
                break;
            }
        }
        return s;
    }

    CreateDatabaseStmt createDatabase()
    {
        CreateDatabaseStmt s;
        // The name is optional: in CREATE DATABASE CHARACTER SET x the word CHARACTER must not be
        // taken for it.
        if (!peek().isWord("CHARACTER") && !peek().isWord("NATIONAL") && !atEnd())
            s.name = objectName();
        for (;;) {
            // NATIONAL belongs to the CHARACTER SET that follows and selects which of the two
            // fields is filled; on its own it is an error.
            const bool national = acceptWord("NATIONAL");
            if (!acceptWord("CHARACTER")) {
                if (national)
                    throw ora::missingKeyword();
                break;
            }
            expectWord("SET");
            (national ? s.nationalSet : s.characterSet) = identifier(&ora::missingOrInvalidOption);
        }
        return s;
    }

    CreateUserStmt createUser()
    {
        CreateUserStmt s;
        s.user = objectName();
        expectWord("IDENTIFIED");
        expectWord("BY");
        // Unquoted words are upper-cased in the token, so the password is cut from the source to
        // keep its case. identifier() is not used, which lets a reserved word serve as password.
        const Token &t = peek();
        if (t.kind == Token::QuotedName)
            s.password = t.text;
        else if (t.kind == Token::Word)
            s.password = m_source.mid(t.offset, t.length);
        else
            throw ora::missingOrInvalidOption();
        ++m_pos;
        // Tablespace clauses are checked for form and their names dropped.
        while (acceptWord("DEFAULT") || acceptWord("TEMPORARY")) {
            expectWord("TABLESPACE");
            (void)identifier(&ora::missingOrInvalidOption);
        }
        return s;
    }

    CreateTriggerStmt trigger(bool orReplace)
    {
        expectWord("TRIGGER");
        CreateTriggerStmt s;
        s.orReplace = orReplace;
        s.name = ownedObject(s.owner);
        // The one form the stand-in runs: BEFORE INSERT ON t FOR EACH ROW.
        if (!acceptWord("BEFORE") || !acceptWord("INSERT") || !acceptWord("ON"))
            throw ora::invalidStatement();
        s.table = ownedTable(s.owner);
        if (!acceptWord("FOR") || !acceptWord("EACH") || !acceptWord("ROW"))
            throw ora::invalidStatement();
        if (!peek().isWord("BEGIN") && !peek().isWord("DECLARE"))
            throw ora::invalidStatement();
        // The body runs from BEGIN or DECLARE to the end of the range, inner semicolons included.
        // It must be located before triggerBody() moves the position.
        const qsizetype from = peek().offset;
        s.body = m_source.mid(from, m_endToken.offset - from).trimmed();
        // A body that does not fit the supported forms is no parse error: the trigger is still
        // returned, with its text and bodyValid false. Column and sequence may be partly filled
        // then, so look at bodyValid first.
        s.bodyValid = triggerBody(s);
        // triggerBody() may have stopped anywhere, and statement() demands that the whole range is
        // used.
        m_pos = m_end;
        return s;
    }

    // BEGIN SELECT seq.NEXTVAL INTO :NEW.col FROM DUAL; END [name];
    // or BEGIN :NEW.col := seq.NEXTVAL; END [name];
    bool triggerBody(CreateTriggerStmt &s)
    {
        // Uses only the accept helpers, which do not throw, so every mismatch ends as false. A
        // body that opens with DECLARE fails right here.
        if (!acceptWord("BEGIN"))
            return false;
        auto newColumn = [&]() {
            const Token &p = peek();
            // The tokenizer delivers :NEW as a parameter token with the text NEW, so the colon is
            // not seen as a symbol.
            if (p.kind != Token::Parameter || p.text != QLatin1String("NEW"))
                return false;
            ++m_pos;
            if (!acceptSymbol(".") || !isIdentifier(peek()))
                return false;
            s.column = take().text;
            return true;
        };
        auto nextVal = [&]() {
            if (!isIdentifier(peek()))
                return false;
            // One identifier is read before .NEXTVAL, so a sequence qualified by an owner makes
            // the body count as not supported.
            s.sequence = take().text;
            return acceptSymbol(".") && acceptWord("NEXTVAL");
        };
        if (acceptWord("SELECT")) {
            if (!nextVal() || !acceptWord("INTO") || !newColumn() || !acceptWord("FROM") || !acceptWord("DUAL"))
                return false;
        } else {
            if (!newColumn() || !acceptSymbol(":=") || !nextVal())
                return false;
        }
        if (!acceptSymbol(";") || !acceptWord("END"))
            return false;
        // Skips the optional trigger name in END name; without checking that it matches.
        if (peek().kind == Token::Word && !peek().isWord("END"))
            ++m_pos;
        // The final semicolon is required and must be the last token of the range.
        return acceptSymbol(";") && atEnd();
    }

    Statement alter()
    {
        expectWord("ALTER");
        if (acceptWord("SESSION")) {
            expectWord("SET");
            AlterSessionStmt s;
            // TIME_ZONE sets no parameter here, so the initial value of
            // AlterSessionStmt::parameter has to stand for the time zone.
            if (acceptWord("NLS_DATE_FORMAT"))
                s.parameter = AlterSessionStmt::DateFormat;
            else if (!acceptWord("TIME_ZONE"))
                throw ora::missingOrInvalidOption();
            if (!acceptSymbol("="))
                throw ora::missingOrInvalidOption();
            const Token &t = peek();
            if (t.kind != Token::String)
                throw ora::missingOrInvalidOption();
            ++m_pos;
            s.value = t.text;
            return s;
        }
        if (!acceptWord("TABLE"))
            throw ora::invalidAlterCommand();
        AlterTableStmt s;
        s.table = ownedTable(s.owner);
        if (acceptWord("ADD")) {
            if (startsConstraint()) {
                s.action = AlterTableStmt::AddConstraint;
                s.constraint = constraint();
            } else if (acceptSymbol("(")) {
                // Inside parentheses one constraint stands alone; a comma after it fails at
                // expectClose(). Columns may be listed, as in ADD (a NUMBER, b DATE).
                if (startsConstraint()) {
                    s.action = AlterTableStmt::AddConstraint;
                    s.constraint = constraint();
                } else {
                    s.action = AlterTableStmt::AddColumns;
                    do
                        s.columns.push_back(columnSpec(true));
                    while (acceptSymbol(","));
                }
                expectClose();
            } else {
                s.action = AlterTableStmt::AddColumns;
                s.columns.push_back(columnSpec(true));
            }
        } else if (acceptWord("MODIFY")) {
            s.action = AlterTableStmt::ModifyColumns;
            if (acceptSymbol("(")) {
                do
                    s.columns.push_back(columnSpec(false));
                while (acceptSymbol(","));
                expectClose();
            } else {
                s.columns.push_back(columnSpec(false));
            }
        } else if (acceptWord("RENAME")) {
            if (acceptWord("COLUMN")) {
                s.action = AlterTableStmt::RenameColumn;
                s.names << columnName();
            } else {
                s.action = AlterTableStmt::RenameTable;
                // Puts the old name first, so both kinds of rename end with names holding old,
                // new.
                s.names << s.table;
            }
            expectWord("TO");
            // Both readers accept the same tokens and differ only in the error they raise.
            s.names << (s.action == AlterTableStmt::RenameColumn ? columnName() : objectName());
        } else if (acceptWord("DROP")) {
            if (acceptWord("CONSTRAINT")) {
                s.action = AlterTableStmt::DropConstraint;
                s.names << objectName();
            } else if (acceptWord("PRIMARY")) {
                expectWord("KEY");
                s.action = AlterTableStmt::DropPrimaryKey;
            } else if (acceptWord("COLUMN")) {
                s.action = AlterTableStmt::DropColumns;
                s.names << columnName();
            } else if (peek().isSymbol("(")) {
                s.action = AlterTableStmt::DropColumns;
                // DROP (a, b) and DROP COLUMN a produce the same action and differ only in how
                // many names they carry.
                s.names = columnList();
            } else {
                throw ora::invalidAlterTableOption();
            }
        } else {
            throw ora::invalidAlterTableOption();
        }
        return s;
    }

    Statement drop()
    {
        expectWord("DROP");
        if (acceptWord("TABLE")) {
            DropTableStmt s;
            s.name = ownedTable(s.owner);
            if (acceptWord("CASCADE")) {
                if (!acceptWord("CONSTRAINTS"))
                    throw ora::missingKeyword();
                s.cascadeConstraints = true;
            }
            // PURGE is accepted and leaves no trace in the statement.
            acceptWord("PURGE");
            return s;
        }
        // Works for any statement type with name and owner members, and returns it by value so
        // that it converts to Statement at the call.
        auto owned = [&](auto statement) {
            statement.name = ownedObject(statement.owner);
            return statement;
        };
        if (acceptWord("INDEX"))
            return owned(DropIndexStmt{});
        if (acceptWord("SEQUENCE"))
            return owned(DropSequenceStmt{});
        if (acceptWord("TRIGGER"))
            return owned(DropTriggerStmt{});
        throw ora::invalidDropOption();
    }

    // --- expressions ------------------------------------------------------
    ExprPtr make(Expr::Kind kind)
    {
        // Expression nodes are made only here, which makes the count complete. It runs for the
        // life of the parser, subqueries and column defaults included: node 5000 passes, the next
        // one throws.
        if (++m_nodes > maxExpressionNodes)
            throw ora::invalidStatement();
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        return e;
    }

    // Counts one level of nesting while it lives.
    struct Nesting {
        explicit Nesting(int &depth) : m_depth(depth)
        {
            // When this throws, the destructor does not run and the depth stays raised, which is
            // harmless only because the whole parse is given up. A parenthesis costs three levels,
            // in condition(), notExpr() and unary(). A top-level WHERE starts with three, so 65
            // nested parentheses reach 198 and pass, and 66 would need 201.
            if (++m_depth > maxNesting)
                throw ora::invalidStatement();
        }
        ~Nesting() { --m_depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        int &m_depth;
    };

    // Entry point wherever AND, OR and NOT are allowed, including everything inside plain
    // parentheses.
    ExprPtr condition()
    {
        const Nesting guard(m_depth);
        return orExpr();
    }

    // Precedence follows from which method calls which: a OR b AND c becomes Or(a, And(b, c)).
    // Equal operators group to the left, so a OR b OR c is Or(Or(a, b), c).
    ExprPtr orExpr()
    {
        ExprPtr left = andExpr();
        while (acceptWord("OR")) {
            ExprPtr e = make(Expr::Or);
            e->args.push_back(std::move(left));
            e->args.push_back(andExpr());
            left = std::move(e);
        }
        return left;
    }

    ExprPtr andExpr()
    {
        ExprPtr left = notExpr();
        while (acceptWord("AND")) {
            ExprPtr e = make(Expr::And);
            e->args.push_back(std::move(left));
            e->args.push_back(notExpr());
            left = std::move(e);
        }
        return left;
    }

    // Calls itself for a repeated NOT and takes a whole predicate as operand: NOT a = 1 AND b = 2
    // is And(Not(a = 1), b = 2).
    ExprPtr notExpr()
    {
        const Nesting guard(m_depth);
        if (acceptWord("NOT")) {
            ExprPtr e = make(Expr::Not);
            e->args.push_back(notExpr());
            return e;
        }
        return predicate();
    }

    // Returns the plain expression when no comparison follows. Parentheses depend on this: in (a +
    // 1) * 2 the inner part comes through condition(). It also means a value standing where a
    // truth value belongs is not refused here.
    ExprPtr predicate()
    {
        if (acceptWord("EXISTS")) {
            expectOpen();
            ExprPtr e = make(Expr::Exists);
            e->subquery = std::make_shared<SelectStmt>(select());
            expectClose();
            return e;
        }
        ExprPtr left = expression();
        // Trying < before <= works only because the tokenizer delivers <= as a single symbol.
        static const char *const ops[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
        for (const char *op : ops) {
            if (acceptSymbol(op)) {
                ExprPtr e = make(Expr::Compare);
                // Both spellings of not equal are stored as <>, so the evaluator has one to
                // handle.
                e->op = QString::fromLatin1(op) == QLatin1String("!=") ? QStringLiteral("<>") : QString::fromLatin1(op);
                e->args.push_back(std::move(left));
                e->args.push_back(expression());
                return e;
            }
        }
        if (acceptWord("IS")) {
            ExprPtr e = make(Expr::IsNull);
            e->negated = acceptWord("NOT");
            if (!acceptWord("NULL"))
                throw ora::missingKeyword();
            e->args.push_back(std::move(left));
            return e;
        }
        // NOT is consumed only if IN, LIKE or BETWEEN follows; otherwise it stays for the caller.
        const bool negated =
            peek().isWord("NOT") && (peek(1).isWord("IN") || peek(1).isWord("LIKE") || peek(1).isWord("BETWEEN"));
        if (negated)
            ++m_pos;
        if (acceptWord("IN")) {
            ExprPtr e = make(Expr::InList);
            e->negated = negated;
            e->args.push_back(std::move(left));
            expectOpen();
            // The tested value is always the first argument. A subquery adds one Subquery node
            // behind it, and a list adds one argument per value: a IN (1, 2) has three.
            if (peek().isWord("SELECT")) {
                ExprPtr sub = make(Expr::Subquery);
                sub->subquery = std::make_shared<SelectStmt>(select());
                e->args.push_back(std::move(sub));
            } else {
                do
                    e->args.push_back(expression());
                while (acceptSymbol(","));
            }
            expectClose();
            return e;
        }
        if (acceptWord("LIKE")) {
            ExprPtr e = make(Expr::Like);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            // ESCAPE is recognised later by a third argument being present.
            if (acceptWord("ESCAPE"))
                e->args.push_back(expression());
            return e;
        }
        if (acceptWord("BETWEEN")) {
            ExprPtr e = make(Expr::Between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            // Both bounds are read by expression(), which does not take AND, so this AND is still
            // there. In a BETWEEN 1 AND 5 AND b = 2 the second AND goes to andExpr().
            expectWord("AND");
            e->args.push_back(expression());
            return e;
        }
        return left;
    }

    ExprPtr expression() { return additive(); }

    // A select item's heading: its text upper-cased without blanks, as Oracle
    // names an unaliased expression column.
    QString heading(qsizetype from, qsizetype to) const
    {
        QString compact;
        bool quoted = false;
        for (QChar c : QStringView(m_source).mid(from, to - from)) {
            // A doubled quote inside a string toggles twice and leaves the state as it was. nvl(a,
            // 'x y') becomes NVL(A,'x y'): blanks and case survive only inside the quotes.
            if (c == u'\'')
                quoted = !quoted;
            if (!quoted && c.isSpace())
                continue;
            compact += quoted ? c : c.toUpper();
        }
        return compact;
    }

    ExprPtr additive()
    {
        ExprPtr left = multiplicative();
        for (;;) {
            // Concatenation shares the level of plus and minus and all three group to the left, so
            // 'a' || 1 + 2 is read as ('a' || 1) + 2.
            const char *op = peek().isSymbol("+") ? "+" : peek().isSymbol("-") ? "-" : peek().isSymbol("||") ? "||" : nullptr;
            if (!op)
                return left;
            ++m_pos;
            ExprPtr e = make(Expr::Binary);
            e->op = QString::fromLatin1(op);
            e->args.push_back(std::move(left));
            e->args.push_back(multiplicative());
            left = std::move(e);
        }
    }

    // Reads its operands through unary(), so a sign binds tighter than * and /: -a * b is (-a) *
    // b.
    ExprPtr multiplicative()
    {
        ExprPtr left = unary();
        for (;;) {
            const char *op = peek().isSymbol("*") ? "*" : peek().isSymbol("/") ? "/" : nullptr;
            if (!op)
                return left;
            ++m_pos;
            ExprPtr e = make(Expr::Binary);
            e->op = QString::fromLatin1(op);
            e->args.push_back(std::move(left));
            e->args.push_back(unary());
            left = std::move(e);
        }
    }

    ExprPtr unary()
    {
        const Nesting guard(m_depth);
        if (acceptSymbol("-")) {
            ExprPtr inner = unary();
            // A minus before a number is folded into the literal, so -5 is a single node with the
            // value -5; any other operand, such as a column or NULL, gets a Negate node.
            if (inner->kind == Expr::Literal && inner->value.isNumber()) {
                inner->value = negated(inner->value);
                return inner;
            }
            ExprPtr e = make(Expr::Negate);
            e->args.push_back(std::move(inner));
            return e;
        }
        if (acceptSymbol("+"))
            return unary();
        return primary();
    }

    // The order of the tests matters: words with a meaning of their own are tried before general
    // names, so an unquoted SYSDATE, USER or ROWNUM is not read as a column.
    ExprPtr primary()
    {
        const Token &t = peek();
        if (t.kind == Token::Number) {
            ++m_pos;
            ExprPtr e = make(Expr::Literal);
            const auto v = parseNumber(t.text);
            if (!v)
                throw ora::invalidNumber();
            e->value = *v;
            return e;
        }
        if (t.kind == Token::String) {
            ++m_pos;
            ExprPtr e = make(Expr::Literal);
            e->value = Value::text(t.text);
            return e;
        }
        // Parameters have no values here. The :NEW of a trigger does not come this way, as
        // triggerBody() reads it directly.
        if (t.kind == Token::Parameter)
            throw ora::variablesNotBound();
        // A literal whose value is left at its initial state stands for NULL; an omitted ELSE
        // below relies on the same.
        if (acceptWord("NULL"))
            return make(Expr::Literal);
        if (acceptWord("SYSDATE"))
            return make(Expr::Sysdate);
        if (acceptWord("USER"))
            return make(Expr::CurrentUser);
        if (acceptWord("ROWNUM"))
            return make(Expr::RowNum);
        if (acceptWord("CASE")) {
            ExprPtr e = make(Expr::Case);
            if (!peek().isWord("WHEN")) {
                // In a CASE node negated marks the form with an operand, which is then the first
                // argument. WHEN and THEN pairs follow, and the ELSE value is always last: CASE a
                // WHEN 1 THEN 2 END has the arguments a, 1, 2, NULL, and the form with conditions
                // has three for one WHEN.
                e->negated = true;
                e->args.push_back(expression());
            }
            if (!peek().isWord("WHEN"))
                throw ora::missingKeyword();
            while (acceptWord("WHEN")) {
                // With an operand each WHEN holds a value to compare it with, otherwise a full
                // condition.
                e->args.push_back(e->negated ? expression() : condition());
                expectWord("THEN");
                e->args.push_back(expression());
            }
            e->args.push_back(acceptWord("ELSE") ? expression() : make(Expr::Literal));
            expectWord("END");
            return e;
        }
        if (acceptSymbol("(")) {
            if (peek().isWord("SELECT")) {
                ExprPtr e = make(Expr::Subquery);
                e->subquery = std::make_shared<SelectStmt>(select());
                expectClose();
                return e;
            }
            ExprPtr e = condition();
            expectClose();
            return e;
        }
        // These words count as aggregates only with a parenthesis behind them, so that a column
        // may bear such a name. They must be tested before the general function branch, which
        // would accept them too.
        if (t.kind == Token::Word && (t.text == QLatin1String("COUNT") || t.text == QLatin1String("MAX") ||
                                      t.text == QLatin1String("MIN") || t.text == QLatin1String("SUM")) &&
            peek(1).isSymbol("(")) {
            m_pos += 2;
            if (t.text == QLatin1String("COUNT") && acceptSymbol("*")) {
                expectClose();
                return make(Expr::CountStar);
            }
            ExprPtr e = make(Expr::Aggregate);
            e->name = t.text;
            e->args.push_back(expression());
            expectClose();
            return e;
        }
        if (isIdentifier(t)) {
            ++m_pos;
            // Function names are not checked here; an unknown one is left to the evaluator. A
            // quoted name is not taken as a function, and the argument list may be empty.
            if (t.kind == Token::Word && peek().isSymbol("(")) {
                ++m_pos;
                ExprPtr e = make(Expr::Function);
                e->name = t.text;
                if (!peek().isSymbol(")")) {
                    do
                        e->args.push_back(expression());
                    while (acceptSymbol(","));
                }
                expectClose();
                return e;
            }
            if (t.kind == Token::Word && t.text == QLatin1String("SESSIONTIMEZONE"))
                return make(Expr::SessionTimeZone);
            // The name was not read through identifier(), so its length has to be checked here.
            if (t.text.size() > maxIdentifierLength)
                throw ora::identifierTooLong();
            // At most one qualifier is read. After the dot NEXTVAL and CURRVAL come first and make
            // t.text a sequence name; otherwise it is the qualifier of a column.
            if (acceptSymbol(".")) {
                if (acceptWord("NEXTVAL") || acceptWord("CURRVAL")) {
                    ExprPtr e = make(m_tokens[m_pos - 1].text == QLatin1String("NEXTVAL") ? Expr::NextVal
                                                                                           : Expr::CurrVal);
                    e->name = t.text;
                    return e;
                }
                ExprPtr e = make(Expr::Column);
                e->qualifier = t.text;
                e->name = columnName();
                return e;
            }
            ExprPtr e = make(Expr::Column);
            e->name = t.text;
            return e;
        }
        if (t.kind == Token::Word && !atEnd() && !isReservedWord(t.text))
            throw ora::invalidIdentifier(t.text);
        throw ora::missingExpression();
    }

    const QString &m_source;
    const std::vector<Token> &m_tokens;
    // Index of the next unread token; m_end is one past the last that may be read.
    std::size_t m_pos;
    std::size_t m_end;
    Token m_endToken;
    // Depth falls again as Nesting objects go out of scope, while the node count only grows.
    int m_depth = 0;
    int m_nodes = 0;
};

} // namespace

// Tells callers whether semicolons belong to the text, as they do inside a trigger body. Short
// token lists are fine, since each index is checked against the size first.
bool startsTrigger(const std::vector<Token> &tokens, std::size_t begin)
{
    auto at = [&](std::size_t i, const char *w) { return begin + i < tokens.size() && tokens[begin + i].isWord(w); };
    return at(0, "CREATE") && (at(1, "TRIGGER") || (at(1, "OR") && at(2, "REPLACE") && at(3, "TRIGGER")));
}

// begin and end are token indexes, with end not included. The source must be the very text the
// tokens were made from, because headings, defaults and conditions are cut out of it by token
// offset.
Statement parseTokens(const QString &source, const std::vector<Token> &tokens, std::size_t begin, std::size_t end)
{
    return Parser(source, tokens, begin, end).statement();
}

Statement parseStatement(const QString &text)
{
    const std::vector<Token> tokens = tokenize(text);
    std::size_t end = tokens.size() - 1;  // the End token
    // A client sends one statement without its terminator; a trailing ';' is
    // the character Oracle rejects, except in a PL/SQL block.
    if (!startsTrigger(tokens, 0)) {
        // Runs ahead of parsing, so a semicolon anywhere outside a trigger is reported as an
        // invalid character, whatever else is wrong with the statement.
        for (std::size_t i = 0; i < end; ++i)
            if (tokens[i].isSymbol(";"))
                throw ora::invalidCharacter();
    }
    return parseTokens(text, tokens, 0, end);
}

// Makes no search for semicolons: in a = 1; the condition ends before the semicolon and
// wholeCondition() reports it as not properly ended.
ExprPtr parseCondition(const QString &text)
{
    const std::vector<Token> tokens = tokenize(text);
    return Parser(text, tokens, 0, tokens.size() - 1).wholeCondition();
}

} // namespace dbu::emulator
