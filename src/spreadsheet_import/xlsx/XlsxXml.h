#pragma once

#include "spreadsheet_import/xlsx/XlsxPackage.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

// The XML of a workbook's parts, read as a stream. A light scan finds the element boundaries;
// the children of one chosen element are handed to the XML parser a batch at a time, so a
// sheet of any size never sits in memory as a whole document. A DTD anywhere in a part fails
// the read, so no entity of the document's own is ever expanded; so does an encoding other
// than UTF-8.
namespace xlsx_xml {

// Calls `visit` with fragments that hold the children of the element found by `path` (local
// names from the root element down), in document order, each child whole. Returns false when
// the part has no such element.
bool forEachChildBatch(XlsxPartStream &part, std::initializer_list<std::string_view> path,
                       const std::function<void(const pugi::xml_node &fragment)> &visit);

// A name without its namespace prefix ("x:row" gives "row").
std::string_view localName(const char *name);
// Whether the name is `local` with or without a prefix.
bool hasLocalName(const char *name, std::string_view local);
// The element's text: its text and CDATA children joined, appended to `out`.
void appendText(const pugi::xml_node &element, std::string &out);
// The text of a string item (a shared string or a cell's inline string): its plain text, or
// its rich-text runs joined; phonetic hints are left out.
void appendRichText(const pugi::xml_node &item, std::string &out);

} // namespace xlsx_xml
