#include "pos_import/CaxtorQueryCheck.h"

#include "pos_import/CaxtorCursors.h"
#include "pos_import/CaxtorPhoto.h"
#include "pos_import/CaxtorQueries.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"

#include <string>
#include <vector>

namespace {

namespace q = caxtor_queries;

// Both forms of the children's joins: which one a run takes depends on the rows.
std::vector<const char *> queriesOf(CaxtorRecordKind kind) {
    switch (kind) {
    case CaxtorRecordKind::Participants:
        return {q::participantsCount, q::customers, q::suppliers};
    case CaxtorRecordKind::Products:
        return {q::productsCount, q::productsInOrder, q::productBarcodesInOrder};
    case CaxtorRecordKind::InitialStock:
        return {q::productStock, q::productsInOrder, q::productBarcodesInOrder};
    case CaxtorRecordKind::OpeningStock:
        return {q::productStock,          q::productsInOrder,    q::productBarcodesInOrder,
                q::saleInvoiceNotNumeric, q::saleItemQuantities, q::saleItemQuantitiesByText};
    case CaxtorRecordKind::StockEntries:
        return {q::stockEntryIdNotInteger, q::stockEntriesCount, q::stockEntriesCountByText,
                q::stockEntries,           q::stockEntryItems,   q::stockEntryItemsByText};
    case CaxtorRecordKind::StockAdjustments:
        return {q::stockAdjustmentsCount, q::stockAdjustments};
    case CaxtorRecordKind::Sales:
        return {q::saleItemChecks,
                q::salePaymentChecks,
                q::saleIdNotInteger,
                q::salesCount,
                q::sales,
                q::saleItems,
                q::salePayments,
                q::saleItemsByText,
                q::salePaymentsByText};
    case CaxtorRecordKind::Photos:
        return {q::photosCount, q::photosWithin, q::firstPhotoOver};
    }
    return {};
}

[[noreturn]] void refuse(const Failure &failure) {
    throw Failure::platform(
        QStringLiteral("A base CAXTOR nao tem as tabelas e colunas que a importacao le (%1). "
                       "Nada foi enviado ao retaguarda.")
            .arg(failure.displayText()));
}

} // namespace

namespace caxtor_check {

void prepareQueries(SqlConnection &connection, const std::vector<CaxtorRecordKind> &kinds) {
    try {
        connection.prepare(q::categories);
        connection.prepare(q::subcategories);
        // The product queries walk the products' order, which only the sort itself makes.
        ProductCursor::sortOnce(connection);
        for (const CaxtorRecordKind kind : kinds)
            for (const char *sql : queriesOf(kind))
                connection.prepare(sql);
    } catch (const Failure &failure) {
        refuse(failure);
    }
}

void checkPages(SqlConnection &connection) {
    std::string problem;
    try {
        SqlStatement check = connection.prepare("PRAGMA quick_check(1)");
        if (check.step() && check.sqliteText(0) != "ok")
            problem = std::string(check.sqliteText(0));
        // Only the problem itself: "*** in database main ***\nOn tree page 7 cell 2: ...".
        if (const auto line = problem.rfind('\n'); line != std::string::npos)
            problem.erase(0, line + 1);
    } catch (const Failure &failure) {
        problem = failure.displayText().toStdString();
    }
    if (!problem.empty())
        throw Failure::platform(
            QStringLiteral("A base CAXTOR esta danificada (%1). Nada foi enviado ao retaguarda; "
                           "repare a base no CAXTOR antes de importar.")
                .arg(QString::fromStdString(problem)));
}

void checkPhotoSizes(SqlConnection &connection, std::size_t maxBodyBytes) {
    SqlStatement first = connection.prepare(q::firstPhotoOver);
    first.bind(1, std::int64_t(CaxtorPhoto::mostBlobBytesFor(maxBodyBytes)));
    if (first.step())
        throw Failure::program(CaxtorPhoto::tooLargeText(
            legacy::text(first.value(0)), legacy::text(first.value(1)), maxBodyBytes));
}

} // namespace caxtor_check
