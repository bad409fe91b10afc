// The stand-in's parser: recursive descent over the lexer's token codes, one
// function per statement form the tool and its fixtures send, one priority
// table for the binary operators, Oracle's parse errors for anything else.

#include "emulator/sql/Parser.h"

#include "emulator/OracleErrors.h"

namespace dbu::emulator {

namespace {

// Oracle 12.2 and later: names of up to 128 characters.
constexpr qsizetype maxIdentifierLength = 128;
// Nesting (parentheses, NOT, signs, CASE, calls) and the size of one
// statement's expressions are bounded, so that hostile text fails with an
// error that names the limit instead of exhausting the stack or the memory
// in the parser or the evaluator. A flat list (AND, OR, a chain of + or ||,
// an IN list) is one level however long: its parts are side by side.
constexpr int maxNesting = 200;
constexpr int maxExpressionNodes = 100000;
// Oracle's own limit of an expression list (ORA-01795).
constexpr std::size_t maxListExpressions = 1000;

// The binary operators' priorities, loosest first: a condition's (OR, AND),
// the comparisons, which take one value on each side and never chain, then
// a value's. An operator binds where the limit of its operand is below its
// left priority; its right operand's limit is its right priority, the same
// for operators that group from the left.
constexpr int lowestPriority = 0;
constexpr int predicatePriority = 3;

struct BinaryOperator {
    tk::Code token;
    int left;
    int right;
    Expr::Kind kind;
    Expr::Op op;
};

constexpr BinaryOperator binaryOperators[] = {
    {tk::Or, 1, 1, Expr::Or, Expr::Op::None},
    {tk::And, 2, 2, Expr::And, Expr::Op::None},
    {tk::EqualSign, 3, 3, Expr::Compare, Expr::Op::Equal},
    {tk::NotEqualSign, 3, 3, Expr::Compare, Expr::Op::NotEqual},
    {tk::LessThan, 3, 3, Expr::Compare, Expr::Op::Less},
    {tk::GreaterThan, 3, 3, Expr::Compare, Expr::Op::Greater},
    {tk::LessOrEqual, 3, 3, Expr::Compare, Expr::Op::LessOrEqual},
    {tk::GreaterOrEqual, 3, 3, Expr::Compare, Expr::Op::GreaterOrEqual},
    {tk::PlusSign, 4, 4, Expr::Binary, Expr::Op::Add},
    {tk::MinusSign, 4, 4, Expr::Binary, Expr::Op::Subtract},
    {tk::Concat, 4, 4, Expr::Binary, Expr::Op::Concatenate},
    {tk::Asterisk, 5, 5, Expr::Binary, Expr::Op::Multiply},
    {tk::Slash, 5, 5, Expr::Binary, Expr::Op::Divide},
};

const BinaryOperator *binaryOperator(const Token &t)
{
    for (const BinaryOperator &op : binaryOperators)
        if (t.is(op.token))
            return &op;
    return nullptr;
}

class Parser {
public:
    Parser(const QString &source, const std::vector<Token> &tokens, std::size_t begin, std::size_t end)
        : m_source(source), m_tokens(tokens), m_pos(begin), m_end(end)
    {
        m_endToken.offset = end < tokens.size() ? tokens[end].offset : source.size();
        m_endToken.line = end < tokens.size() ? tokens[end].line : 1;
    }

