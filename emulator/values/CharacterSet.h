#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <bitset>
#include <map>
#include <memory>

namespace dbu::emulator {

// A single-byte set's code page, as iconv and Windows name it.
struct CodePage {
    const char *iconvName = nullptr;
    unsigned windowsNumber = 0;
};

// The character each byte of a code page stands for (noCharacter for a
// byte that stands for none), read with the system's converter (iconv, or
// Windows' code pages); one file per operating system.
inline constexpr char16_t noCharacter = u'\uFFFF';
using CodePageTable = std::array<char16_t, 256>;
CodePageTable codePageTable(const CodePage &codePage);

// An Oracle character set a stand-in database may be created with: how many
// bytes its texts take, and what it keeps of a text. A database has two: its
// own (CHAR, VARCHAR2, CLOB, LONG, and the text of every statement) and the
// national one (NCHAR, NVARCHAR2, NCLOB).
class CharacterSet {
public:
    enum class Encoding { Utf8, Cesu8, Utf16, SingleByte };

    // By Oracle's name; null for one the stand-in does not hold.
    static const CharacterSet *databaseSet(QStringView name);
    static const CharacterSet *nationalSet(QStringView name);
    static const CharacterSet &al32utf8();
    static const CharacterSet &al16utf16();
    // Oracle's names of the sets the stand-in holds, for a message.
    static QString databaseSetNames();
    static QString nationalSetNames();

    const QString &name() const { return m_name; }
    int maxBytesPerCharacter() const { return m_maxBytes; }

    // The text as the set keeps it: a character it cannot hold becomes the
    // set's replacement character ('?', or U+FFFD in a Unicode set for a
    // lone surrogate).
    QString kept(const QString &text) const;
    // The bytes a text the set holds takes in it.
    qsizetype byteLength(QStringView text) const;
    // The text's bytes in the set, a character it cannot hold as its
    // replacement character's; and bytes of the set read back, a byte that
    // stands for no character as the replacement character.
    QByteArray encoded(QStringView text) const;
    QString decoded(QByteArrayView bytes) const;
    // The length of the character whose bytes start `bytes`; 1 for a byte
    // that starts none.
    qsizetype characterBytes(QByteArrayView bytes) const;

    CharacterSet(const char *name, Encoding encoding, CodePage codePage = {}, char16_t replacement = u'?');

private:
    bool holds(char32_t c) const;

    QString m_name;
    Encoding m_encoding;
    int m_maxBytes;
    char16_t m_replacement;
    // SingleByte: the characters its 256 bytes stand for, as the system's
    // converter reads them, and the byte of each.
    struct SingleBytes {
        CodePageTable characters;
        std::bitset<0x10000> held;
        std::map<char16_t, char> bytes;
    };
    std::shared_ptr<const SingleBytes> m_singleBytes;
};


} // namespace dbu::emulator
