/*
 * Appends the decoded chunks of a ZIP package to a part file, then hashes it and unpacks its
 * tables into a folder of the user's. The store's record of an upload holds how many bytes were
 * acknowledged, and receive takes a chunk only at that offset, so record and part file advance
 * together. finish runs outside the mutex and marks the record done, drops a refused upload, or
 * steps the record back so that the last chunk can be resent. The constructor clears leftovers of
 * earlier runs before the object can receive a chunk.
 */
#include "RetaguardaUpload.h"

#include "RetaguardaScan.h"

#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

namespace sandbox {
namespace {

// A package the stand-in will not take; the message goes to the client.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An entry, or the entries so far together, inflating past this to more than maxInflation times
// their stored size is a ZIP bomb, not a table: tables, even blank-padded ones, compress less.
// The program's workbook reader has the same rule, at 200 times.
constexpr std::int64_t inflationFloorBytes = std::int64_t(64) << 20;
constexpr std::int64_t maxInflation = 100;

// Dividing rather than multiplying avoids overflow. With 200 MB inflated, 209715200 / 100 is
// 2097152: an entry stored in exactly 2 MB passes, one stored in a byte less is refused. At 64 MB
// or below the ratio is not looked at.
bool inflatesTooMuch(std::int64_t inflated, std::int64_t stored) {
    return inflated > inflationFloorBytes && inflated / maxInflation > stored;
}

// A user's folder of uploads is named by the user's number.
bool userFolderName(const std::string &name) {
    // At most 18 digits, so std::stoll cannot overflow on the name, and an upload id made of 24
    // digits is not taken for a user's folder.
    return !name.empty() && name.size() < 19 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a start removes: uploads whose files were last written longer ago than this.
constexpr auto staleUploadAge = std::chrono::hours(24);

// Rounds down to whole megabytes, so a limit below 1 MB reads "0 MB".
std::string megabytes(std::int64_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// A name from the package, safe to quote in a message.
std::string quoted(const std::string &name) {
    std::string out;
    for (const unsigned char c : name.substr(0, 80))
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

std::string lower(std::string text) {
    // std::tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns the digest as 64 lower-case hexadecimal digits, reading the file in 64 KB pieces so that
// a package of any size needs little memory.
std::string sha256OfFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("cannot hash " + path.string());
    std::array<char, 1 << 16> buffer;
    // The last, short read fails but still delivers bytes, so gcount decides. A file of 100000
    // bytes gives 65536, then 34464, then 0, which ends the loop.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first: 0xA7 gives "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

// Unpacks the tables of `package` into `folder`, or refuses the whole package: every name must
// be a table file's bare name (so no "..", separators, drives or folders), each name once, and
// the unpacked bytes stay within maxBytes, counted as they are written.
std::vector<std::string> unpack(const std::filesystem::path &package,
                                const std::filesystem::path &folder, std::int64_t maxBytes) {
    int error = 0;
    // zip_discard closes the archive without writing to it, on every way out of the function,
    // exceptions included.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(package.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), zip_discard);
    if (!archive)
        throw Refused("Pacote ZIP invalido.");
    const auto entries = zip_get_num_entries(archive.get(), 0);
    if (entries <= 0)
        throw Refused("Pacote ZIP vazio.");
    if (entries > 104)
        throw Refused("Pacote com arquivos demais: " + std::to_string(entries) + ".");

    std::vector<std::string> names;
    std::vector<zip_uint64_t> sizes;
    std::set<std::string> seen;
    std::int64_t total = 0;
    std::int64_t stored = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        // libzip sets a bit in valid for each field it could fill in; name and sizes may be read
        // only when their bits are set.
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE) ||
            !(stat.valid & ZIP_STAT_COMP_SIZE))
            throw Refused("Pacote ZIP invalido.");
        const std::string name = stat.name;
        if (!isRetaguardaFileName(name))
            throw Refused("Pacote recusado: nome de arquivo nao permitido no ZIP: " + quoted(name));
        // Compared in lower case because "A.DBF" and "a.dbf" are one file on a file system that
        // ignores case, where the second would overwrite the first.
        if (!seen.insert(lower(name)).second)
            throw Refused("Pacote recusado: arquivo repetido no ZIP: " + quoted(name));
        total += static_cast<std::int64_t>(stat.size);
        // The unsigned comparison comes first: a declared size beyond the signed range would turn
        // negative in total and slip under the limit there.
        if (stat.size > static_cast<zip_uint64_t>(maxBytes) || total > maxBytes)
            throw Refused("Pacote recusado: conteudo descompactado acima do limite de " +
                          megabytes(maxBytes) + ".");
        stored += static_cast<std::int64_t>(stat.comp_size);
        // The running totals catch a bomb split into small entries. Two entries of 60 MB stored in
        // 100 KB each pass alone, being under the floor, but together 120 MB against 200 KB is
        // refused.
        if (inflatesTooMuch(static_cast<std::int64_t>(stat.size),
                            static_cast<std::int64_t>(stat.comp_size)) ||
            inflatesTooMuch(total, stored))
            throw Refused("Pacote recusado: " + quoted(name) + " cresce mais de " +
                          std::to_string(maxInflation) + " vezes ao ser descompactado.");
        names.push_back(name);
        sizes.push_back(stat.size);
    }

    // Nothing is written until the whole directory of the archive has passed the checks above.
    std::filesystem::create_directories(folder);
    std::array<char, 1 << 16> buffer;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto &name = names[static_cast<std::size_t>(i)];
        // Declared after archive, so the entry is closed before the archive it belongs to is
        // discarded.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), zip_fclose);
        if (!entry)
            throw Refused("Pacote ZIP ilegivel em " + quoted(name) + ".");
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        zip_uint64_t written = 0;
        for (;;) {
            const auto read = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (read < 0)
                throw Refused("Pacote ZIP corrompido em " + quoted(name) + ".");
            if (read == 0)
                break;
            written += static_cast<zip_uint64_t>(read);
            // The limits were checked against the declared sizes. An entry that yields more than
            // it declared is stopped before the excess is written, which keeps the total within
            // maxBytes.
            if (written > sizes[static_cast<std::size_t>(i)])
                throw Refused("Pacote ZIP corrompido em " + quoted(name) + ".");
            out.write(buffer.data(), read);
        }
        // The stream keeps its failed state, so a failed open shows here too. This is not a
        // Refused: finish then keeps the package and lets the last chunk be resent.
        if (!out)
            throw std::runtime_error("cannot write " + (folder / name).string());
    }
    return names;
}

} // namespace

std::filesystem::path retaguardaRoot(const std::filesystem::path &dataDir) {
    return dataDir / "retaguarda";
}

void removeRetaguardaUploadFiles(const std::filesystem::path &root, std::int64_t userId,
                                 const std::string &uploadId, const std::string &sourceDir) {
    // The id becomes part of the paths deleted below; an empty one would make remove_all take the
    // user's whole folder under bases.
    if (!RetaguardaUploads::validUploadId(uploadId))
        return;
    std::error_code ignored;
    const auto user = std::to_string(userId);
    std::filesystem::remove(root / "uploads" / user / (uploadId + ".zip.part"), ignored);
    std::filesystem::remove_all(root / "bases" / user / (uploadId + ".partial"), ignored);
    std::filesystem::remove_all(root / "bases" / user / uploadId, ignored);
    // Covers a folder directly under bases that bears the upload's id. A sourceDir anywhere else
    // fails the comparison and is left alone; the per-user folder is already removed above.
    const auto folder = std::filesystem::path(sourceDir).lexically_normal();
    const auto bases = std::filesystem::absolute(root / "bases", ignored).lexically_normal();
    if (!sourceDir.empty() && folder.parent_path() == bases &&
        folder.filename().string() == uploadId)
        std::filesystem::remove_all(folder, ignored);
}

void discardRetaguardaUpload(SandboxStore &store, const std::filesystem::path &root,
                             std::int64_t userId, const std::string &uploadId) {
    // Read before the release, so that sourceDir is at hand for the removal whatever becomes of
    // the record. An unknown upload passes an empty sourceDir.
    const auto upload = retaguardaUpload(store, userId, uploadId);
    store.withDatabase(
        [&](SQLite::Database &db) { releaseRetaguardaUpload(db, userId, uploadId); });
    removeRetaguardaUploadFiles(root, userId, uploadId, upload ? upload->sourceDir : "");
}

std::optional<std::string> decodeBase64(const std::string &text) {
    // Built once, on first use: maps a character's code to its 6-bit value, and to -1 outside the
    // alphabet, so line breaks and spaces are refused too.
    static const auto table = [] {
        std::array<int, 256> t;
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    // Empty text passes and decodes to an empty string, not to nullopt.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // Padding counts only in the last two places of the last group. Elsewhere '=' falls
            // through to the table, which refuses it.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            // Once a '=' was seen, nothing but another may follow: "AB=C" is refused.
            if (padding > 0 || table[c] < 0)
                return std::nullopt;
            values[k] = table[c];
        }
        // Four 6-bit values make three bytes. "TWE=" gives 19, 22, 4 and 0, which is 0x4D6100;
        // with one padding character the first two bytes are kept, "Ma".
        const int bits = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((bits >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

RetaguardaUploads::RetaguardaUploads(SandboxStore &store, const std::filesystem::path &root,
                                     std::int64_t maxUploadBytes, std::int64_t maxUnpackedBytes)
    : store_(store)
    , uploads_(root / "uploads")
    , bases_(root / "bases")
    , maxUploadBytes_(maxUploadBytes)
    , maxUnpackedBytes_(maxUnpackedBytes) {
    std::filesystem::create_directories(uploads_);
    std::filesystem::create_directories(bases_);
    removeStaleUploads();
    removeInterruptedUnpackings();
}

void RetaguardaUploads::removeStaleUploads() {
    const auto cutoff = std::filesystem::file_time_type::clock::now() - staleUploadAge;
    // By user; none for the files of an upload from before uploads were kept per user.
    std::set<std::pair<std::optional<std::int64_t>, std::string>> stale;
    std::vector<std::pair<std::filesystem::path, std::optional<std::int64_t>>> folders{
        {uploads_, std::nullopt}, {bases_, std::nullopt}};
    // The list grows while it is walked, as user folders are found, so the loop goes by index.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Copies, not references: emplace_back below may reallocate the vector.
        const auto [folder, user] = folders[i];
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
            const auto name = entry.path().filename().string();
            if (!user && userFolderName(name)) {
                // An empty one goes (nothing is written during a start); another is searched.
                std::error_code notEmpty;
                if (entry.is_directory(error) && !std::filesystem::remove(entry.path(), notEmpty))
                    folders.emplace_back(entry.path(), std::stoll(name));
                continue;
            }
            // Splits a name into id and suffix. A name shorter than 24 characters leaves rest
            // empty and fails validUploadId, so unrelated files stay.
            const auto id = name.substr(0, 24);
            const auto rest = name.substr(id.size());
            if (!validUploadId(id) || (rest != "" && rest != ".partial" && rest != ".zip.part"))
                continue;
            const auto written = std::filesystem::last_write_time(entry.path(), error);
            // An entry whose time cannot be read is kept. Ids are collected first and deleted
            // after the walk; the set merges the several files of one upload.
            if (!error && written < cutoff)
                stale.insert({user, id});
        }
    }
    const auto root = uploads_.parent_path();
    for (const auto &[user, id] : stale) {
        // An upload with a user goes through the common removal, whose paths contain the user's
        // number; one without has its files directly under uploads_ and bases_.
        if (user) {
            discardRetaguardaUpload(store_, root, *user, id);
            continue;
        }
        store_.withDatabase([&](SQLite::Database &db) { releaseRetaguardaUpload(db, {}, id); });
        std::error_code ignored;
        for (const auto &path :
             {uploads_ / (id + ".zip.part"), bases_ / (id + ".partial"), bases_ / id})
            std::filesystem::remove_all(path, ignored);
    }
}

void RetaguardaUploads::removeInterruptedUnpackings() {
    // Every byte arrived but the unpacking never ended: nothing answered the last chunk, whose
    // resend the offset refuses, so the upload starts over from its first chunk.
    for (const auto &upload : interruptedRetaguardaUploads(store_)) {
        // Files before the record, so a stop between the two leaves a record rather than files
        // without one. No sourceDir is passed, since finish sets it only after unpacking.
        removeRetaguardaUploadFiles(uploads_.parent_path(), upload.userId, upload.uploadId);
        removeRetaguardaUpload(store_, upload.userId, upload.uploadId);
    }
}

bool RetaguardaUploads::validUploadId(const std::string &id) {
    return id.size() == 24 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

UploadAnswer RetaguardaUploads::receive(std::int64_t userId, const UploadChunk &chunk) {
    const auto refuse = [](int status, const std::string &message) {
        return UploadAnswer{status, Json{{"ok", false}, {"message", message}}};
    };
    if (!validUploadId(chunk.uploadId))
        return refuse(422, "upload_id invalido: use 24 digitos hexadecimais minusculos.");
    if (chunk.totalSize < 1)
        return refuse(422, "total_size deve ser maior que zero.");
    if (chunk.totalSize > maxUploadBytes_)
        return refuse(413, "Pacote acima do limite de " + megabytes(maxUploadBytes_) + ".");

    // Held from reading the record to saving it. Of two copies of a chunk arriving together, the
    // second finds the offset already advanced and gets 409.
    std::unique_lock lock(mutex_);
    auto upload = retaguardaUpload(store_, userId, chunk.uploadId);
    if (upload && upload->done)
        return refuse(409, "Upload ja concluido; envie o pacote com outro upload_id.");
    if (upload && upload->totalSize != chunk.totalSize)
        return refuse(422, "total_size diferente do informado no inicio do envio (" +
                               std::to_string(upload->totalSize) + ").");
    const std::int64_t received = upload ? upload->received : 0;
    // The message names the expected offset, so a client that lost an answer can tell where to go
    // on.
    if (chunk.offset != received)
        return refuse(409, "offset fora de sequencia: esperado " + std::to_string(received) +
                               ", recebido " + std::to_string(chunk.offset) + ".");
    if (chunk.bytes.empty())
        return refuse(422, "Pedaco vazio.");
    // With total_size 10 and 6 bytes received, a chunk of 4 ends at 10 and must carry done; one of
    // 5 ends at 11 and is refused.
    const auto end = chunk.offset + static_cast<std::int64_t>(chunk.bytes.size());
    if (end > chunk.totalSize)
        return refuse(422, "O pedaco ultrapassa total_size.");
    if (chunk.done != (end == chunk.totalSize))
        return refuse(422, chunk.done ? "done enviado antes do fim do pacote."
                                      : "O pacote chegou ao fim sem done.");

    const auto part = uploads_ / std::to_string(userId) / (chunk.uploadId + ".zip.part");
    // Also reached when a record exists: after a disk error in finish, a package sent as a single
    // chunk is back at 0. Truncating drops whatever an earlier attempt wrote.
    if (received == 0) {
        std::filesystem::create_directories(part.parent_path());
        std::ofstream(part, std::ios::binary | std::ios::trunc);
    } else {
        // A chunk that failed half-way may have left bytes behind: continue after the last
        // one acknowledged.
        std::error_code error;
        // For a missing file file_size returns the largest value, which passes the comparison, so
        // error has to be tested as well, and after the call that sets it.
        if (std::filesystem::file_size(part, error) < static_cast<std::uintmax_t>(received) ||
            error)
            return refuse(409, "Envio incompleto no servidor; recomece o upload.");
        std::filesystem::resize_file(part, static_cast<std::uintmax_t>(received));
    }
    {
        // The block closes the file before the record counts its bytes and before finish reads it.
        std::ofstream out(part, std::ios::binary | std::ios::app);
        out.write(chunk.bytes.data(), static_cast<std::streamsize>(chunk.bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + part.string());
    }
    if (!upload) {
        // File name and total size come from the first chunk; a later chunk's fileName is not
        // used.
        upload = RetaguardaUpload{};
        upload->uploadId = chunk.uploadId;
        upload->userId = userId;
        upload->fileName = chunk.fileName;
        upload->totalSize = chunk.totalSize;
    }
    // Advanced after the write: if writing throws, the saved record keeps the old offset and the
    // same chunk can be sent again.
    upload->received = end;
    saveRetaguardaUpload(store_, *upload);
    if (!chunk.done) {
        return {
            200,
            Json{{"ok", true}, {"upload_id", chunk.uploadId}, {"received", end}, {"done", false}}};
    }
    // Every byte is in: any further chunk of this upload is refused by its offset, so the
    // unpacking needs no lock, and other uploads go on meanwhile.
    lock.unlock();
    return finish(*upload, part, chunk.offset);
}

UploadAnswer RetaguardaUploads::finish(RetaguardaUpload &upload, const std::filesystem::path &part,
                                       std::int64_t lastChunkOffset) {
    const auto folder = bases_ / std::to_string(upload.userId) / upload.uploadId;
    // Unpacking goes to a sibling folder that is renamed when complete, so a half-unpacked package
    // does not appear under the final name.
    const auto unpacking = bases_ / std::to_string(upload.userId) / (upload.uploadId + ".partial");
    std::filesystem::remove_all(unpacking);
    std::vector<std::string> files;
    try {
        // The hash is of the ZIP file as received, not of the tables in it.
        upload.sourceHash = sha256OfFile(part);
        files = unpack(part, unpacking, maxUnpackedBytes_);
    } catch (const Refused &refused) {
        // Files first: until the record goes, the upload refuses every chunk.
        removeRetaguardaUploadFiles(uploads_.parent_path(), upload.userId, upload.uploadId);
        removeRetaguardaUpload(store_, upload.userId, upload.uploadId);
        return {422, Json{{"ok", false}, {"message", refused.what()}}};
    } catch (...) {
        // Not the package's fault (a disk error): the last chunk may be sent again.
        std::error_code ignored;
        std::filesystem::remove_all(unpacking, ignored);
        // For chunks at 0, 4 and 8 of a 10-byte package, received returns from 10 to 8. The resent
        // chunk then matches, and receive cuts the part file back to 8 bytes before appending.
        upload.received = lastChunkOffset;
        saveRetaguardaUpload(store_, upload);
        throw;
    }
    // A rename cannot replace a folder that has files in it, so one left under the final name goes
    // first.
    std::filesystem::remove_all(folder);
    std::filesystem::rename(unpacking, folder);
    std::filesystem::remove(part);
    // From here receive answers 409 to any chunk with this id.
    upload.done = true;
    // Absolute and normalized, the form in which removeRetaguardaUploadFiles compares folders, and
    // independent of a later change of working directory.
    upload.sourceDir = std::filesystem::absolute(folder).lexically_normal().string();
    saveRetaguardaUpload(store_, upload);
    return {200, Json{{"ok", true},
                      {"upload_id", upload.uploadId},
                      {"received", upload.received},
                      {"done", true},
                      {"source_dir", upload.sourceDir},
                      {"source_hash", upload.sourceHash},
                      {"files", files}}};
}

} // namespace sandbox
