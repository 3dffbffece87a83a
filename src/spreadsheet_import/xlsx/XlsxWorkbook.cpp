/*
 * Opens an XLSX file and reads its sheets on demand. open loads the bytes and fromBytes follows
 * the relationships, from the package to the workbook part and from there to the sheets, shared
 * strings and styles, gathering the result in an Index. The Index is complete before the workbook
 * is constructed and is const from then on. sheet opens the kept bytes again and parses a single
 * worksheet part, with the Index supplying the strings, styles and date system its cells refer to.
 */
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include "core/RegularFile.h"
#include "service/Failure.h"
#include "spreadsheet_import/xlsx/XlsxNumberFormat.h"
#include "spreadsheet_import/xlsx/XlsxPackage.h"
#include "spreadsheet_import/xlsx/XlsxSheetReader.h"
#include "spreadsheet_import/xlsx/XlsxXml.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>

struct XlsxWorkbook::Index {
    struct Sheet {
        QString name;
        std::string part; // empty when its relationship is missing
    };

    // The package's bytes: each read opens its own view of them, so copies of the workbook
    // never share libzip's state.
    QByteArray bytes;
    // Kept so that a sheet read later meets the same bounds as the opening did.
    XlsxLimits limits;
    // In workbook order; the position is the index that sheet takes.
    std::vector<Sheet> sheets;
    // An empty table and not null, because the sheet reader asks for its size without a null
    // check. A cell that refers to a shared string then gets a proper failure.
    std::shared_ptr<const XlsxSharedStrings> sharedStrings =
        std::make_shared<const XlsxSharedStrings>();
    // Left empty when the workbook has no styles part; cells then read as Plain.
    std::vector<XlsxNumberStyle> cellStyles;
    bool date1904 = false;
};

