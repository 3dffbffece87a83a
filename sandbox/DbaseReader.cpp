#include "DbaseReader.h"

#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace sandbox {
namespace {

// shapelib opens "<name>.dbf" (then "<name>.DBF" and a code page file) whatever name it is
// given, and its hooks carry no user data: the real path travels in a thread-local, set only
// for the duration of one open.
thread_local const std::filesystem::path *openingPath = nullptr;
// A plain buffer: in the Windows build a thread-local object with a destructor would be
// destroyed after its storage was freed, as each server thread ends.
thread_local char lastError[512];

SAFile openRedirected(const char *filename, const char *access) {
    const std::string name = filename;
    const auto dot = name.rfind('.');
    const auto extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (!openingPath || (extension != ".dbf" && extension != ".DBF"))
        return nullptr; // no code page file: the legacy tables are Latin-1
    SAHooks standard;
    SASetupDefaultHooks(&standard);
    return standard.FOpen(openingPath->string().c_str(), access);
}

void keepError(const char *message) {
    std::snprintf(lastError, sizeof lastError, "%s", message ? message : "");
}

// Each Latin-1 byte from 0x80 up becomes two UTF-8 bytes: 0xE7 gives 0xC0 | 3 = 0xC3, then 0x80 |
// 0x27 = 0xA7.
std::string utf8FromLatin1(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// Owning the table here closes it even when the constructor throws after the open, since handle_
// is already built by then.
struct DbaseReader::Handle {
    DBFHandle dbf = nullptr;
    ~Handle() {
        if (dbf)
            DBFClose(dbf);
    }
};

DbaseReader::DbaseReader(const std::filesystem::path &path)
    : handle_(std::make_unique<Handle>()) {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openRedirected;
    hooks.Error = keepError;
    openingPath = &path;
    lastError[0] = '\0';
    handle_->dbf = DBFOpenLL("table.dbf", "rb", &hooks);
    openingPath = nullptr;
    if (!handle_->dbf) {
        throw std::runtime_error(lastError[0] == '\0'
                                     ? "arquivo nao e uma tabela dBase"
                                     : "tabela dBase ilegivel (" + std::string(lastError) + ")");
    }
    // A header that promises more records than the file holds would have every read fail.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const auto needed = static_cast<std::uintmax_t>(handle_->dbf->nHeaderLength) +
                        static_cast<std::uintmax_t>(handle_->dbf->nRecords) *
                            static_cast<std::uintmax_t>(handle_->dbf->nRecordLength);
    if (error || needed > size)
        throw std::runtime_error("tabela dBase truncada");
    const int count = DBFGetFieldCount(handle_->dbf);
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(handle_->dbf, i, name, nullptr, nullptr);
        std::string field = name;
        std::transform(field.begin(), field.end(), field.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        fields_.push_back(field);
        hasMemo_ = hasMemo_ || DBFGetNativeFieldType(handle_->dbf, i) == 'M';
    }
}

DbaseReader::~DbaseReader() = default;

int DbaseReader::recordCount() const {
    return DBFGetRecordCount(handle_->dbf);
}

bool DbaseReader::isDeleted(int record) const {
    return DBFIsRecordDeleted(handle_->dbf, record) != 0;
}

nlohmann::ordered_json DbaseReader::record(int record) const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
        // The string lies in a buffer shapelib reuses on the next read, so it is converted at
        // once.
        const char *value = DBFReadStringAttribute(handle_->dbf, record, i);
        out[fields_[i]] = value ? utf8FromLatin1(value) : std::string();
    }
    return out;
}

// An unknown field gives an empty string, the same as an empty value.
std::string DbaseReader::text(int record, const std::string &field) const {
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end())
        return {};
    const char *value =
        DBFReadStringAttribute(handle_->dbf, record, static_cast<int>(it - fields_.begin()));
    return value ? utf8FromLatin1(value) : std::string();
}

} // namespace sandbox
