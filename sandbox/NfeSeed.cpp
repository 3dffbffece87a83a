/*
 * Fills the two NF-e tables from a fixed catalogue of issuers, products and participants. For each
 * note, plain arithmetic on its index picks the participant, the date, the products and the
 * quantities, and taxFor derives each item's tax fields from the product and the participant.
 * Nothing depends on the clock or on random numbers, so the same rows come out each time. Row
 * order matters later: the store imports the first row it finds for each product and participant.
 * nfeDocumentKey also serves the store, which matches companies by that key.
 */
#include "NfeSeed.h"

#include "NfeStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace sandbox {
namespace {

// How a product is taxed by a company of the Simples Nacional.
enum class TaxClass {
    taxed,      // ICMS within the Simples; PIS/COFINS 49
    zeroRate,   // basic food: PIS/COFINS at rate zero (06)
    substitute, // ICMS already paid by substitution (CSOSN 500)
    singlePhase // ICMS by substitution and single-phase PIS/COFINS (04): drinks, cosmetics
};

// One catalogue entry. Its position in the issuer's list decides which notes contain it, so
// inserting or moving entries changes the seeded data.
struct Product {
    const char *code;
    const char *description;
    const char *ncm;
    const char *unit;
    double price;
    TaxClass taxClass;
};

// One party that notes are issued to. Notes go round the list in order, so its position fixes
// which notes it gets.
struct Participant {
    const char *document;
    const char *name;
    const char *state;
    bool supplier; // notes to a supplier return goods bought from it
};

// One company with its catalogue and the parties it issues notes to. The participant list must not
// be empty, because the note index is taken modulo its size.
struct Issuer {
    const char *document;
    const char *name;
    const char *state;
    std::vector<Product> products;
    std::vector<Participant> participants;
    int notes;
    // Notes are numbered upwards from here: 36 notes from 1001 end at 1036.
    int firstNumber;
};

// Tax fields as the texts stored in w_nfe_item. The store groups on these exact texts, so "0.00"
// and "0" would count as different profiles.
struct Tax {
    const char *cfop;
    const char *csosn;
    const char *icmsRate;
    const char *pis;
    const char *cofins;
};

bool isCompany(const Participant &participant) {
    // A CNPJ keeps 14 characters once punctuation is dropped and a CPF keeps 11, so the length
    // tells companies from people.
    return nfeDocumentKey(participant.document).size() == 14;
}

// The tax fields of one item, from the product's class and where and to whom it goes.
Tax taxFor(TaxClass taxClass, const Participant &to, const Issuer &from) {
    // One side is made a std::string so that the contents are compared, not the two pointers.
    const bool inState = std::string(to.state) == from.state;
    const bool substituted = taxClass == TaxClass::substitute || taxClass == TaxClass::singlePhase;
    // Returns to a supplier are settled before the sales cases, since their codes depend only on
    // substitution and state. A drink returned from SP to GO gets CFOP 6411, while a basic food
    // returned within SP gets 5202.
    if (to.supplier) {
        if (substituted)
            return {inState ? "5411" : "6411", "900", "0.00", "99", "99"};
        return {inState ? "5202" : "6202", "900", "0.00", "49", "49"};
    }
    switch (taxClass) {
    case TaxClass::taxed:
        // Sales to companies carry the ICMS credit of the Simples.
        if (isCompany(to))
            return {inState ? "5102" : "6102", "101", "1.25", "49", "49"};
        return {inState ? "5102" : "6102", "102", "0.00", "49", "49"};
    case TaxClass::zeroRate:
        return {inState ? "5102" : "6102", "102", "0.00", "06", "06"};
    case TaxClass::substitute:
        // The code for another state is not just the first digit changed: 5405 becomes 6404, so
        // both are written out.
        return {inState ? "5405" : "6404", "500", "0.00", "49", "49"};
    case TaxClass::singlePhase:
        return {inState ? "5405" : "6404", "500", "0.00", "04", "04"};
    }
    // Each class above returns; this only gives the function a value on every path.
    return {};
}

// Builds the whole catalogue anew on each call. The order of issuers, products and participants is
// part of the result, because the seeding below picks by position.
std::vector<Issuer> issuers() {
    using enum TaxClass;
    return {
        {nfeDemoIssuerDocument,
         "SUPERMERCADO BOA COMPRA LTDA",
         "SP",
         {
             {"7891000100103", "BISCOITO RECHEADO CHOCOLATE 140G", "19053100", "UN", 3.49, taxed},
             {"7896004000015", "MACARRAO ESPAGUETE 500G", "19021900", "UN", 4.29, taxed},
             {"7891910000197", "ACUCAR REFINADO 1KG", "17019900", "UN", 4.99, taxed},
             {"7896036090015", "OLEO DE SOJA 900ML", "15079011", "UN", 7.89, taxed},
             {"7891149101903", "CAFE TORRADO E MOIDO 500G", "09012100", "UN", 17.90, taxed},
             {"7896110005110", "PAPEL HIGIENICO FOLHA DUPLA 12UN", "48181000", "PCT", 19.90, taxed},
             {"7891024134702", "DETERGENTE LIQUIDO 500ML", "34022000", "UN", 2.59, taxed},
             {"7896098900253", "ESPONJA DUPLA FACE", "68053090", "UN", 1.99, taxed},
             {"7896006711117", "ARROZ TIPO 1 5KG", "10063021", "PCT", 24.90, zeroRate},
             {"7896006744115", "FEIJAO CARIOCA 1KG", "07133399", "PCT", 8.49, zeroRate},
             {"7891025101503", "LEITE UHT INTEGRAL 1L", "04012010", "UN", 4.79, zeroRate},
             {"7896079500151", "FARINHA DE MANDIOCA 1KG", "11062000", "PCT", 6.90, zeroRate},
             {"2000000000017", "BANANA PRATA KG", "08039000", "KG", 5.98, zeroRate},
             {"2000000000024", "TOMATE KG", "07020000", "KG", 7.49, zeroRate},
             {"7891000053508", "CHOCOLATE AO LEITE 90G", "18063210", "UN", 5.49, substitute},
             {"7891035800207", "SABONETE 90G", "34011190", "UN", 1.89, substitute},
             {"7891528038019", "CREME DENTAL 90G", "33061000", "UN", 3.99, substitute},
             {"7896015517014", "PILHA ALCALINA AA C/2", "85061019", "UN", 9.90, substitute},
             {"7891150056032", "LAMPADA LED 9W", "85395200", "UN", 8.90, substitute},
             {"7896090701018", "RACAO CAES ADULTO 1KG", "23091000", "PCT", 12.90, substitute},
             {"7894900011517", "REFRIGERANTE COLA 2L", "22021000", "UN", 8.99, singlePhase},
             {"7891149200507", "CERVEJA PILSEN LATA 350ML", "22030000", "UN", 3.29, singlePhase},
             {"7896045504831", "AGUA MINERAL SEM GAS 1,5L", "22011000", "UN", 2.49, singlePhase},
             {"7891991010856", "SHAMPOO 350ML", "33051000", "UN", 11.90, singlePhase},
             {"7896523200101", "ENERGETICO LATA 250ML", "22029900", "UN", 7.99, singlePhase},
         },
         {
             {"123.456.789-09", "JOAO CARLOS PEREIRA", "SP", false},
             {"45.723.174/0001-10", "RESTAURANTE SABOR CASEIRO LTDA", "SP", false},
             {"987.654.321-00", "MARIA APARECIDA SOUZA", "SP", false},
             {"02.558.157/0001-62", "DISTRIBUIDORA ALIMENTOS PAULISTA LTDA", "SP", true},
             {"111.222.333-96", "ANTONIO FERREIRA LIMA", "MG", false},
             {"07.526.557/0001-00", "LANCHONETE PONTO CERTO ME", "SP", false},
             {"529.982.247-25", "FERNANDA OLIVEIRA COSTA", "SP", false},
             {"61.585.865/0001-51", "BEBIDAS VALE DO RIO LTDA", "SP", true},
             {"33.014.556/0001-96", "MERCEARIA SAO JORGE LTDA", "MG", false},
             {"390.533.447-05", "LUCAS MARTINS ROCHA", "RJ", false},
             {"60.701.190/0001-04", "HOTEL BOA VISTA LTDA", "PR", false},
             {"04.337.168/0001-48", "ATACADO CENTRO-OESTE LTDA", "GO", true},
         },
         36,
         1001},
        {nfeSmallIssuerDocument,
         "PADARIA PAO DOURADO LTDA",
         "SP",
         {
             {"0001", "PAO FRANCES KG", "19059090", "KG", 16.90, taxed},
             {"0002", "BOLO DE FUBA", "19059090", "UN", 14.00, taxed},
             {"0003", "SONHO DE CREME", "19059090", "UN", 5.50, taxed},
             {"0004", "LEITE UHT INTEGRAL 1L", "04012010", "UN", 4.99, zeroRate},
             {"0005", "REFRIGERANTE GUARANA 2L", "22021000", "UN", 8.49, singlePhase},
             {"0006", "CAFE COADO COPO 200ML", "21011110", "UN", 4.00, taxed},
         },
         {
             {"234.567.890-92", "PATRICIA ALVES NUNES", "SP", false},
             {"12.345.678/0001-95", "CAFETERIA ESQUINA LTDA", "SP", false},
             {"345.678.901-75", "ROBERTO DIAS CAMPOS", "SP", false},
         },
         6,
         501},
    };
}

// Issue dates three days apart from the second of January 2024; months of 28 days keep every
// date valid.
std::string issueDate(int note) {
    // Note 0 falls on day 2, giving 2024-01-02T10:00:00. Note 9 falls on day 29, which is month 1
    // + 28 / 28 = 2 and day 1 + 28 % 28 = 1, giving 2024-02-01T10:03:00.
    const int day = 2 + note * 3;
    char text[32];
    std::snprintf(text, sizeof text, "2024-%02d-%02dT10:%02d:00", 1 + (day - 1) / 28,
                  1 + (day - 1) % 28, (note * 7) % 60);
    return text;
}

} // namespace