namespace {

bool isElement(const pugi::xml_node &node, std::string_view localName) {
    return node.type() == pugi::node_element && xlsx_xml::hasLocalName(node.name(), localName);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test has to come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap round.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isTrue(std::string_view value) {
    // A missing attribute arrives as an empty text and so counts as false.
    return value == "1" || value == "true";
}

// Counts the entries of one part (relationships, sheets, formats), each bounded as the cells
// are: a part of millions of tiny entries costs far more in memory than in bytes.
class EntryCount {
public:
    explicit EntryCount(const XlsxPartStream &part)
        : m_part(part) {}
    void add() {
        // Counts before comparing, so exactly maxPartEntries entries pass: with a limit of 3 the
        // fourth one throws.
        if (++m_count > m_part.limits().maxPartEntries)
            throw Failure::program(
                QStringLiteral("A parte %1 do arquivo XLSX passa do limite de %2 entradas; o "
                               "arquivo foi recusado por seguranca.")
                    .arg(QString::fromStdString(m_part.name()),
                         QString::number(m_part.limits().maxPartEntries)));
    }

private:
    // Held by reference for its limits and name: the stream has to outlive the counter.
    const XlsxPartStream &m_part;
    qint64 m_count = 0;
};

// `part` is already resolved against the part that holds the relationship, so callers open it as
// it stands.
struct Relationship {
    std::string type;
    std::string part;
};

// The relationships of `sourcePart` ("" for the package), by id; none when it has no
// relationships part. External targets (web addresses) are left out.
std::map<std::string, Relationship> readRelationships(const XlsxPackage &package,
                                                      const std::string &sourcePart) {
    std::map<std::string, Relationship> relationships;
    const std::string name = xlsx_parts::relationshipsOf(sourcePart);
    if (!package.contains(name))
        return relationships;
    XlsxPartStream stream = package.open(name);
    EntryCount entries(stream);
    xlsx_xml::forEachChildBatch(stream, {"Relationships"}, [&](const pugi::xml_node &fragment) {
        for (pugi::xml_node item = fragment.first_child(); item; item = item.next_sibling()) {
            // Counted before the filter below, so external targets and unknown elements use up the
            // limit as well.
            if (item.type() == pugi::node_element)
                entries.add();
            if (!isElement(item, "Relationship") ||
                std::string_view(item.attribute("TargetMode").value()) == "External")
                continue;
            // emplace keeps the first of two relationships with the same id.
            relationships.emplace(
                item.attribute("Id").value(),
                Relationship{item.attribute("Type").value(),
                             xlsx_parts::resolve(sourcePart, item.attribute("Target").value())});
        }
    });
    return relationships;
}

// The first target of a relationship type; types differ between the two flavours of the
// format only before their last "/".
std::string partOfType(const std::map<std::string, Relationship> &relationships,
                       std::string_view type) {
    // The map is ordered by id as text, so "first" means first in that order and not in the file:
    // "rId10" comes before "rId2".
    for (const auto &[id, relationship] : relationships)
        if (endsWith(relationship.type, type))
            return relationship.part;
    return {};
}

// Appends each sheet's name and relationship id in document order. `date1904` keeps the caller's
// value when there is no workbookPr element.
void readWorkbookPart(const XlsxPackage &package, const std::string &part,
                      std::vector<std::pair<QString, std::string>> &sheetIds, bool &date1904) {
    XlsxPartStream stream = package.open(part);
    EntryCount entries(stream);
    xlsx_xml::forEachChildBatch(stream, {"workbook"}, [&](const pugi::xml_node &fragment) {
        for (pugi::xml_node child = fragment.first_child(); child; child = child.next_sibling()) {
            if (isElement(child, "workbookPr")) {
                date1904 = isTrue(child.attribute("date1904").value());
            } else if (isElement(child, "sheets")) {
                for (pugi::xml_node sheet = child.first_child(); sheet;
                     sheet = sheet.next_sibling()) {
                    if (!isElement(sheet, "sheet"))
                        continue;
                    entries.add();
                    // The relationship id is "r:id", whatever prefix the workbook binds.
                    std::string id;
                    // An attribute named plain "id" does not count, only one with a prefix. When
                    // there is none the id stays empty, and the sheet is still listed.
                    for (pugi::xml_attribute a = sheet.first_attribute(); a;
                         a = a.next_attribute()) {
                        const std::string_view name = a.name();
                        if (name != "id" && xlsx_xml::localName(a.name()) == "id")
                            id = a.value();
                    }
                    sheetIds.emplace_back(QString::fromUtf8(sheet.attribute("name").value()), id);
                }
            }
        }
    });
}

// Cells refer to a string by its position, so each "si" element has to add one entry, even an
// empty one; leaving one out would shift the index of those after it.
std::shared_ptr<const XlsxSharedStrings>
readSharedStrings(const XlsxPackage &package, const std::string &part, const XlsxLimits &limits) {
    auto strings = std::make_shared<XlsxSharedStrings>();
    XlsxPartStream stream = package.open(part);
    std::string text;
    xlsx_xml::forEachChildBatch(stream, {"sst"}, [&](const pugi::xml_node &fragment) {
        for (pugi::xml_node item = fragment.first_child(); item; item = item.next_sibling()) {
            if (!isElement(item, "si"))
                continue;
            // Checked before the append, so the table holds maxCells texts at most. This limit
            // stands in place of the EntryCount used for the other parts.
            if (qint64(strings->size()) >= limits.maxCells)
                throw Failure::program(
                    QStringLiteral("O arquivo XLSX passa do limite de %1 textos compartilhados.")
                        .arg(limits.maxCells));
            text.clear();
            xlsx_xml::appendRichText(item, text);
            strings->append(text);
        }
    });
    return strings;
}

// The number style of each cell format (cellXfs), in order.
std::vector<XlsxNumberStyle> readCellStyles(const XlsxPackage &package, const std::string &part) {
    std::map<int, XlsxNumberStyle> customFormats;
    std::vector<int> formatIds;
    XlsxPartStream stream = package.open(part);
    EntryCount entries(stream);
    xlsx_xml::forEachChildBatch(stream, {"styleSheet"}, [&](const pugi::xml_node &fragment) {
        for (pugi::xml_node child = fragment.first_child(); child; child = child.next_sibling()) {
            if (isElement(child, "numFmts")) {
                for (pugi::xml_node format = child.first_child(); format;
                     format = format.next_sibling()) {
                    if (!isElement(format, "numFmt"))
                        continue;
                    entries.add();
                    // A later definition of the same id replaces the earlier one. A format without
                    // an id is filed under -1, which keeps it apart from 0, the id given below to
                    // a cell format that names none.
                    customFormats[format.attribute("numFmtId").as_int(-1)] =
                        xlsx_formats::styleOfCode(format.attribute("formatCode").value());
                }
            } else if (isElement(child, "cellXfs")) {
                for (pugi::xml_node format = child.first_child(); format;
                     format = format.next_sibling()) {
                    if (!isElement(format, "xf"))
                        continue;
                    entries.add();
                    // The position in this list is the format index that cells carry, so entries
                    // are kept in order, repeated ids included.
                    formatIds.push_back(format.attribute("numFmtId").as_int(0));
                }
            }
        }
    });
    // The formats may come after the list that uses them.
    std::vector<XlsxNumberStyle> styles;
    styles.reserve(formatIds.size());
    for (int id : formatIds) {
        // The workbook's own definition wins over the built-in one. With ids 0, 164 and 14 and a
        // definition for 164 only, the second style comes from customFormats and the other two
        // from builtInStyle.
        const auto custom = customFormats.find(id);
        styles.push_back(custom != customFormats.end() ? custom->second
                                                       : xlsx_formats::builtInStyle(id));
    }
    return styles;
}

} // namespace

XlsxWorkbook::XlsxWorkbook(std::shared_ptr<const Index> index)
    : m_index(std::move(index)) {}

XlsxWorkbook XlsxWorkbook::open(const QString &path) {
    return open(path, XlsxLimits{});
}

XlsxWorkbook XlsxWorkbook::open(const QString &path, const XlsxLimits &limits) {
    // Opened without waiting: a FIFO or a device named .xlsx would hold the reading for ever.
    QFile file;
    const FileKind kind = openRegularFile(file, path, Links::Follow);
    if (kind == FileKind::Directory || kind == FileKind::Special)
        throw Failure::program(QStringLiteral("O arquivo %1 nao e uma planilha XLSX: nao e um "
                                              "arquivo comum.")
                                   .arg(QFileInfo(path).fileName()));
    // Directories and special files got their own message above; any other outcome but Regular is
    // reported as a file that could not be opened.
    if (kind != FileKind::Regular)
        throw Failure::program(
            QStringLiteral("Nao foi possivel abrir o arquivo %1.").arg(QFileInfo(path).fileName()));
    // Checked before reading, so that an oversized file is not loaded into memory. The shift turns
    // bytes into whole units of 1,048,576, rounding down: a limit of 5,767,168 bytes shows as 5
    // MB.
    if (file.size() > limits.maxFileBytes)
        throw Failure::program(
            QStringLiteral("O arquivo %1 passa de %2 MB.")
                .arg(QFileInfo(path).fileName(), QString::number(limits.maxFileBytes >> 20)));
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own and may return only part of the file, so the error
    // state has to be checked afterwards.
    if (file.error() != QFileDevice::NoError)
        throw Failure::program(
            QStringLiteral("Nao foi possivel ler o arquivo %1.").arg(QFileInfo(path).fileName()));
    return fromBytes(bytes, limits);
}

XlsxWorkbook XlsxWorkbook::fromBytes(const QByteArray &bytes, const XlsxLimits &limits) {
    // Repeats the check in open for callers that bring their own bytes, and for a file that grew
    // after its size was taken.
    if (bytes.size() > limits.maxFileBytes)
        throw Failure::program(QStringLiteral("O arquivo passa de %1 MB.")
                                   .arg(QString::number(limits.maxFileBytes >> 20)));
    auto index = std::make_shared<Index>();
    index->bytes = bytes;
    index->limits = limits;
    // Built on the bytes in the index and not on the parameter; the returned workbook keeps them
    // alive, so they outlast this local package.
    const XlsxPackage package(index->bytes, limits);

    // The empty source name asks for the relationships of the package itself. The fixed path below
    // is used only when none of them names a workbook part.
    std::string workbookPart = partOfType(readRelationships(package, {}), "/officeDocument");
    if (workbookPart.empty())
        workbookPart = "xl/workbook.xml";
    std::vector<std::pair<QString, std::string>> sheetIds;
    readWorkbookPart(package, workbookPart, sheetIds, index->date1904);

    const std::map<std::string, Relationship> relationships =
        readRelationships(package, workbookPart);
    // A sheet whose relationship is missing does not stop the opening. It keeps its name and
    // place, so the indexes of the other sheets stay right, and only reading it fails.
    for (const auto &[name, id] : sheetIds) {
        const auto found = relationships.find(id);
        index->sheets.push_back(
            {name, found == relationships.end() ? std::string() : found->second.part});
    }
    // A workbook of numbers alone has no shared strings; one without styles has only the
    // general format.
    const std::string sharedStrings = partOfType(relationships, "/sharedStrings");
    if (!sharedStrings.empty())
        index->sharedStrings = readSharedStrings(package, sharedStrings, limits);
    const std::string styles = partOfType(relationships, "/styles");
    if (!styles.empty())
        index->cellStyles = readCellStyles(package, styles);
    // Nothing may change the index from here on, since copies of the workbook share it.
    return XlsxWorkbook(std::move(index));
}

QStringList XlsxWorkbook::sheetNames() const {
    QStringList names;
    for (const Index::Sheet &sheet : m_index->sheets)
        names.append(sheet.name);
    return names;
}

XlsxSheet XlsxWorkbook::sheet(int sheetIndex) const {
    // The index counts from 0 and the message from 1: asking for index 3 of a workbook with three
    // sheets reports number 4.
    if (sheetIndex < 0 || std::size_t(sheetIndex) >= m_index->sheets.size())
        throw Failure::program(
            QStringLiteral("A planilha nao tem a aba numero %1.").arg(sheetIndex + 1));
    const Index::Sheet &sheet = m_index->sheets[std::size_t(sheetIndex)];
    if (sheet.part.empty())
        throw Failure::program(
            QStringLiteral("O arquivo XLSX esta incompleto: a aba %1 nao aponta para seus dados.")
                .arg(sheet.name));
    // Each call opens a package of its own and parses the part again; nothing is cached in the
    // workbook.
    const XlsxPackage package(m_index->bytes, m_index->limits);
    XlsxPartStream stream = package.open(sheet.part);
    // The context refers to the styles in the index without copying them, which holds because
    // m_index lives through the call. The shared strings go in as a shared_ptr, so the returned
    // sheet can outlive the workbook.
    const XlsxSheetContext context{m_index->sharedStrings, m_index->cellStyles, m_index->date1904,
                                   sheet.name};
    return xlsx_sheet::readSheet(stream, context);
}

XlsxGrid XlsxWorkbook::sheetRows(int sheetIndex) const {
    // The grid has a slot for each row and column, with or without a value, so a sparse sheet
    // takes far more memory here than as an XlsxSheet.
    return sheet(sheetIndex).grid();
}
