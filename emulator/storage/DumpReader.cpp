// Reads a dump back into a database: statement by statement, in pieces so
// that a large file never sits in memory whole, naming the file and the line
// of any fault and leaving the file untouched.

#include "emulator/storage/DumpReader.h"

#include "emulator/storage/Checkpoint.h"
#include "emulator/storage/DumpWriter.h"
#include "emulator/execution/Executor.h"
#include "emulator/sql/Lexer.h"
#include "emulator/storage/NativeFile.h"
#include "emulator/sql/Parser.h"
#include "emulator/sql/ScriptReader.h"
#include "engine/DbError.h"
#include "engine/Progress.h"

#include <QStringDecoder>

#include <optional>

namespace dbu::emulator {

namespace {

DbError damaged(const QString &origin, int line, const QString &what)
{
    return DbError(QStringLiteral("The database file \"%1\" is damaged at line %2: %3").arg(origin).arg(line).arg(what),
                   DbCause::FileDamaged);
}

// The last line with text, for the trailer check.
QString lastLine(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype nl = trimmed.lastIndexOf(u'\n');
    return trimmed.mid(nl + 1).trimmed();
}

// True when the bytes end in the middle of a UTF-8 sequence.
bool endsInsideCharacter(const QByteArray &tail)
{
    for (qsizetype i = tail.size() - 1, back = 1; i >= 0; --i, ++back) {
        const auto b = static_cast<unsigned char>(tail[i]);
        if ((b & 0xC0) == 0x80)
            continue;  // a continuation byte
        const qsizetype length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        return back < length;
    }
    return false;
}

int lineCount(const QString &text) { return static_cast<int>(text.count(u'\n')) + 1; }

// The dump's own row form, INSERT INTO T(A,B) VALUES(literal,...), read
// without building a statement tree; nullopt for anything else, which then
// takes the general way.
struct RowInsert {
    QString table;
    QStringList columns;
    std::vector<Value> values;
};

std::optional<RowInsert> plainInsert(const std::vector<Token> &t)
{
    std::size_t i = 0;
    const std::size_t end = t.size() - 1;
    auto accept = [&](tk::Code code) { return i < end && t[i].is(code) && ++i; };
    auto name = [&](QString &out) {
        if (i >= end || !(t[i].kind == Token::QuotedName || (t[i].kind == Token::Word && !isReserved(t[i].code))) ||
            t[i].text.size() > 128)
            return false;
        out = t[i++].text;
        return true;
    };
    RowInsert r;
    if (!accept(tk::Insert) || !accept(tk::Into) || !name(r.table) || !accept(tk::LeftParen))
        return std::nullopt;
    do {
        QString c;
        if (!name(c))
            return std::nullopt;
        r.columns << c;
    } while (accept(tk::Comma));
    if (!accept(tk::RightParen) || !accept(tk::Values) || !accept(tk::LeftParen))
        return std::nullopt;
    do {
        const bool negative = accept(tk::MinusSign);
        if (i >= end)
            return std::nullopt;
        const Token &v = t[i];
        if (v.kind == Token::Number) {
            auto n = parseNumber(v.text);
            if (!n)
                return std::nullopt;
            r.values.push_back(negative ? negated(*n) : *n);
            ++i;
        } else if (negative) {
            return std::nullopt;
        } else if (v.kind == Token::String) {
            r.values.push_back(Value::text(v.text));
            ++i;
        } else if (v.is(tk::Null)) {
            r.values.emplace_back();
            ++i;
        } else if (v.kind == Token::Word && v.text == QLatin1String("TO_DATE") && i + 5 < end &&
                   t[i + 1].is(tk::LeftParen) && t[i + 2].kind == Token::String && t[i + 3].is(tk::Comma) &&
                   t[i + 4].kind == Token::String &&
                   t[i + 4].text == QLatin1String("YYYY-MM-DD HH24:MI:SS") && t[i + 5].is(tk::RightParen)) {
            const auto d = parseDate(t[i + 2].text);
            if (!d)
                return std::nullopt;
            r.values.push_back(Value::date(*d));
            i += 6;
        } else {
            return std::nullopt;
        }
    } while (accept(tk::Comma));
    if (!accept(tk::RightParen) || i != end)
        return std::nullopt;
    return r;
}

} // namespace

namespace {

// Runs a script piece by piece, so that a large dump is never held whole as
// text beside its database. Each piece ends at a line's end; a statement
// cut off at a piece's end waits for the next one.
class ScriptLoad {
public:
    explicit ScriptLoad(QString origin) : m_origin(std::move(origin)) {}

    // Takes more text; `last`: the script ends with it.
    void add(const QString &text, bool last)
    {
        m_pending += text;
        if (m_first) {
            if (m_pending.size() < qsizetype(sizeof dumpHeader) && !last)
                return;
            m_first = false;
            if (m_pending.startsWith(QChar(0xFEFF)))
                m_pending.remove(0, 1);
            m_hasHeader = m_pending.startsWith(QLatin1String(dumpHeader));
        }
        if (last) {
            finish();
            return;
        }
        if (m_pending.size() < m_pieceSize)
            return;
        const qsizetype cut = m_pending.lastIndexOf(u'\n') + 1;
        if (cut == 0)
            return;
        const qsizetype used = run(m_pending.left(cut), false);
        if (used == 0)
            m_pieceSize = m_pending.size() * 2;  // one statement longer than a piece
        consume(used);
    }

