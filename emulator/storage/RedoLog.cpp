// The redo log beside a dump: each change a checked frame of its log's
// generation, so a torn tail or an earlier log's bytes are never replayed.

#include "emulator/storage/RedoLog.h"

#include "engine/DbError.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace dbu::emulator {

namespace {

const QByteArray header = "-- redo log of the embedded stand-in; it extends the dump of digest ";
const QByteArray generationMark = "; generation ";

QByteArray md5Hex16(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(16);
}

// The check of a frame binds its length and generation to its payload; the
// earlier format checked the payload alone.
QByteArray check(const QByteArray &generation, QByteArrayView payload)
{
    if (generation.isEmpty())
        return md5Hex16(payload.toByteArray());
    QByteArray bound = QByteArray::number(payload.size()) + ' ' + generation + '\n';
    bound.append(payload);
    return md5Hex16(bound);
}

QByteArray frame(const QByteArray &payload, const QByteArray &generation)
{
    const QByteArray g = generation.isEmpty() ? QByteArray() : generation + ' ';
    return "R " + QByteArray::number(payload.size()) + ' ' + g + check(generation, payload) + '\n' +
           payload + '\n';
}

QByteArray encode(const RedoRecord &r)
{
    QByteArray p;
    if (r.date)
        p += "date " + QByteArray::number(static_cast<qlonglong>(*r.date)) + '\n';
    if (!r.numbers.empty()) {
        p += "numbers";
        for (const Decimal &n : r.numbers)
            p += ' ' + n.toPlainText().toLatin1();
        p += '\n';
    }
    for (const SequencePosition &s : r.sequences) {
        p += "sequence " + s.next.toPlainText().toLatin1() + ' ' +
             (s.current ? s.current->toPlainText().toLatin1() : QByteArray("-")) + ' ' +
             s.name.toUtf8() + '\n';
    }
    if (!r.checkpoint.isEmpty())
        p += "checkpoint " + r.checkpoint;
    if (!r.statement.isEmpty())
        p += "exec " + r.statement.toUtf8();
    return p;
}

std::optional<std::int64_t> number(const QByteArray &text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

// A sequence's number: an integer in plain decimal notation, of any size
// (earlier logs wrote 64-bit ones the same way).
std::optional<Decimal> integer(const QByteArray &text)
{
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,40}$"));
    const QString t = QString::fromLatin1(text);
    if (!form.match(t).hasMatch())
        return std::nullopt;
    return Decimal::parse(t);
}

// A payload whose checksum matched; nullopt when its lines are not ours.
std::optional<RedoRecord> decode(const QByteArray &p)
{
    RedoRecord r;
    qsizetype at = 0;
    while (at < p.size()) {
        if (p.mid(at).startsWith("exec ")) {
            r.statement = QString::fromUtf8(p.mid(at + 5));
            return r;
        }
        qsizetype end = p.indexOf('\n', at);
        if (end < 0)
            end = p.size();
        const QByteArray line = p.mid(at, end - at);
        at = end + 1;
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space), rest = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "checkpoint") {
            r.checkpoint = rest;
            if (rest.isEmpty() || at < p.size())
                return std::nullopt;
        } else if (key == "date") {
            r.date = number(rest);
            if (!r.date)
                return std::nullopt;
        } else if (key == "numbers") {
            for (const QByteArray &n : rest.split(' ')) {
                const auto v = integer(n);
                if (!v)
                    return std::nullopt;
                r.numbers.push_back(*v);
            }
        } else if (key == "sequence") {
            const QList<QByteArray> f = rest.split(' ');
            if (f.size() < 3)
                return std::nullopt;
            SequencePosition s;
            const auto next = integer(f[0]);
            if (!next)
                return std::nullopt;
            s.next = *next;
            if (f[1] != "-") {
                s.current = integer(f[1]);
                if (!s.current)
                    return std::nullopt;
            }
            s.name = QString::fromUtf8(rest.mid(f[0].size() + f[1].size() + 2));
            r.sequences.push_back(s);
        } else {
            return std::nullopt;
        }
    }
    return r;
}

