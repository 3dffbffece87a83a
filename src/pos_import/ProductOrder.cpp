#include "pos_import/ProductOrder.h"

#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t prefixBytes = 32;

// Storage classes in the order SQLite sorts them.
enum class Kind : std::uint8_t { Null, Number, Text, Blob };

Kind kindOf(const SqlValue &value) {
    switch (value.type) {
    case SqlValue::Type::Integer:
    case SqlValue::Type::Real:
        return Kind::Number;
    case SqlValue::Type::Text:
        return Kind::Text;
    case SqlValue::Type::Blob:
        return Kind::Blob;
    case SqlValue::Type::Null:
        break;
    }
    return Kind::Null;
}

template <class T> int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NOCASE folds the ASCII letters only.
unsigned char folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// A number as stored: integer or real, compared exactly as SQLite compares them.
struct Number {
    bool real = false;
    std::int64_t integer = 0;
    double value = 0;
};

int compareIntegerReal(std::int64_t i, double r) {
    if (r < -9223372036854775808.0)
        return 1;
    if (r >= 9223372036854775808.0)
        return -1;
    const auto whole = static_cast<std::int64_t>(r);
    if (i != whole)
        return sign(i, whole);
    return sign(static_cast<double>(i), r);
}

int compareNumbers(const Number &a, const Number &b) {
    if (!a.real && !b.real)
        return sign(a.integer, b.integer);
    if (a.real && b.real)
        return sign(a.value, b.value);
    return a.real ? -compareIntegerReal(b.integer, a.value)
                  : compareIntegerReal(a.integer, b.value);
}

