#include "Completion.h"

#include "engine/Counted.h"

namespace dbu {

QString completionText(std::int32_t good, std::int32_t bad)
{
    QString text = QStringLiteral("Обновление завершено. ");
    if (good > 0)
        text += QStringLiteral("Успешно: ") + QString::number(good) + QStringLiteral(". ");
    if (bad > 0)
        text += QStringLiteral("Ошибок: ") + QString::number(bad) + QStringLiteral(". ");
    return text;
}

namespace {

QString steps(std::int64_t n)
{
    return countedRu(n, QStringLiteral("шаг"), QStringLiteral("шага"), QStringLiteral("шагов"));
}

} // namespace

QString rehearsalCompletionText(const Prediction &p)
{
    QString text = QStringLiteral("Репетиция завершена: база данных не изменялась, обновление выполнено на её копии.\n");
    if (std::int64_t(p.good) + p.bad < 1)
        return text + QStringLiteral("Прогноз: обновлению нечего делать, база данных уже обновлена.");
    QStringList counts;
    if (p.good > 0)
        counts << QStringLiteral("успешно — ") + steps(p.good);
    if (p.bad > 0)
        counts << QStringLiteral("с ошибкой — ") + steps(p.bad);
    text += QStringLiteral("Прогноз для обновления: ") + counts.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    if (p.bad > 0)
        return text + QStringLiteral("Обновление завершится с ошибками: сначала устраните их причины.");
    if (p.uncertain > 0)
        return text + QStringLiteral("Ошибок не ожидается, но исход %1 зависит от данных, которых нет в копии "
                                     "(они перечислены в журнале).")
                          .arg(p.uncertain == 1 ? QStringLiteral("одного шага")
                                                : countedRu(p.uncertain, QStringLiteral("шага"),
                                                            QStringLiteral("шагов"), QStringLiteral("шагов")));
    return text + QStringLiteral("Обновление пройдёт без ошибок.");
}

} // namespace dbu
