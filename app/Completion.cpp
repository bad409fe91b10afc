#include "Completion.h"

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

} // namespace dbu
