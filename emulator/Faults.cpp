#include "Faults.h"

#include "OracleErrors.h"

#include <QByteArray>
#include <QString>

#include <mutex>

namespace dbu::emulator::faults {

namespace {

struct State {
    std::mutex mutex;
    Kind kind = Kind::None;
    std::int64_t at = 0;
    std::int64_t count = 0;
    bool configured = false;
    StorageHook storage;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void set(Kind kind, std::int64_t k)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.kind = kind;
    s.at = k;
    s.count = 0;
    s.configured = true;
}

void clear()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.kind = Kind::None;
    s.configured = true;
}

std::int64_t statementsCounted()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.count;
}

void readEnvironmentOnce()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.configured)
        return;
    s.configured = true;
    const QString value = QString::fromLocal8Bit(qgetenv("EMULATOR_FAULT")).trimmed();
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0)
        return;
    const QString kind = value.left(colon).toLower();
    bool ok = false;
    const std::int64_t k = value.mid(colon + 1).toLongLong(&ok);
    if (!ok || k < 1)
        return;
    if (kind == QLatin1String("lost"))
        s.kind = Kind::Lost;
    else if (kind == QLatin1String("fail"))
        s.kind = Kind::Fail;
    else
        return;
    s.at = k;
}

void countStatement()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const std::int64_t n = ++s.count;
    if (s.kind == Kind::Lost && n >= s.at)
        throw ora::connectionLost();
    if (s.kind == Kind::Fail && n == s.at)
        throw ora::resourceBusy();
}

void setStorageHook(StorageHook hook)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.storage = std::move(hook);
}

int storageStep(StorageStep step, const QString &path)
{
    StorageHook hook;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        hook = s.storage;
    }
    return hook ? hook(step, path) : 0;
}

} // namespace dbu::emulator::faults
