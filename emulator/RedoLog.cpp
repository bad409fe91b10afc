#include "RedoLog.h"

#include "engine/DbError.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QList>

namespace dbu::emulator {

namespace {

const QByteArray header = "-- redo log of the embedded stand-in; it extends the dump of digest ";

QByteArray checksum(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Md5).toHex().left(16);
}

QByteArray encode(const RedoRecord &r)
{
    QByteArray p;
    if (r.date)
        p += "date " + QByteArray::number(static_cast<qlonglong>(*r.date)) + '\n';
    if (!r.numbers.empty()) {
        p += "numbers";
        for (std::int64_t n : r.numbers)
            p += ' ' + QByteArray::number(static_cast<qlonglong>(n));
        p += '\n';
    }
    for (const SequencePosition &s : r.sequences) {
        p += "sequence " + QByteArray::number(static_cast<qlonglong>(s.next)) + ' ' +
             (s.current ? QByteArray::number(static_cast<qlonglong>(*s.current)) : QByteArray("-")) + ' ' +
             s.name.toUtf8() + '\n';
    }
    if (!r.statement.isEmpty())
        p += "exec " + r.statement.toUtf8();
    return "R " + QByteArray::number(p.size()) + ' ' + checksum(p) + '\n' + p + '\n';
}

std::optional<std::int64_t> number(const QByteArray &text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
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
        if (key == "date") {
            r.date = number(rest);
            if (!r.date)
                return std::nullopt;
        } else if (key == "numbers") {
            for (const QByteArray &n : rest.split(' ')) {
                const auto v = number(n);
                if (!v)
                    return std::nullopt;
                r.numbers.push_back(*v);
            }
        } else if (key == "sequence") {
            const QList<QByteArray> f = rest.split(' ');
            if (f.size() < 3)
                return std::nullopt;
            SequencePosition s;
            const auto next = number(f[0]);
            if (!next)
                return std::nullopt;
            s.next = *next;
            if (f[1] != "-") {
                s.current = number(f[1]);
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

QByteArray readAll(const QString &path)
{
    native::File file(path, native::File::Mode::Read);
    QByteArray bytes;
    char buffer[1 << 16];
    for (std::int64_t n; (n = file.read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<qsizetype>(n));
    return bytes;
}

DbError damaged(const QString &path, const QString &what)
{
    return DbError(QStringLiteral("The redo log \"%1\" is damaged: %2. It holds changes not yet in the database "
                                  "file; keep a copy of both files for support.")
                       .arg(path, what));
}

} // namespace

std::optional<RedoLog::Contents> RedoLog::read(const QString &path, std::int64_t limit)
{
    if (native::facts(path).kind == native::FileFacts::Missing)
        return std::nullopt;
    QByteArray bytes = readAll(path);
    if (limit >= 0)
        bytes.truncate(static_cast<qsizetype>(limit));
    Contents c;
    const qsizetype headerEnd = bytes.indexOf('\n');
    if (headerEnd < 0 || !bytes.startsWith(header)) {
        // A log cut off while its header was written holds no record.
        if (header.startsWith(bytes.left(header.size())) && headerEnd < 0)
            return c;
        throw damaged(path, QStringLiteral("its first line is not the header of a redo log"));
    }
    c.base = bytes.mid(header.size(), headerEnd - header.size());
    qsizetype at = headerEnd + 1;
    int index = 0;
    while (at < bytes.size()) {
        ++index;
        const qsizetype lineEnd = bytes.indexOf('\n', at);
        const QList<QByteArray> frame = bytes.mid(at, lineEnd < 0 ? -1 : lineEnd - at).split(' ');
        bool ok = frame.size() == 3 && frame[0] == "R";
        const qsizetype length = ok ? frame[1].toLongLong(&ok) : 0;
        const qsizetype payloadAt = lineEnd + 1;
        const qsizetype recordEnd = payloadAt + length + 1;
        // What reaches the end of the file was being written when the
        // process or the machine stopped: dropped. Anything else is damage.
        if (lineEnd < 0 || (ok && length >= 0 && recordEnd >= bytes.size() &&
                            (recordEnd > bytes.size() || checksum(bytes.mid(payloadAt, length)) != frame[2]))) {
            c.tornTail = true;
            break;
        }
        if (!ok || length < 0 || bytes.at(recordEnd - 1) != '\n')
            throw damaged(path, QStringLiteral("record %1 has no valid frame").arg(index));
        const QByteArray payload = bytes.mid(payloadAt, length);
        if (checksum(payload) != frame[2])
            throw damaged(path, QStringLiteral("record %1 does not match its checksum").arg(index));
        auto record = decode(payload);
        if (!record)
            throw damaged(path, QStringLiteral("record %1 cannot be read").arg(index));
        c.records.push_back(std::move(*record));
        at = recordEnd;
    }
    return c;
}

RedoLog::RedoLog(const QString &path, const QByteArray &base) : m_file(path, native::File::Mode::ReadWrite)
{
    m_file.truncate(0);
    const QByteArray first = header + base + '\n';
    m_file.append(first);
    m_file.sync();
    native::syncFolder(QFileInfo(path).absolutePath());
    m_size = first.size();
}

void RedoLog::append(const RedoRecord &record)
{
    // After a failed write the log is cut back to its last record before
    // anything more goes in; while that fails, it fails with the system's
    // own message.
    if (m_broken)
        repair();
    const QByteArray bytes = encode(record);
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

void RedoLog::remove()
{
#ifdef _WIN32
    // An open file cannot be removed here: closed first, and what keeps it
    // (another process) is then reported by the removal below.
    m_file.removeAndClose();
#endif
    native::remove(m_file.path());
    m_records = 0;
}

} // namespace dbu::emulator
