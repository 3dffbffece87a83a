#pragma once

#include "service/Json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// One row of the service's batch list: a company under deployment seen through its last
// import batch. mode, mappedItems and rollbackItems are read but shown nowhere.
struct ImportBatch {
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    QString sourceType;
    QString companyName;
    QString companyDocument;
    QString mode;
    QString status;
    QString importSessionStatus;
    QString rollbackStatus;
    QString createdAt;
    std::optional<std::int64_t> mappedItems;
    std::optional<std::int64_t> rollbackItems;

    // Absent or null keys give 0, empty texts and none; numbers are truncated. A value other
    // than a number under id, company_id, mapped_items or rollback_items throws
    // Failure::program, which fails the whole list.
    static ImportBatch fromJson(const Json &object);
};

// The rows of a batch-list answer that the screen lists, in the order the service sent them:
// the objects of `items` that pass isListedBatch (none when `items` is not a list). Throws
// like ImportBatch::fromJson.
QList<ImportBatch> listedBatches(const Json &payload);

// The companies the screen lists: a real company (id and document) whose deployment is
// open, or whose last batch was neither reverted nor cleaned up.
bool isListedBatch(const ImportBatch &batch);

// The lines of the batch's tile: "Empresa #<companyId> - <sourceType>", and the name, the
// document (each when not empty), the deployment's word and "ultimo lote #<id> <status word>"
// joined with " | ".
QString batchTitleLine(const ImportBatch &batch);
QString batchDetailLine(const ImportBatch &batch);

// The word shown for a batch's status ("concluido", ...); an unknown value shows itself.
QString batchStatusWord(const QString &status);
// The word shown for a deployment's state ("implantacao aberta", ...); likewise.
QString importSessionStatusWord(const QString &status);
