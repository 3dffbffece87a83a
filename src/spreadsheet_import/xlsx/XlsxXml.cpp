#include "spreadsheet_import/xlsx/XlsxXml.h"

#include "service/Failure.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx_xml {

namespace {

// A batch of a few hundred kilobytes keeps the parser's tree small and in cache.
constexpr std::size_t kBatchBytes = 256 * 1024;
// The least that more() asks for in one read; it asks for more when a longer piece is pending.
constexpr std::size_t kReadBytes = 256 * 1024;
// Entities: only the five of XML and character references. White space alone in an element
// is kept: a rich-text run of one space is part of the text.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                   pugi::parse_ws_pcdata_single | pugi::parse_fragment;

// The parser builds each batch's tree in pages of about 32 KB and frees them all before the
// next batch. Through plain malloc the heap shrank and grew again with every batch, a good
// tenth of a large sheet's reading, so while a part is read its thread keeps the freed pages
// for the next batch. Every block carries its size, so a block may be freed
// anywhere; the pages kept are released when the part's reading ends.
class PagePool {
public:
    // Pools nest: a new one takes over the thread and its destructor puts the earlier one back, so
    // the pools of one thread must end in reverse order of creation.
    PagePool()
        : m_previous(t_current) {
        t_current = this;
    }
    ~PagePool() {
        t_current = m_previous;
        // The list holds block starts, header included, so they go straight to std::free.
        for (void *block : m_free)
            std::free(block);
    }
    // The pool owns its free blocks and t_current points at it; a copy would free the blocks
    // twice.
    PagePool(const PagePool &) = delete;
    PagePool &operator=(const PagePool &) = delete;

    // Reuses a kept block when the request is exactly the page size, otherwise calls malloc. The
    // size stored in the header is the one asked for, without the header, so it can be compared
    // with later requests. A reused block still has its header from the first time. Without a pool
    // on the thread this is plain malloc plus the header.
    static void *allocate(std::size_t size) {
        PagePool *pool = t_current;
        if (pool && size == pool->m_pageSize && !pool->m_free.empty()) {
            void *block = pool->m_free.back();
            pool->m_free.pop_back();
            return static_cast<char *>(block) + kHeader;
        }
        void *block = std::malloc(size + kHeader);
        if (!block)
            return nullptr;
        *static_cast<std::size_t *>(block) = size;
        return static_cast<char *>(block) + kHeader;
    }

    // Takes a pointer that allocate returned: it steps back over the header to find the block and
    // its size. The block may come from another thread or from before the pool existed, as it
    // joins whichever pool is current here.
    static void deallocate(void *pointer) {
        void *block = static_cast<char *>(pointer) - kHeader;
        const std::size_t size = *static_cast<std::size_t *>(block);
        PagePool *pool = t_current;
        if (pool && pool->m_free.size() < kMaxPages && size <= kLargestPage) {
            // The page size is learned from the first block freed that is no larger than
            // kLargestPage; from then on blocks of other sizes go back to the heap.
            if (pool->m_pageSize == 0)
                pool->m_pageSize = size;
            if (size == pool->m_pageSize) {
                pool->m_free.push_back(block);
                return;
            }
        }
        std::free(block);
    }

    // Before the parser's first allocation in the process, and for good: a block allocated one
    // way must be freed the same way. Nothing else in the program uses this parser.
    static void install() {
        // A function-local static is initialized once even when several threads arrive together,
        // so the functions are set a single time.
        static const bool installed = [] {
            pugi::set_memory_management_functions(&PagePool::allocate, &PagePool::deallocate);
            return true;
        }();
        (void)installed;
    }

private:
    // Keeps the blocks aligned as malloc's are.
    static constexpr std::size_t kHeader = alignof(std::max_align_t);
    // Bounds what can be taken for a page, so one oversized block cannot set the size that the
    // pool keeps.
    static constexpr std::size_t kLargestPage = 64 * 1024;
    // More than one batch needs: about 4 MB.
    static constexpr std::size_t kMaxPages = 128;
    // One pointer per thread, so the free list needs no lock.
    static thread_local PagePool *t_current;