    Statement statement()
    {
        if (atEnd())
            throw ora::invalidStatement();
        Statement st = dispatch();
        if (!atEnd())
            throw ora::notProperlyEnded();
        return st;
    }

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
        return m_pos + ahead < m_end ? m_tokens[m_pos + ahead] : m_endToken;
    }
    bool atEnd() const { return m_pos >= m_end; }
    const Token &take() { return atEnd() ? m_endToken : m_tokens[m_pos++]; }
    bool accept(tk::Code code)
    {
        if (peek().is(code)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(tk::Code keyword)
    {
        if (!accept(keyword))
            throw ora::missingKeyword();
    }
    void expectOpen()
    {
        if (!accept(tk::LeftParen))
            throw ora::missingLeftParenthesis();
    }
    void expectClose()
    {
        if (!accept(tk::RightParen))
            throw ora::missingRightParenthesis();
    }

    // An identifier: unquoted (upper-cased, not reserved) or quoted.
    bool isIdentifier(const Token &t) const
    {
        return (t.kind == Token::Word && !isReserved(t.code)) || t.kind == Token::QuotedName;
    }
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
        if (!peek().is(tk::Period) || !isIdentifier(peek(1)))
            return first;
        ++m_pos;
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
        while (accept(tk::Comma));
        expectClose();
        return names;
    }

    // A whole number: of a storage option (a sign allowed), or of a type's
    // size (no sign, at most a million, every fault the type's own error).
    enum class IntegerUse { Option, TypeSize };
    std::int64_t integerLiteral(IntegerUse use = IntegerUse::Option)
    {
        const bool option = use == IntegerUse::Option;
        const bool negative = option && accept(tk::MinusSign);
        const Token &t = peek();
        if (t.kind != Token::Number)
            throw option ? ora::missingOrInvalidOption() : ora::invalidDatatype();
        ++m_pos;
        const auto v = parseNumber(t.text);
        if (!v || v->kind() != Value::Kind::Int || (!option && v->asInt() > 1000000))
            throw option ? ora::invalidNumber() : ora::invalidDatatype();
        return negative ? -v->asInt() : v->asInt();
    }

    QString textBetween(qsizetype from, qsizetype to) const { return m_source.mid(from, to - from).trimmed(); }
    qsizetype lastTokenEnd() const
    {
        const Token &t = m_tokens[m_pos - 1];
        return t.offset + t.length;
    }

    // --- statements -------------------------------------------------------
    Statement dispatch()
    {
        const Token &t = peek();
        if (t.is(tk::Select))
            return select();
        if (t.is(tk::Insert))
            return insert();
        if (t.is(tk::Update))
            return update();
        if (t.is(tk::Delete))
            return remove();
        if (t.is(tk::Create))
            return create();
        if (t.is(tk::Alter))
            return alter();
        if (t.is(tk::Drop))
            return drop();
        if (t.is(tk::Rename)) {
            // RENAME old TO new: the table's own ALTER TABLE ... RENAME TO.
            ++m_pos;
            AlterTableStmt s;
            s.action = AlterTableStmt::RenameTable;
            s.table = objectName();
            expect(tk::To);
            s.names << s.table << objectName();
            return s;
        }
        if (t.is(tk::Commit) || t.is(tk::Rollback)) {
            ++m_pos;
            accept(tk::Work);
            return NoOpStmt{};
        }
        throw ora::invalidStatement();
    }

    SelectStmt select()
    {
        expect(tk::Select);
        SelectStmt s;
        s.distinct = accept(tk::Distinct) || accept(tk::Unique);
        if (!s.distinct)
            accept(tk::All);
        do {
            SelectItem item;
            if (isIdentifier(peek()) && peek(1).is(tk::Period) && peek(2).is(tk::Asterisk)) {
                item.star = true;
                item.starQualifier = take().text;
                m_pos += 2;
            } else if (peek().is(tk::Asterisk)) {
                // A bare * stands alone in the select list.
                if (!s.items.empty())
                    throw ora::missingExpression();
                ++m_pos;
                item.star = true;
                if (peek().is(tk::Comma))
                    throw ora::fromNotFound();
            } else {
                const qsizetype from = peek().offset;
                item.expr = expression();
                // A column keeps its own name as heading, qualified or not,
                // and so do NEXTVAL and CURRVAL.
                const Expr::Kind k = item.expr->kind;
                item.expr->sourceText = k == Expr::Column    ? item.expr->name
                                        : k == Expr::CurrentUser ? QStringLiteral("USER")
                                        : k == Expr::NextVal ? QStringLiteral("NEXTVAL")
                                        : k == Expr::CurrVal ? QStringLiteral("CURRVAL")
                                                             : heading(from, lastTokenEnd());
                if (accept(tk::As))
                    item.alias = columnName();
                else if (isIdentifier(peek()))
                    item.alias = columnName();
            }
            s.items.push_back(std::move(item));
        } while (accept(tk::Comma));
        if (!accept(tk::From))
            throw ora::fromNotFound();
        s.from = ownedTable(s.owner);
        if (isIdentifier(peek()))
            s.fromAlias = take().text;
        if (accept(tk::Where))
            s.where = condition();
        if (accept(tk::Group)) {
            expect(tk::By);
            do
                s.groupBy.push_back(expression());
            while (accept(tk::Comma));
        }
        if (accept(tk::Having))
            s.having = condition();
        if (accept(tk::Order)) {
            expect(tk::By);
            do {
                OrderItem o;
                o.expr = expression();
                if (accept(tk::Desc))
                    o.descending = true;
                else
                    accept(tk::Asc);
                s.orderBy.push_back(std::move(o));
            } while (accept(tk::Comma));
        }
        return s;
    }

    InsertStmt insert()
    {
        expect(tk::Insert);
        if (!accept(tk::Into))
            throw ora::missingInto();
        InsertStmt s;
        s.table = ownedTable(s.owner);
        if (peek().is(tk::LeftParen))
            s.columns = columnList();
        if (!accept(tk::Values))
            throw ora::missingValues();
        expectOpen();
        do
            s.values.push_back(accept(tk::Default) ? make(Expr::Default) : expression());
        while (accept(tk::Comma));
        expectClose();
        return s;
    }

    UpdateStmt update()
    {
        expect(tk::Update);
        UpdateStmt s;
        s.table = ownedTable(s.owner);
        QString alias;
        if (isIdentifier(peek()))
            alias = take().text;
        if (!accept(tk::Set))
            throw ora::missingSet();
        do {
            QString column = columnName();
            if (accept(tk::Period)) {
                const QString qualifier = column;
                column = columnName();
                if (qualifier != s.table && qualifier != alias)
                    throw ora::invalidIdentifier(qualifier, column);
            }
            if (!accept(tk::EqualSign))
                throw ora::missingEqualSign();
            s.assignments.emplace_back(std::move(column), expression());
        } while (accept(tk::Comma));
        if (accept(tk::Where))
            s.where = condition();
        return s;
    }

    DeleteStmt remove()
    {
        expect(tk::Delete);
        accept(tk::From);
        DeleteStmt s;
        s.table = ownedTable(s.owner);
        if (isIdentifier(peek()))
            ++m_pos;
        if (accept(tk::Where))
            s.where = condition();
        return s;
    }

    Statement create()
    {
        expect(tk::Create);
        bool orReplace = false;
        if (accept(tk::Or)) {
            expect(tk::Replace);
            orReplace = true;
        }
        if (peek().is(tk::Trigger))
            return trigger(orReplace);
        if (orReplace)
            throw ora::invalidCreateCommand();
        if (accept(tk::Table))
            return createTable();
        if (accept(tk::Unique)) {
            if (!accept(tk::Index))
                throw ora::invalidCreateCommand();
            return createIndex(true);
        }
        if (accept(tk::Index))
            return createIndex(false);
        if (accept(tk::Sequence))
            return createSequence();
        if (accept(tk::User))
            return createUser();
        if (accept(tk::Database))
            return createDatabase();
        throw ora::invalidCreateCommand();
    }

    CreateTableStmt createTable()
    {
        CreateTableStmt s;
        s.name = ownedTable(s.owner);
        expectOpen();
        do {
            if (startsConstraint())
                s.constraints.push_back(constraint());
            else
                s.columns.push_back(columnSpec(true));
        } while (accept(tk::Comma));
        expectClose();
        s.storage = storage();
        return s;
    }

    bool startsConstraint() const
    {
        const Token &t = peek();
        return t.is(tk::Constraint) || t.is(tk::Primary) || t.is(tk::Foreign) || t.is(tk::Unique) ||
               t.is(tk::Check);
    }

    ConstraintSpec constraint()
    {
        ConstraintSpec c;
        if (accept(tk::Constraint))
            c.name = objectName();
        if (accept(tk::Primary)) {
            expect(tk::Key);
            c.kind = ConstraintSpec::PrimaryKey;
            c.columns = columnList();
        } else if (accept(tk::Foreign)) {
            expect(tk::Key);
            c.columns = columnList();
            expect(tk::References);
            references(c);
        } else if (accept(tk::Unique)) {
            c.kind = ConstraintSpec::Unique;
            c.columns = columnList();
        } else if (accept(tk::Check)) {
            check(c);
        } else {
            throw ora::invalidAlterTableOption();
        }
        return c;
    }

    // REFERENCES has been read: table [(columns)] [ON DELETE CASCADE | SET NULL].
    void references(ConstraintSpec &c)
    {
        c.kind = ConstraintSpec::ForeignKey;
        c.refTable = ownedTable(c.refOwner);
        if (peek().is(tk::LeftParen))
            c.refColumns = columnList();
        if (accept(tk::On)) {
            expect(tk::Delete);
            if (accept(tk::Cascade)) {
                c.deleteRule = QStringLiteral("CASCADE");
            } else {
                expect(tk::Set);
                expect(tk::Null);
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
        c.check = std::shared_ptr<Expr>(condition().release());
        c.condition = textBetween(from, lastTokenEnd());
        expectClose();
    }

    ColumnType columnType()
    {
        const Token &t = peek();
        if (t.kind != Token::Word)
            throw ora::invalidDatatype();
        ++m_pos;
        ColumnType type;
        switch (t.code) {
        case tk::Number:
        case tk::Decimal:
        case tk::Dec:
        case tk::Numeric:
            numberType(type, t.code != tk::Number);
            return type;
        case tk::Integer:
        case tk::Int:
        case tk::Smallint:
            type.base = ColumnType::Number;
            type.scaleOnly = true;
            return type;
        case tk::Double:
            if (!accept(tk::Precision))
                throw ora::invalidDatatype();
            [[fallthrough]];
        case tk::Float:
        case tk::Real:
            type.base = ColumnType::Float;
            type.precision = t.is(tk::Real) ? 63 : 126;
            if (t.is(tk::Float) && accept(tk::LeftParen)) {
                type.precision = typeSize();
                expectClose();
                if (type.precision < 1 || type.precision > 126)
                    throw ora::floatPrecisionRange();
            }
            return type;
        case tk::Date:
            type.base = ColumnType::Date;
            return type;
        case tk::Timestamp:
            type.base = ColumnType::Timestamp;
            type.precision = 6;
            if (accept(tk::LeftParen)) {
                type.precision = typeSize();
                expectClose();
                if (type.precision > 9)
                    throw ora::datetimePrecisionRange();
            }
            return type;
        case tk::Nvarchar2:
        case tk::Varchar2:
        case tk::Varchar:
            type.base = t.is(tk::Nvarchar2) ? ColumnType::NVarchar2 : ColumnType::Varchar2;
            typeLength(type, type.base == ColumnType::Varchar2, 0, type.maxBytes());
            return type;
        case tk::Char:
        case tk::Nchar:
            type.base = t.is(tk::Char) ? ColumnType::Char : ColumnType::NChar;
            typeLength(type, type.base == ColumnType::Char, 1, type.maxBytes());
            return type;
        case tk::Raw:
            type.base = ColumnType::Raw;
            typeLength(type, false, 0, type.maxBytes());
            return type;
        case tk::Long:
            type.base = accept(tk::Raw) ? ColumnType::LongRaw : ColumnType::Long;
            return type;
        case tk::Clob:
            type.base = ColumnType::Clob;
            return type;
        case tk::Nclob:
            type.base = ColumnType::NClob;
            return type;
        case tk::Blob:
            type.base = ColumnType::Blob;
            return type;
        default:
            throw ora::invalidDatatype();
        }
    }

    int typeSize() { return static_cast<int>(integerLiteral(IntegerUse::TypeSize)); }

    // NUMBER [(p [, s])], NUMBER(*, s); an ANSI name without a precision
    // keeps whole numbers.
    void numberType(ColumnType &type, bool ansi)
    {
        type.base = ColumnType::Number;
        if (!accept(tk::LeftParen)) {
            type.scaleOnly = ansi;
            return;
        }
        if (accept(tk::Asterisk))
            type.scaleOnly = true;
        else
            type.precision = typeSize();
        if (accept(tk::Comma)) {
            const bool negative = accept(tk::MinusSign);
            type.scale = typeSize() * (negative ? -1 : 1);
        } else if (type.scaleOnly) {
            type.scaleOnly = false;  // NUMBER(*) is NUMBER
        }
        expectClose();
        if (!type.scaleOnly && (type.precision < 1 || type.precision > 38))
            throw ora::numericPrecisionRange();
        if (type.scale < -84 || type.scale > 127)
            throw ora::numericScaleRange();
    }

    // (n [BYTE | CHAR]), the qualifier only for the types it may follow; a
    // type with no default length needs one. `longest` is the most any
    // database allows: a national type's limit in characters also depends on
    // the national set (the executor's).
    void typeLength(ColumnType &type, bool qualified, int defaultLength, int longest)
    {
        if (!accept(tk::LeftParen)) {
            if (defaultLength == 0)
                throw ora::missingLeftParenthesis();
            type.length = defaultLength;
            return;
        }
        type.length = typeSize();
        if (qualified && accept(tk::Char)) {
            type.charSemantics = true;
            m_lengthQualified = true;
        } else if (qualified && accept(tk::Byte)) {
            m_lengthQualified = true;
        }
        expectClose();
        if (type.length < 1)
            throw ora::zeroLength();
        if (type.length > longest)
            throw ora::lengthTooLong();
    }

    // name type [DEFAULT expr] [NOT NULL | NULL | [CONSTRAINT n] PRIMARY KEY]...
    // In MODIFY the type is optional.
    ColumnSpec columnSpec(bool typeRequired)
    {
        ColumnSpec c;
        c.name = columnName();
        const Token &next = peek();
        const bool startsOption = next.is(tk::Default) || next.is(tk::Not) || next.is(tk::Null) ||
                                  next.is(tk::Constraint) || next.is(tk::Primary) || next.is(tk::Unique) ||
                                  next.is(tk::References) || next.is(tk::Check);
        if (typeRequired || (!startsOption && !atEnd() && !next.is(tk::Comma) && !next.is(tk::RightParen))) {
            m_lengthQualified = false;
            c.type = columnType();
            c.lengthSemanticsGiven = m_lengthQualified;
        }
        if (accept(tk::Default)) {
            const qsizetype from = peek().offset;
            c.defaultExpr = expression();
            // As Oracle keeps it: up to the next token, blanks included.
            c.defaultText = m_source.mid(from, peek().offset - from);
        }
        for (;;) {
            QString constraintName;
            if (accept(tk::Constraint))
                constraintName = objectName();
            if (accept(tk::Not)) {
                if (!accept(tk::Null))
                    throw ora::missingKeyword();
                c.notNull = true;
            } else if (accept(tk::Null)) {
                c.notNull = false;
            } else if (accept(tk::Primary)) {
                expect(tk::Key);
                c.inlinePrimaryKey = true;
                c.inlineConstraintName = constraintName;
            } else if (peek().is(tk::Unique) || peek().is(tk::References) || peek().is(tk::Check)) {
                ConstraintSpec k;
                k.name = constraintName;
                if (accept(tk::Unique))
                    k.kind = ConstraintSpec::Unique;
                else if (accept(tk::References))
                    references(k);
                else if (accept(tk::Check))
                    check(k);
                if (k.kind != ConstraintSpec::Check)
                    k.columns = {c.name};
                c.inlineConstraints.push_back(std::move(k));
            } else if (!constraintName.isEmpty()) {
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
        if (unit.kind == Token::Word && unit.offset == t.offset + t.length) {
            if (unit.is(tk::K))
                v *= 1024;
            else if (unit.is(tk::M))
                v *= 1024 * 1024;
            else if (unit.is(tk::G))
                v *= 1024 * 1024 * 1024;
            else
                throw ora::missingOrInvalidOption();
            ++m_pos;
        }
        return v;
    }

    StorageSpec storage()
    {
        StorageSpec s;
        for (;;) {
            if (accept(tk::Tablespace)) {
                s.tablespace = identifier(&ora::missingOrInvalidOption);
            } else if (accept(tk::Logging)) {
                s.logging = true;
            } else if (accept(tk::Nologging)) {
                s.logging = false;
            } else if (accept(tk::Storage)) {
                expectOpen();
                bool any = false;
                for (;;) {
                    if (accept(tk::Initial))
                        s.initial = sizeClause();
                    else if (accept(tk::Next))
                        s.next = sizeClause();
                    else if (accept(tk::Minextents))
                        s.minExtents = integerLiteral();
                    else if (accept(tk::Maxextents))
                        s.maxExtents = accept(tk::Unlimited) ? unlimitedExtents : integerLiteral();
                    else if (accept(tk::Pctincrease))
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
        expect(tk::On);
        s.table = ownedTable(s.owner);
        expectOpen();
        do {
            IndexKeySpec key;
            const Token &t = peek();
            if (t.kind == Token::String || t.kind == Token::Number) {
                ++m_pos;
                key.constant = t.kind == Token::String ? Value::text(t.text) : parseNumber(t.text).value_or(Value());
                key.text = m_source.mid(t.offset, t.length);
            } else {
                key.column = columnName();
                key.text = key.column;
            }
            s.keys.push_back(std::move(key));
        } while (accept(tk::Comma));
        expectClose();
        if (accept(tk::Tablespace))
            s.tablespace = identifier(&ora::missingOrInvalidOption);
        return s;
    }

    // A sequence's number as written, with its sign; its checks are the
    // executor's.
    Decimal sequenceNumber()
    {
        const bool negative = accept(tk::MinusSign);
        const Token &t = peek();
        if (t.kind != Token::Number)
            throw ora::missingOrInvalidOption();
        ++m_pos;
        const auto v = parseNumber(t.text);
        if (!v)
            throw ora::invalidNumber();
        return negative ? -v->asDecimal() : v->asDecimal();
    }

    // The clauses of CREATE SEQUENCE, or of ALTER SEQUENCE, which alone
    // takes RESTART.
    SequenceClauses sequenceClauses(bool alter)
    {
        SequenceClauses s;
        for (;;) {
            if (accept(tk::Start)) {
                expect(tk::With);
                s.start = sequenceNumber();
            } else if (alter && accept(tk::Restart)) {
                s.restart = true;
            } else if (accept(tk::Increment)) {
                expect(tk::By);
                s.increment = sequenceNumber();
            } else if (accept(tk::Minvalue)) {
                s.minValue = sequenceNumber();
            } else if (accept(tk::Maxvalue)) {
                s.maxValue = sequenceNumber();
            } else if (accept(tk::Nominvalue)) {
                s.minValue = std::optional<Decimal>();
            } else if (accept(tk::Nomaxvalue)) {
                s.maxValue = std::optional<Decimal>();
            } else if (accept(tk::Cache)) {
                s.cache = sequenceNumber();
            } else if (accept(tk::Nocache)) {
                s.cache = Decimal();
            } else if (accept(tk::Cycle) || accept(tk::Nocycle)) {
                s.cycle = m_tokens[m_pos - 1].is(tk::Cycle);
            } else if (accept(tk::Order) || accept(tk::Noorder)) {
                s.order = m_tokens[m_pos - 1].is(tk::Order);
            } else {
                break;
            }
        }
        return s;
    }

    CreateSequenceStmt createSequence()
    {
        CreateSequenceStmt s;
        s.name = ownedObject(s.owner);
        s.clauses = sequenceClauses(false);
        return s;
    }

    CreateDatabaseStmt createDatabase()
    {
        CreateDatabaseStmt s;
        if (!peek().is(tk::Character) && !peek().is(tk::National) && !atEnd())
            s.name = objectName();
        for (;;) {
            const bool national = accept(tk::National);
            if (!accept(tk::Character)) {
                if (national)
                    throw ora::missingKeyword();
                break;
            }
            expect(tk::Set);
            (national ? s.nationalSet : s.characterSet) = identifier(&ora::missingOrInvalidOption);
        }
        return s;
    }

    CreateUserStmt createUser()
    {
        CreateUserStmt s;
        s.user = objectName();
        expect(tk::Identified);
        expect(tk::By);
        const Token &t = peek();
        if (t.kind == Token::QuotedName)
            s.password = t.text;
        else if (t.kind == Token::Word)
            s.password = m_source.mid(t.offset, t.length);
        else
            throw ora::missingOrInvalidOption();
        ++m_pos;
        while (accept(tk::Default) || accept(tk::Temporary)) {
            expect(tk::Tablespace);
            (void)identifier(&ora::missingOrInvalidOption);
        }
        return s;
    }

    CreateTriggerStmt trigger(bool orReplace)
    {
        expect(tk::Trigger);
        CreateTriggerStmt s;
        s.orReplace = orReplace;
        s.name = ownedObject(s.owner);
        // The one form the stand-in runs: BEFORE INSERT ON t FOR EACH ROW.
        if (!accept(tk::Before) || !accept(tk::Insert) || !accept(tk::On))
            throw ora::invalidStatement();
        s.table = ownedTable(s.owner);
        if (!accept(tk::For) || !accept(tk::Each) || !accept(tk::Row))
            throw ora::invalidStatement();
        if (!peek().is(tk::Begin) && !peek().is(tk::Declare))
            throw ora::invalidStatement();
        const qsizetype from = peek().offset;
        s.body = m_source.mid(from, m_endToken.offset - from).trimmed();
        s.bodyValid = triggerBody(s);
        m_pos = m_end;
        return s;
    }

    // BEGIN SELECT seq.NEXTVAL INTO :NEW.col FROM DUAL; END [name];
    // or BEGIN :NEW.col := seq.NEXTVAL; END [name];
    bool triggerBody(CreateTriggerStmt &s)
    {
        if (!accept(tk::Begin))
            return false;
        auto newColumn = [&]() {
            const Token &p = peek();
            if (p.kind != Token::Parameter || p.text != QLatin1String("NEW"))
                return false;
            ++m_pos;
            if (!accept(tk::Period) || !isIdentifier(peek()))
                return false;
            s.column = take().text;
            return true;
        };
        auto nextVal = [&]() {
            if (!isIdentifier(peek()))
                return false;
            s.sequence = take().text;
            return accept(tk::Period) && accept(tk::Nextval);
        };
        if (accept(tk::Select)) {
            if (!nextVal() || !accept(tk::Into) || !newColumn() || !accept(tk::From) || !accept(tk::Dual))
                return false;
        } else {
            if (!newColumn() || !accept(tk::Assign) || !nextVal())
                return false;
        }
        if (!accept(tk::Semicolon) || !accept(tk::End))
            return false;
        if (peek().kind == Token::Word && !peek().is(tk::End))
            ++m_pos;
        return accept(tk::Semicolon) && atEnd();
    }

    Statement alter()
    {
        expect(tk::Alter);
        if (accept(tk::Session))
            return alterSession();
        if (accept(tk::Sequence))
            return alterSequence();
        if (!accept(tk::Table))
            throw ora::invalidAlterCommand();
        AlterTableStmt s;
        s.table = ownedTable(s.owner);
        if (accept(tk::Add))
            alterTableAdd(s);
        else if (accept(tk::Modify))
            alterTableModify(s);
        else if (accept(tk::Rename))
            alterTableRename(s);
        else if (accept(tk::Drop))
            alterTableDrop(s);
        else
            throw ora::invalidAlterTableOption();
        return s;
    }

    // ALTER SESSION has been read: SET parameter = value.
    Statement alterSession()
    {
        expect(tk::Set);
        AlterSessionStmt s;
        if (accept(tk::NlsDateFormat))
            s.parameter = AlterSessionStmt::DateFormat;
        else if (accept(tk::NlsLengthSemantics))
            s.parameter = AlterSessionStmt::LengthSemantics;
        else if (!accept(tk::TimeZone))
            throw ora::missingOrInvalidOption();
        if (!accept(tk::EqualSign))
            throw ora::missingOrInvalidOption();
        const Token &t = peek();
        const bool word = s.parameter == AlterSessionStmt::LengthSemantics && t.kind == Token::Word;
        if (t.kind != Token::String && !word)
            throw ora::missingOrInvalidOption();
        ++m_pos;
        s.value = t.text;
        return s;
    }

    // ALTER SEQUENCE has been read: name and at least one option, START WITH
    // only with RESTART.
    Statement alterSequence()
    {
        AlterSequenceStmt s;
        s.name = ownedObject(s.owner);
        s.clauses = sequenceClauses(true);
        const SequenceClauses &c = s.clauses;
        if (!c.start && !c.restart && !c.increment && !c.minValue && !c.maxValue && !c.cycle && !c.order &&
            !c.cache)
            throw ora::noAlterSequenceOptions();
        if (c.start && !c.restart)
            throw ora::cannotAlterStart();
        return s;
    }

    // ALTER TABLE t ADD has been read: a constraint, or columns (one, or a
    // list in parentheses).
    void alterTableAdd(AlterTableStmt &s)
    {
        if (startsConstraint()) {
            s.action = AlterTableStmt::AddConstraint;
            s.constraint = constraint();
        } else if (accept(tk::LeftParen)) {
            if (startsConstraint()) {
                s.action = AlterTableStmt::AddConstraint;
                s.constraint = constraint();
            } else {
                s.action = AlterTableStmt::AddColumns;
                do
                    s.columns.push_back(columnSpec(true));
                while (accept(tk::Comma));
            }
            expectClose();
        } else {
            s.action = AlterTableStmt::AddColumns;
            s.columns.push_back(columnSpec(true));
        }
    }

    // ALTER TABLE t MODIFY has been read: one column, or a list in parentheses.
    void alterTableModify(AlterTableStmt &s)
    {
        s.action = AlterTableStmt::ModifyColumns;
        if (accept(tk::LeftParen)) {
            do
                s.columns.push_back(columnSpec(false));
            while (accept(tk::Comma));
            expectClose();
        } else {
            s.columns.push_back(columnSpec(false));
        }
    }

    // ALTER TABLE t RENAME has been read: [COLUMN] old TO new.
    void alterTableRename(AlterTableStmt &s)
    {
        if (accept(tk::Column)) {
            s.action = AlterTableStmt::RenameColumn;
            s.names << columnName();
        } else {
            s.action = AlterTableStmt::RenameTable;
            s.names << s.table;
        }
        expect(tk::To);
        s.names << (s.action == AlterTableStmt::RenameColumn ? columnName() : objectName());
    }

    // ALTER TABLE t DROP has been read: a constraint, the primary key, or columns.
    void alterTableDrop(AlterTableStmt &s)
    {
        if (accept(tk::Constraint)) {
            s.action = AlterTableStmt::DropConstraint;
            s.names << objectName();
        } else if (accept(tk::Primary)) {
            expect(tk::Key);
            s.action = AlterTableStmt::DropPrimaryKey;
        } else if (accept(tk::Column)) {
            s.action = AlterTableStmt::DropColumns;
            s.names << columnName();
        } else if (peek().is(tk::LeftParen)) {
            s.action = AlterTableStmt::DropColumns;
            s.names = columnList();
        } else {
            throw ora::invalidAlterTableOption();
        }
    }

    Statement drop()
    {
        expect(tk::Drop);
        if (accept(tk::Table)) {
            DropTableStmt s;
            s.name = ownedTable(s.owner);
            if (accept(tk::Cascade)) {
                if (!accept(tk::Constraints))
                    throw ora::missingKeyword();
                s.cascadeConstraints = true;
            }
            accept(tk::Purge);
            return s;
        }
        auto owned = [&](auto statement) {
            statement.name = ownedObject(statement.owner);
            return statement;
        };
        if (accept(tk::Index))
            return owned(DropIndexStmt{});
        if (accept(tk::Sequence))
            return owned(DropSequenceStmt{});
        if (accept(tk::Trigger))
            return owned(DropTriggerStmt{});
        throw ora::invalidDropOption();
    }

    // --- expressions ------------------------------------------------------
    ExprPtr make(Expr::Kind kind)
    {
        if (++m_nodes > maxExpressionNodes)
            throw ora::expressionTooLarge(maxExpressionNodes);
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        return e;
    }

    // Counts one level of nesting while it lives.
    struct Nesting {
        explicit Nesting(int &depth) : m_depth(depth)
        {
            if (++m_depth > maxNesting)
                throw ora::nestingTooDeep(maxNesting);
        }
        ~Nesting() { --m_depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        int &m_depth;
    };

    ExprPtr condition() { return binary(lowestPriority); }

    // Values joined by + - || * /, as in a select item or a comparison's side.
    ExprPtr expression() { return binary(predicatePriority); }

    // Operands joined by the binary operators that bind tighter than
    // `limit`; of a condition's operators (below the predicates) only when
    // `limit` is too, as a predicate takes values and gives a condition.
    // Operators of one priority in a row make one node with its operands
    // side by side (a AND b AND c: one And of three), so that a long list
    // is neither a deep tree nor a deep recursion.
    ExprPtr binary(int limit)
    {
        const bool ofConditions = limit < predicatePriority;
        ExprPtr left = ofConditions ? notCondition() : unary();
        int chainPriority = -1;  // of the node this loop made last
        for (;;) {
            const BinaryOperator *op = binaryOperator(peek());
            if (!op || op->left <= limit || ofConditions != (op->left < predicatePriority))
                return left;
            ++m_pos;
            ExprPtr right = binary(op->right);
            if (chainPriority != op->left || left->kind != op->kind) {
                ExprPtr e = make(op->kind);
                if (op->kind == Expr::Compare)
                    e->op = op->op;
                e->args.push_back(std::move(left));
                left = std::move(e);
                chainPriority = op->left;
            }
            if (op->kind == Expr::Binary)
                left->ops.push_back(op->op);
            left->args.push_back(std::move(right));
        }
    }

    ExprPtr notCondition()
    {
        if (accept(tk::Not)) {
            const Nesting guard(m_depth);
            ExprPtr e = make(Expr::Not);
            e->args.push_back(notCondition());
            return e;
        }
        return predicate();
    }

    // A value, and what one comparison or IS, IN, LIKE or BETWEEN says of it.
    ExprPtr predicate()
    {
        if (accept(tk::Exists)) {
            expectOpen();
            ExprPtr e = make(Expr::Exists);
            e->subquery = std::make_shared<SelectStmt>(select());
            expectClose();
            return e;
        }
        ExprPtr left = expression();
        if (const BinaryOperator *op = binaryOperator(peek()); op && op->left == predicatePriority) {
            ++m_pos;
            ExprPtr e = make(op->kind);
            e->op = op->op;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            return e;
        }
        if (accept(tk::Is)) {
            ExprPtr e = make(Expr::IsNull);
            e->negated = accept(tk::Not);
            if (!accept(tk::Null))
                throw ora::missingKeyword();
            e->args.push_back(std::move(left));
            return e;
        }
        const bool negated =
            peek().is(tk::Not) && (peek(1).is(tk::In) || peek(1).is(tk::Like) || peek(1).is(tk::Between));
        if (negated)
            ++m_pos;
        if (accept(tk::In))
            return inList(std::move(left), negated);
        if (accept(tk::Like)) {
            ExprPtr e = make(Expr::Like);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            if (accept(tk::Escape))
                e->args.push_back(expression());
            return e;
        }
        if (accept(tk::Between)) {
            ExprPtr e = make(Expr::Between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            expect(tk::And);
            e->args.push_back(expression());
            return e;
        }
        return left;
    }

    // IN has been read: (values) or (subquery).
    ExprPtr inList(ExprPtr left, bool negated)
    {
        ExprPtr e = make(Expr::InList);
        e->negated = negated;
        e->args.push_back(std::move(left));
        expectOpen();
        if (peek().is(tk::Select)) {
            ExprPtr sub = make(Expr::Subquery);
            sub->subquery = std::make_shared<SelectStmt>(select());
            e->args.push_back(std::move(sub));
        } else {
            do
                e->args.push_back(expression());
            while (accept(tk::Comma));
            if (e->args.size() - 1 > maxListExpressions)
                throw ora::tooManyListExpressions();
        }
        expectClose();
        return e;
    }

    // A select item's heading: its text upper-cased without blanks, as Oracle
    // names an unaliased expression column.
    QString heading(qsizetype from, qsizetype to) const
    {
        QString compact;
        bool quoted = false;
        for (QChar c : QStringView(m_source).mid(from, to - from)) {
            if (c == u'\'')
                quoted = !quoted;
            if (!quoted && c.isSpace())
                continue;
            compact += quoted ? c : c.toUpper();
        }
        return compact;
    }

    ExprPtr unary()
    {
        if (accept(tk::MinusSign)) {
            const Nesting guard(m_depth);
            ExprPtr inner = unary();
            if (inner->kind == Expr::Literal && inner->value.isNumber()) {
                inner->value = negated(inner->value);
                return inner;
            }
            ExprPtr e = make(Expr::Negate);
            e->args.push_back(std::move(inner));
            return e;
        }
        if (accept(tk::PlusSign)) {
            const Nesting guard(m_depth);
            return unary();
        }
        return primary();
    }

    ExprPtr primary()
    {
        const Token &t = peek();
        // Whatever holds expressions of its own is one level deeper.
        const bool compound = t.is(tk::LeftParen) || t.is(tk::Case) || peek(1).is(tk::LeftParen);
        std::optional<Nesting> guard;
        if (compound)
            guard.emplace(m_depth);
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
            const QChar quote = m_source.at(t.offset);
            e->declaredType = quote == u'N' || quote == u'n' ? ColumnType::NChar : ColumnType::Char;
            return e;
        }
        if (t.kind == Token::Parameter)
            throw ora::variablesNotBound();
        if (accept(tk::Null))
            return make(Expr::Literal);
        if (accept(tk::Sysdate))
            return make(Expr::Sysdate);
        if (accept(tk::User))
            return make(Expr::CurrentUser);
        if (accept(tk::Rownum))
            return make(Expr::RowNum);
        if (accept(tk::Case))
            return caseExpression();
        if (accept(tk::LeftParen)) {
            ExprPtr e;
            if (peek().is(tk::Select)) {
                e = make(Expr::Subquery);
                e->subquery = std::make_shared<SelectStmt>(select());
            } else {
                e = condition();
            }
            expectClose();
            return e;
        }
        if ((t.is(tk::Count) || t.is(tk::Max) || t.is(tk::Min) || t.is(tk::Sum)) && peek(1).is(tk::LeftParen))
            return aggregate();
        if (isIdentifier(t))
            return named();
        throw ora::missingExpression();
    }

    // CASE has been read: [operand] WHEN .. THEN .. [ELSE ..] END.
    ExprPtr caseExpression()
    {
        ExprPtr e = make(Expr::Case);
        if (!peek().is(tk::When)) {
            e->hasOperand = true;
            e->args.push_back(expression());
        }
        if (!peek().is(tk::When))
            throw ora::missingKeyword();
        while (accept(tk::When)) {
            e->args.push_back(e->hasOperand ? expression() : condition());
            expect(tk::Then);
            e->args.push_back(expression());
        }
        e->args.push_back(accept(tk::Else) ? expression() : make(Expr::Literal));
        expect(tk::End);
        return e;
    }

    // COUNT(*), or COUNT, MAX, MIN or SUM of one value.
    ExprPtr aggregate()
    {
        const Token &t = take();
        ++m_pos;
        if (t.is(tk::Count) && accept(tk::Asterisk)) {
            expectClose();
            return make(Expr::CountStar);
        }
        ExprPtr e = make(Expr::Aggregate);
        e->name = t.text;
        e->args.push_back(expression());
        expectClose();
        return e;
    }

    // What an identifier begins: a function's call, SESSIONTIMEZONE, a
    // sequence's NEXTVAL or CURRVAL, or a column.
    ExprPtr named()
    {
        const Token &t = take();
        if (t.kind == Token::Word && accept(tk::LeftParen)) {
            ExprPtr e = make(Expr::Function);
            e->name = t.text;
            if (!peek().is(tk::RightParen)) {
                do
                    e->args.push_back(expression());
                while (accept(tk::Comma));
            }
            expectClose();
            return e;
        }
        if (t.is(tk::Sessiontimezone))
            return make(Expr::SessionTimeZone);
        if (t.text.size() > maxIdentifierLength)
            throw ora::identifierTooLong();
        ExprPtr e;
        if (!accept(tk::Period)) {
            e = make(Expr::Column);
        } else if (accept(tk::Nextval) || accept(tk::Currval)) {
            e = make(m_tokens[m_pos - 1].is(tk::Nextval) ? Expr::NextVal : Expr::CurrVal);
        } else {
            e = make(Expr::Column);
            e->qualifier = t.text;
            e->name = columnName();
            return e;
        }
        e->name = t.text;
        return e;
    }

    const QString &m_source;
    const std::vector<Token> &m_tokens;
    std::size_t m_pos;
    std::size_t m_end;
    Token m_endToken;
    int m_depth = 0;
    int m_nodes = 0;
    bool m_lengthQualified = false;  // the last text type's length said BYTE or CHAR
};

} // namespace

bool startsTrigger(const std::vector<Token> &tokens, std::size_t begin)
{
    auto at = [&](std::size_t i, tk::Code code) { return begin + i < tokens.size() && tokens[begin + i].is(code); };
    return at(0, tk::Create) && (at(1, tk::Trigger) || (at(1, tk::Or) && at(2, tk::Replace) && at(3, tk::Trigger)));
}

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
        for (std::size_t i = 0; i < end; ++i)
            if (tokens[i].is(tk::Semicolon))
                throw ora::invalidCharacter();
    }
    return parseTokens(text, tokens, 0, end);
}

ExprPtr parseCondition(const QString &text)
{
    const std::vector<Token> tokens = tokenize(text);
    return Parser(text, tokens, 0, tokens.size() - 1).wholeCondition();
}

} // namespace dbu::emulator
