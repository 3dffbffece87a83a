#pragma once

#include "core/JsonTextWriter.h"

#include "pos_import/CaxtorCatalogs.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <string>
#include <vector>

// What an import run reads from the legacy database, stage by stage, without holding any
// record list whole: one read-only connection inside one read transaction for the whole run
// (so every stage sees the same state of the file), worked on a worker thread of its own,
// handing the records over in slices already written as JSON text by the records' writer.
// In the default rollback journal that transaction would keep every other program from
// saving until the run ends, so the run reads a copy made when it opens (DatabaseCopy.h); a
// file in write-ahead-log mode, where readers never block writers, is read as it is.

// The record lists an import sends, each in the list readers' order.
enum class CaxtorRecordKind {
    Participants,
    Products,
    // Products whose stock before the imported movements differs from zero, each with the
    // extra key "opening_quantity" (rounded to 4 decimals); needs a pass over entries,
    // adjustments and sales, which keeps only per-product totals.
    OpeningStock,
    // Products whose stock_quantity has an absolute value above 0.0001, as plain products.
    InitialStock,
    StockEntries,
    StockAdjustments,
    Sales,
    Photos,
};

// Consecutive records of one list: `json` is a JSON array text ("[{...},{...}]") of
// `records` objects, exactly as the records' JSON writer writes them, between the stream's
// frame.
struct CaxtorSlice {
    int records = 0;
    std::string json;
};

// Text written before and after each slice's array, so that a slice comes out as the whole
// request body that carries it and is sent without being copied again.
struct CaxtorSliceFrame {
    std::string before;
    std::string after;
};

// One list, read slice by slice. The next slices (up to about 8 MB of text) are read ahead on
// the worker thread while the caller sends the current ones.
class CaxtorSliceStream {
public:
    virtual ~CaxtorSliceStream() = default;
    // The number of records of the whole list, known before the first slice.
    virtual std::int64_t total() const = 0;
    // The next slice of at most the stream's slice size, or nullopt after the last one.
    // Reading failures are raised here (Failure), with the reader's own texts.
    virtual QCoro::Task<std::optional<CaxtorSlice>> next() = 0;
    // The text of a slice that was sent, for later slices to be written into: reusing it
    // spares allocating and touching fresh memory for every slice, and keeps the memory the
    // stream uses the same from the first slice to the last.
    virtual void giveBack(std::string text) = 0;
};

struct CaxtorReadingOptions {
    // The bytes free in the temporary folder, -1 when unknown; the file system's figure when
    // not set. Tests make the folder look full.
    std::function<qint64(const QString &folder)> freeBytes;
    // Runs on the worker just before the copy is removed, after its connection is closed.
    // Tests make the removal slow.
    std::function<void()> beforeRemovingCopy;
    // The most one slice's request body may hold; tests make it small.
    std::size_t maxBodyBytes = JsonTextWriter::kMaxBodyBytes;
};

class CaxtorImportReading {
public:
    virtual ~CaxtorImportReading() = default;

    // On a worker thread: opens the database read-only and takes the state every stage will
    // see, waiting for a writer as every reading does (SqlConnection). Then, unless the file is
    // in write-ahead-log mode, copies it and reads the copy from there on, releasing the file.
    // Letting go of the reading never waits for the disk: the connection is closed and the copy
    // removed on a thread of their own (core/BackgroundRelease.h).
    // Without room for the copy, or when it cannot be written, the file itself is read as it
    // is, in one read transaction, and notice() says so.
    static QCoro::Task<std::shared_ptr<CaxtorImportReading>>
    open(QString path, CaxtorReadingOptions options = {});

    // What to tell the person about how the file is read; empty when all went as it should.
    virtual QString notice() const = 0;
    // Whether the stages read a copy (else the file itself).
    virtual bool readsCopy() const = 0;
    // SHA-256 of the file as it was copied, as databaseHashOf gives it, taken from the bytes
    // as they were copied; empty when the stages read the file itself, or when the copy could
    // not be read back. The digest may still be reading the copy's last blocks when open()
    // ends (the stages need not wait for it); this waits for it on the worker.
    virtual QCoro::Task<QString> sourceHash() = 0;

    // Before a run sends anything: prepares every query that the catalogs and the streams of
    // `kinds` run and checks every page of what is read (PRAGMA quick_check), so that a table
    // or column the file lacks, or a damaged page, fails here (Failure, with a text that says
    // so) and not halfway through the run.
    virtual QCoro::Task<> check(std::vector<CaxtorRecordKind> kinds) = 0;

    virtual QCoro::Task<CaxtorCatalogs> catalogs() = 0;
    // A stream of one list in slices of sliceSize records. Counting the list (and, for the
    // opening stock, the pass over the movements) happens here and may fail like next().
    // Only one stream is read at a time.
    virtual QCoro::Task<std::shared_ptr<CaxtorSliceStream>>
    stream(CaxtorRecordKind kind, int sliceSize, CaxtorSliceFrame frame = {}) = 0;
};
