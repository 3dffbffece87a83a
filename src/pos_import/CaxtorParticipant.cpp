/*
 * Turns one row of the participants query into a plain record and the record into JSON, either as
 * a value or as streamed text. Both outputs go through the shared record helpers, so a new field
 * needs a line in fromRow and one in visitFields.
 */
#include "pos_import/CaxtorParticipant.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

CaxtorParticipant CaxtorParticipant::fromRow(const SqlRow &row) {
    CaxtorParticipant participant;
    participant.legacy_id = legacy::text(row["legacy_id"]);
    participant.source_table = legacy::text(row["source_table"]);
    participant.name = legacy::text(row["name"]);
    participant.fantasy_name = legacy::text(row["fantasy_name"]);
    participant.document = legacy::text(row["document"]);
    participant.state_registration = legacy::text(row["state_registration"]);
    participant.email = legacy::text(row["email"]);
    participant.phone = legacy::text(row["phone"]);
    participant.street = legacy::text(row["street"]);
    // This column and the next keep their Portuguese names in the row, so the query must deliver
    // them unaliased.
    participant.number = legacy::text(row["numero"]);
    participant.complement = legacy::text(row["complemento"]);
    participant.district = legacy::text(row["district"]);
    participant.zipcode = legacy::text(row["zipcode"]);
    participant.city = legacy::text(row["city"]);
    participant.state = legacy::text(row["state"]);
    participant.is_customer = legacy::flag(row, "is_customer");
    participant.is_supplier = legacy::flag(row, "is_supplier");
    // Active means the deletion time is empty; a deleted participant is still returned, marked
    // inactive.
    participant.is_active = legacy::text(row["data_hora_deletado"]).empty();
    return participant;
}

Json CaxtorParticipant::toJson() const {
    return recordJson(*this);
}

void CaxtorParticipant::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
