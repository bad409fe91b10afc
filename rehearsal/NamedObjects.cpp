// Which known names a statement text mentions, so that a rehearsal copies the
// rows of exactly the tables the run's statements can depend on.

#include "NamedObjects.h"

#include "emulator/sql/Lexer.h"
#include "engine/DbError.h"

namespace dbu::rehearsal {

QSet<QString> namesIn(const QString &statement, const QSet<QString> &known)
{
    QSet<QString> found;
    auto note = [&](const QString &name) {
        if (known.contains(name))
            found.insert(name);
    };
    // Read as the database reads it. A stray character is passed over: the
    // lexer goes on after it. Each such fault moves it on by a character at
    // least, so more faults than characters mean it stands still.
    emulator::Lexer lexer(statement, false);
    qsizetype faults = 0;
    for (;;) {
        emulator::Token t;
        try {
            t = lexer.next();
        } catch (const DbError &) {
            if (++faults > statement.size())
                return found;
            continue;
        }
        switch (t.kind) {
        case emulator::Token::End:
            return found;
        case emulator::Token::Word:
            // The spelling itself, upper-cased: a keyword names a table too.
            note(statement.mid(t.offset, t.length).toUpper());
            break;
        case emulator::Token::QuotedName:
            note(t.text);
            break;
        case emulator::Token::String:
            // The dictionary probes name their tables in literals.
            note(t.text.toUpper());
            break;
        case emulator::Token::Parameter:
            note(t.text.toUpper());
            break;
        default:
            break;
        }
    }
}

QSet<QString> namesIn(const QStringList &statements, const QSet<QString> &known)
{
    QSet<QString> found;
    for (const QString &s : statements)
        found.unite(namesIn(s, known));
    return found;
}

} // namespace dbu::rehearsal
