/*
 * Words the refusals of a lock file as sentence ends, before which the file's name belongs:
 * refusalText picks a fixed text by kind, hardLinksText puts in the number of links.
 */
#include "LockFileOpen.h"

namespace dbu::lockfile {

QString refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::SymbolicLink:
        return QStringLiteral("is a symbolic link, and a lock file is never written through a link: that would "
                              "overwrite the file it points to. Nothing was written. Remove the link (the file it "
                              "points to stays as it is) and try again.");
    case Refusal::ReparsePoint:
        return QStringLiteral("is a link (a reparse point), and a lock file is never written through a link: that "
                              "would overwrite the file it points to. Nothing was written. Remove the link (the "
                              "file it points to stays as it is) and try again.");
    // Leaves the switch for the text below it, so a value outside the enumerators still gets a
    // text. Without a default label, compilers can warn about an enumerator added later and not
    // handled here.
    case Refusal::NotRegular:
        break;
    }
    return QStringLiteral("is not a regular file (a folder, a device, a pipe or a socket), so it cannot be a lock "
                          "file. Nothing was written. Remove it or give it another name and try again.");
}

// Meant for a count above 1, since the text speaks of other names: 2 gives "has 2 names (hard
// links)".
QString hardLinksText(std::int64_t links)
{
    return QStringLiteral("has %1 names (hard links), and a lock file is written: that would change the same file "
                          "under its other names too. Nothing was written. Remove this name (the file stays under "
                          "its others) and try again.")
        .arg(links);
}

} // namespace dbu::lockfile
