/*
 * Builds small XLSX packages in memory, so a test can hand the reader exact bytes without a file
 * on disk. Book holds sheet contents as XML fragments, parts() wraps them into complete parts tied
 * together by relationship ids, and zipped() packs such a list into an archive. To damage a
 * package, a test passes the list from parts() through with() or without() and zips the result;
 * bytes() is the short way for an undamaged one. Fragments are pasted in as given, so escaping and
 * well-formedness are up to the caller.
 */
#pragma once

#include <QByteArray>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

// Hand-made workbooks for the reader's tests: every part is XML text written here, so each
// test shows the bytes its fault lies in.
namespace xlsx_test {

// Part name and content, in archive order.
using Parts = std::vector<std::pair<std::string, std::string>>;

// The parts as a ZIP archive (Deflate, or stored).
inline QByteArray zipped(const Parts &parts, bool store = false) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growing buffer takes the place of an output file; libzip fills it at zip_close.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close drops the archive's reference to its source. The extra reference taken here keeps
    // the buffer alive for reading back, and zip_source_free below gives it up.
    zip_source_keep(buffer);
    for (const auto &[name, content] : parts) {
        zip_source_t *source =
            zip_source_buffer(archive, content.data(), content.size(), 0); // kept until close
        // Names within one list must differ: without ZIP_FL_OVERWRITE libzip does not accept a
        // second entry of the same name.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // Compression and writing happen here, so the strings in parts must stay unchanged up to this
    // call.
    zip_close(archive);
    QByteArray bytes;
    zip_stat_t stat;
    // The size is known once the archive is written. If the buffer cannot be queried or opened,
    // the result is an empty array.
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(qsizetype(stat.size));
        zip_source_read(buffer, bytes.data(), stat.size);
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

constexpr const char *kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r:id attributes and, with an ending such as /worksheet, as
// a relationship type.
constexpr const char *kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The dimension says A1 whatever the rows hold, so data in B1 or A2 contradicts it and the reader
// has to take the extent from the cells.
inline std::string worksheet(const std::string &sheetData) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<worksheet xmlns=\"") +
           kMain + "\" xmlns:r=\"" + kRelationships + "\"><dimension ref=\"A1\"/><sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

// A workbook as a spreadsheet program writes it: sheets in xl/worksheets/sheetN.xml, shared
// strings and styles only when given.
struct Book {
    // Sheet name (XML-escaped) and the content of its sheetData.
    std::vector<std::pair<std::string, std::string>> sheets{{"Planilha1", ""}};
    // <si> items; no shared-strings part when empty.
    std::string sharedStrings;
    // Contents of numFmts and cellXfs; no styles part when both are empty.
    std::string numFmts;
    // A cell's s attribute counts these xf items from 0: s="1" picks the second.
    std::string cellXfs;
    bool date1904 = false;

    Parts parts() const {
        std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://"
                            "schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Default Extension=\"rels\" ContentType=\"application/"
                            "vnd.openxmlformats-package.relationships+xml\"/></Types>";
        std::string workbook = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                           "<workbook xmlns=\"") +
                               kMain + "\" xmlns:r=\"" + kRelationships + "\">";
        if (date1904)
            workbook += "<workbookPr date1904=\"1\"/>";
        workbook += "<sheets>";
        // Stays open until the shared strings and styles have added their entries below.
        std::string relationships =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
            "schemas.openxmlformats.org/package/2006/relationships\">";
        Parts sheetParts;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Sheet 0 gets n = 1, and with it sheetId 1, rId1 and sheet1.xml. The ids rIdS and
            // rIdT further down cannot clash with these numbers.
            const std::string n = std::to_string(i + 1);
            workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" +
                        n + "\"/>";
            relationships += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelationships +
                             "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
            sheetParts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                                    worksheet(sheets[i].second));
        }
        workbook += "</sheets></workbook>";
        Parts parts{{"[Content_Types].xml", types},
                    {"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
                     "schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                     "Id=\"rId1\" Type=\"" +
                         std::string(kRelationships) +
                         "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                    {"xl/workbook.xml", workbook}};
        if (!sharedStrings.empty()) {
            relationships += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRelationships) +
                             "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
            parts.emplace_back("xl/sharedStrings.xml",
                               std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                                           "xmlns=\"") +
                                   kMain + "\">" + sharedStrings + "</sst>");
        }
        if (!numFmts.empty() || !cellXfs.empty()) {
            relationships += "<Relationship Id=\"rIdT\" Type=\"" + std::string(kRelationships) +
                             "/styles\" Target=\"styles.xml\"/>";
            parts.emplace_back("xl/styles.xml",
                               std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                           "<styleSheet xmlns=\"") +
                                   kMain + "\"><numFmts>" + numFmts + "</numFmts><cellXfs>" +
                                   cellXfs + "</cellXfs></styleSheet>");
        }
        relationships += "</Relationships>";
        parts.emplace_back("xl/_rels/workbook.xml.rels", relationships);
        parts.insert(parts.end(), sheetParts.begin(), sheetParts.end());
        return parts;
    }

    QByteArray bytes() const { return zipped(parts()); }
};

// The parts with one replaced (or added at the end), or left out.
inline Parts with(Parts parts, const std::string &name, const std::string &content) {
    // The list came in by value, so the caller's own stays intact. A replaced part keeps its place
    // in the archive order.
    for (auto &part : parts) {
        if (part.first == name) {
            part.second = content;
            return parts;
        }
    }
    parts.emplace_back(name, content);
    return parts;
}

inline Parts without(Parts parts, const std::string &name) {
    // An unknown name leaves the list as it was.
    std::erase_if(parts, [&](const auto &part) { return part.first == name; });
    return parts;
}

} // namespace xlsx_test
