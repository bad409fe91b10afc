#pragma once

#include <QSet>

#include <cstddef>
#include <string>

namespace dbu::emulator {

// The keys a unique index holds (the bytes of appendKey). Qt's hash keeps
// them in place in arrays rather than in a node each, which halves the
// memory of a large index against std::unordered_set; a short key stays in
// its string's own buffer.
class KeySet {
public:
    bool contains(const std::string &key) const { return m_keys.contains(Key{key}); }
    // False when the key was there already.
    bool insert(std::string key)
    {
        const qsizetype before = m_keys.size();
        m_keys.insert(Key{std::move(key)});
        return m_keys.size() != before;
    }
    void erase(const std::string &key) { m_keys.remove(Key{key}); }
    void clear() { m_keys.clear(); }
    std::size_t size() const { return static_cast<std::size_t>(m_keys.size()); }

private:
    struct Key {
        std::string bytes;
        friend bool operator==(const Key &a, const Key &b) { return a.bytes == b.bytes; }
        friend size_t qHash(const Key &k, size_t seed)
        {
            return qHash(QByteArrayView(k.bytes.data(), static_cast<qsizetype>(k.bytes.size())), seed);
        }
    };
    QSet<Key> m_keys;
};

} // namespace dbu::emulator