    PagePool *m_previous;
    std::vector<void *> m_free;
    // Zero until the first suitable block is freed; while it is zero, m_free is empty.
    std::size_t m_pageSize = 0;
};

thread_local PagePool *PagePool::t_current = nullptr;

// The characters that end a tag's name. The slash is among them so that "<row/>" gives "row", not
// "row/".
bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

class Scanner {
public:
    Scanner(XlsxPartStream &part, std::initializer_list<std::string_view> path,
            const std::function<void(const pugi::xml_node &)> &visit)
        : m_part(part)
        , m_path(path)
        , m_visit(visit) {}

    bool run();

private:
    // One piece of markup found by scan(). localName points into m_buffer and is stale after the
    // next more(); end is the buffer offset just past the closing '>'.
    struct Token {
        enum class Kind { Start, End, Other } kind = Kind::Other;
        std::string_view localName;
        bool selfClosing = false;
        std::size_t end = 0;
    };

    [[noreturn]] void fail(const char *what) const;
    [[noreturn]] void failInvalid() const {
        fail("A parte %1 do arquivo XLSX nao e um XML valido.");
    }
    bool more();
    void checkStart();
    void checkDeclaration(std::string_view declaration) const;
    // False when the buffer ends inside the token.
    bool scan(Token &token);
    void flush(std::size_t end);
    bool quickBatch();
    // `plain`: the range holds no comment, CDATA or processing instruction.
    void checkReferences(const char *begin, const char *end, bool plain = false) const;

    XlsxPartStream &m_part;
    std::vector<std::string_view> m_path;
    const std::function<void(const pugi::xml_node &)> &m_visit;
    pugi::xml_document m_document;

    std::vector<char> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    std::size_t m_batchStart = 0;
    std::size_t m_documentStart = 0;
    bool m_eof = false;
    bool m_started = false;
    bool m_inside = false;
    std::size_t m_depth = 0;
    std::size_t m_matched = 0;
    std::size_t m_containerDepth = 0;
    // The end tag of the chosen element's first child ("</row>"), once one was scanned, and
    // the copy of a batch that quickBatch parses.
    std::string m_childEnd;
    std::vector<char> m_copy;
};

void Scanner::fail(const char *what) const {
    throw Failure::program(QString::fromLatin1(what).arg(QString::fromStdString(m_part.name())));
}

// Reads on, keeping the unfinished token (and, inside the chosen element, the batch being
// gathered) at the front of the buffer. Reads at least as much as is kept, so a long token is
// scanned a bounded number of times.
bool Scanner::more() {
    if (m_eof)
        return false;
    // Inside the chosen element the bytes from m_batchStart on are still to be parsed, so they are
    // kept although already scanned. Outside it, all before m_pos can go.
    const std::size_t keep = m_inside ? m_batchStart : m_pos;
    const std::size_t pending = m_size - keep;
    if (qint64(pending) > m_part.limits().maxElementBytes)
        throw Failure::program(
            QStringLiteral("A parte %1 do arquivo XLSX tem um elemento XML de mais de %2 MB; o "
                           "arquivo foi recusado por seguranca.")
                .arg(QString::fromStdString(m_part.name()),
                     QString::number(m_part.limits().maxElementBytes >> 20)));
    if (keep > 0) {
        // The ranges may overlap, hence memmove. Each offset in use then moves back by the same
        // amount: with keep at 1000, an m_pos of 1500 becomes 500.
        std::memmove(m_buffer.data(), m_buffer.data() + keep, pending);
        m_size = pending;
        m_pos -= keep;
        if (m_inside)
            m_batchStart -= keep;
    }
    const std::size_t want = std::max(kReadBytes, pending);
    if (m_buffer.size() < m_size + want)
        m_buffer.resize(m_size + want);
    const std::size_t got = m_part.read(m_buffer.data() + m_size, want);
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_size += got;
    if (!m_started)
        checkStart();
    return true;
}

// Looks at the first bytes for an encoding mark. It runs before any scanning, so m_pos is still 0;
// run() keeps reading until m_started is set.
void Scanner::checkStart() {
    if (m_size < 4 && !m_eof) // too little to tell; decided on the next read
        return;
    m_started = true;
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_buffer.data());
    // UTF-16 shows as a byte order mark in either order, or as a first '<' paired with a zero
    // byte.
    const bool utf16 =
        m_size >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF) ||
         (bytes[0] == 0 && bytes[1] == '<') || (bytes[0] == '<' && bytes[1] == 0));
    if (utf16)
        fail("A parte %1 do arquivo XLSX nao esta em UTF-8, a unica codificacao aceita.");
    // Skips the UTF-8 byte order mark. m_documentStart moves too, so that the XML declaration is
    // still recognized right after it.
    if (m_size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        m_pos = m_documentStart = 3;
}