// Drops everything but ASCII letters and digits, so a text without any gives "". Fixed ranges are
// compared, so the result does not depend on the locale.
std::string nfeDocumentKey(const std::string &document) {
    std::string key;
    for (const unsigned char c : document) {
        if (c >= '0' && c <= '9')
            key += static_cast<char>(c);
        else if (c >= 'a' && c <= 'z')
            key += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c);
    }
    return key;
}

// Inserts without a transaction or a check for existing rows: a second call would add all notes
// again. createNfeTables supplies both.
void seedNfeTable(SQLite::Database &db) {
    // The series is the literal 1, so the fifth placeholder is the issue date and not the series.
    SQLite::Statement note(
        db, "INSERT INTO w_nfe (emitente_key, emitente, emitente_nome, numero, serie, emissao, "
            "participante_documento, participante_nome, participante_uf, participante_tipo) "
            "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
    SQLite::Statement item(
        db, "INSERT INTO w_nfe_item (nfe_id, codigo, descricao, ncm, unidade, quantidade, "
            "valor_unitario, cfop, csosn, aliquota_icms, cod_pis, cod_cofins) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Issuer &issuer : issuers()) {
        const auto productCount = static_cast<int>(issuer.products.size());
        const auto participantCount = static_cast<int>(issuer.participants.size());
        for (int n = 0; n < issuer.notes; ++n) {
            const Participant &to = issuer.participants[n % participantCount];
            note.bind(1, nfeDocumentKey(issuer.document));
            note.bind(2, issuer.document);
            note.bind(3, issuer.name);
            note.bind(4, issuer.firstNumber + n);
            note.bind(5, issueDate(n));
            note.bind(6, to.document);
            note.bind(7, to.name);
            note.bind(8, to.state);
            note.bind(9, to.supplier ? "fornecedor" : "cliente");
            note.exec();
            // A statement must be reset before its parameters can be bound again for the next
            // note.
            note.reset();
            // Read before the items go in, because each item insert replaces the connection's last
            // row id.
            const std::int64_t noteId = db.getLastInsertRowid();

            // Steps of 7 through the catalogue never repeat a product within a note, and
            // notes starting 5 apart reach every product.
            const int items = to.supplier ? 2 : 3 + n % 4;
            // Suppliers get 2 items and others 3 to 6; the second condition stops a short
            // catalogue from repeating a product.
            for (int j = 0; j < items && j < productCount; ++j) {
                // Note 2 of the supermarket has 5 items, starting at 10 in a list of 25: positions
                // 10, 17, 24, 6 and 13.
                const Product &product = issuer.products[(n * 5 + j * 7) % productCount];
                const Tax tax = taxFor(product.taxClass, to, issuer);
                item.bind(1, noteId);
                item.bind(2, product.code);
                item.bind(3, product.description);
                item.bind(4, product.ncm);
                item.bind(5, product.unit);
                // Quantities run from 1 to 5; the items of note 2 get 3, 4, 5, 1 and 2.
                item.bind(6, 1 + (n + j) % 5);
                item.bind(7, product.price);
                item.bind(8, tax.cfop);
                item.bind(9, tax.csosn);
                item.bind(10, tax.icmsRate);
                item.bind(11, tax.pis);
                item.bind(12, tax.cofins);
                item.exec();
                item.reset();
            }
        }
    }
}

} // namespace sandbox
