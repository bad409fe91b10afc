/*
 * Checks the texts that join a number with the right form of its noun, in English and in Russian,
 * through tables of numbers and expected results.
 */
#include "engine/Counted.h"

#include <gtest/gtest.h>

using namespace dbu;

// Minus one and 21 take the plural: the whole number must equal 1.
TEST(Counted, EnglishTakesTheSingularForOneOnly)
{
    const struct {
        std::int64_t n;
        const char *text;
    } cases[] = {{0, "0 rows"}, {1, "1 row"}, {2, "2 rows"}, {11, "11 rows"}, {21, "21 rows"}, {-1, "-1 rows"}};
    for (const auto &c : cases)
        EXPECT_EQ(counted(c.n, "row", "rows"), QString::fromLatin1(c.text)) << c.n;
}

// 11 to 14 override the last digit: 21 takes the singular, 111 does not.
TEST(Counted, RussianFollowsTheLastTwoDigits)
{
    const struct {
        std::int64_t n;
        const char16_t *text;
    } cases[] = {{0, u"0 шагов"},   {1, u"1 шаг"},     {2, u"2 шага"},     {4, u"4 шага"},
                 {5, u"5 шагов"},   {11, u"11 шагов"}, {12, u"12 шагов"},  {14, u"14 шагов"},
                 {21, u"21 шаг"},   {22, u"22 шага"},  {25, u"25 шагов"},  {101, u"101 шаг"},
                 {111, u"111 шагов"}, {126, u"126 шагов"}, {1002, u"1002 шага"}};
    for (const auto &c : cases)
        EXPECT_EQ(countedRu(c.n, QStringLiteral("шаг"), QStringLiteral("шага"), QStringLiteral("шагов")),
                  QString::fromUtf16(c.text))
            << c.n;
}
