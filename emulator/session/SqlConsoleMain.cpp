// dbupdate-sql: an SQL console on a database file of the embedded stand-in.
#include "emulator/session/SqlConsole.h"
#include "engine/Progress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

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
    QTextStream in(stdin), out(stdout), err(stderr);
    in.setEncoding(QStringConverter::Utf8);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    const bool terminal = isatty(0) != 0;
    OpeningLines opening(err);
    const dbu::progress::Watch watch(isatty(2) != 0 ? &opening : nullptr);
    const int status = dbu::emulator::sqlConsole(app.arguments().mid(1), in, out, err, terminal);
    out.flush();
    err.flush();
    return status;
}
