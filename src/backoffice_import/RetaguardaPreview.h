#pragma once

#include "service/Json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The service's reading of an uploaded legacy back-office folder, built once from the scan
// answer. Reading rules: texts are the values' text forms (absent is empty), flags only the
// boolean true, counts whole numbers (anything else 0), lists of objects skip non-objects.

struct RetaguardaCompany {
    QString legal_name;
    QString trade_name;
    QString document;
    QString city;
    QString state;

    static RetaguardaCompany fromJson(const Json &object);
};

struct RetaguardaBranch {
    QString legacy_id;
    QString name;
    QString document;
    bool linked_to_main = false; // uses the main company's document

    static RetaguardaBranch fromJson(const Json &object);
};

struct RetaguardaTableSummary {
    QString table; // the legacy table's name, the key under `tables` ("mprod")
    QString label;
    bool found = false;
    bool required = false;
    std::int64_t active_count = 0;
    std::int64_t deleted_count = 0;

    static RetaguardaTableSummary fromJson(const QString &table, const Json &object);
};

struct RetaguardaCompanyCandidate {
    QString legacy_id;
    QString name;
    QString document;            // as recorded in the legacy base
    bool emitente_found = false; // the service already found the issuer of that document
    Json emitente = Json::object();

    static RetaguardaCompanyCandidate fromJson(const Json &object);
};

struct RetaguardaPreview {
    QString source_dir;
    QString source_hash;
    std::optional<RetaguardaCompany> main_company;
    QList<RetaguardaBranch> branches;
    QList<QPair<QString, std::int64_t>> counts; // in received order
    QList<RetaguardaTableSummary> tables;
    QStringList warnings;
    QStringList blockers;
    bool can_import_registrations = false;
    bool can_import_movements = false;
    QList<RetaguardaCompanyCandidate> company_candidates;

    // Throws Failure::program when `branches`, `warnings`, `blockers` or `company_candidates`
    // is present but not a list, or `counts` present but not an object.
    static RetaguardaPreview fromJson(const Json &payload);
};

// The count of the first of `labels` present in the reading's counts, else 0.
std::int64_t retaguardaCount(const RetaguardaPreview &preview, const QStringList &labels);

// "Cidade/UF": the non-empty ones of city and state joined by "/".
QString retaguardaCityState(const RetaguardaCompany &company);

// The files dialog's value for one table: "N ativos, M deletados", "obrigatorio nao encontrado"
// or "nao encontrado".
QString retaguardaTableState(const RetaguardaTableSummary &table);
