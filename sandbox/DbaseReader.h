#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sandbox {

// One dBase table read with shapelib, whatever its file's extension (".and" is a dBase file
// under another name). Texts are read as Latin-1 and given out in UTF-8.
class DbaseReader {
public:
    // Throws std::runtime_error with a short Portuguese reason when the file is not a table.
    explicit DbaseReader(const std::filesystem::path &path);
    ~DbaseReader();
    DbaseReader(const DbaseReader &) = delete;
    DbaseReader &operator=(const DbaseReader &) = delete;

    int recordCount() const;
    const std::vector<std::string> &fieldNames() const { return fields_; }
    bool isDeleted(int record) const;
    // Whether a field keeps its text in a memo file.
    bool hasMemoField() const { return hasMemo_; }
    // The record as {"FIELD": "text", ...} in field order; memo fields give their block number.
    nlohmann::ordered_json record(int record) const;
    // One field's text, "" when the table has no such field.
    std::string text(int record, const std::string &field) const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::vector<std::string> fields_;
    bool hasMemo_ = false;
};

} // namespace sandbox
