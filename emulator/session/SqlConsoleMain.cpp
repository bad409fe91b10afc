// dbupdate-sql: an SQL console on a database file of the embedded stand-in.
#include "emulator/session/SqlConsole.h"
#include "engine/Progress.h"
#include "engine/SystemMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

// Standard input as the bytes that arrive, each read returning what is there
// (a line from a terminal): the C library's line reading ends a line at a NUL
// byte on some systems, and the console must see every byte to refuse it as
// the database would.
class StandardInput final : public QIODevice {
public:
    StandardInput()
    {
#ifdef _WIN32
        _setmode(0, _O_BINARY);
#endif
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const unsigned int size = static_cast<unsigned int>(std::min<qint64>(maxSize, 1 << 16));
#ifdef _WIN32
        const int got = _read(0, data, size);
#else
        ssize_t got;
        do
            got = ::read(0, data, size);
        while (got < 0 && errno == EINTR);
#endif
        // The end of the input, or a failure to read it, ends the stream.
        return got > 0 ? qint64(got) : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

// On a terminal, a database that takes a while to open says how far it is.
class OpeningLines final : public dbu::ProgressWatcher {
public:
    explicit OpeningLines(QTextStream &err) : m_err(err) { m_clock.start(); }
    void update(const dbu::ProgressState &state) override
    {
        if (const std::optional<QString> line = m_lines.next(state, double(m_clock.elapsed()) / 1000)) {
            m_err << "dbupdate-sql: " << *line << '\n';
            m_err.flush();
        }
    }
    bool cancelRequested() const override { return false; }

private:
    QTextStream &m_err;
    QElapsedTimer m_clock;
    dbu::ProgressLines m_lines;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    dbu::useEnglishSystemMessages();
    StandardInput input;
    QTextStream out(stdout), err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    const bool terminal = isatty(0) != 0;
    OpeningLines opening(err);
    const dbu::progress::Watch watch(isatty(2) != 0 ? &opening : nullptr);
    const int status = dbu::emulator::sqlConsole(app.arguments().mid(1), input, out, err, terminal);
    out.flush();
    err.flush();
    return status;
}
