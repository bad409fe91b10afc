/*
 * Tries one candidate name after another and lets renameNoReplace both test and take it, so no
 * separate existence check can go stale before the rename.
 */
#include "FreeName.h"

namespace dbu::freename {

QString renameToFreeName(const QString &from, const QString &stem, QString &reason)
{
    for (int n = 1; n <= 10000; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n);
        // Only Taken moves on to the next number; Failed ends the search with renameNoReplace's
        // reason kept.
        switch (renameNoReplace(from, name, reason)) {
        case Rename::Done:
            return name;
        case Rename::Failed:
            return {};
        case Rename::Taken:
            break;
        }
    }
    reason = QStringLiteral("every name from \"%1\" to \"%1-10000\" is taken").arg(stem);
    return {};
}

} // namespace dbu::freename
