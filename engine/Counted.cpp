/*
 * Joins a count to the noun form it calls for.
 */
#include "Counted.h"

namespace dbu {

QString counted(std::int64_t n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

QString countedRu(std::int64_t n, const QString &one, const QString &few, const QString &many)
{
    const std::int64_t last2 = (n < 0 ? -n : n) % 100;
    const std::int64_t last = last2 % 10;
    // The teens go first: 112 leaves last2 at 12 and takes many, though it ends in 2.
    const QString &noun = last2 >= 11 && last2 <= 14 ? many : last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    return QString::number(n) + u' ' + noun;
}

} // namespace dbu
