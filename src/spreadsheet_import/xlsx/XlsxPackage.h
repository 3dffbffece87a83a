#pragma once

#include "spreadsheet_import/xlsx/XlsxLimits.h"

#include <QByteArray>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

// The inflated bytes of one part of the package, read in pieces. Breaks off with a failure
// once the part inflates beyond the limits, so a ZIP bomb costs no more than that. A large part
// is inflated ahead on a thread of its own while its reader parses what came before.
class XlsxPartStream {
public:
    XlsxPartStream(const XlsxPartStream &) = delete;
    XlsxPartStream &operator=(const XlsxPartStream &) = delete;
    ~XlsxPartStream();

    // Up to `size` bytes into `out`; 0 at the end of the part.
    std::size_t read(char *out, std::size_t size);
    // The part's name in the package ("xl/worksheets/sheet1.xml"), for messages.
    const std::string &name() const { return m_name; }
    const XlsxLimits &limits() const { return m_limits; }

private:
    friend class XlsxPackage;
    struct ReadAhead;
    XlsxPartStream(zip_file *file, std::string name, qint64 storedBytes, const XlsxLimits &limits,
                   bool readAhead);
    std::size_t inflate(char *out, std::size_t size);
    void inflateAhead();

    std::unique_ptr<ReadAhead> m_ahead;
    zip_file *m_file;
    std::string m_name;
    qint64 m_storedBytes;
    qint64 m_inflatedBytes = 0;
    XlsxLimits m_limits;
};

// The ZIP package of a workbook, over bytes that must outlive it.
class XlsxPackage {
public:
    // Fails when the bytes are no ZIP archive, or one with two entries of one name.
    XlsxPackage(const QByteArray &bytes, const XlsxLimits &limits);
    XlsxPackage(const XlsxPackage &) = delete;
    XlsxPackage &operator=(const XlsxPackage &) = delete;
    ~XlsxPackage();

    // Part names compare without regard to case, as the package format wants.
    bool contains(const std::string &part) const;
    // Fails when the part is missing or cannot be inflated.
    XlsxPartStream open(const std::string &part) const;

private:
    void checkNames() const;

    zip *m_archive = nullptr;
    XlsxLimits m_limits;
};

namespace xlsx_parts {

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; "" (the package) gives "_rels/.rels".
std::string relationshipsOf(const std::string &part);
// The part a relationship of `sourcePart` points at: relative to the source's folder, or from
// the package root when it starts with "/"; "." and ".." resolved, %-escapes decoded.
std::string resolve(const std::string &sourcePart, std::string_view target);

} // namespace xlsx_parts
