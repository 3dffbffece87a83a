/*
 * Fills a new SQLite database with made-up shop data, tidy rows mixed with the odd ones a reader
 * must cope with: decimal commas, blank text, missing values, duplicates and broken XML. `write`
 * opens a temporary file, creates the tables, hands the connection to a `Generator`, builds the
 * indexes, commits and then renames the file. The generator writes one group of tables after
 * another and keeps the products and customers in memory, since later steps copy their names,
 * prices and document numbers. Row ids are counted from 1 in step with those vectors, so the order
 * of the steps matters. One random source is shared by all the steps, so a draw added or removed
 * anywhere changes the rows written after it.
 */
#include "SyntheticPosDatabase.h"

#include "BenchRandom.h"
#include "LegacySchema.h"
#include "SqliteInsert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Blob = SqliteInsert::Blob;
using Null = SqliteInsert::Null;
using OptText = std::optional<std::string>;

constexpr std::int64_t kFirstDay = 1640995200; // 2022-01-01 00:00:00
// Neither 2022 nor 2023 is a leap year, so this span ends exactly at 2024-01-01 00:00:00.
constexpr std::int64_t kTwoYears = 2 * 365 * 86400;

const char *const kProductNouns[] = {
    "REFRIGERANTE", "BISCOITO",   "ARROZ",   "FEIJAO",       "CAFE",    "ACUCAR",    "OLEO",
    "SABAO",        "DETERGENTE", "LEITE",   "IOGURTE",      "QUEIJO",  "PRESUNTO",  "PAO",
    "MACARRAO",     "MOLHO",      "CERVEJA", "AGUA MINERAL", "SUCO",    "CHOCOLATE", "BALA",
    "SALGADINHO",   "PARAFUSO",   "TINTA",   "LAMPADA",      "CABO",    "FITA",      "PILHA",
    "CADERNO",      "CANETA",     "ESPONJA", "AMACIANTE",    "FARINHA", "SARDINHA",  "ATUM"};
const char *const kBrands[] = {"AURORA", "BRISA",   "CASTELO",   "DOURADO",  "ESTRELA",
                               "FAROL",  "GAIVOTA", "HORIZONTE", "IPE",      "JATOBA",
                               "LUAR",   "MONTE",   "NASCENTE",  "ORLA",     "PRIMAVERA",
                               "RIACHO", "SERRA",   "TERRA",     "UIRAPURU", "VALE"};
const char *const kVariants[] = {"500G",  "1KG",  "2L",        "350ML", "CX 12",    "UN",
                                 "PCT 5", "LATA", "PET 600ML", "ZERO",  "INTEGRAL", "TRADICIONAL",
                                 "LIGHT", "5KG",  "200G",      "1,5L"};
const char *const kUnits[] = {"UN", "KG", "LT", "CX", "PC", "MT", "PCT", "DZ"};
// A few names here and in the surnames are not in capitals, so sorting and searching meet mixed
// case.
const char *const kFirstNames[] = {"ANA",      "BRUNO",  "CARLA",  "DIEGO", "ELAINE",  "FABIO",
                                   "GABRIELA", "HELIO",  "IRENE",  "JOAO",  "KARINA",  "LUCAS",
                                   "MARIA",    "NELSON", "OLIVIA", "PAULO", "RAFAELA", "SERGIO",
                                   "TANIA",    "VITOR",  "Zelia",  "andre"};
const char *const kLastNames[] = {"SILVA",  "SOUZA",     "OLIVEIRA", "SANTOS",     "PEREIRA",
                                  "COSTA",  "RODRIGUES", "ALMEIDA",  "NASCIMENTO", "LIMA",
                                  "ARAUJO", "FERREIRA",  "CARVALHO", "GOMES",      "MARTINS",
                                  "ROCHA",  "RIBEIRO",   "BARBOSA",  "mendes",     "Teixeira"};
const char *const kStreets[] = {
    "RUA DAS FLORES", "AV BRASIL",       "RUA SETE DE SETEMBRO", "RUA DO COMERCIO", "AV DAS NACOES",
    "RUA SAO JOSE",   "TRAVESSA DA PAZ", "RUA XV DE NOVEMBRO",   "ESTRADA VELHA",   "RUA DOS IPES"};
// The last entry is an empty string, so some addresses carry an empty district rather than NULL.
const char *const kDistricts[] = {"CENTRO",        "JARDIM AMERICA", "VILA NOVA", "BOA VISTA",
                                  "SAO CRISTOVAO", "INDUSTRIAL",     ""};
const char *const kStates[] = {"SP", "MG", "RJ", "PR", "SC", "RS", "GO", "BA", "PE", "CE"};
const char *const kCityParts[] = {"SANTA", "SAO", "NOVA", "PORTO", "CAMPO", "BOM", "RIO", "VILA"};
const char *const kCityNames[] = {"ALEGRE", "ESPERANCA", "JESUS",    "BELO",
                                  "VERDE",  "CLARO",     "FELIZ",    "GRANDE",
                                  "BONITO", "DO SUL",    "DA SERRA", "DO NORTE"};
const char *const kCardBrands[] = {"VISA", "MASTERCARD", "ELO", "HIPERCARD", "AMEX"};
// COMPRA fills three of the five slots so that an even pick favours it.
const char *const kEntryTypes[] = {"COMPRA", "COMPRA", "COMPRA", "BONIFICACAO", "DEVOLUCAO"};

// Uses UTC, so the text does not depend on the time zone of the machine: 1640995200 gives
// "2022-01-01 00:00:00". That is 19 characters, which the buffer holds with room to spare.
std::string timestamp(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    return buffer;
}

// Relies on the fixed width of the date part: the first ten characters of "2022-01-01 00:00:00"
// are "2022-01-01".
std::string dateOnly(std::int64_t seconds) {
    return timestamp(seconds).substr(0, 10);
}

std::string fixed(double value, int places) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return buffer;
}

