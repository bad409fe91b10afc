/*
 * Turns a finished Verdict into readable text, in English for the record and in Russian for the
 * window. Both paths take the differences in their stored order, name the object through one
 * shared routine, then add what each side holds and whether a run fixes it. The verdict sentence
 * closes both outputs. Nothing here changes the Verdict, so the outputs can be asked for in any
 * order.
 */
#include "Difference.h"

#include <algorithm>

namespace dbu::verify {

namespace {

// One term in both languages. The pointers refer to string literals, which live as long as the
// program, so a Words can be returned and copied freely.
struct Words {
    const char16_t *english;
    const char16_t *russian;
};

Words objectWords(Difference::Object object)
{
    switch (object) {
    case Difference::Object::Table:
        return {u"table", u"таблица"};
    case Difference::Object::Column:
        return {u"column", u"поле"};
    case Difference::Object::PrimaryKey:
        return {u"primary key", u"первичный ключ"};
    case Difference::Object::ForeignKey:
        return {u"foreign key", u"внешний ключ"};
    case Difference::Object::Index:
        return {u"index", u"индекс"};
    case Difference::Object::Sequence:
        return {u"sequence", u"последовательность"};
    case Difference::Object::Trigger:
        return {u"trigger", u"триггер"};
    case Difference::Object::Row:
        return {u"row", u"строка"};
    }
    // Reached only by a value outside the enumerators. Without a default label, a compiler can
    // warn when a new Object has no case.
    return {u"", u""};
}

Words aspectWords(Difference::Aspect aspect)
{
    switch (aspect) {
    // Empty words tell subject() to add no aspect. Presence and Absence are expressed by the two
    // sides instead, and Value takes its column name from `detail`.
    case Difference::Aspect::Presence:
    case Difference::Aspect::Absence:
    case Difference::Aspect::Value:
        return {u"", u""};
    case Difference::Aspect::Type:
        return {u"type", u"тип"};
    case Difference::Aspect::Nullable:
        return {u"NOT NULL", u"NOT NULL"};
    case Difference::Aspect::Default:
        return {u"default", u"значение по умолчанию"};
    case Difference::Aspect::Definition:
        return {u"definition", u"определение"};
    case Difference::Aspect::Draws:
        return {u"numbers rows with", u"нумерует строки"};
    case Difference::Aspect::Rows:
        return {u"rows", u"число строк"};
    }
    return {u"", u""};
}

QString text(const char16_t *s) { return QString::fromUtf16(s); }

// "GROUP: object NAME, aspect", in one language.
QString subject(const Difference &d, bool russian)
{
    // Fixes the language once, so the object and the aspect can't come out in different ones.
    const auto pick = [russian](Words w) { return text(russian ? w.russian : w.english); };
    QString s = d.group + QStringLiteral(": ") + pick(objectWords(d.object));
    if (!d.name.isEmpty())
        s += u' ' + d.name;
    // A Value difference in group TYPE_UNIT, row 5, detail NAME gives "TYPE_UNIT: row 5, NAME".
    // With Presence the aspect is empty and the text ends after the name, without a comma.
    const QString aspect = d.aspect == Difference::Aspect::Value ? d.detail : pick(aspectWords(d.aspect));
    if (!aspect.isEmpty())
        s += QStringLiteral(", ") + aspect;
    return s;
}

QString englishSides(const Difference &d)
{
    const QString none = QStringLiteral("none");
    // The held side is not consulted here. An empty `defined` still gives a whole sentence: "7.5
    // defines it; the database has none".
    if (d.aspect == Difference::Aspect::Presence)
        return QStringLiteral("7.5 defines %1; the database has none")
            .arg(d.defined.isEmpty() ? QStringLiteral("it") : d.defined);
    // Both sides go into one arg() call, which replaces the markers in a single pass. With chained
    // calls, a "%2" inside a column's default would be taken for a marker.
    return QStringLiteral("7.5 defines %1; the database holds %2")
        .arg(d.defined.isEmpty() ? none : d.defined, d.held.isEmpty() ? none : d.held);
}

QString russianSides(const Difference &d)
{
    const QString none = QStringLiteral("нет");
    if (d.aspect == Difference::Aspect::Presence)
        return QStringLiteral("в 7.5: %1, в базе: нет").arg(d.defined.isEmpty() ? QStringLiteral("есть") : d.defined);
    return QStringLiteral("в 7.5: %1, в базе: %2")
        .arg(d.defined.isEmpty() ? none : d.defined, d.held.isEmpty() ? none : d.held);
}

QString englishVerdict(const Verdict &v)
{
    // Only differences decide the match; objects counted as unnamed leave it intact.
    if (v.matches())
        return QStringLiteral("verify: matches version 7.5");
    // The two parts always add up to the total: 5 differences with 2 fixed by a run leave 3 by no
    // step.
    const int fixed = v.fixedByRun();
    return QStringLiteral("verify: %1 differences (%2 fixed by a run, %3 by no step)")
        .arg(v.differences.size())
        .arg(fixed)
        .arg(static_cast<int>(v.differences.size()) - fixed);
}

} // namespace

int Verdict::fixedByRun() const
{
    // Counted afresh on each call, so the number follows `differences` with nothing to keep in
    // step.
    return static_cast<int>(
        std::count_if(differences.begin(), differences.end(), [](const Difference &d) { return d.fixedByRun; }));
}

QStringList reportLines(const Verdict &v)
{
    QStringList lines;
    for (const Difference &d : v.differences)
        lines << QStringLiteral("verify: %1: %2; %3")
                     .arg(subject(d, false), englishSides(d),
                          d.fixedByRun ? QStringLiteral("a run fixes this") : QStringLiteral("no step fixes this"));
    const Unnamed &u = v.unnamed;
    // Each arg() call fills the lowest numbered marker left, so the calls must stay in the order
    // %1 to %8. The line is written even when all counts are zero.
    lines << QStringLiteral("verify: not named by version 7.5, so not compared: %1 tables, %2 columns of its tables, "
                            "%3 keys of the tables it names, %4 indexes, %5 sequences, %6 triggers, %7 TYPE_UNIT "
                            "rows, %8 TYPE_TASK rows")
                 .arg(u.tables)
                 .arg(u.columns)
                 .arg(u.keys)
                 .arg(u.indexes)
                 .arg(u.sequences)
                 .arg(u.triggers)
                 .arg(u.deviceTypes)
                 .arg(u.taskTypes);
    lines << englishVerdict(v);
    return lines;
}

QString shownVerdict(const Verdict &v)
{
    if (v.matches())
        return QStringLiteral("База данных соответствует версии 7.5");
    const int fixed = v.fixedByRun();
    return QStringLiteral("Различий с версией 7.5: %1 (исправит обновление: %2, не исправит ни один шаг: %3)")
        .arg(v.differences.size())
        .arg(fixed)
        .arg(static_cast<int>(v.differences.size()) - fixed);
}

std::vector<ShownRow> shownRows(const Verdict &v)
{
    std::vector<ShownRow> rows;
    for (const Difference &d : v.differences)
        rows.push_back({subject(d, true) + QStringLiteral(": ") + russianSides(d),
                        d.fixedByRun ? QStringLiteral("исправит обновление") : QStringLiteral("не исправит ни один шаг")});
    // Added even when there are no differences, so the window gets at least one row. The result
    // stays empty unless the database matches.
    rows.push_back({shownVerdict(v), v.matches() ? QStringLiteral("Ok") : QString()});
    return rows;
}

} // namespace dbu::verify
