#pragma once

#include "emulator/values/Value.h"

#include <cstddef>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

namespace dbu::emulator {

// A table's rows, each kept as one short run of bytes and decoded when read:
// a row of a few numbers and a date fits in the string's own buffer (15
// bytes), so it takes no memory beyond its string (32 bytes, 24 in a 32-bit
// program). A deque grows without copying what it holds, so a large table
// never has two copies of its row list at once.
class RowStore {
public:
    // Reads the rows in order, each decoded into the iterator's own row,
    // which stays valid until the iterator moves.
    class Reader {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row *;
        using reference = const Row &;

        Reader(const RowStore *store, std::size_t index) : m_store(store), m_index(index) {}
        const Row &operator*() const;
        const Row *operator->() const { return &**this; }
        Reader &operator++()
        {
            ++m_index;
            return *this;
        }
        friend bool operator==(const Reader &a, const Reader &b) { return a.m_index == b.m_index; }
        friend bool operator!=(const Reader &a, const Reader &b) { return a.m_index != b.m_index; }

    private:
        const RowStore *m_store;
        std::size_t m_index;
        mutable Row m_row;
        mutable std::size_t m_decoded = static_cast<std::size_t>(-1);
    };

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    Reader begin() const { return Reader(this, 0); }
    Reader end() const { return Reader(this, m_rows.size()); }

    // A copy of row i.
    Row operator[](std::size_t i) const;
    // Row i into `out`, whose memory is reused.
    void read(std::size_t i, Row &out) const;
    // One value of row i, without decoding the others.
    Value value(std::size_t i, std::size_t column) const;

    void push_back(const Row &row);
    void set(std::size_t i, const Row &row);
    // Removes the rows marked in `drop` (one flag per row), keeping the
    // order of the others.
    void removeMarked(const std::vector<bool> &drop);
    void clear() { m_rows.clear(); }
    // Applies `change` to every row in turn (adding or dropping a column).
    template <class Change>
    void changeEach(Change change)
    {
        Row row;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            read(i, row);
            change(row);
            set(i, row);
        }
    }

private:
    std::deque<std::string> m_rows;
};

} // namespace dbu::emulator
