#pragma once

#include <QRegularExpression>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace dbu::emulator {

// A pattern of the REGEXP_ functions, read with the database's rules and
// run on QRegularExpression. What the translation maps:
//   - '.' stops at a newline unless 'n' is given;
//   - '^' and '$' hold at the ends of the text, of every line with 'm';
//     '$' never matches before a closing newline without 'm';
//   - a backslash inside brackets is itself, and one before a character
//     without a meaning of its own is dropped;
//   - [:class:], [=c=] and [.c.] inside brackets; a quantifier with nothing
//     to repeat is a plain character; a quantifier on a quantifier repeats it;
//   - 'x' drops blanks outside brackets; 'i' and 'c', the last one wins.
// Of the matches that start leftmost, the first alternative that matches
// wins, as in the database (a published session shows REGEXP_SUBSTR('aaa',
// 'aa|aaa') = 'aa' though its documentation names POSIX's longest match);
// that is the engine's own rule. So each match is one scan of the engine
// from where the last one ended: the text is read once for all of them.
// Every error carries the database's own text.
class RegularExpression {
public:
    RegularExpression(const QString &pattern, const QString &matchParameter);

    struct Match {
        qsizetype start = 0; // index of the first character
        qsizetype end = 0;   // index after the last one
        QRegularExpressionMatch groups;
        // The text of group n (0: the whole match), null when it took no part.
        QString group(int n) const;
        qsizetype groupStart(int n) const; // -1 when it took no part
        qsizetype groupEnd(int n) const;
    };

    // Whether the text holds a match anywhere.
    bool matchesIn(const QString &text) const { return m_regex.match(text).hasMatch(); }
    // The first match that starts at `from` or later.
    std::optional<Match> find(const QString &text, qsizetype from) const;
    // The matches from `from` on, in order, as the REGEXP_ functions count
    // them: after an empty match the search goes on one character later, and
    // no empty match is taken where the one before ended. At most `limit`
    // of them; 0: all.
    std::vector<Match> occurrences(const QString &text, qsizetype from, qsizetype limit = 0) const;
    int groupCount() const { return m_groups; }

private:
    std::optional<Match> find(const QString &text, qsizetype from, QRegularExpression::MatchOptions options) const;

    QRegularExpression m_regex;
    int m_groups = 0;
};

// The pattern read with its match parameter, kept for the thread's later
// uses of the same two; throws as the constructor does.
const RegularExpression &readRegularExpression(const QString &pattern, const QString &matchParameter);

} // namespace dbu::emulator