// "1-3, 5" for a list of record numbers.
QString numbersText(const std::vector<int> &numbers)
{
    QStringList parts;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        parts << (i == j ? QString::number(numbers[i]) : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

struct Frame {
    enum Kind { Valid, Invalid, Unreadable } kind = Invalid;
    RedoRecord record;
    qsizetype end = 0;
    QString what;
    // Its frame line reads and the payload it declares is there, closed by
    // its line feed: complete by its length, whatever its check says.
    bool complete = false;
};

// The frame at `at` of a log of generation `generation`.
Frame frameAt(const QByteArray &bytes, qsizetype at, const QByteArray &generation)
{
    Frame f;
    f.what = QStringLiteral("has no valid frame");
    const qsizetype lineEnd = bytes.indexOf('\n', at);
    if (lineEnd < 0)
        return f;
    const QList<QByteArray> fields = bytes.mid(at, lineEnd - at).split(' ');
    const qsizetype expected = generation.isEmpty() ? 3 : 4;
    if (fields.size() != expected || fields[0] != "R")
        return f;
    bool ok = false;
    const qlonglong declared = fields[1].toLongLong(&ok);
    if (!ok || declared < 0 || fields[1] != QByteArray::number(declared))
        return f;
    const qsizetype payloadAt = lineEnd + 1;
    if (declared >= bytes.size() - payloadAt) {
        f.what = QStringLiteral("is cut off");
        return f;
    }
    const auto length = static_cast<qsizetype>(declared);
    if (bytes.at(payloadAt + length) != '\n')
        return f;
    f.complete = true;
    if (!generation.isEmpty() && fields[2] != generation) {
        f.what = QStringLiteral("is of another log");
        return f;
    }
    const QByteArrayView payload = QByteArrayView(bytes).sliced(payloadAt, length);
    if (check(generation, payload) != fields.back()) {
        f.what = QStringLiteral("does not match its checksum");
        return f;
    }
    auto record = decode(payload.toByteArray());
    if (!record) {
        f.kind = Frame::Unreadable;
        f.what = QStringLiteral("cannot be read");
        return f;
    }
    f.kind = Frame::Valid;
    f.record = std::move(*record);
    f.end = payloadAt + length + 1;
    return f;
}

// The next frame after `from` that checks; -1 when none does.
qsizetype nextValidFrame(const QByteArray &bytes, qsizetype from, const QByteArray &generation)
{
    for (qsizetype p = bytes.indexOf("\nR ", from); p >= 0; p = bytes.indexOf("\nR ", p + 1))
        if (frameAt(bytes, p + 1, generation).kind == Frame::Valid)
            return p + 1;
    return -1;
}

QByteArray readAll(const QString &path)
{
    native::File file(path, native::File::Mode::Read);
    QByteArray bytes;
    char buffer[1 << 16];
    for (std::int64_t n; (n = file.read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<qsizetype>(n));
    return bytes;
}

QByteArray newGeneration()
{
    return QByteArray::number(static_cast<qulonglong>(QRandomGenerator::system()->generate64()), 16)
        .rightJustified(16, '0');
}

// A complete new log at `path`: written beside, synced, renamed into place,
// over the file there (when `over`) or only where no file has the name.
std::optional<native::File> createLog(const QString &path, const QByteArray &first, bool over)
{
    const auto write = [&](native::File &file) {
        file.append(first);
        file.sync();
    };
    if (over)
        native::replaceWithNew(path, write);
    else if (!native::writeWhereFree(path, write))
        return std::nullopt;
    return native::File(path, native::File::Mode::ReadWrite);
}

QByteArray headerOf(const QByteArray &base, const QByteArray &generation)
{
    return header + base + generationMark + generation + '\n';
}

} // namespace

std::optional<RedoLog::Contents> RedoLog::scan(const QString &path, std::int64_t limit)
{
    if (native::facts(path).kind == native::FileFacts::Missing)
        return std::nullopt;
    QByteArray bytes = readAll(path);
    if (limit >= 0)
        bytes.truncate(static_cast<qsizetype>(limit));
    Contents c;
    c.size = bytes.size();
    const qsizetype headerEnd = bytes.indexOf('\n');
    if (headerEnd < 0 || !bytes.startsWith(header)) {
        // A log of the earlier format cut off while its header was written
        // holds no record.
        if (header.startsWith(bytes.left(header.size())) && headerEnd < 0)
            return c;
        throw DbError(QStringLiteral("The redo log \"%1\" is damaged: its first line is not the header of a redo log")
                          .arg(path), DbCause::FileDamaged);
    }
    const QByteArray rest = bytes.mid(header.size(), headerEnd - header.size());
    const qsizetype mark = rest.indexOf(generationMark);
    c.base = mark < 0 ? rest : rest.left(mark);
    c.generation = mark < 0 ? QByteArray() : rest.mid(mark + generationMark.size());
    if (c.base.isEmpty() || (mark >= 0 && c.generation.isEmpty()))
        throw DbError(QStringLiteral("The redo log \"%1\" is damaged: its header names no dump").arg(path), DbCause::FileDamaged);
    qsizetype at = headerEnd + 1;
    int number = 0;
    while (at < bytes.size()) {
        ++number;
        Frame f = frameAt(bytes, at, c.generation);
        if (f.kind == Frame::Valid) {
            c.records.push_back(std::move(f.record));
            c.numbers.push_back(number);
            at = f.end;
            continue;
        }
        // A torn tail has nothing valid after it: it was being appended when
        // the process or the machine stopped. Anything else is a damaged
        // record. (A foreign log is Storage's to tell, by its base.)
        const qsizetype next = nextValidFrame(bytes, at, c.generation);
        if (next < 0 && f.kind == Frame::Invalid) {
            c.tornTailAt = at;
            if (f.complete)
                c.unchecked = Damage{number, at, f.what};
            break;
        }
        if (!c.damage)
            c.damage = Damage{number, at, f.what};
        if (next < 0)
            break;
        at = next;
    }
    return c;
}

std::optional<RedoLog::Contents> RedoLog::read(const QString &path, const QString &dumpPath, std::int64_t limit)
{
    auto c = scan(path, limit);
    if (!c || !c->damage)
        return c;
    std::vector<int> before, after;
    for (int n : c->numbers)
        (n < c->damage->record ? before : after).push_back(n);
    throw DbError(QStringLiteral("The redo log \"%1\" is damaged: record %2 %3, and a valid record of the same log "
                                 "follows it. Valid records: %4 before it, %5 after it. The log holds changes not "
                                 "yet in the database file: keep both files as they are, \"%6\" and \"%1\" (a copy "
                                 "of each for support); dbupdate-sql --redo-log \"%1\" lists the records.")
                      .arg(path)
                      .arg(c->damage->record)
                      .arg(c->damage->what, numbersText(before), numbersText(after), dumpPath), DbCause::FileDamaged);
}

QString RedoLog::keepCopy(const QString &path)
{
    const QByteArray bytes = readAll(path);
    return native::writeNew(native::timedSibling(path, QStringLiteral("unchecked")), [&](native::File &copy) {
        copy.append(bytes);
        copy.sync();
    });
}

QString RedoLog::uncheckedText(const QString &path, const Damage &unchecked)
{
    return QStringLiteral("The redo log \"%1\" ends with a record that did not check: record %2, at byte %3, is "
                          "complete by its length but %4. It may be a change whose writing never completed, or a "
                          "durable one damaged since; it is left out")
        .arg(path)
        .arg(unchecked.record)
        .arg(unchecked.offset)
        .arg(unchecked.what);
}

RedoLog::RedoLog(const QString &path, const QByteArray &base)
    : m_generation(newGeneration()), m_file(*createLog(path, headerOf(base, m_generation), true))
{
    m_size = m_file.size();
}

RedoLog::RedoLog(QByteArray generation, native::File file)
    : m_generation(std::move(generation)), m_file(std::move(file))
{
    m_size = m_file.size();
}

std::optional<RedoLog> RedoLog::startWhereFree(const QString &path, const QByteArray &base)
{
    QByteArray generation = newGeneration();
    std::optional<native::File> file = createLog(path, headerOf(base, generation), false);
    if (!file)
        return std::nullopt;
    return RedoLog(std::move(generation), std::move(*file));
}

RedoLog::RedoLog(const QString &path, const Contents &contents)
    : m_generation(contents.generation), m_file(path, native::File::Mode::ReadWrite)
{
    // A torn tail goes first: a record appended after it would make it look
    // like damage.
    const std::int64_t end = contents.tornTailAt.value_or(contents.size);
    if (m_file.size() != end) {
        m_file.truncate(end);
        m_file.sync();
    }
    m_size = end;
    m_records = static_cast<std::int64_t>(contents.records.size());
}

void RedoLog::append(const RedoRecord &record)
{
    // After a failed write the log is cut back to its last record before
    // anything more goes in; while that fails, it fails with the system's
    // own message.
    if (m_broken)
        repair();
    const QByteArray bytes = frame(encode(record), m_generation);
    try {
        m_file.append(bytes);
        m_file.sync();
    } catch (const DbError &) {
        try {
            repair();
        } catch (const DbError &) {
            m_broken = true;
        }
        throw;
    }
    m_size += bytes.size();
    ++m_records;
}

void RedoLog::repair()
{
    m_file.truncate(m_size);
    m_file.sync();
    m_broken = false;
}

bool RedoLog::remove()
{
    if (!m_file.isAtPath())
        return false;
    m_file.removeFromPath();
    m_records = 0;
    return true;
}

} // namespace dbu::emulator
