#pragma once

#include <QString>

#include <cstdint>

namespace dbu {

// A row of type_unit as the upgrade writes it: the id, the capability mask and
// the name. For the types the upgrade only corrects, the name serves the
// captions alone.
struct DeviceType {
    std::int32_t id;
    std::int32_t mask;
    QString name;
};

// Every device type the upgrade touches, named by type_id: the units' step
// tables name these (NewType{&type71}, SilentRename{type131.id, …}), never a
// number or a name of their own.
// Names are byte-exact: "ЛКC" with a Latin C (U+0043) and "ЛКС" with a
// Cyrillic С (U+0421) are different names, and both are in use.
namespace device_types {

// Corrected at the start of the run; some are also inserted later.
inline const DeviceType type67{67, 541957, QStringLiteral("ЗеД 742.01")};
inline const DeviceType type8{8, 1064961, QStringLiteral("ЗеД 216.01")};
inline const DeviceType type15{15, 1327105, QStringLiteral("ЗеД 216.02")};
inline const DeviceType type66{66, 541703, QStringLiteral("ЗеД 753.01")};
inline const DeviceType type69{69, 803847, QStringLiteral("ЗеД 753.02")};
inline const DeviceType type63{63, 541703, QStringLiteral("ЗеД 364.01")};
inline const DeviceType type64{64, 803847, QStringLiteral("ЗеД 364.02")};
inline const DeviceType type68{68, 2900997, QStringLiteral("ЗеД 375.02")};
inline const DeviceType type62{62, 2900997, QStringLiteral("ЗеД 375.12")};
inline const DeviceType type59{59, 2901253, QStringLiteral("ЗеД 742.12")};
// Inserted with the Latin C; the start-of-run caption spells it with the
// Cyrillic letter (see StartOfRunBlock).
inline const DeviceType type56{56, 1065473, QStringLiteral("ЛКC 428.01")};
// Inserted with the Cyrillic С, renamed later to type57LatinName.
inline const DeviceType type57{57, 1327617, QStringLiteral("ЛКС 428.02")};
inline const DeviceType type71{71, 1285, QStringLiteral("ЗеД 037.04 + ЗеД 961")};

// Inserted by the base sequence and the version blocks.
inline const DeviceType type271{271, 278533, QStringLiteral("ЗеД 216.02")};
inline const DeviceType type20{20, 1286, QStringLiteral("ЗеД 532 (Rs-485)")};
inline const DeviceType type60{60, 804101, QStringLiteral("ЗеД 742.07")};
inline const DeviceType type61{61, 541701, QStringLiteral("ЗеД 375.11")};
inline const DeviceType type58{58, 541957, QStringLiteral("ЗеД 742.11")};
inline const DeviceType type127{127, 525572, QStringLiteral("ЗеД 605")};
// Inserted under this name, renamed later to type131LaterName.
inline const DeviceType type131{131, 2056, QStringLiteral("Модем для ЗеД 605")};
inline const DeviceType type312{312, 16901, QStringLiteral("ЗеД 428.01")};
inline const DeviceType type313{313, 279045, QStringLiteral("ЗеД 428.02")};
inline const DeviceType type500{500, 4194310, QStringLiteral("ЗеД Dlms")};
inline const DeviceType type501{501, 4456454, QStringLiteral("ЗеД Dlms.02")};
inline const DeviceType type132{132, 4104, QStringLiteral("ЗеД 058.03")};
// Its unconditional rename writes this same name.
inline const DeviceType type998{998, 2056, QStringLiteral("Удаленный Rs-485")};
inline const DeviceType type126{126, 525572, QStringLiteral("ЗеД 615")};
inline const DeviceType type996{996, 2056, QStringLiteral("Маршрутизатор ЗеД 083.0x")};
inline const DeviceType type997{997, 2056, QStringLiteral("Маршрутизатор ЗеД 083.2x")};
inline const DeviceType type995{995, 2056, QStringLiteral("ЗеД 083.2x + ЗеД 058.02")};

// Names that renames give to existing types.
// Type 15, while it is still called "ЗеД 216.02" in any letter case; Cyrillic С.
inline const QString type15ExpectedUpper = QStringLiteral("ЗЕД 216.02");
inline const QString type15NewName = QStringLiteral("ЛКС 216.02");
// Types 56 and 57 end in the Latin C after every run; 56 keeps type56.name.
inline const QString type57LatinName = QStringLiteral("ЛКC 428.02");
inline const QString type131LaterName = QStringLiteral("Модем для ЗеД 605(615)");

} // namespace device_types

} // namespace dbu
