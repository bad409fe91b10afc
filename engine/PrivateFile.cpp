#include "PrivateFile.h"

namespace dbu {

namespace {

QString closedIf(QFileDevice &file, const QString &problem)
{
    if (problem.isEmpty())
        return {};
    if (auto *save = qobject_cast<QSaveFile *>(&file))
        save->cancelWriting();
    file.close();
    return problem;
}

} // namespace

QString openPrivate(QFile &file, QIODevice::OpenMode mode)
{
    // Created with the owner's bits only, so no other user can open it
    // between its creation and the restriction.
    if (!file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    return closedIf(file, restrictToOwner(file));
}

QString openPrivate(QSaveFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode))
        return file.errorString();
    return closedIf(file, restrictToOwner(file));
}

QString commitPrivate(QSaveFile &file)
{
    if (!file.commit())
        return file.errorString();
    return restrictToOwner(file.fileName());
}

} // namespace dbu