// Takes the quoted value after "encoding" and compares it without regard to ASCII case:
// encoding="UTF-8" gives "utf-8" and passes. A declaration that names no encoding passes as well,
// as XML then defaults to UTF-8.
void Scanner::checkDeclaration(std::string_view declaration) const {
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return;
    std::string_view rest = declaration.substr(at + 8);
    const std::size_t open = rest.find_first_of("\"'");
    if (open == std::string_view::npos)
        return;
    const std::size_t close = rest.find(rest[open], open + 1);
    std::string encoding(rest.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (encoding != "utf-8" && encoding != "utf8")
        fail("A parte %1 do arquivo XLSX nao esta em UTF-8, a unica codificacao aceita.");
}

// Classifies the markup at m_pos, which must be a '<', without moving m_pos. On false the token is
// not to be used: run() reads more and scans again from the same '<'.
bool Scanner::scan(Token &token) {
    const char *begin = m_buffer.data();
    const char *p = begin + m_pos;
    const char *end = begin + m_size;
    const std::string_view rest(p, std::size_t(end - p));
    if (rest.size() < 2)
        return false;
    const auto closeOf = [&](std::string_view opener, std::string_view closer) {
        // The search starts after the opener so that the two cannot share characters: in "<!-->"
        // the final "-->" overlaps the opener and does not count as the end.
        const std::size_t found = rest.find(closer, opener.size());
        if (found == std::string_view::npos)
            return false;
        token.kind = Token::Kind::Other;
        token.end = m_pos + found + closer.size();
        return true;
    };
    switch (p[1]) {
    case '?': {
        if (!closeOf("<?", "?>"))
            return false;
        const std::string_view pi = rest.substr(0, token.end - m_pos);
        // The character after "<?xml" must be white space, or a target such as "<?xml-stylesheet"
        // would be taken for the declaration.
        if (m_pos == m_documentStart && pi.size() > 6 && pi.substr(0, 5) == "<?xml" &&
            (pi[5] == ' ' || pi[5] == '\t' || pi[5] == '\r' || pi[5] == '\n'))
            checkDeclaration(pi);
        return true;
    }
    case '!': {
        constexpr std::string_view comment = "<!--";
        constexpr std::string_view cdata = "<![CDATA[";
        if (rest.starts_with(comment))
            return closeOf(comment, "-->");
        if (rest.starts_with(cdata))
            return closeOf(cdata, "]]>");
        // The buffer may stop inside the opener: "<!-" or "<![CD" could still become a comment or
        // CDATA, so more bytes are needed before it is refused.
        if (comment.starts_with(rest) || cdata.starts_with(rest))
            return false;
        // <!DOCTYPE, <!ENTITY and the like: a DTD is what entity bombs are made of.
        fail("A parte %1 do arquivo XLSX traz uma declaracao DTD; o arquivo foi recusado por "
             "seguranca.");
    }
    case '/': {
        const char *name = p + 2;
        const char *q = name;
        while (q < end && !isNameEnd(*q))
            ++q;
        if (q >= end)
            return false;
        const char *close = static_cast<const char *>(std::memchr(q, '>', std::size_t(end - q)));
        if (!close)
            return false;
        if (q == name)
            failInvalid();
        std::string_view qualified(name, std::size_t(q - name));
        const std::size_t colon = qualified.rfind(':');
        token.kind = Token::Kind::End;
        token.localName = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        token.end = std::size_t(close + 1 - begin);
        return true;
    }
    default: {
        const char *name = p + 1;
        const char *q = name;
        while (q < end && !isNameEnd(*q))
            ++q;
        if (q == end)
            return false;
        if (q == name)
            failInvalid();
        // Kept because q goes on to the closing '>', past the attributes.
        const char *nameEnd = q;
        // Attribute values may hold '>'.
        while (q < end && *q != '>') {
            // Jumps from an opening quote to the same kind of quote, so a '>' in between does not
            // end the tag.
            if (*q == '"' || *q == '\'') {
                const char *from = q + 1;
                const void *closing =
                    from < end ? std::memchr(from, *q, std::size_t(end - from)) : nullptr;
                if (!closing)
                    return false;
                q = static_cast<const char *>(closing);
            }
            ++q;
        }
        if (q == end)
            return false;
        std::string_view qualified(name, std::size_t(nameEnd - name));
        const std::size_t colon = qualified.rfind(':');
        token.kind = Token::Kind::Start;
        token.localName = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        // A slash inside a quoted value does not count: in a tag ending with "x/" in quotes, the
        // character before '>' is the quote.
        token.selfClosing = q[-1] == '/';
        token.end = std::size_t(q + 1 - begin);
        return true;
    }
    }
}

namespace {

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// The length of the reference at `p` ("&amp;", "&#231;", "&#xE9;"), or 0 when it is none: XML
// has only the five named ones without a DTD, and a DTD is refused.
std::size_t referenceLength(const char *p, const char *end) {
    const std::string_view rest(p, std::size_t(std::min<std::ptrdiff_t>(end - p, 12)));
    for (const std::string_view named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (rest.starts_with(named))
            return named.size();
    if (rest.size() < 4 || rest[1] != '#')
        return 0;
    const bool hex = rest[2] == 'x';
    std::size_t i = hex ? 3 : 2;
    const std::size_t first = i;
    while (i < rest.size() && isDigit(rest[i], hex))
        ++i;
    return i > first && i < rest.size() && rest[i] == ';' ? i + 1 : 0;
}

} // namespace

// Where a comment, CDATA section or processing instruction starts in [begin, end), or end.
const char *firstDeclaration(const char *begin, const char *end) {
    for (const char *p = begin; p < end; ++p) {
        p = static_cast<const char *>(std::memchr(p, '<', std::size_t(end - p)));
        if (!p || p + 1 == end)
            return end;
        if (p[1] == '!' || p[1] == '?')
            return p;
    }
    return end;
}

// A "&" that starts no reference makes the XML malformed, and spreadsheet programs refuse
// it; the parser would take it as a plain character. Comments, CDATA and processing
// instructions may hold anything.
void Scanner::checkReferences(const char *begin, const char *end, bool plain) const {
    const char *p = begin;
    while (p < end) {
        const char *amp = static_cast<const char *>(std::memchr(p, '&', std::size_t(end - p)));
        if (!amp)
            return;
        if (const char *skip = plain ? amp : firstDeclaration(p, amp); skip != amp) {
            const std::string_view rest(skip, std::size_t(end - skip));
            const std::string_view closer = rest.starts_with("<!--") ? "-->"
                                            : rest.starts_with("<?") ? "?>"
                                                                     : "]]>";
            const std::size_t close = rest.find(closer, 2);
            if (close == std::string_view::npos)
                return; // the parser refuses it
            p = skip + close + closer.size();
            continue;
        }
        const std::size_t length = referenceLength(amp, end);
        if (length == 0)
            failInvalid();
        p = amp + length;
    }
}

// Most batches of a large part are runs of children alike ("<row>...</row>"), without
// comments, CDATA or declarations: such a batch is cut after the last end tag of a child in
// its room and handed to the parser without scanning each tag. The parser takes a copy, so a
// cut that was no boundary (the end tag inside an attribute value, say) fails its parse and
// the batch is scanned tag by tag after all.
bool Scanner::quickBatch() {
    if (m_childEnd.empty())
        return false;
    m_pos = m_batchStart;
    while (m_size - m_batchStart < kBatchBytes) {
        if (!more())
            return false;
    }
    const char *begin = m_buffer.data() + m_batchStart;
    // Comments, CDATA, declarations (a DTD is refused) and processing instructions are for
    // the scan.
    for (const char mark : {'!', '?'}) {
        for (const char *at = begin; (at = static_cast<const char *>(std::memchr(
                                          at, mark, kBatchBytes - std::size_t(at - begin))));
             ++at)
            if (at > begin && at[-1] == '<')
                return false;
    }
    const std::size_t cut = std::string_view(begin, kBatchBytes).rfind(m_childEnd);
    if (cut == std::string_view::npos)
        return false;
    const std::size_t length = cut + m_childEnd.size();
    checkReferences(begin, begin + length, true);
    m_copy.assign(begin, begin + length);
    if (!m_document.load_buffer_inplace(m_copy.data(), length, kParseOptions,
                                        pugi::encoding_utf8)) {
        m_document.reset();
        return false;
    }
    m_visit(m_document);
    m_document.reset();
    m_batchStart = m_pos = m_batchStart + length;
    return true;
}

void Scanner::flush(std::size_t end) {
    if (end <= m_batchStart)
        return;
    checkReferences(m_buffer.data() + m_batchStart, m_buffer.data() + end);
    const pugi::xml_parse_result parsed = m_document.load_buffer_inplace(
        m_buffer.data() + m_batchStart, end - m_batchStart, kParseOptions, pugi::encoding_utf8);
    if (!parsed)
        failInvalid();
    m_visit(m_document);
    m_document.reset();
    m_batchStart = end;
}

bool Scanner::run() {
    while (true) {
        if (m_inside && m_depth == m_containerDepth && m_pos == m_batchStart && quickBatch())
            continue;
        if (m_pos == m_size || !m_started) {
            if (!more())
                break;
            continue;
        }
        const char *begin = m_buffer.data();
        const void *open = std::memchr(begin + m_pos, '<', m_size - m_pos);
        if (!open) {
            m_pos = m_size;
            continue;
        }
        m_pos = std::size_t(static_cast<const char *>(open) - begin);
        Token token;
        if (!scan(token)) {
            if (!more())
                failInvalid(); // the part ends inside a tag
            continue;
        }
        switch (token.kind) {
        case Token::Kind::Start:
            ++m_depth;
            if (!m_inside && m_depth == m_matched + 1 && token.localName == m_path[m_matched]) {
                ++m_matched;
                if (m_matched == m_path.size()) {
                    if (token.selfClosing)
                        return true;
                    m_inside = true;
                    m_containerDepth = m_depth;
                    m_batchStart = token.end;
                }
            }
            if (token.selfClosing) {
                --m_depth;
                m_matched = std::min(m_matched, m_depth);
            }
            break;
        case Token::Kind::End:
            if (m_inside && m_depth == m_containerDepth) {
                flush(m_pos);
                return true;
            }
            if (m_inside && m_depth == m_containerDepth + 1 && m_childEnd.empty())
                m_childEnd.assign(m_buffer.data() + m_pos, token.end - m_pos);
            if (m_depth == 0)
                failInvalid();
            --m_depth;
            m_matched = std::min(m_matched, m_depth);
            break;
        case Token::Kind::Other:
            break;
        }
        m_pos = token.end;
        if (m_inside && m_depth == m_containerDepth && m_pos - m_batchStart >= kBatchBytes)
            flush(m_pos);
    }
    if (m_inside)
        failInvalid(); // the chosen element never ends
    return false;
}

} // namespace

bool forEachChildBatch(XlsxPartStream &part, std::initializer_list<std::string_view> path,
                       const std::function<void(const pugi::xml_node &fragment)> &visit) {
    // The order matters: the functions are installed before the Scanner's document can allocate,
    // and the pool is declared first so that the temporary Scanner, and its tree, are gone before
    // the kept pages are released.
    PagePool::install();
    const PagePool pages;
    return Scanner(part, path, visit).run();
}

// For local "t", the names "t" and "x:t" match, but "tab" does not, because the character after
// the compared ones must be the terminator.
bool hasLocalName(const char *name, std::string_view local) {
    if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == 0)
        return true;
    const char *colon = std::strrchr(name, ':');
    return colon && std::string_view(colon + 1) == local;
}

// The view points into name and lasts no longer than it does.
std::string_view localName(const char *name) {
    const char *colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// Looks at direct children only, so text inside nested elements is not added. What out already
// holds stays.
void appendText(const pugi::xml_node &element, std::string &out) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
}

// Takes "t" children directly and those one level down in "r", in document order: runs "Foo" and "
// bar" give "Foo bar". A phonetic run has a "t" too, but its element is named "rPh" and so is
// passed over.
void appendRichText(const pugi::xml_node &item, std::string &out) {
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (hasLocalName(child.name(), "t")) {
            appendText(child, out);
        } else if (hasLocalName(child.name(), "r")) {
            for (pugi::xml_node part = child.first_child(); part; part = part.next_sibling())
                if (part.type() == pugi::node_element && hasLocalName(part.name(), "t"))
                    appendText(part, out);
        }
    }
}

} // namespace xlsx_xml
