#include "Verify.h"

#include "Comparison.h"
#include "HeldSchema.h"
#include "Reference.h"

namespace dbu::verify {

namespace {

// What 7.5 names: its tables, the catalogs and the tables its keys refer to,
// its sequences and triggers.
NamesRead namedBy(const Reference &reference)
{
    NamesRead names;
    names.tables << QStringLiteral("TYPE_UNIT") << QStringLiteral("TYPE_TASK");
    for (const ReferenceTable &t : reference.tables) {
        names.tables << t.name;
        for (const ReferenceKey &k : t.keys)
            if (!k.def.refTable.isEmpty())
                names.tables << k.def.refTable;
        if (t.sequence)
            names.sequences << t.sequence->name;
        if (t.trigger)
            names.triggers << t.trigger->name;
    }
    names.tables.removeDuplicates();
    return names;
}

} // namespace

Verdict verifyDatabase(Session &session)
{
    static const NamesRead names = namedBy(version75());
    return compare(version75(), readHeldSchema(session, names));
}

} // namespace dbu::verify
