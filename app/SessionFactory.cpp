#include "SessionFactory.h"

#include "engine/ConnectionString.h"
#include "access/Providers.h"
#include "access/ServerUpgradeLock.h"
#include "access/SqlSession.h"
#include "emulator/session/EmulatorSession.h"

#include <QSqlDatabase>

namespace dbu {

namespace {

Backend backendOf(const QString &connectionString)
{
    const ConnectionAttributes a = connectionAttributes(connectionString);
    return backendForProvider(a.provider, QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")));
}

std::unique_ptr<Session> open(const QString &connectionString, bool readOnly)
{
    const Backend backend = backendOf(connectionString);
    std::unique_ptr<Session> session;
    if (backend == Backend::Emulator)
        session = emulator::createSession(readOnly);
    else
        session = std::make_unique<SqlSession>(backend);
    session->connect(connectionString);
    return session;
}

} // namespace

std::unique_ptr<Session> openSession(const QString &connectionString)
{
    return open(connectionString, false);
}

std::unique_ptr<Session> openReadOnlySession(const QString &connectionString)
{
    return open(connectionString, true);
}

std::unique_ptr<UpgradeLock> openUpgradeLock(const QString &connectionString, const LockHolder &self)
{
    const Backend backend = backendOf(connectionString);
    if (backend == Backend::Emulator)
        return nullptr;
    return std::make_unique<ServerUpgradeLock>(backend, connectionString, self);
}

} // namespace dbu
