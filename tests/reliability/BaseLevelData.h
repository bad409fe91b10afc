#pragma once

#include <QString>

namespace dbu::test {

enum class AttentionLayout {
    Current,     // with ATTENTION_ID, its sequence and trigger: kept with its rows
    Older,       // without ATTENTION_ID: dropped and built anew
    Absent,      // none of the three: built by the run
    SequenceOnly // the sequence alone, as a run whose table creation failed leaves it
};

// JOURNAL_COLLAPSE, whose three-column key the run replaces by a four-column one.
enum class JournalKey {
    Absent,          // no table: the run creates it
    OnIndexOfItsOwn, // the key enforced by an index made before it, which outlives the key
    IndexLeftBehind  // the key dropped and that index left, as a run cut off between the two leaves it
};

// The demo database (base level, real data) with tables an older
// installation also holds: PROFILE_POWER with whole-number POWER readings,
// UNIT_ATTENTION with messages, and JOURNAL_COLLAPSE when asked for.
QString baseLevelDumpWithData(AttentionLayout attention, JournalKey journal = JournalKey::Absent);

// The password of that dump.
QString baseLevelPassword();

} // namespace dbu::test
