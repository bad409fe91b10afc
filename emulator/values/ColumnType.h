#pragma once

#include <QString>

namespace dbu::emulator {

// A column's declared type.
struct ColumnType {
    enum Base { Number, Float, Date, NVarchar2, Varchar2, LongRaw, Char, NChar, Timestamp, Clob, NClob, Blob, Raw, Long };
    Base base = Number;
    int precision = -1;  // NUMBER(p[,s]), FLOAT(p), TIMESTAMP(fractional digits); -1: not given
    int scale = 0;       // NUMBER only; negative rounds to the left of the point
    bool scaleOnly = false;  // NUMBER(*,s), INTEGER: a scale without a precision
    int length = 0;      // text types: characters when countsCharacters(), else bytes; RAW: bytes
    bool charSemantics = false;  // VARCHAR2(n CHAR), CHAR(n CHAR)

    // As written in CREATE TABLE: NUMBER(38), FLOAT(48), NVARCHAR2(50), LONG RAW.
    QString sqlText() const;
    // As the dictionary reports it in DATA_TYPE.
    QString dataType() const;
    // Text of a declared length.
    bool isText() const { return base == NVarchar2 || base == Varchar2 || base == Char || base == NChar; }
    bool isNumeric() const { return base == Number || base == Float; }
    // LONG and LONG RAW: one a table, never in a key.
    bool isLong() const { return base == LongRaw || base == Long; }
    bool countsCharacters() const { return base == NVarchar2 || base == NChar || charSemantics; }
    // The longest a declared length may be, in bytes: VARCHAR2 and NVARCHAR2
    // 4000, CHAR, NCHAR and RAW 2000; 0 for a type without a length.
    static constexpr int maxVaryingBytes = 4000;
    static constexpr int maxFixedBytes = 2000;
    int maxBytes() const
    {
        switch (base) {
        case Varchar2:
        case NVarchar2:
            return maxVaryingBytes;
        case Char:
        case NChar:
        case Raw:
            return maxFixedBytes;
        default:
            return 0;
        }
    }
    friend bool operator==(const ColumnType &, const ColumnType &) = default;
};

} // namespace dbu::emulator
