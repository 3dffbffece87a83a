/*
 * Turns the service's batch-list answer into ImportBatch rows and those rows into the Portuguese
 * text of the tiles. listedBatches leads the reading: an object in `items` goes through fromJson
 * first and isListedBatch second, so a malformed number throws even in a row the filter would have
 * dropped. The word and line functions work on a finished row and keep no state, so they can be
 * called in any order.
 */
#include "batches/ImportBatch.h"

#include "service/Failure.h"
#include "service/JsonValues.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

const QString deploymentOpen = QStringLiteral("implantacao");

// A JSON number truncated towards zero; none when absent or null.
std::optional<std::int64_t> truncatedNumberAt(const Json &object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_unsigned())
        return std::int64_t(std::min<std::uint64_t>(
            found->get<std::uint64_t>(), std::uint64_t(std::numeric_limits<std::int64_t>::max())));
    if (found->is_number_float()) {
        // Beyond the range of a whole number the value is held at its end.
        const double value = std::trunc(found->get<double>());
        // The literal is 2^63, one more than the largest int64, and converting it would be
        // undefined, so the comparison includes equality. Inside the limits 12.9 gives 12 and -3.7
        // gives -3.
        if (value >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (value <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(value);
    }
    // Texts and booleans end here too: "12" in quotes is refused, not converted. The message
    // carries the key and the value found.
    throw Failure::program(
        QStringLiteral("A API enviou um lote com %1 que nao e numero: %2")
            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), jsonText(*found)));
}

} // namespace

ImportBatch ImportBatch::fromJson(const Json &object) {
    ImportBatch batch;
    // An absent id becomes 0, and a companyId of 0 is later refused by isListedBatch. The two item
    // counts below stay optional, so an absent count remains distinct from a real 0.
    batch.id = truncatedNumberAt(object, "id").value_or(0);
    batch.companyId = truncatedNumberAt(object, "company_id").value_or(0);
    batch.sourceType = jsonTextAt(object, "source_type");
    batch.companyName = jsonTextAt(object, "company_name");
    batch.companyDocument = jsonTextAt(object, "company_document");
    batch.mode = jsonTextAt(object, "mode");
    batch.status = jsonTextAt(object, "status");
    batch.importSessionStatus = jsonTextAt(object, "import_session_status");
    batch.rollbackStatus = jsonTextAt(object, "rollback_status");
    batch.createdAt = jsonTextAt(object, "created_at");
    batch.mappedItems = truncatedNumberAt(object, "mapped_items");
    batch.rollbackItems = truncatedNumberAt(object, "rollback_items");
    return batch;
}

QList<ImportBatch> listedBatches(const Json &payload) {
    QList<ImportBatch> listed;
    const auto items = payload.find("items");
    // An answer without a list gives no rows and no error, so the screen shows its empty view, not
    // the failed one.
    if (items == payload.end() || !items->is_array())
        return listed;
    for (const Json &item : *items) {
        if (!item.is_object())
            continue;
        ImportBatch batch = ImportBatch::fromJson(item);
        if (isListedBatch(batch))
            listed.append(std::move(batch));
    }
    return listed;
}

bool isListedBatch(const ImportBatch &batch) {
    // Needed for an open deployment too: the id and the document identify the company in every
    // action's request.
    if (batch.companyId <= 0 || batch.companyDocument.isEmpty())
        return false;
    // An open deployment is always listed, even when its last batch was reverted.
    return batch.importSessionStatus == deploymentOpen ||
           (batch.status != u"rolled_back" && batch.rollbackStatus != u"completed");
}

QString batchStatusWord(const QString &status) {
    if (status == u"running")
        return QStringLiteral("em andamento");
    if (status == u"completed")
        return QStringLiteral("concluido");
    if (status == u"rolled_back")
        return QStringLiteral("excluido");
    if (status == u"failed")
        return QStringLiteral("com erro");
    if (status.isEmpty())
        return QStringLiteral("sem status");
    return status;
}

QString importSessionStatusWord(const QString &status) {
    if (status == deploymentOpen)
        return QStringLiteral("implantacao aberta");
    if (status == u"finalizada")
        return QStringLiteral("implantacao finalizada");
    if (status.isEmpty())
        return QStringLiteral("sem sessao de implantacao");
    return status;
}

QString batchTitleLine(const ImportBatch &batch) {
    return QStringLiteral("Empresa #") + QString::number(batch.companyId) + QStringLiteral(" - ") +
           batch.sourceType;
}

// With no name, document "123", session "finalizada", id 7 and status "failed" the line reads "123
// | implantacao finalizada | ultimo lote #7 com erro". Empty parts are left out before joining, so
// no separator stands alone.
QString batchDetailLine(const ImportBatch &batch) {
    QStringList parts;
    if (!batch.companyName.isEmpty())
        parts << batch.companyName;
    if (!batch.companyDocument.isEmpty())
        parts << batch.companyDocument;
    parts << importSessionStatusWord(batch.importSessionStatus)
          << QStringLiteral("ultimo lote #") + QString::number(batch.id) + QLatin1Char(' ') +
                 batchStatusWord(batch.status);
    return parts.join(QStringLiteral(" | "));
}
