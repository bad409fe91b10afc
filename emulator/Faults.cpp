#include "emulator/Faults.h"

#include "emulator/OracleErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <thread>

namespace dbu::emulator::faults {

namespace {

struct State {
    std::mutex mutex;
    Kind kind = Kind::None;
    std::int64_t at = 0;
    std::int64_t times = 1;
    std::int64_t count = 0;
    bool configured = false;
    StorageHook storage;
    Delays delays;
    bool delaysConfigured = false;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void set(Kind kind, std::int64_t k, std::int64_t times)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.kind = kind;
    s.at = k;
    s.times = std::max<std::int64_t>(times, 1);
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

namespace {

// "row:MS", "row:MS:TEXT" or "statement:MS:TEXT"; anything else: no delay.
Delays delaysFrom(const QString &value)
{
    const QStringList parts = value.split(u':');
    bool ok = false;
    const int ms = parts.value(1).toInt(&ok);
    if (!ok || ms < 1)
        return {};
    const QString kind = parts.value(0).trimmed().toLower();
    const QString text = value.section(u':', 2);
    if (kind == QLatin1String("row"))
        return {std::chrono::milliseconds(ms), text, {}, {}};
    if (kind == QLatin1String("statement") && !text.isEmpty())
        return {{}, {}, std::chrono::milliseconds(ms), text};
    return {};
}

} // namespace

void setDelays(Delays delays)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.delays = std::move(delays);
    s.delaysConfigured = true;
}

std::chrono::milliseconds rowDelay(const QString &text)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.delays.rowText.isEmpty() || text.contains(s.delays.rowText))
        return s.delays.perRow;
    return {};
}

void delayStatement(const QString &text)
{
    std::chrono::milliseconds wait{0};
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        if (!s.delays.statementText.isEmpty() && text.contains(s.delays.statementText))
            wait = s.delays.perStatement;
    }
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
}

void readEnvironmentOnce()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.delaysConfigured) {
        s.delaysConfigured = true;
        s.delays = delaysFrom(QString::fromLocal8Bit(qgetenv("EMULATOR_DELAY")));
    }
    if (s.configured)
        return;
    s.configured = true;
    const QStringList parts = QString::fromLocal8Bit(qgetenv("EMULATOR_FAULT")).trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return;
    const QString kind = parts[0].toLower();
    bool ok = false;
    const std::int64_t k = parts[1].toLongLong(&ok);
    if (!ok || k < 1)
        return;
    std::int64_t times = 1;
    if (parts.size() == 3) {
        times = parts[2].toLongLong(&ok);
        if (!ok || times < 1 || kind != QLatin1String("busy"))
            return;
    }
    if (kind == QLatin1String("lost"))
        s.kind = Kind::Lost;
    else if (kind == QLatin1String("fail"))
        s.kind = Kind::Fail;
    else if (kind == QLatin1String("busy"))
        s.kind = Kind::Busy;
    else
        return;
    s.at = k;
    s.times = times;
}

void countStatement()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const std::int64_t n = ++s.count;
    if (s.kind == Kind::Lost && n >= s.at)
        throw ora::connectionLost();
    if (s.kind == Kind::Fail && n == s.at)
        throw ora::unableToExtend();
    if (s.kind == Kind::Busy && n >= s.at && n < s.at + s.times)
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