    Database result()
    {
        if (m_db.user.isEmpty())
            throw DbError(QStringLiteral("The database file \"%1\" names no user (CREATE USER … IDENTIFIED BY …)")
                              .arg(m_origin),
                          DbCause::FileDamaged);
        // System constraint names continue after the highest one in use.
        for (const auto &[name, t] : m_db.tables)
            for (const Constraint &c : t.constraints)
                if (c.name.startsWith(QLatin1String("SYS_C")))
                    m_db.systemNames = std::max(m_db.systemNames, c.name.mid(5).toInt());
        m_db.changed = false;
        return std::move(m_db);
    }

private:
    void finish()
    {
        const QString end = m_pending.trimmed().isEmpty() ? m_lastLine : lastLine(m_pending);
        if (m_hasHeader && end != QLatin1String(dumpTrailer))
            throw damaged(m_origin, m_lines + lineCount(m_pending.trimmed()) - (m_pending.trimmed().isEmpty() ? 1 : 0),
                          QStringLiteral("the file ends before its last line"));
        run(m_pending, true);
        m_pending.clear();
    }

    void consume(qsizetype used)
    {
        const QString done = m_pending.left(used);
        m_lines += static_cast<int>(done.count(u'\n'));
        if (!done.trimmed().isEmpty())
            m_lastLine = lastLine(done);
        m_pending.remove(0, used);
    }

    // Runs the statements of `text`; returns how much of it they took. Only
    // the last piece may end in the middle of a statement.
    qsizetype run(const QString &text, bool last)
    {
        ScriptReader reader(text);
        std::vector<Token> tokens;
        qsizetype used = 0;
        for (;;) {
            try {
                if (!reader.next(tokens))
                    return text.size();
            } catch (const DbError &e) {
                if (!last)
                    return used;
                throw damaged(m_origin, m_lines + reader.line(), e.message());
            }
            const bool block = reader.block();
            const int line = m_lines + tokens.front().line;
            if (tokens.back().kind == Token::End) {
                if (!last)
                    return used;
                throw damaged(m_origin, line,
                              block ? QStringLiteral("the trigger is not ended by a line holding only \"/\"")
                                    : QStringLiteral("the statement is not ended by \";\""));
            }
            try {
                if (auto row = plainInsert(tokens)) {
                    m_executor.insertValues(row->table, row->columns, std::move(row->values));
                } else {
                    Statement st = parseTokens(text, tokens, 0, tokens.size() - 1);
                    m_executor.execute(st);
                }
            } catch (const DbError &e) {
                throw damaged(m_origin, line, e.message());
            }
            used = tokens.back().offset + tokens.back().length;
        }
    }

    QString m_origin;
    Database m_db;
    Executor m_executor{m_db, Executor::Mode::Load};
    QString m_pending;
    qsizetype m_pieceSize = 1 << 20;
    int m_lines = 0;  // lines before m_pending
    QString m_lastLine;
    bool m_first = true;
    bool m_hasHeader = false;
};

} // namespace

Database loadScript(const QString &text, const QString &origin)
{
    ScriptLoad load(origin);
    load.add(text, true);
    return load.result();
}

Database loadDump(const QString &path, QByteArray *digest)
{
    const native::FileFacts facts = native::facts(path);
    if (facts.kind == native::FileFacts::Missing)
        throw DbError(QStringLiteral("The database file \"%1\" does not exist").arg(path), DbCause::FileMissing);
    if (facts.kind != native::FileFacts::Regular)
        throw DbError(QStringLiteral("The database file \"%1\" cannot be read: %2")
                          .arg(path, facts.kind == native::FileFacts::Folder ? QStringLiteral("it is a folder")
                                                                             : QStringLiteral("it is not a regular file")));
    native::File file(path, native::File::Mode::Read);
    QStringDecoder decoder(QStringDecoder::Utf8);
    DumpDigest hash;
    ScriptLoad load(path);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QByteArray tail;  // the last bytes read, for a character cut off at the end
    std::int64_t read = 0;
    for (std::int64_t n; (n = file.read(buffer.data(), buffer.size())) > 0;) {
        const QByteArrayView piece(buffer.constData(), static_cast<qsizetype>(n));
        hash.add(piece);
        const QString text = decoder.decode(piece);
        if (decoder.hasError())
            throw DbError(QStringLiteral("The database file \"%1\" is not UTF-8 text").arg(path), DbCause::FileDamaged);
        tail = (tail + piece.last(std::min<qsizetype>(4, piece.size())).toByteArray()).right(4);
        load.add(text, false);
        read += n;
        progress::bytesRead(read, facts.size);
    }
    if (endsInsideCharacter(tail))
        throw DbError(QStringLiteral("The database file \"%1\" is not UTF-8 text").arg(path), DbCause::FileDamaged);
    load.add(QString(), true);
    Database db = load.result();
    if (digest)
        *digest = hash.result();
    return db;
}

} // namespace dbu::emulator