// Same digits as `fixed`, with a decimal comma: 12.5 with two places gives "12,50". Callers mix
// both forms in one column, so a reader has to parse either.
std::string withComma(double value, int places) {
    std::string text = fixed(value, places);
    for (auto &c : text)
        if (c == '.')
            c = ',';
    return text;
}

// Adds half a cent and cuts off the rest: 12.346 becomes 1234.6, then 1235.1, then 1235, and
// returns 12.35. Amounts are rounded at each step of a sale, so the sums work on the cents that
// are written out.
double round2(double v) {
    return static_cast<double>(static_cast<std::int64_t>(v * 100.0 + 0.5)) / 100.0;
}

// What later steps need of a product. Sale items and invoice XML copy these values instead of
// querying the table again.
struct ProductInfo {
    std::string name;
    std::string unit;
    double price;
    double cost;
};

class Generator {
public:
    // Keeps only a reference to the database, so the connection must outlive the generator.
    Generator(SQLite::Database &db, const SyntheticPosOptions &options)
        : db_(db)
        , random_(options.seed)
        , scale_(options.scale)
        , products_count_(options.products)
        , nameBytes_(options.productNameBytes) {}

    // `products` must come before `sales`, `stockEntries`, `adjustments` and `photos`, and
    // `customers` before `sales`: these draw an index or id from the size of the filled vectors,
    // and an empty vector would leave them an upside-down range.
    void run() {
        cities();
        company();
        units();
        catalogs();
        products();
        customers();
        suppliers();
        cashClosings();
        sales();
        stockEntries();
        adjustments();
        photos();
    }

private:
    std::string personName() {
        return std::string(random_.pick(kFirstNames)) + " " + random_.pick(kLastNames) + " " +
               random_.pick(kLastNames);
    }
    // The last two digits are drawn like the others and not computed from them, so a reader that
    // verifies check digits would refuse most of these numbers. The same goes for `cnpj`.
    std::string cpf() {
        return random_.digits(3) + "." + random_.digits(3) + "." + random_.digits(3) + "-" +
               random_.digits(2);
    }
    std::string cnpj() {
        return random_.digits(2) + "." + random_.digits(3) + "." + random_.digits(3) + "/0001-" +
               random_.digits(2);
    }
    std::string phone() {
        return "(" + random_.digits(2) + ") 9" + random_.digits(4) + "-" + random_.digits(4);
    }
    std::string zipcode() { return random_.digits(5) + "-" + random_.digits(3); }
    std::int64_t cityId() { return random_.range(1, cityCount_); }
    // `chance` is in percent. The date is drawn from the whole two-year span without regard to the
    // row's own dates, so it can fall before the row was created. No date means the column is
    // bound as NULL.
    OptText deletedAt(double chance) {
        if (!random_.percent(chance))
            return std::nullopt;
        return timestamp(kFirstDay + random_.range(0, kTwoYears));
    }

    // The id at the end keeps names unique: 8 first parts and 12 second parts give only 96
    // combinations for 600 cities.
    void cities() {
        SqliteInsert insert(db_, "INSERT INTO cidade VALUES (?,?,?,?)");
        for (std::int64_t id = 1; id <= cityCount_; ++id)
            insert.row(id,
                       std::string(random_.pick(kCityParts)) + " " + random_.pick(kCityNames) +
                           " " + std::to_string(id),
                       std::string(random_.pick(kStates)), random_.digits(7));
    }

