// The database's character sets: how long a text is in bytes, and which
// characters a set keeps, as Oracle counts and keeps them.

#include "emulator/values/CharacterSet.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace dbu::emulator {

namespace {

using Encoding = CharacterSet::Encoding;

int maxBytes(Encoding e)
{
    switch (e) {
    case Encoding::Utf8:
        return 4;
    case Encoding::Cesu8:
        return 3;
    case Encoding::Utf16:
        return 2;
    case Encoding::SingleByte:
        break;
    }
    return 1;
}

// The sets the stand-in holds. Oracle's replacement character is '?' in
// most single-byte sets and the inverted question mark in the Western
// European ones.
const std::array<CharacterSet, 8> &databaseSets()
{
    static const std::array<CharacterSet, 8> sets{
        CharacterSet("AL32UTF8", Encoding::Utf8),
        CharacterSet("UTF8", Encoding::Cesu8),
        CharacterSet("CL8MSWIN1251", Encoding::SingleByte, {"CP1251", 1251}),
        CharacterSet("CL8ISO8859P5", Encoding::SingleByte, {"ISO-8859-5", 28595}),
        CharacterSet("RU8PC866", Encoding::SingleByte, {"CP866", 866}),
        CharacterSet("CL8KOI8R", Encoding::SingleByte, {"KOI8-R", 20866}),
        CharacterSet("WE8MSWIN1252", Encoding::SingleByte, {"CP1252", 1252}, u'\u00BF'),
        CharacterSet("US7ASCII", Encoding::SingleByte, {"ASCII", 20127}),
    };
    return sets;
}

const std::array<CharacterSet, 2> &nationalSets()
{
    static const std::array<CharacterSet, 2> sets{CharacterSet("AL16UTF16", Encoding::Utf16),
                                                  CharacterSet("UTF8", Encoding::Cesu8)};
    return sets;
}

template <class Sets>
const CharacterSet *byName(const Sets &sets, QStringView name)
{
    for (const CharacterSet &s : sets)
        if (name.compare(s.name(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

template <class Sets>
QString names(const Sets &sets)
{
    QStringList out;
    for (const CharacterSet &s : sets)
        out << s.name();
    return out.join(QStringLiteral(", "));
}

} // namespace

CharacterSet::CharacterSet(const char *name, Encoding encoding, CodePage codePage, char16_t replacement)
    : m_name(QString::fromLatin1(name)), m_encoding(encoding), m_maxBytes(maxBytes(encoding)),
      m_replacement(encoding == Encoding::SingleByte ? replacement : u'\uFFFD')
{
    if (encoding == Encoding::SingleByte) {
        auto single = std::make_shared<SingleBytes>();
        single->characters = codePageTable(codePage);
        for (std::size_t b = 0; b < single->characters.size(); ++b)
            if (const char16_t c = single->characters[b]; c != noCharacter) {
                single->held.set(c);
                single->bytes.emplace(c, static_cast<char>(b));
            }
        m_singleBytes = std::move(single);
    }
}

const CharacterSet *CharacterSet::databaseSet(QStringView name) { return byName(databaseSets(), name); }
const CharacterSet *CharacterSet::nationalSet(QStringView name) { return byName(nationalSets(), name); }
const CharacterSet &CharacterSet::al32utf8() { return databaseSets()[0]; }
const CharacterSet &CharacterSet::al16utf16() { return nationalSets()[0]; }
QString CharacterSet::databaseSetNames() { return names(databaseSets()); }
QString CharacterSet::nationalSetNames() { return names(nationalSets()); }

bool CharacterSet::holds(char32_t c) const
{
    if (m_encoding != Encoding::SingleByte)
        return true;
    return c < 0x10000 && m_singleBytes->held[c];
}

QString CharacterSet::kept(const QString &text) const
{
    // Most texts are kept whole: look before copying. A Unicode set holds
    // every character, and a text without halves of pairs is whole.
    if (m_encoding != Encoding::SingleByte &&
        std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return text;
    const auto fits = [&](qsizetype i, qsizetype *width) {
        const QChar c = text[i];
        *width = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            *width = 2;
            return holds(QChar::surrogateToUcs4(c, text[i + 1]));
        }
        if (c.isSurrogate())
            return false;  // a lone half is no character
        return c.unicode() < 0x80 || holds(c.unicode());
    };
    qsizetype i = 0, width = 1;
    while (i < text.size() && fits(i, &width))
        i += width;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size());
    for (; i < text.size(); i += width) {
        if (fits(i, &width))
            out += QStringView(text).mid(i, width);
        else
            out += QChar(m_replacement);
    }
    return out;
}

qsizetype CharacterSet::byteLength(QStringView text) const
{
    switch (m_encoding) {
    case Encoding::SingleByte:
        break;
    case Encoding::Utf16:
        return 2 * text.size();
    case Encoding::Utf8:
    case Encoding::Cesu8: {
        // A character beyond the first plane: four bytes, or two halves of
        // three bytes each in CESU-8 (Oracle's UTF8).
        qsizetype bytes = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : !c.isSurrogate() ? 3 : m_encoding == Encoding::Utf8 ? 2 : 3;
        }
        return bytes;
    }
    }
    // One byte a character; a pair of halves is one character, replaced.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++bytes)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return bytes;
}

QByteArray CharacterSet::encoded(QStringView text) const
{
    const QString whole = kept(text.toString());
    switch (m_encoding) {
    case Encoding::Utf8:
        return whole.toUtf8();
    case Encoding::Utf16: {
        QByteArray out;
        out.reserve(2 * whole.size());
        for (const QChar c : whole) {
            out += static_cast<char>(c.unicode() >> 8);
            out += static_cast<char>(c.unicode() & 0xFF);
        }
        return out;
    }
    case Encoding::Cesu8: {
        // Each half of a pair on its own, as three bytes.
        QByteArray out;
        for (const QChar c : whole) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return out;
    }
    case Encoding::SingleByte:
        break;
    }
    QByteArray out;
    out.reserve(whole.size());
    for (const QChar c : whole) {
        const auto it = m_singleBytes->bytes.find(c.unicode());
        out += it != m_singleBytes->bytes.end() ? it->second : static_cast<char>(c.unicode() < 0x80 ? c.unicode() : '?');
    }
    return out;
}

qsizetype CharacterSet::characterBytes(QByteArrayView bytes) const
{
    if (bytes.isEmpty())
        return 0;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    switch (m_encoding) {
    case Encoding::SingleByte:
        return 1;
    case Encoding::Utf16:
        return std::min<qsizetype>(bytes.size(), (byte(0) & 0xFC) == 0xD8 ? 4 : 2);
    case Encoding::Utf8:
    case Encoding::Cesu8:
        break;
    }
    const unsigned char lead = byte(0);
    const qsizetype n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n > bytes.size())
        return 1;
    for (qsizetype i = 1; i < n; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 1;
    return n;
}

QString CharacterSet::decoded(QByteArrayView bytes) const
{
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = characterBytes(bytes.sliced(i));
        const QByteArrayView one = bytes.sliced(i, n);
        i += n;
        if (m_encoding == Encoding::SingleByte) {
            const char16_t c = m_singleBytes->characters[static_cast<unsigned char>(one[0])];
            out += QChar(c == noCharacter ? m_replacement : c);
        } else if (m_encoding == Encoding::Utf16) {
            if (n < 2) {
                out += QChar(m_replacement);
                continue;
            }
            for (qsizetype k = 0; k + 1 < n; k += 2)
                out += QChar(static_cast<char16_t>(static_cast<unsigned char>(one[k]) << 8 |
                                                   static_cast<unsigned char>(one[k + 1])));
        } else if (n == 1 && static_cast<unsigned char>(one[0]) >= 0x80) {
            out += QChar(m_replacement);
        } else {
            // CESU-8's three-byte halves read as UTF-8 would be refused:
            // each is put together by hand.
            if (n == 3) {
                const auto b = [&](int k) { return static_cast<char16_t>(static_cast<unsigned char>(one[k])); };
                out += QChar(static_cast<char16_t>((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)));
            } else {
                out += QString::fromUtf8(one);
            }
        }
    }
    return out;
}

} // namespace dbu::emulator
