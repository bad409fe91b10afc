#include "emulator/session/SqlConsole.h"

#include "emulator/session/EmulatorSession.h"
#include "emulator/session/ConsoleInput.h"
#include "emulator/sql/Parser.h"
#include "emulator/storage/RedoLog.h"
#include "emulator/values/Value.h"
#include "engine/Counted.h"
#include "engine/DbError.h"

#include <QIODevice>
#include <QStringList>
#include <QBuffer>
#include <QTextStream>

#include <optional>

namespace dbu::emulator {

namespace {

// One line of output, whatever the message holds.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

enum class Outcome { Rows, Count, Ok };

Outcome outcomeOf(const Token &first)
{
    if (first.is(tk::Select) || first.is(tk::LeftParen))
        return Outcome::Rows;
    if (first.is(tk::Insert) || first.is(tk::Update) || first.is(tk::Delete))
        return Outcome::Count;
    return Outcome::Ok;
}

// Runs one statement and prints its outcome; false when it failed.
bool runStatement(EmulatorSession &session, const QString &text, Outcome outcome, QTextStream &out)
{
    session.setText(text);
    try {
        if (outcome == Outcome::Rows) {
            session.open();
            out << session.headings().join(u'\t') << '\n';
            std::int64_t rows = 0;
            for (; !session.eof(); session.next(), ++rows)
                out << session.rowText().join(u'\t') << '\n';
            session.close();
            out << "-- " << counted(rows, "row", "rows") << '\n';
        } else {
            session.execute();
            if (outcome == Outcome::Count)
                out << "-- " << counted(session.rowsAffected(), "row", "rows") << '\n';
            else
                out << "-- ok\n";
        }
        return true;
    } catch (const DbError &e) {
        session.close();
        out << oneLine(e.message()) << '\n';
        return false;
    }
}

QString numbersText(const std::vector<Decimal> &numbers)
{
    QStringList parts;
    for (const Decimal &n : numbers)
        parts << n.toPlainText();
    return parts.join(u' ');
}

// What a record took or moved beside its statement.
QString drawsText(const RedoRecord &r)
{
    QStringList parts;
    if (r.date)
        parts << QStringLiteral("its SYSDATE: %1").arg(formatDate(*r.date));
    if (!r.numbers.empty())
        parts << QStringLiteral("its sequence numbers: ") + numbersText(r.numbers);
    for (const SequencePosition &p : r.sequences)
        parts << QStringLiteral("%1 next %2%3")
                     .arg(p.name)
                     .arg(p.next.toPlainText())
                     .arg(p.current ? QStringLiteral(" current %1").arg(p.current->toPlainText()) : QString());
    return parts.join(QStringLiteral("; "));
}

} // namespace

ConsoleStatus runInput(EmulatorSession &session, QIODevice &in, QTextStream &out, bool terminal)
{
    session.setParamCheck(false);
    ConsoleInput input;
    bool failed = false;
    for (;;) {
        while (std::optional<ConsoleInput::Piece> p = input.next()) {
            switch (p->kind) {
            case ConsoleInput::Piece::Statement:
                failed = !runStatement(session, p->text, outcomeOf(p->first), out) || failed;
                break;
            case ConsoleInput::Piece::Refused:
            case ConsoleInput::Piece::Unfinished:
            case ConsoleInput::Piece::TooLong:
                out << oneLine(p->error) << '\n';
                failed = true;
                break;
            }
            out.flush();
            if (p->kind == ConsoleInput::Piece::TooLong)
                return SomeFailed;
        }
        if (terminal) {
            out << (input.idle() ? "SQL> " : "   > ");
            out.flush();
        }
        // Each line whole, as its bytes: the input's end gives none.
        QByteArray line = in.readLine();
        if (line.isEmpty())
            break;
        if (!line.endsWith('\n'))
            line += '\n';
        input.addLine(line);
    }
    if (terminal)
        out << '\n';
    input.endInput();
    while (std::optional<ConsoleInput::Piece> p = input.next()) {
        out << oneLine(p->error) << '\n';
        failed = true;
    }
    out.flush();
    return failed ? SomeFailed : AllSucceeded;
}

ConsoleStatus runScript(EmulatorSession &session, const QString &script, QTextStream &out)
{
    QByteArray bytes = script.toUtf8();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return runInput(session, in, out, false);
}

ConsoleStatus listRedoLog(const QString &path, QTextStream &out, QTextStream &err)
{
    std::optional<RedoLog::Contents> log;
    try {
        log = RedoLog::scan(path);
    } catch (const DbError &e) {
        err << "dbupdate-sql: " << oneLine(e.message()) << '\n';
        return CannotOpen;
    }
    if (!log) {
        err << "dbupdate-sql: the redo log \"" << path << "\" does not exist\n";
        return CannotOpen;
    }
    out << "-- redo log \"" << path << "\": it extends the dump of digest " << log->base
        << (log->generation.isEmpty() ? QString() : QStringLiteral("; generation ") + log->generation) << '\n';
    out << "-- a statement that drew SYSDATE or sequence numbers draws new ones when run again\n";
    auto damage = [&] {
        out << "-- record " << log->damage->record << ": damaged at byte " << log->damage->offset << ", it "
            << log->damage->what << '\n';
    };
    // The damaged record is named where it stood: before the first record
    // after it, else at the end.
    bool damageDue = log->damage.has_value();
    for (std::size_t i = 0; i < log->records.size(); ++i) {
        const RedoRecord &r = log->records[i];
        const int number = log->numbers[i];
        if (damageDue && log->damage->record < number) {
            damage();
            damageDue = false;
        }
        if (!r.checkpoint.isEmpty()) {
            out << "-- record " << number << ": a checkpoint: the records before it are in the dump of digest "
                << r.checkpoint << '\n';
            continue;
        }
        const QString draws = drawsText(r);
        out << "-- record " << number << (draws.isEmpty() ? QString() : QStringLiteral(" (") + draws + u')')
            << (r.statement.isEmpty() ? QStringLiteral(": sequences moved without a statement") : QString()) << '\n';
        if (!r.statement.isEmpty()) {
            const bool block = startsTrigger(tokenize(r.statement), 0);
            out << r.statement << (block ? "\n/\n" : ";\n");
        }
    }
    if (damageDue)
        damage();
    if (log->unchecked)
        out << "-- record " << log->unchecked->record << ": at byte " << log->unchecked->offset
            << ", complete by its length, it " << log->unchecked->what
            << ": it may be a change whose writing never completed, or a durable one damaged since. The next open "
               "copies the log, byte for byte, to \""
            << path << ".unchecked-<time>\" and then drops the record\n";
    else if (log->tornTailAt)
        out << "-- torn tail at byte " << *log->tornTailAt
            << ": a record whose writing never completed, dropped when the log is replayed\n";
    out.flush();
    return log->damage ? SomeFailed : AllSucceeded;
}

int sqlConsole(const QStringList &arguments, QIODevice &in, QTextStream &out, QTextStream &err, bool terminal)
{
    const QString usage = QStringLiteral(
        "usage: dbupdate-sql [--read-only] DUMP\n"
        "       dbupdate-sql --redo-log FILE\n"
        "Runs the SQL statements read from standard input on the stand-in's database file DUMP,\n"
        "as its owner, each as soon as it is complete: a statement ends with ';', a trigger with\n"
        "a line holding only '/'. Input that ends inside a statement does not run it.\n"
        "--read-only never writes anything; it shows the database as committed, and a change fails.\n"
        "--redo-log lists the records of a redo log as a script, without changing any file.\n"
        "Exit status: 0 every statement succeeded (the log is intact), 1 some failed or were not run\n"
        "(the log is damaged), 2 the database or the log could not be opened.\n");
    bool readOnly = false;
    bool redoLog = false;
    QString path;
    for (const QString &a : arguments) {
        if (a == QLatin1String("--read-only") && !readOnly) {
            readOnly = true;
        } else if (a == QLatin1String("--redo-log") && !redoLog) {
            redoLog = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << usage;
            return AllSucceeded;
        } else if (path.isEmpty() && !a.startsWith(u'-')) {
            path = a;
        } else {
            err << usage;
            return CannotOpen;
        }
    }
    if (path.isEmpty() || (redoLog && readOnly)) {
        err << usage;
        return CannotOpen;
    }
    if (redoLog)
        return listRedoLog(path, out, err);
    EmulatorSession session;
    try {
        session.connectAsOwner(path, readOnly);
    } catch (const DbError &e) {
        err << "dbupdate-sql: " << oneLine(e.message()) << '\n';
        return CannotOpen;
    }
    const ConsoleStatus status = runInput(session, in, out, terminal);
    try {
        session.finish();
    } catch (const DbError &e) {
        err << "dbupdate-sql: " << oneLine(e.message()) << '\n';
        return SomeFailed;
    }
    return status;
}

} // namespace dbu::emulator