    void company() {
        SqliteInsert insert(db_, "INSERT INTO dados_empresa VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // This row has a date in its last column, 2021-12-31, while the next one has NULL there,
        // so the two can be told apart by that column.
        insert.row(1, "MERCADO ANTIGO LTDA", "MERCADO ANTIGO", cnpj(), random_.digits(12), phone(),
                   "contato@mercadoantigo.com.br", "RUA VELHA", "10", Null{}, "CENTRO", zipcode(),
                   std::int64_t{3}, timestamp(kFirstDay - 86400));
        // The spaces around the name are deliberate test data: a reader that does not trim shows
        // them.
        insert.row(2, "  SUPERMERCADO BOA COMPRA LTDA  ", "BOA COMPRA", cnpj(), random_.digits(12),
                   phone(), "fiscal@boacompra.com.br", "AV BRASIL", "1500", "LOJA 2", "CENTRO",
                   zipcode(), std::int64_t{7}, Null{});
    }

    // Ids follow the order of `kUnits`, starting at 1. `products` relies on this when it uses
    // `kUnits[unit - 1]` for the name of unit `unit`.
    void units() {
        SqliteInsert insert(db_, "INSERT INTO prod_unidade VALUES (?,?,?)");
        std::int64_t id = 0;
        for (const char *unit : kUnits)
            insert.row(++id, unit, Null{});
        // Gets id 9, one past the list, and a date in its last column. Products draw their unit
        // from 1 to 8, so none refers to it.
        insert.row(++id, "GL", timestamp(kFirstDay));
    }

    void catalogs() {
        SqliteInsert groups(db_, "INSERT INTO prod_grupo VALUES (?,?,?)");
        SqliteInsert subgroups(db_, "INSERT INTO prod_subgrupo VALUES (?,?,?,?)");
        for (std::int64_t id = 1; id <= groupCount_; ++id) {
            // The list has 35 nouns for 40 groups, so it wraps: group 36 starts again at the first
            // noun and is told apart by its number, "REFRIGERANTES 36" against "REFRIGERANTES 1".
            const std::string name =
                std::string(kProductNouns[(id - 1) % std::size(kProductNouns)]);
            // Every seventh name starts with two spaces, such as "  ATUMS 35", which upsets
            // sorting unless the reader trims.
            groups.row(id,
                       id % 7 == 0 ? "  " + name + "S " + std::to_string(id)
                                   : name + "S " + std::to_string(id),
                       deletedAt(5));
        }
        // Four times as many subgroups as groups, 160 for 40, but the parent is drawn at random,
        // so a group may have more than four or none.
        for (std::int64_t id = 1; id <= groupCount_ * 4; ++id)
            subgroups.row(id, random_.range(1, groupCount_),
                          std::string(random_.pick(kBrands)) + " " + std::to_string(id),
                          deletedAt(3));
    }

    void products() {
        SqliteInsert insert(db_, "INSERT INTO produto VALUES "
                                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        SqliteInsert barcodes(db_, "INSERT INTO prod_cod_barras VALUES (?,?,?,?,?)");
        // An explicit product count wins over the scale; zero or less falls back to 20000 times
        // the scale.
        const std::int64_t count = products_count_ > 0 ? products_count_ : scaled(20000);
        products_.reserve(static_cast<std::size_t>(count));
        std::int64_t barcodeId = 0;
        for (std::int64_t id = 1; id <= count; ++id) {
            std::string name = std::string(random_.pick(kProductNouns)) + " " +
                               random_.pick(kBrands) + " " + random_.pick(kVariants);
            // The cast to `unsigned char` matters because `std::tolower` is undefined for negative
            // values other than EOF.
            if (random_.percent(20))
                for (auto &c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Pads first and cuts afterwards, because `resize` on a shorter string would fill it
            // with NUL bytes. For 32 bytes, "CAFE AURORA 500G" has 16, " BRISA123456" brings it to
            // 28, another such piece to 40, and the cut leaves 32. With `nameBytes_` at 0 the name
            // stays as drawn.
            while (int(name.size()) < nameBytes_)
                name += std::string(" ") + random_.pick(kBrands) + random_.digits(6);
            if (nameBytes_ > 0)
                name.resize(std::size_t(nameBytes_));
            // Drawn as a row id from 1 to 8, hence the minus one when it indexes `kUnits` below.
            const std::int64_t unit =
                random_.range(1, static_cast<std::int64_t>(std::size(kUnits)));
            // The price lies 15 to 90 percent above the cost: a cost of 10.00 sells for 11.50 to
            // 19.00.
            const double cost = round2(random_.real(0.5, 300.0));
            const double price = round2(cost * random_.real(1.15, 1.9));
            // From one day up to six 365-day years before the first day, so every product is older
            // than the first sale.
            const std::int64_t created = kFirstDay - random_.range(86400, 3 * kTwoYears);
            const bool scaleFlag = random_.percent(5);
            // Pushed in id order, so product `id` sits at index `id - 1`. Sales turn an index back
            // into an id by adding one, and skipping a product here would shift them all.
            products_.push_back({name, kUnits[unit - 1], price, cost});

            // Numbers go in as text and in mixed forms: a price of 12.5 is usually "12.50" but in
            // 5 percent of rows "12,50". Some references and codes are NULL. The `products_` entry
            // keeps its unit even when the unit id is left out here, so sale items still name one.
            // A product with the scale flag always gets the five-digit code at the end; others get
            // it in 5 percent of cases.
            insert.row(
                id, timestamp(created), deletedAt(3), name,
                random_.percent(30) ? OptText(name + " - produto de linha, caixa com " +
                                              std::to_string(random_.range(1, 48)) + " unidades")
                                    : OptText(),
                random_.percent(2) ? std::optional<std::int64_t>() : std::optional(unit),
                random_.range(1, groupCount_), random_.range(1, groupCount_ * 4),
                random_.percent(5) ? withComma(cost, 2) : fixed(cost, 2),
                random_.percent(10)
                    ? (random_.percent(50) ? withComma(cost * 0.05, 2) : fixed(cost * 0.05, 2))
                    : std::string("0"),
                random_.percent(5) ? withComma(price, 2) : fixed(price, 2),
                random_.percent(15) ? fixed(random_.real(-5.0, 400.0), 3)
                                    : std::to_string(random_.range(0, 500)),
                std::to_string(random_.range(0, 20)),
                random_.percent(3) ? OptText() : OptText(random_.percent(50) ? "102" : "500"),
                random_.digits(8), random_.percent(70) ? OptText() : OptText(random_.digits(7)),
                random_.percent(3) ? std::optional<std::int64_t>() : std::optional<std::int64_t>(0),
                "P" + std::to_string(100000 + id), scaleFlag ? std::int64_t{1} : std::int64_t{0},
                scaleFlag || random_.percent(5) ? OptText(random_.digits(5)) : OptText());

            for (int b = 0; b < 3; ++b) {
                // 13 digits in all: the prefix and ten random ones. The cases below turn a few
                // into blanks only or wrap them in spaces, to exercise trimming.
                std::string code = "789" + random_.digits(10);
                if (random_.percent(1))
                    code = "   ";
                else if (random_.percent(2))
                    code = "  " + code + " ";
                const std::int64_t when = created + random_.range(0, kTwoYears);
                barcodes.row(++barcodeId, id, code, timestamp(when), deletedAt(4));
                // Repeats the code just written under a new id with the same date. Its last column
                // is always NULL, so the copy can remain in force even where the first row carries
                // a deletion date.
                if (random_.percent(1))
                    barcodes.row(++barcodeId, id, code, timestamp(when), Null{});
            }
        }
    }

    void customers() {
        SqliteInsert insert(db_, "INSERT INTO cliente VALUES (?,?,?,?,?,?,?,?,?,?)");
        SqliteInsert address(db_, "INSERT INTO cliente_endereco VALUES (?,?,?,?,?,?,?,?,?,?)");
        const std::int64_t count = scaled(20000);
        std::int64_t addressId = 0;
        customers_.reserve(static_cast<std::size_t>(count));
        for (std::int64_t id = 1; id <= count; ++id) {
            const bool company = random_.percent(30);
            std::string name = personName();
            if (company)
                name += random_.percent(50) ? " LTDA" : " ME";
            // Companies always have this number. Of the other customers, 5 percent get three
            // spaces instead of NULL, so a test for NULL alone would take them for companies.
            OptText cnpjValue =
                company ? OptText(cnpj()) : (random_.percent(5) ? OptText("   ") : OptText());
            // Companies never have this number, and 5 percent of the other customers lack it too.
            OptText cpfValue = company || random_.percent(5) ? OptText() : OptText(cpf());
            // A missing number turns into an empty string here. A sale linked to such a customer
            // therefore writes "" where a sale without a customer writes NULL.
            customers_.push_back({name, cnpjValue.value_or(""), cpfValue.value_or("")});
            insert.row(id, timestamp(kFirstDay - random_.range(0, kTwoYears)), deletedAt(4), name,
                       cnpjValue, cpfValue, company ? OptText(random_.digits(12)) : OptText(),
                       random_.percent(60) ? OptText("cliente" + std::to_string(id) + "@mail.com")
                                           : OptText(),
                       phone(),
                       random_.percent(20) ? OptText(withComma(random_.real(100, 5000), 2))
                                           : OptText());

            // 4 percent of the customers get no address; 6 percent of the rest, about 5.8 percent
            // of all, get two.
            int addresses = 1;
            if (random_.percent(4))
                addresses = 0;
            else if (random_.percent(6))
                addresses = 2;
            for (int a = 0; a < addresses; ++a) {
                // The first address is the principal one, but one in five second addresses claims
                // it too, and the row below leaves the flag NULL in 2 percent of cases. A reader
                // has to settle for one.
                const std::int64_t principal = a == 0 ? 1 : (random_.percent(20) ? 1 : 0);
                address.row(
                    ++addressId, id, deletedAt(3),
                    random_.percent(2) ? std::optional<std::int64_t>() : std::optional(principal),
                    std::string(random_.pick(kStreets)), std::to_string(random_.range(1, 3000)),
                    random_.percent(20) ? OptText("APTO " + std::to_string(random_.range(1, 400)))
                                        : OptText(),
                    std::string(random_.pick(kDistricts)), zipcode(), cityId());
            }
        }
    }

    void suppliers() {
        SqliteInsert insert(db_, "INSERT INTO fornecedor VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // Runs to the same `supplierCount()` that `stockEntries` draws from, so an entry never
        // names a supplier id that was not written.
        for (std::int64_t id = 1; id <= supplierCount(); ++id) {
            const std::string brand = random_.pick(kBrands);
            insert.row(
                id, deletedAt(3), "DISTRIBUIDORA " + brand + " " + std::to_string(id) + " LTDA",
                brand + " DISTRIBUIDORA", cnpj(), random_.digits(12), phone(),
                std::string(random_.pick(kStreets)), std::to_string(random_.range(1, 3000)),
                OptText(), std::string(random_.pick(kDistricts)), zipcode(),
                random_.percent(2) ? std::optional<std::int64_t>() : std::optional(cityId()));
        }
    }

    void cashClosings() {
        SqliteInsert insert(db_, "INSERT INTO fechamento_caixa VALUES (?,?,?,?,?,?)");
        for (std::int64_t id = 1; id <= scaled(700); ++id) {
            // Spreads the openings evenly over the two years. At scale 1 the step is 63072000 /
            // 700 = 90102 seconds, about 25 hours, so the ten-hour sessions do not overlap; beyond
            // 1752 rows the step falls below ten hours and they do.
            const std::int64_t open = kFirstDay + id * (kTwoYears / scaled(700));
            insert.row(id, timestamp(open), timestamp(open + 36000), fixed(200.0, 2),
                       fixed(random_.real(1000, 20000), 2), deletedAt(2));
        }
    }

    // Authorisation request of an NF-e/NFC-e: a header and one block per item, padded with
    // further item blocks until it reaches the wanted size.
    std::string requestXml(const std::string &key, std::int64_t number, std::size_t size) {
        std::string xml;
        // The loop stops only once the size is reached, so the last item and the closing part go
        // past it. The extra 1024 bytes spare a reallocation in the usual case.
        xml.reserve(size + 1024);
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>";
        xml += std::to_string(number);
        xml += "</idLote><indSinc>1</indSinc><NFe><infNFe Id=\"NFe";
        xml += key;
        xml += "\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>" + random_.digits(8) +
               "</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie><nNF>" +
               std::to_string(number) +
               "</nNF><tpNF>1</tpNF><idDest>1</idDest><tpImp>4</tpImp><tpEmis>1</tpEmis></ide>"
               "<emit><CNPJ>" +
               random_.digits(14) +
               "</CNPJ><xNome>SUPERMERCADO BOA COMPRA LTDA</xNome><enderEmit><xLgr>AV BRASIL</xLgr>"
               "<nro>1500</nro><xBairro>CENTRO</xBairro><UF>SP</UF></enderEmit><IE>" +
               random_.digits(12) + "</IE><CRT>1</CRT></emit>";
        int item = 0;
        // `size` is a lower bound, not an exact length. Product names go into the XML unescaped,
        // which works because the word lists hold no `<` or `&`; keep it so when adding words.
        while (xml.size() < size) {
            const ProductInfo &p = products_[static_cast<std::size_t>(
                random_.range(0, static_cast<std::int64_t>(products_.size()) - 1))];
            xml +=
                "<det nItem=\"" + std::to_string(++item) + "\"><prod><cProd>" + random_.digits(6) +
                "</cProd><cEAN>789" + random_.digits(10) + "</cEAN><xProd>" + p.name +
                "</xProd><NCM>" + random_.digits(8) + "</NCM><CFOP>5102</CFOP><uCom>" + p.unit +
                "</uCom><qCom>1.0000</qCom><vUnCom>" + fixed(p.price, 2) + "</vUnCom><vProd>" +
                fixed(p.price, 2) +
                "</vProd><indTot>1</indTot></prod><imposto><ICMS><ICMSSN102><orig>0</orig>"
                "<CSOSN>102</CSOSN></ICMSSN102></ICMS><PIS><PISOutr><CST>49</CST></PISOutr></PIS>"
                "<COFINS><COFINSOutr><CST>49</CST></COFINSOutr></COFINS></imposto></det>";
        }
        xml += "<total><ICMSTot><vNF>" + fixed(random_.real(5, 900), 2) +
               "</vNF></ICMSTot></total><Signature><SignatureValue>";
        std::string signature;
        random_.fillBytes(signature, 96);
        // Maps each random byte to one of 64 letters so that the text looks like base64. Reading
        // the bytes as unsigned keeps the index from going negative, and as 256 is a multiple of
        // 64, no letter is favoured by the remainder.
        for (unsigned char c : signature)
            xml += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[c % 64];
        xml += "</SignatureValue></Signature></infNFe></NFe></enviNFe>";
        return xml;
    }

    std::string responseXml(const std::string &key, const std::string &protocol,
                            const std::string &status, const std::string &message,
                            std::size_t size) {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retEnviNFe versao=\"4.00\" "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>1</tpAmb>"
            "<verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>104</cStat>"
            "<xMotivo>Lote processado</xMotivo><protNFe versao=\"4.00\"><infProt><chNFe>" +
            key + "</chNFe><nProt>" + protocol + "</nProt><digVal>";
        // Leaves about 200 bytes for the closing part. Adding 200 on the left, rather than
        // subtracting it from the unsigned `size`, avoids a wrap to a huge number for small sizes.
        // The padding grows by whole pieces, so the length is only approximate.
        while (xml.size() + 200 < size)
            xml += "ZGlnZXN0IHZhbHVlIG9mIHRoZSBzaWduZWQgZG9jdW1lbnQ=";
        xml += "</digVal><cStat>" + status + "</cStat><xMotivo>" + message +
               "</xMotivo></infProt></protNFe></retEnviNFe>";
        return xml;
    }

    // Half of the invoices keep their XML as text, the other half as blobs; some blobs start
    // with a byte-order mark and a few carry malformed UTF-8, as files written by old versions do.
    void bindXml(std::vector<std::string> &xmlStore, std::vector<bool> &asBlob, std::string xml,
                 bool blob) {
        // The mark goes in before the damage below, so the middle is taken from the final text.
        // Text rows skip both draws because `blob` is tested first.
        if (blob && random_.percent(10))
            xml = "\xEF\xBB\xBF" + xml;
        // Overwrites one byte in the middle, so the length stays the same. This byte opens a
        // two-byte UTF-8 sequence, and the plain ASCII letter after it cannot complete one.
        if (blob && random_.percent(0.2))
            xml[xml.size() / 2] = '\xC3';
        // Only text rows get blank space around the document, so a parser has to accept whitespace
        // before the XML declaration or trim it.
        if (!blob && random_.percent(5))
            xml = "\n  " + xml + "\r\n";
        xmlStore.push_back(std::move(xml));
        asBlob.push_back(blob);
    }

    void sales() {
        SqliteInsert invoice(db_,
                             "INSERT INTO nota_fiscal VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        SqliteInsert sale(db_,
                          "INSERT INTO venda VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        SqliteInsert item(db_, "INSERT INTO venda_item VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        SqliteInsert payment(db_, "INSERT INTO venda_forma_pagamento VALUES (?,?,?,?,?,?,?,?,?,?)");

        const std::int64_t finishedTarget = scaled(150000);
        // An estimate of how many ids it takes, open and deleted sales included: 150000 + 3000 +
        // 1500 = 154500 at scale 1. It only sets the spacing of the dates; the loop itself ends on
        // the number of finished sales.
        const std::int64_t totalSales = finishedTarget + finishedTarget / 50 + finishedTarget / 100;
        std::int64_t finished = 0, invoiceId = 0, itemId = 0, paymentId = 0;
        for (std::int64_t id = 1; finished < finishedTarget; ++id) {
            // Ids 7, 57, 107 and so on stay open, 2 percent of the sales; ids 13, 113, 213 and so
            // on are deleted, 1 percent. Neither kind counts towards the target, so more ids are
            // used than sales finished.
            const bool open = id % 50 == 7;
            const bool deleted = !open && id % 100 == 13;
            // At scale 1 the step is 63072000 / 154500 = 408 seconds, well above the random 40, so
            // creation times rise with the id.
            const std::int64_t created =
                kFirstDay + id * (kTwoYears / totalSales) + random_.range(0, 40);
            const std::int64_t closedAt = created + random_.range(60, 900);

            std::optional<std::int64_t> invoiceRef;
            // `finished` still holds the count before this sale, so remainders 0 and 1 of 5 get an
            // invoice: two of every five finished sales. The invoice is written first so that the
            // sale can store its id.
            if (!open && !deleted && finished % 5 < 2)
                invoiceRef = writeInvoice(invoice, ++invoiceId, closedAt);

            // Items and payments first, so the sale's totals match them.
            const int itemCount = static_cast<int>(random_.range(1, 5));
            double gross = 0, itemDiscount = 0;
            for (int i = 0; i < itemCount; ++i) {
                const std::size_t productIndex = static_cast<std::size_t>(
                    random_.range(0, static_cast<std::int64_t>(products_.size()) - 1));
                const ProductInfo &p = products_[productIndex];
                double qty = static_cast<double>(random_.range(1, 5));
                std::string qtyText = fixed(qty, 0);
                // One item in ten is sold by fraction, 0.100 to 3.000. The sums use the number and
                // only the text changes form, so "1,500" and "1.500" lead to the same amounts.
                if (random_.percent(10)) {
                    qty = static_cast<double>(random_.range(100, 3000)) / 1000.0;
                    qtyText = random_.percent(50) ? withComma(qty, 3) : fixed(qty, 3);
                }
                // With a price of 10.00 and a quantity of 1.5, the gross is 15.00, a 5 percent
                // discount is 0.75 and the item total 14.25. `gross` and `itemDiscount` add up
                // separately, as the sale stores both.
                const double discount = random_.percent(10) ? round2(p.price * qty * 0.05) : 0.0;
                const double total = round2(p.price * qty - discount);
                gross += round2(p.price * qty);
                itemDiscount += discount;
                // The name, unit, price and cost are copied from the product, so the row can be
                // read without it. Adding one to the index gives the product id.
                item.row(++itemId, id, static_cast<std::int64_t>(productIndex + 1), p.name, p.unit,
                         qtyText, fixed(p.price, 2), fixed(discount, 2),
                         random_.percent(2) ? OptText(withComma(0.1, 2)) : OptText("0"),
                         fixed(total, 2), fixed(p.cost, 4),
                         random_.percent(5) ? OptText() : OptText("0"),
                         random_.percent(2) ? std::int64_t{1} : std::int64_t{0},
                         random_.percent(3) ? OptText("sem cebola") : OptText(),
                         timestamp(created + i * 7), deletedAt(1));
            }
            const double saleDiscount = random_.percent(5) ? 2.5 : 0.0;
            const double surcharge = random_.percent(3) ? 5.0 : 0.0;
            // With a gross of 50.00, item discounts of 0.75, a sale discount of 2.50 and a
            // surcharge of 5.00, the total is 51.75.
            const double total = round2(gross - itemDiscount - saleDiscount + surcharge);

            const int paymentCount = random_.percent(20) ? 2 : 1;
            for (int i = 0; i < paymentCount; ++i) {
                // Repeated values act as weights: code 1 has three of the eight slots and code 4
                // has two.
                static const std::int64_t kCodes[] = {1, 1, 1, 3, 4, 4, 17, 2};
                const std::int64_t code = random_.pick(kCodes);
                const bool card = code == 3 || code == 4;
                const double amount = paymentCount == 1 ? total : round2(total / 2);
                // The details follow the code: code 1 may be paid with up to 20 more than the
                // amount, only code 3 has a second date, 30 days after closing, and only 3 and 4
                // name a card brand. Where the code itself is written as NULL, the other columns
                // still follow the one drawn.
                payment.row(
                    ++paymentId, id,
                    random_.percent(0.5) ? std::optional<std::int64_t>() : std::optional(code),
                    fixed(amount, 2), fixed(code == 1 ? amount + random_.range(0, 20) : amount, 2),
                    code == 3 ? OptText(dateOnly(closedAt + 30 * 86400)) : OptText(),
                    card ? OptText(random_.pick(kCardBrands)) : OptText(),
                    random_.percent(1) ? std::int64_t{1} : std::int64_t{0}, timestamp(closedAt),
                    deletedAt(0.5));
            }

            std::optional<std::int64_t> customer;
            if (random_.percent(30))
                customer = random_.range(1, static_cast<std::int64_t>(customers_.size()));
            // The pointer stays valid because `customers_` no longer grows once `customers` has
            // run. Ids start at 1, hence the minus one.
            const CustomerInfo *c =
                customer ? &customers_[static_cast<std::size_t>(*customer - 1)] : nullptr;
            // Open sales have NULL here. One closed sale in a thousand gets two spaces instead of
            // a date, yet still counts as finished below, so a reader testing only for NULL and
            // one that trims will disagree on it.
            OptText finishedAt = open ? OptText() : OptText(timestamp(closedAt));
            if (finishedAt && random_.percent(0.1))
                finishedAt = "  ";
            // The last value draws a cash closing with the same `scaled(700)` that `cashClosings`
            // loops to; change both together or sales will point at ids that were not written. It
            // is drawn regardless of the sale's date.
            sale.row(id, id + 1000, timestamp(created), finishedAt,
                     deleted ? OptText(timestamp(closedAt + 3600)) : OptText(), customer,
                     c ? OptText(c->cnpj) : OptText(), c ? OptText(c->cpf) : OptText(),
                     c ? c->name : std::string("CONSUMIDOR FINAL"),
                     random_.percent(2) ? std::int64_t{1} : std::int64_t{0}, fixed(gross, 2),
                     fixed(itemDiscount, 2),
                     saleDiscount > 0 ? withComma(saleDiscount, 2) : std::string("0"),
                     fixed(surcharge, 2), std::string("0"),
                     random_.percent(1) ? OptText("7,00") : OptText(),
                     random_.percent(2) ? withComma(total, 2) : fixed(total, 2),
                     random_.percent(5) ? OptText("Entregar no balcao") : OptText(), invoiceRef,
                     random_.range(1, 12), random_.range(1, scaled(700)));
            // Must stay the same condition as the one that decides on an invoice above, or the
            // share of two in five no longer holds.
            if (!open && !deleted)
                ++finished;
        }
    }

    std::int64_t writeInvoice(SqliteInsert &insert, std::int64_t id, std::int64_t issuedAt) {
        const bool model55 = random_.percent(8);
        // 44 digits in all: 2 + 4 + 14 + 2 + 3 + 9 + 10. The two digits after the first 20 repeat
        // the model stored in the row, while the number inside the key is random and unrelated to
        // the id.
        const std::string key = "35" + random_.digits(4) + random_.digits(14) +
                                (model55 ? "55" : "65") + "001" + random_.digits(9) +
                                random_.digits(10);
        const bool rejected = random_.percent(1);
        // A rejected invoice is never cancelled, so the cancellation documents appear only with an
        // accepted one.
        const bool cancelled = !rejected && random_.percent(2);
        // Mostly production; some homologation (test) invoices, and a few without the flag.
        const std::int64_t environment = random_.percent(0.5) ? -1 : (random_.percent(3) ? 0 : 1);
        const OptText production =
            environment < 0 ? OptText() : OptText(std::to_string(environment));
        // For a rejected invoice the response XML has an empty protocol element, while the table
        // column gets NULL.
        const std::string protocol = rejected ? "" : "135" + random_.digits(12);
        const std::size_t total = static_cast<std::size_t>(random_.range(5000, 10000));
        // Splits the chosen size between the two documents: of 8000 bytes, 900 + 1000 = 1900 go to
        // the response and 6100 to the request.
        const std::size_t responseSize = 900 + total / 8;

        std::vector<std::string> xml;
        std::vector<bool> blob;
        const bool asBlob = id % 2 == 0;
        // The order of these calls fixes the positions: 0 is the request, 1 the response, and 2
        // and 3 the cancellation pair, present only for a cancelled invoice. The inserts below
        // pick them by number.
        bindXml(xml, blob, requestXml(key, id, total - responseSize), asBlob);
        bindXml(xml, blob,
                responseXml(key, protocol, rejected ? "539" : "100",
                            rejected ? "Rejeicao: Duplicidade de NF-e" : "Autorizado o uso da NF-e",
                            responseSize),
                asBlob);
        if (cancelled) {
            bindXml(xml, blob,
                    "<?xml version=\"1.0\"?><envEvento versao=\"1.00\"><evento><infEvento><chNFe>" +
                        key +
                        "</chNFe><tpEvento>110111</tpEvento><xJust>Cliente desistiu da compra"
                        "</xJust></infEvento></evento></envEvento>",
                    asBlob);
            bindXml(xml, blob,
                    "<?xml version=\"1.0\"?><retEnvEvento versao=\"1.00\"><retEvento><infEvento>"
                    "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo></infEvento></retEvento>"
                    "</retEnvEvento>",
                    asBlob);
        }
        // A position past the end gives NULL, which is how an invoice that was not cancelled
        // leaves its two cancellation columns unset.
        auto column = [&](std::size_t i) -> std::optional<std::string> {
            if (i >= xml.size())
                return std::nullopt;
            return xml[i];
        };
        const std::string series = "1";
        const std::optional<std::string> cancelProtocol =
            cancelled ? std::optional<std::string>("135" + random_.digits(12)) : std::nullopt;
        const std::string status = rejected ? "539" : "100";
        const std::string message =
            rejected ? "Rejeicao: Duplicidade de NF-e" : "Autorizado o uso da NF-e";
        if (asBlob) {
            // Returns a view into `xml` without copying, so the vector must not change until the
            // row has been written.
            auto b = [&](std::size_t i) -> std::optional<Blob> {
                if (i >= xml.size())
                    return std::nullopt;
                return Blob{xml[i]};
            };
            // Besides the XML, the series differs between the two forms: it is bound as the
            // integer 1 here and as the text "1" in the other branch.
            insert.row(id, model55 ? std::int64_t{55} : std::int64_t{65}, production, key,
                       std::int64_t{1}, id, timestamp(issuedAt), b(0), b(1),
                       rejected ? OptText() : OptText(protocol), status, message, b(2), b(3),
                       cancelProtocol, std::int64_t{cancelled ? 3 : 1}, Null{});
        } else {
            insert.row(id, model55 ? std::int64_t{55} : std::int64_t{65}, production, key, series,
                       id, timestamp(issuedAt), column(0), column(1),
                       rejected ? OptText() : OptText(protocol), status, message, column(2),
                       column(3), cancelProtocol, std::int64_t{cancelled ? 3 : 1}, Null{});
        }
        return id;
    }

    void stockEntries() {
        SqliteInsert invoice(db_, "INSERT INTO nota_fiscal_compra VALUES (?,?,?,?,?,?,?)");
        SqliteInsert entry(db_, "INSERT INTO entrada VALUES (?,?,?,?,?,?,?)");
        SqliteInsert item(db_, "INSERT INTO entrada_item VALUES (?,?,?,?,?,?,?,?)");
        SqliteInsert adjustment(db_, "INSERT INTO prod_ajuste_estoque VALUES (?,?,?,?,?,?,?)");
        // The extra fiftieth makes up for the entries that get a date in their last column, ids
        // 25, 75, 125 and so on. At scale 1 that is 8160 entries, 163 of them dated, which leaves
        // about 8000.
        const std::int64_t count = scaled(8000) + scaled(8000) / 50;
        std::int64_t invoiceId = 0, itemId = 0;
        for (std::int64_t id = 1; id <= count; ++id) {
            const std::int64_t at = kFirstDay + id * (kTwoYears / count) + random_.range(0, 3600);
            std::optional<std::int64_t> invoiceRef;
            double total = 0;
            // The remaining 15 percent of the entries have no invoice and keep a NULL reference.
            // The invoice total is drawn on its own and is not the sum of the items written below.
            if (random_.percent(85)) {
                invoiceRef = ++invoiceId;
                total = round2(random_.real(100, 20000));
                // The invoice is dated between one hour and five days before the entry. Its key
                // has 44 digits, the prefix and 42 random ones.
                invoice.row(*invoiceRef, "35" + random_.digits(42),
                            random_.percent(5) ? OptText() : OptText("1"), random_.range(1, 999999),
                            timestamp(at - random_.range(3600, 5 * 86400)),
                            random_.percent(5) ? withComma(total, 2) : fixed(total, 2), Null{});
            }
            // Decided once per entry, so that a few entries lose all five items. Otherwise each
            // item has its own 1 percent chance, and an entry rarely ends up empty.
            const bool allItemsDeleted = random_.percent(0.5);
            for (int i = 1; i <= 5; ++i) {
                const double qty = static_cast<double>(random_.range(1, 48));
                const double cost = round2(random_.real(0.5, 200.0));
                item.row(++itemId, id,
                         random_.range(1, static_cast<std::int64_t>(products_.size())),
                         random_.percent(3) ? withComma(qty, 1) : fixed(qty, 0), fixed(cost, 4),
                         fixed(cost * qty, 2), std::int64_t{i},
                         allItemsDeleted || random_.percent(1) ? OptText(timestamp(at + 60))
                                                               : OptText());
            }
            entry.row(id, random_.range(1, supplierCount()), invoiceRef,
                      random_.percent(5) ? OptText() : OptText(timestamp(at)), timestamp(at),
                      std::string(random_.pick(kEntryTypes)),
                      id % 50 == 25 ? OptText(timestamp(at + 600)) : OptText());
            // Some entries also log their quantities as adjustments tied to the entry.
            if (id % 8 == 0)
                adjustment.row(Null{},
                               random_.range(1, static_cast<std::int64_t>(products_.size())), id,
                               timestamp(at), fixed(static_cast<double>(random_.range(1, 24)), 0),
                               "ENTRADA", Null{});
        }
    }

    void adjustments() {
        SqliteInsert adjustment(db_, "INSERT INTO prod_ajuste_estoque VALUES (?,?,?,?,?,?,?)");
        const std::int64_t count = scaled(5000);
        for (std::int64_t n = 1; n <= count; ++n) {
            const std::int64_t at = kFirstDay + n * (kTwoYears / count) + random_.range(0, 3600);
            // From -30 to 30, and in one case of ten a quarter is added, so negative fractions
            // occur too: -3 becomes -2.75, written as "-2.75" or "-2,75".
            const double qty =
                static_cast<double>(random_.range(-30, 30)) + (random_.percent(10) ? 0.25 : 0.0);
            adjustment.row(Null{}, random_.range(1, static_cast<std::int64_t>(products_.size())),
                           Null{}, timestamp(at),
                           random_.percent(5) ? withComma(qty, 2) : fixed(qty, 2),
                           random_.percent(50) ? "INVENTARIO" : "AVARIA", deletedAt(2));
        }
    }

    void photos() {
        SqliteInsert insert(db_, "INSERT INTO prod_foto VALUES (?,?,?,?,?,?)");
        const std::int64_t count = scaled(4000);
        std::string bytes;
        std::int64_t id = 0;
        for (std::int64_t n = 1; n <= count; ++n) {
            // One buffer serves all the photos. That works because `row` runs the insert before
            // the next fill overwrites the bytes. The least size of 20 KiB also makes the four
            // writes below valid.
            random_.fillBytes(bytes, static_cast<std::size_t>(random_.range(20 * 1024, 60 * 1024)));
            bytes[0] = '\xFF';
            bytes[1] = '\xD8';
            bytes[2] = '\xFF';
            bytes[3] = '\xE0';
            const std::int64_t product =
                random_.range(1, static_cast<std::int64_t>(products_.size()));
            // Drawn per photo and not per product, so a product can have several principal photos,
            // or photos with none marked; 2 percent have NULL instead of a flag.
            std::optional<std::int64_t> principal = random_.percent(60) ? 1 : 0;
            if (random_.percent(2))
                principal.reset();
            insert.row(++id, product, Blob{bytes}, principal, timestamp(kFirstDay), Null{});
        }
        // Rows the photo reader must skip or drop.
        for (std::int64_t n = 0; n < scaled(10); ++n) {
            // Has a date in its last column and only two bytes of picture.
            insert.row(++id, std::int64_t{1}, Blob{std::string_view("\xFF\xD8", 2)},
                       std::int64_t{1}, timestamp(kFirstDay), timestamp(kFirstDay + 10));
            // Puts text where the other rows have a blob, so a reader that looks only at the
            // length would take it for a picture.
            insert.row(++id, std::int64_t{2}, "sem foto", std::int64_t{0}, timestamp(kFirstDay),
                       Null{});
            insert.row(++id, std::int64_t{3}, Blob{std::string_view()}, std::int64_t{0},
                       timestamp(kFirstDay), Null{});
            insert.row(++id, std::int64_t{4}, Null{}, std::int64_t{1}, timestamp(kFirstDay),
                       Null{});
        }
    }

    // Kept in one place because `suppliers` writes this many rows and `stockEntries` draws
    // supplier ids up to it.
    std::int64_t supplierCount() const { return scaled(800); }
    // A count at this scale; never below 1, so that small smoke-test databases keep every kind.
    std::int64_t scaled(std::int64_t base) const {
        // Rounds to the nearest whole number before applying the floor: at scale 0.001, 4000
        // becomes 4 and 700 becomes 0.7, then 1; at 0.0001, 700 becomes 0.07, then 0, and is
        // lifted to 1. The floor also keeps the divisions by a scaled count from dividing by zero.
        return std::max<std::int64_t>(1, std::llround(static_cast<double>(base) * scale_));
    }

    struct CustomerInfo {
        std::string name;
        std::string cnpj;
        std::string cpf;
    };

    SQLite::Database &db_;
    BenchRandom random_;
    double scale_;
    std::int64_t products_count_;
    int nameBytes_;
    // The cities and groups do not grow with the scale. Other steps draw ids up to these counts,
    // so the rows written must keep matching them.
    std::int64_t cityCount_ = 600;
    std::int64_t groupCount_ = 40;
    // Entry `i` belongs to the row with id `i + 1`, and the same holds for `customers_`. Both are
    // filled once and then only read.
    std::vector<ProductInfo> products_;
    std::vector<CustomerInfo> customers_;
};

} // namespace

namespace SyntheticPosDatabase {

void write(const std::string &path, const SyntheticPosOptions &options) {
    // Written as a negation so that NaN is refused along with zero and negative scales. It is
    // checked before any file is touched.
    if (!(options.scale > 0))
        throw std::runtime_error("scale must be above 0");
    // Written under a temporary name, so an interrupted run never leaves a file that looks done.
    const std::string partial = path + ".partial";
    // Clears what a failed run left behind; otherwise the open below would reuse that file and its
    // tables. A missing file is no error.
    std::filesystem::remove(partial);
    try {
        // Declared inside the `try` block so that the connection is closed before the file is
        // renamed.
        SQLite::Database db(partial, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // These come before BEGIN because SQLite does not change the journal mode or the
        // synchronous setting inside a transaction. Without a journal a failed write cannot be
        // rolled back, which is acceptable for a file that is thrown away on failure. The negative
        // cache size counts KiB, so this is 64 MiB.
        db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536;");
        // One transaction spans the tables, rows and indexes; without it every insert would commit
        // on its own and slow the run badly.
        db.exec("BEGIN");
        db.exec(LegacySchema::tables);
        Generator(db, options).run();
        // Indexes built after the rows, as a bulk build is much faster than keeping them up to
        // date.
        db.exec(LegacySchema::foreignKeyIndexes);
        if (options.barcodeIndex)
            db.exec(LegacySchema::barcodeIndex);
        db.exec("COMMIT");
    } catch (const SQLite::Exception &error) {
        // Adds the path to SQLite's message. Other exceptions pass through unchanged. In either
        // case the partial file stays on disk until the next run removes it.
        throw std::runtime_error("cannot write " + partial + ": " + error.what());
    }
    // Reached only after the commit has succeeded. It replaces a file already at `path`, so an
    // earlier database stays in place until the new one is complete.
    std::filesystem::rename(partial, path);
}

} // namespace SyntheticPosDatabase