// Full descriptions of one kind (text or blob), as ORDER BY descricao COLLATE NOCASE compares
// them. NOCASE compares the folded bytes up to the shorter length and stops at a NUL that both
// hold at the same place; the lengths decide what is left.
int compareNames(Kind kind, std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (kind == Kind::Blob) {
        if (const int c = common ? std::memcmp(a.data(), b.data(), common) : 0)
            return c < 0 ? -1 : 1;
    } else {
        for (std::size_t i = 0; i < common; ++i) {
            const unsigned char x = folded(a[i]), y = folded(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
            if (x == 0)
                break;
        }
    }
    return sign(a.size(), b.size());
}

enum Flags : std::uint8_t { nameReal = 1, nameLong = 2, idReal = 4 };

// What a product is sorted by in memory.
struct Key {
    std::int64_t rowid = 0;
    std::int64_t id = 0;      // an integer id, or the bits of a real one
    std::uint32_t length = 0; // bytes of a text or blob description
    std::uint8_t kinds = 0;   // the description's Kind, and the id's two bits up
    std::uint8_t flags = 0;
    std::uint8_t used = 0; // bytes of `prefix` that a text or blob description fills
    // A text description's bytes up to its first NUL (the rest never counts but by its length),
    // folded, or a blob's bytes: the first prefixBytes of them; `nameLong` when there are more.
    // A number's value otherwise.
    char prefix[prefixBytes] = {};

    Kind nameKind() const { return Kind(kinds & 3); }
    Kind idKind() const { return Kind(kinds >> 2); }
    Number nameNumber() const {
        Number number{(flags & nameReal) != 0};
        if (number.real)
            std::memcpy(&number.value, prefix, sizeof number.value);
        else
            std::memcpy(&number.integer, prefix, sizeof number.integer);
        return number;
    }
    Number idNumber() const {
        Number number{(flags & idReal) != 0, id};
        if (number.real)
            std::memcpy(&number.value, &id, sizeof number.value);
        return number;
    }
};

Key keyOf(std::int64_t rowid, const SqlValue &name, const SqlValue &id) {
    Key key;
    key.rowid = rowid;
    const Kind nameKind = kindOf(name);
    const Kind idKind = kindOf(id);
    key.kinds = std::uint8_t(std::uint8_t(nameKind) | (std::uint8_t(idKind) << 2));
    if (nameKind == Kind::Number) {
        if (name.type == SqlValue::Type::Real) {
            key.flags |= nameReal;
            std::memcpy(key.prefix, &name.real, sizeof name.real);
        } else {
            std::memcpy(key.prefix, &name.integer, sizeof name.integer);
        }
    } else if (nameKind != Kind::Null) {
        const std::string_view bytes = name.bytes;
        key.length = std::uint32_t(bytes.size());
        std::size_t compared = bytes.size();
        if (nameKind == Kind::Text) {
            if (const void *nul = std::memchr(bytes.data(), 0, bytes.size()))
                compared = std::size_t(static_cast<const char *>(nul) - bytes.data()) + 1;
        }
        key.used = std::uint8_t(std::min(compared, prefixBytes));
        if (compared > prefixBytes)
            key.flags |= nameLong;
        for (std::size_t i = 0; i < key.used; ++i)
            key.prefix[i] = nameKind == Kind::Text ? char(folded(bytes[i])) : bytes[i];
    }
    if (id.type == SqlValue::Type::Real) {
        key.flags |= idReal;
        std::memcpy(&key.id, &id.real, sizeof id.real);
    } else if (id.type == SqlValue::Type::Integer) {
        key.id = id.integer;
    }
    return key;
}

// Products of equal descriptions: by their ids, then their rowids. Ids of text or blobs are
// compared by `textIds`, which gives nullopt when it cannot tell (0 for equal ids).
template <class TextIds> int compareIds(const Key &a, const Key &b, TextIds &&textIds) {
    const Kind kind = a.idKind();
    if (kind != b.idKind())
        return sign(kind, b.idKind());
    if (kind == Kind::Number) {
        if (const int c = compareNumbers(a.idNumber(), b.idNumber()))
            return c;
    } else if (kind != Kind::Null) {
        const std::optional<int> c = textIds();
        if (!c)
            return 0;
        if (*c)
            return *c;
    }
    return sign(a.rowid, b.rowid);
}

// -1 or 1, or 0 when the keys cannot tell: descriptions whose first bytes agree, or equal
// descriptions with ids of text or blobs. Ties of that kind are contiguous once sorted.
int compareKeys(const Key &a, const Key &b) {
    const Kind kind = a.nameKind();
    if (kind != b.nameKind())
        return sign(kind, b.nameKind());
    if (kind == Kind::Number) {
        if (const int c = compareNumbers(a.nameNumber(), b.nameNumber()))
            return c;
    } else if (kind != Kind::Null) {
        const std::size_t common = std::min(a.used, b.used);
        if (const int c = common ? std::memcmp(a.prefix, b.prefix, common) : 0)
            return c < 0 ? -1 : 1;
        // A shorter prefix is a whole description, before any that goes on.
        if (a.used != b.used)
            return sign(a.used, b.used);
        const bool aLong = (a.flags & nameLong) != 0;
        if (aLong != ((b.flags & nameLong) != 0))
            return aLong ? 1 : -1;
        if (aLong)
            return 0;
        // Only a text with a NUL can differ after the prefix, and then its length decides.
        if (a.length != b.length)
            return sign(a.length, b.length);
    }
    // Text ids compare by the column's own collation: the keys cannot tell.
    return compareIds(a, b, [] { return std::optional<int>(); });
}

// Puts in order products whose keys tie, by their full values.
class TieBreaker {
public:
    TieBreaker(SqlConnection &connection, std::size_t runBytes)
        : m_runBytes(runBytes)
        , m_name(connection.prepare("SELECT descricao FROM produto WHERE rowid = ?"))
        , m_otherName(connection.prepare("SELECT descricao FROM produto WHERE rowid = ?"))
        // Two columns compared take the left one's collation, as ORDER BY id_produto does.
        , m_ids(connection.prepare("SELECT a.id_produto < b.id_produto, a.id_produto > "
                                   "b.id_produto FROM produto a, produto b "
                                   "WHERE a.rowid = ?1 AND b.rowid = ?2")) {}

    void order(Key *first, Key *last) {
        // Ties of long descriptions need them whole; others tie on their ids alone.
        const bool byName = (first->flags & nameLong) != 0;
        std::size_t bytes = 0;
        for (const Key *key = first; key != last; ++key)
            bytes += key->length;
        if (!byName || bytes > m_runBytes) {
            // Read two by two, as each comparison needs them.
            std::sort(first, last, [&](const Key &a, const Key &b) {
                int c = 0;
                if (byName)
                    c = compareNames(a.nameKind(), read(m_name, a.rowid, m_a),
                                     read(m_otherName, b.rowid, m_b));
                return (c ? c : compareAfterNames(a, b)) < 0;
            });
            return;
        }
        struct Member {
            Key key;
            std::string name;
        };
        std::vector<Member> members;
        members.reserve(std::size_t(last - first));
        for (const Key *key = first; key != last; ++key) {
            std::string name;
            read(m_name, key->rowid, name);
            members.push_back({*key, std::move(name)});
        }
        std::sort(members.begin(), members.end(), [&](const Member &a, const Member &b) {
            const int c = compareNames(a.key.nameKind(), a.name, b.name);
            return (c ? c : compareAfterNames(a.key, b.key)) < 0;
        });
        for (std::size_t i = 0; i < members.size(); ++i)
            first[i] = members[i].key;
    }

private:
    static std::string_view read(SqlStatement &statement, std::int64_t rowid, std::string &into) {
        statement.reset();
        statement.bind(1, rowid);
        into.clear();
        if (statement.step())
            into.assign(statement.value(0).bytes);
        return into;
    }

    // Equal descriptions: the ids, then the rowids.
    int compareAfterNames(const Key &a, const Key &b) {
        return compareIds(a, b, [&] {
            m_ids.reset();
            m_ids.bind(1, a.rowid);
            m_ids.bind(2, b.rowid);
            if (m_ids.step()) {
                if (m_ids.value(0).integer == 1)
                    return std::optional<int>(-1);
                if (m_ids.value(1).integer == 1)
                    return std::optional<int>(1);
            }
            return std::optional<int>(0);
        });
    }

    std::size_t m_runBytes;
    SqlStatement m_name;
    SqlStatement m_otherName;
    SqlStatement m_ids;
    std::string m_a;
    std::string m_b;
};

} // namespace

namespace product_order {

std::vector<std::int64_t> sortedRowids(SqlConnection &connection, std::size_t runBytes) {
    std::vector<Key> keys;
    {
        SqlStatement count = connection.prepare("SELECT COUNT(*) FROM produto");
        if (count.step())
            keys.reserve(std::size_t(std::max<std::int64_t>(count.value(0).integer, 0)));
        SqlStatement rows = connection.prepare("SELECT rowid, descricao, id_produto FROM produto");
        while (rows.step())
            keys.push_back(keyOf(rows.value(0).integer, rows.value(1), rows.value(2)));
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key &a, const Key &b) { return compareKeys(a, b) < 0; });

    std::optional<TieBreaker> ties;
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t last = first + 1;
        while (last < keys.size() && compareKeys(keys[last - 1], keys[last]) == 0)
            ++last;
        if (last - first > 1) {
            if (!ties)
                ties.emplace(connection, runBytes);
            ties->order(keys.data() + first, keys.data() + last);
        }
        first = last;
    }

    std::vector<std::int64_t> rowids;
    rowids.reserve(keys.size());
    for (const Key &key : keys)
        rowids.push_back(key.rowid);
    return rowids;
}

} // namespace product_order
