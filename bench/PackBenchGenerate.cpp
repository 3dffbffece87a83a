/*
 * Turns a size in megabytes into row counts and writes tables and memo files of that many rows.
 * main fills a Plan, and Generator::run goes through the tables one by one; for each row a lambda
 * produces the values as text, and DbfWriter pads them to the column widths and buffers them. Two
 * tables also have a memo writer, whose returned block numbers go into their OBS column. Apart
 * from product names, the values are drawn from one shared random stream, so adding, removing or
 * moving a draw changes all that follows. Each writer is complete only after finish().
 */
#include "BenchRandom.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// pack-bench-generate <folder> [--megabytes N]
//
// Writes a legacy back-office folder of dBase III tables (fixed-width records, text padded with
// blanks, numbers right-aligned, dates as YYYYMMDD, a few deleted records) and memo files, about
// N MB in all (default 300): the 13 tables, two of them large (product and cash movements) and
// two medium (titles, customers). Pseudo-random from a fixed seed: the same folder every time.

namespace {

namespace fs = std::filesystem;

// One column as the header describes it and as the record lays it out. length is the width in
// bytes and is stored in a single header byte, so it must not exceed 255.
struct Field {
    const char *name;
    char type; // C text, N number, D date, L flag, M memo block
    int length;
    // Only recorded in the header. The fill functions must format the value with the same number
    // of decimals themselves.
    int decimals = 0;
};

// One record's values, in field order, as text; the writer pads and aligns them.
using RecordMaker = std::function<void(std::int64_t row, std::vector<std::string> &values)>;

// Lowest byte first: 300 in two bytes becomes 2C 01. Bits above the given width are dropped.
void putLe(std::string &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Highest byte first, as the .fpt file needs: 300 in four bytes becomes 00 00 01 2C.
void putBe(std::string &out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Writes a table strictly from front to back. The constructor puts out the whole header including
// the record count, which is not corrected later, so the caller must call add exactly that many
// times and then finish once.
class DbfWriter {
public:
    DbfWriter(const fs::path &path, std::vector<Field> fields, std::int64_t records,
              unsigned char version)
        : m_out(path, std::ios::binary)
        , m_fields(std::move(fields)) {
        if (!m_out)
            throw std::runtime_error("cannot write " + path.string());
        // Starts at 1 for the deletion mark in front of each record. The grupos table, with
        // columns of 4 and 40, has records of 45 bytes.
        int recordSize = 1;
        for (const Field &field : m_fields)
            recordSize += field.length;
        std::string header;
        // The version byte has to agree with the memo file: the callers pass 0xF5 with a .fpt,
        // 0x83 with a .dbt and 0x03 for tables without a memo column.
        header.push_back(static_cast<char>(version));
        // The year is stored as years since 1900. A fixed date instead of today's keeps the files
        // identical from one run to the next.
        header += {static_cast<char>(124), 11, 28}; // last update 2024-11-28
        putLe(header, static_cast<std::uint64_t>(records), 4);
        // Header length, which tells a reader where the first record starts: 32 fixed bytes, 32
        // for each column and 1 for the end mark. Two columns give 97.
        putLe(header, 32 + 32 * m_fields.size() + 1, 2);
        putLe(header, static_cast<std::uint64_t>(recordSize), 2);
        // Fills the fixed part up to 32 bytes: 1 + 3 + 4 + 2 + 2 are written so far, and 20
        // follow.
        header.append(20, '\0');
        for (const Field &field : m_fields) {
            std::string name(field.name);
            // The name slot is 11 bytes padded with zeros, so names of up to 10 characters keep a
            // closing zero. A longer one would lose it or be cut.
            name.resize(11, '\0');
            header += name;
            header.push_back(field.type);
            header.append(4, '\0');
            header.push_back(static_cast<char>(field.length));
            header.push_back(static_cast<char>(field.decimals));
            // Completes the 32-byte descriptor: 11 + 1 + 4 + 1 + 1 + 14. The header length above
            // counts on this size.
            header.append(14, '\0');
        }
        // Marks the end of the column descriptors; it is the extra 1 in the header length.
        header.push_back('\x0D');
        m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
        m_record.reserve(static_cast<std::size_t>(recordSize));
    }

    void add(bool deleted, const std::vector<std::string> &values) {
        // The first byte of a record is its deletion mark. A record marked with an asterisk still
        // occupies its full width and still counts in the header.
        m_record.assign(1, deleted ? '*' : ' ');
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const Field &field = m_fields[i];
            // A row with fewer values than columns gets blanks in the rest; surplus values are
            // ignored.
            std::string value = i < values.size() ? values[i] : std::string();
            // Every record must have the same width, so long values are cut at the right. That
            // only shortens a text but would change a number, so numeric columns must be wide
            // enough for their values.
            if (value.size() > static_cast<std::size_t>(field.length))
                value.resize(static_cast<std::size_t>(field.length));
            const std::size_t pad = static_cast<std::size_t>(field.length) - value.size();
            // Numbers and memo block numbers go to the right edge: "45.50" in a column of 12 gets
            // seven blanks in front. An empty memo value becomes all blanks, which stands for a
            // row without a memo.
            if (field.type == 'N' || field.type == 'M') {
                m_record.append(pad, ' ');
                m_record += value;
            } else {
                m_record += value;
                m_record.append(pad, ' ');
            }
        }
        m_buffer += m_record;
        // Records are gathered and written about 1 MiB at a time. The test follows a complete
        // record, so the buffer can exceed the limit by less than one record.
        if (m_buffer.size() >= (1u << 20))
            flush();
    }

    // Appends the end-of-file byte, writes what is still buffered and closes. A stream keeps its
    // error state, so the one check after close() also catches any write that failed earlier in
    // flush.
    void finish() {
        m_buffer.push_back('\x1A');
        flush();
        m_out.close();
        if (!m_out)
            throw std::runtime_error("write failed");
    }

private:
    void flush() {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

    std::ofstream m_out;
    std::vector<Field> m_fields;
    std::string m_record;
    std::string m_buffer;
};

// FoxPro memo file (.fpt): 512-byte header, 64-byte blocks, each memo a type and a length.
class FptWriter {
public:
    explicit FptWriter(const fs::path &path)
        : m_out(path, std::ios::binary) {
        if (!m_out)
            throw std::runtime_error("cannot write " + path.string());
        // Reserves the header with zeros, because the next free block is known only at the end.
        // finish() overwrites the first 8 bytes.
        m_out.write(std::string(512, '\0').data(), 512);
    }
    // Returns the block number to store in the table.
    std::uint32_t add(const std::string &text) {
        // Taken before the counter moves on, so the returned number points at the start of this
        // memo.
        const std::uint32_t block = m_nextBlock;
        std::string memo;
        // Type 1 stands for text. The length that follows counts the text alone, without these 8
        // bytes or the padding.
        putBe(memo, 1, 4);
        putBe(memo, text.size(), 4);
        memo += text;
        // Rounds up to whole blocks: a text of 100 characters plus 8 bytes makes 108, which
        // becomes 2 blocks or 128 bytes, and the next memo starts 2 blocks further on.
        memo.resize((memo.size() + 63) / 64 * 64, '\0');
        m_out.write(memo.data(), static_cast<std::streamsize>(memo.size()));
        m_nextBlock += static_cast<std::uint32_t>(memo.size() / 64);
        return block;
    }
    // Goes back to the start and fills in the next free block, two zero bytes and the block size,
    // both numbers with the high byte first. Until this has run, the header holds only zeros.
    void finish() {
        std::string header;
        putBe(header, m_nextBlock, 4);
        header.append(2, '\0');
        putBe(header, 64, 2);
        m_out.seekp(0);
        m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
        m_out.close();
    }

private:
    std::ofstream m_out;
    // 512 / 64 = 8, so the first memo starts right behind the header. Another block size would
    // change this number too.
    std::uint32_t m_nextBlock = 8; // the header takes the first 512 bytes
};

// dBase III memo file (.dbt): 512-byte blocks, each memo ended by two 0x1A bytes.
class DbtWriter {
public:
    explicit DbtWriter(const fs::path &path)
        : m_out(path, std::ios::binary) {
        if (!m_out)
            throw std::runtime_error("cannot write " + path.string());
        m_out.write(std::string(512, '\0').data(), 512);
    }
    std::uint32_t add(const std::string &text) {
        const std::uint32_t block = m_nextBlock;
        // No length is stored in this format, so the two end bytes are all that tells a reader
        // where the text stops. The text itself must not contain them.
        std::string memo = text + "\x1A\x1A";
        // The end bytes count towards the size: 510 characters fill one block exactly, while 511
        // need 513 bytes and so take two blocks.
        memo.resize((memo.size() + 511) / 512 * 512, '\0');
        m_out.write(memo.data(), static_cast<std::streamsize>(memo.size()));
        m_nextBlock += static_cast<std::uint32_t>(memo.size() / 512);
        return block;
    }
    // The next free block is written with the low byte first here, unlike in the .fpt header. The
    // rest of the 512 bytes stays zero.
    void finish() {
        std::string header;
        putLe(header, m_nextBlock, 4);
        m_out.seekp(0);
        m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
        m_out.close();
    }

private:
    std::ofstream m_out;
    // Block 0 is the header itself, so memos start at 1.
    std::uint32_t m_nextBlock = 1;
};

const char *const firstNames[] = {
    "MARIA",    "JOSE",  "ANA",     "JOAO",   "ANTONIO", "FRANCISCA", "CARLOS", "PAULO",
    "PEDRO",    "LUCAS", "LUIZ",    "MARCOS", "LUIS",    "GABRIEL",   "RAFAEL", "DANIEL",
    "MARCELO",  "BRUNO", "EDUARDO", "FELIPE", "ADRIANA", "JULIANA",   "MARCIA", "FERNANDA",
    "PATRICIA", "ALINE", "SANDRA",  "CAMILA", "AMANDA",  "BRUNA"};
const char *const surnames[] = {"SILVA",    "SANTOS",  "OLIVEIRA",   "SOUZA",    "RODRIGUES",
                                "FERREIRA", "ALVES",   "PEREIRA",    "LIMA",     "GOMES",
                                "COSTA",    "RIBEIRO", "MARTINS",    "CARVALHO", "ALMEIDA",
                                "LOPES",    "SOARES",  "FERNANDES",  "VIEIRA",   "BARBOSA",
                                "ROCHA",    "DIAS",    "NASCIMENTO", "ANDRADE",  "MOREIRA"};
const char *const streets[] = {"RUA DAS FLORES",
                               "AV BRASIL",
                               "RUA SAO JOAO",
                               "RUA XV DE NOVEMBRO",
                               "AV GETULIO VARGAS",
                               "RUA SETE DE SETEMBRO",
                               "RUA DO COMERCIO",
                               "TRAVESSA DA PAZ",
                               "RUA TIRADENTES",
                               "AV INDEPENDENCIA",
                               "RUA BARAO DO RIO BRANCO",
                               "RUA PRINCIPAL"};
const char *const cities[] = {"SAO PAULO",    "CAMPINAS",  "BELO HORIZONTE", "CURITIBA",
                              "LONDRINA",     "GOIANIA",   "SALVADOR",       "RECIFE",
                              "PORTO ALEGRE", "JOINVILLE", "UBERLANDIA",     "RIBEIRAO PRETO"};
// Runs parallel to cities: states[i] belongs to cities[i]. Keep both at the same length and order,
// and adapt the 0 to 11 range in the customers table when entries are added.
const char *const states[] = {"SP", "SP", "MG", "PR", "PR", "GO",
                              "BA", "PE", "RS", "SC", "MG", "SP"};
const char *const productWords[] = {
    "ARROZ",        "FEIJAO",    "ACUCAR",  "CAFE",       "OLEO",    "LEITE",    "BISCOITO",
    "MACARRAO",     "FARINHA",   "SABAO",   "DETERGENTE", "SHAMPOO", "CREME",    "SUCO",
    "REFRIGERANTE", "AGUA",      "CERVEJA", "VINHO",      "QUEIJO",  "PRESUNTO", "MANTEIGA",
    "IOGURTE",      "CHOCOLATE", "BALA",    "PARAFUSO",   "PREGO",   "TINTA",    "PINCEL",
    "LAMPADA",      "FIO",       "CANO",    "TORNEIRA"};
const char *const productQualifiers[] = {
    "TIPO 1",  "INTEGRAL",  "REFINADO", "EXTRA",      "TRADICIONAL", "LIGHT",  "ZERO",
    "PREMIUM", "ECONOMICO", "FAMILIA",  "5KG",        "1KG",         "500G",   "2L",
    "350ML",   "CX 12",     "PCT 10",   "GALAO 3.6L", "1/2 POL",     "3/4 POL"};
// Repeated entries weight the draw: UN holds three of the eight places.
const char *const units[] = {"UN", "UN", "UN", "KG", "CX", "PC", "LT", "MT"};
const char *const cashHistories[] = {"VENDA A VISTA",
                                     "VENDA CARTAO DEBITO",
                                     "VENDA CARTAO CREDITO",
                                     "RECEBIMENTO DUPLICATA",
                                     "SANGRIA",
                                     "SUPRIMENTO",
                                     "PAGAMENTO FORNECEDOR",
                                     "DESPESA COM ENTREGA",
                                     "TROCO INICIAL",
                                     "RECEBIMENTO CREDIARIO",
                                     "DEVOLUCAO"};
// The first two entries are also picked by index for sales in the mprod table, so they must stay
// in front and in this order.
const char *const movementHistories[] = {
    "VENDA NF",          "VENDA CUPOM",   "COMPRA NF",    "DEVOLUCAO CLIENTE", "DEVOLUCAO FORNEC",
    "AJUSTE INVENTARIO", "TRANSFERENCIA", "PERDA/QUEBRA", "BONIFICACAO"};

// Rounds to the given decimals and keeps trailing zeros: 12.5 with two decimals gives "12.50".
std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string integer(std::int64_t value) {
    return std::to_string(value);
}

// Days since 2015-01-01 as YYYYMMDD (months of 28 days keep it simple and valid).
std::string date(std::int64_t day) {
    // A year here has 12 * 28 = 336 days. Day 400 gives year 2015 + 1, month 1 + 64 / 28 = 3 and
    // day 1 + 8 = 9, so 20160309. The day must not be negative; the smallest passed in below is 27
    // for payments and 0 elsewhere.
    const std::int64_t year = 2015 + day / 336;
    const std::int64_t month = 1 + (day % 336) / 28;
    const std::int64_t dom = 1 + day % 28;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld%02lld%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(dom));
    return text;
}

std::string birthDate(BenchRandom &random) {
    char text[16];
    // The day stops at 28 so that it is valid in February as well.
    std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(random.range(1940, 2005)),
                  static_cast<int>(random.range(1, 12)), static_cast<int>(random.range(1, 28)));
    return text;
}

// The second surname can be the same as the first. The longest result is 9 + 1 + 10 + 1 + 10 = 31
// characters, which fits the NOME columns.
std::string personName(BenchRandom &random) {
    std::string name = random.pick(firstNames);
    name += ' ';
    name += random.pick(surnames);
    if (random.percent(60)) {
        name += ' ';
        name += random.pick(surnames);
    }
    return name;
}

std::string productName(std::int64_t product) {
    // Seeds a generator of its own from the product number, 7936 for product 1. The name thus
    // depends on the number alone, can be asked for repeatedly, and takes nothing from the shared
    // stream. In produtos the description and the memo agree because of this.
    BenchRandom random(static_cast<std::uint64_t>(product) * 7919u + 17u);
    std::string name = random.pick(productWords);
    name += ' ';
    name += random.pick(productQualifiers);
    if (random.percent(40)) {
        name += ' ';
        name += random.pick(productQualifiers);
    }
    return name;
}

// Popular products move far more often than the rest.
std::int64_t popularProduct(BenchRandom &random, std::int64_t products) {
    // Cubing a number between 0 and 1 pushes it towards 0. With 40,000 products, u = 0.5 gives
    // 40,000 * 0.125 + 1 = 5001, so evenly spread draws put half of the movements on the first
    // eighth of the products.
    const double u = random.real(0, 1);
    return 1 + static_cast<std::int64_t>(static_cast<double>(products) * u * u * u);
}

// Row counts of the tables that grow with the requested size. main fills them by position, so the
// order of the members matters, and it makes each at least 1.
struct Plan {
    std::int64_t products, customers, movements, cash, titles;
};

// Holds what all tables share: the target folder, the row counts, the random stream and the byte
// total. main initialises folder and plan by position and leaves the other two at their defaults.
struct Generator {
    fs::path folder;
    Plan plan;
    BenchRandom random{20261215};
    std::uint64_t written = 0;

    // Writes one table from start to end. fill is called once per row, counting from 0, and must
    // supply the values in the order of fields. The deletion mark is drawn from the same stream
    // after each row's own values.
    template <typename Fill>
    void table(const std::string &file, std::vector<Field> fields, std::int64_t records,
               unsigned char version, Fill fill) {
        const fs::path path = folder / file;
        DbfWriter writer(path, fields, records, version);
        std::vector<std::string> values;
        for (std::int64_t row = 0; row < records; ++row) {
            values.clear();
            fill(row, values);
            writer.add(random.percent(1.5), values);
        }
        writer.finish();
        // The size is read from the file system, so this must come after finish() has written the
        // last buffer and closed the file.
        report(path);
    }

    // Adds to the total that main prints at the end. table() calls it for the tables; memo files
    // are reported separately in run() once they are finished.
    void report(const fs::path &path) {
        const auto size = fs::file_size(path);
        written += size;
        std::printf("  %-16s %9.1f MB\n", path.filename().string().c_str(),
                    static_cast<double>(size) / 1e6);
    }

    // The fixed tables use literal row counts, and other tables draw their codes from the same
    // literal ranges. Changing a count here means changing the matching ranges too.
    void run() {
        table("numaut.dbf",
              {{"CODEMP", 'N', 4},
               {"RAZAO", 'C', 60},
               {"FANTASIA", 'C', 40},
               {"CNPJ", 'C', 18},
               {"IE", 'C', 20},
               {"ULTNUM", 'N', 10}},
              1, 0x03, [&](std::int64_t, std::vector<std::string> &v) {
                  v = {"1",
                       "COMERCIAL SILVA E FILHOS LTDA",
                       "SUPERMERCADO SILVA",
                       "12.345.678/0001-90",
                       "123456789",
                       integer(plan.movements)};
              });
        table("cademp.dbf",
              {{"CODEMP", 'N', 4},
               {"RAZAO", 'C', 60},
               {"FANTASIA", 'C', 40},
               {"CNPJ", 'C', 18},
               {"ENDERECO", 'C', 50},
               {"CIDADE", 'C', 30},
               {"UF", 'C', 2},
               {"MATRIZ", 'L', 1}},
              6, 0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  // The elements of a braced list are evaluated from left to right, so the columns
                  // make their draws in column order. The CNPJ text fills its 18 characters
                  // exactly only while row + 1 has a single digit, which six rows respect.
                  v = {integer(row + 1),
                       "COMERCIAL SILVA E FILHOS LTDA",
                       "SUPERMERCADO SILVA " + integer(row + 1),
                       "12.345.678/000" + integer(row + 1) + "-" + random.digits(2),
                       random.pick(streets) + std::string(", ") + integer(random.range(1, 3000)),
                       random.pick(cities),
                       random.pick(states),
                       row == 0 ? "T" : "F"};
              });

        // Opened before the table because the fill function adds memos while the rows are written,
        // and finished after it, when the last block number is known.
        FptWriter productMemos(folder / "produtos.fpt");
        table("produtos.dbf",
              {{"CODIGO", 'N', 8},
               {"DESCRICAO", 'C', 60},
               {"REFERENCIA", 'C', 20},
               {"CODBARRA", 'C', 14},
               {"UNIDADE", 'C', 2},
               {"GRUPO", 'N', 4},
               {"SUBGRUPO", 'N', 4},
               {"FORNEC", 'N', 6},
               {"PRECUSTO", 'N', 12, 2},
               {"PRECVENDA", 'N', 12, 2},
               {"MARGEM", 'N', 7, 2},
               {"NCM", 'C', 10},
               {"CFOP", 'C', 4},
               {"ALIQICMS", 'N', 5, 2},
               {"ESTMIN", 'N', 10, 3},
               {"ATIVO", 'L', 1},
               {"DATACAD", 'D', 8},
               {"OBS", 'M', 10}},
              plan.products, 0xF5, [&](std::int64_t row, std::vector<std::string> &v) {
                  // The sale price follows from these two: cost 100 with margin 30 gives 100 *
                  // 1.30, stored as "130.00". Each column is rounded by itself, so recomputing one
                  // from the others can be a cent off.
                  const double cost = random.real(0.5, 400);
                  const double margin = random.real(10, 80);
                  std::string memo;
                  // About a third of the products get a memo. For the rest the text stays empty,
                  // OBS is left blank and no block is used.
                  if (random.percent(30)) {
                      memo = "PRODUTO " + productName(row + 1) + " CADASTRADO POR " +
                             personName(random) + ". " +
                             (random.percent(50) ? "CONFERIR PRECO NA PROXIMA ENTRADA."
                                                 : "MANTER EM ESTOQUE MINIMO NA LOJA.");
                  }
                  // Codes run from 1 without gaps, so the numbers that estoque and mprod use refer
                  // to rows of this table.
                  v = {integer(row + 1),
                       productName(row + 1),
                       random.percent(50) ? "REF" + random.digits(6) : "",
                       random.percent(80) ? "789" + random.digits(10) : "",
                       random.pick(units),
                       integer(random.range(1, 40)),
                       integer(random.range(1, 300)),
                       integer(random.range(1, 800)),
                       number(cost, 2),
                       number(cost * (1 + margin / 100), 2),
                       number(margin, 2),
                       random.digits(8),
                       random.percent(70) ? "5102" : "5405",
                       random.percent(60) ? "18.00" : "12.00",
                       number(static_cast<double>(random.range(0, 50)), 3),
                       random.percent(95) ? "T" : "F",
                       date(random.range(0, 3000)),
                       memo.empty() ? "" : integer(productMemos.add(memo))};
              });
        productMemos.finish();
        report(folder / "produtos.fpt");

        // The 40 rows match the 1 to 40 range that produtos and subgrupos draw GRUPO from.
        table("grupos.dbf", {{"CODIGO", 'N', 4}, {"DESCRICAO", 'C', 40}}, 40, 0x03,
              [&](std::int64_t row, std::vector<std::string> &v) {
                  // The std::string is needed because a literal and a char pointer cannot be added
                  // with +.
                  v = {integer(row + 1), std::string("GRUPO ") + random.pick(productWords)};
              });
        // The 300 rows match the SUBGRUPO range in produtos. The group is drawn separately there,
        // so a product's group need not be the one its subgroup belongs to.
        table("subgrupos.dbf", {{"CODIGO", 'N', 4}, {"GRUPO", 'N', 4}, {"DESCRICAO", 'C', 40}}, 300,
              0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  v = {integer(row + 1), integer(random.range(1, 40)),
                       std::string("SUBGRUPO ") + random.pick(productQualifiers)};
              });
        // The 800 rows match the supplier ranges used by FORNEC in produtos and by CLIFOR in mprod
        // and titulo.
        table("fornece.dbf",
              {{"CODIGO", 'N', 6},
               {"RAZAO", 'C', 60},
               {"FANTASIA", 'C', 40},
               {"CNPJ", 'C', 18},
               {"ENDERECO", 'C', 50},
               {"BAIRRO", 'C', 30},
               {"CIDADE", 'C', 30},
               {"UF", 'C', 2},
               {"CEP", 'C', 9},
               {"FONE", 'C', 15},
               {"CONTATO", 'C', 30}},
              800, 0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  const std::string name = std::string(random.pick(surnames)) + " " +
                                           random.pick(productWords) + " DISTRIBUIDORA LTDA";
                  v = {integer(row + 1),
                       name,
                       random.pick(productWords),
                       random.digits(2) + "." + random.digits(3) + "." + random.digits(3) +
                           "/0001-" + random.digits(2),
                       random.pick(streets) + std::string(", ") + integer(random.range(1, 3000)),
                       "CENTRO",
                       random.pick(cities),
                       random.pick(states),
                       random.digits(5) + "-" + random.digits(3),
                       "(" + random.digits(2) + ") " + random.digits(4) + "-" + random.digits(4),
                       personName(random)};
              });

        DbtWriter customerMemos(folder / "clientes.dbt");
        table(
            "clientes.dbf",
            {{"CODIGO", 'N', 8},
             {"NOME", 'C', 60},
             {"CPFCNPJ", 'C', 18},
             {"RG", 'C', 15},
             {"ENDERECO", 'C', 50},
             {"NUMERO", 'C', 10},
             {"BAIRRO", 'C', 30},
             {"CIDADE", 'C', 30},
             {"UF", 'C', 2},
             {"CEP", 'C', 9},
             {"FONE", 'C', 15},
             {"CELULAR", 'C', 15},
             {"EMAIL", 'C', 60},
             {"LIMITE", 'N', 12, 2},
             {"DATACAD", 'D', 8},
             {"NASCIMENTO", 'D', 8},
             {"BLOQUEADO", 'L', 1},
             {"OBS", 'M', 10}},
            plan.customers, 0x83, [&](std::int64_t row, std::vector<std::string> &v) {
                // Drawn ahead of the list because both NOME and EMAIL use it.
                const std::string name = personName(random);
                // A single index for both city and state keeps the pair consistent; cademp and
                // fornece draw the two separately.
                const int city = static_cast<int>(random.range(0, 11));
                std::string email;
                if (random.percent(40)) {
                    // The first name plus the row number, which counts from 0 and so is one less
                    // than CODIGO. The number keeps addresses of customers with the same first
                    // name distinct.
                    email = name.substr(0, name.find(' ')) + std::to_string(row) + "@EMAIL.COM";
                }
                // A conditional evaluates only the side it chooses, so customerMemos.add runs just
                // for the rows that get a memo. With its extra 9 the mobile number takes all 15
                // characters of its column.
                v = {integer(row + 1),
                     name,
                     random.digits(3) + "." + random.digits(3) + "." + random.digits(3) + "-" +
                         random.digits(2),
                     random.percent(50) ? random.digits(9) : "",
                     random.pick(streets),
                     integer(random.range(1, 3000)),
                     random.percent(50) ? "CENTRO" : "JARDIM " + std::string(random.pick(surnames)),
                     cities[city],
                     states[city],
                     random.digits(5) + "-" + random.digits(3),
                     random.percent(60)
                         ? "(" + random.digits(2) + ") " + random.digits(4) + "-" + random.digits(4)
                         : "",
                     "(" + random.digits(2) + ") 9" + random.digits(4) + "-" + random.digits(4),
                     email,
                     number(static_cast<double>(random.range(0, 50) * 100), 2),
                     date(random.range(0, 3000)),
                     random.percent(70) ? birthDate(random) : "",
                     random.percent(3) ? "T" : "F",
                     random.percent(5) ? integer(customerMemos.add(
                                             "CLIENTE COM RESTRICAO. CONSULTAR GERENTE ANTES DE "
                                             "LIBERAR VENDA A PRAZO. " +
                                             personName(random)))
                                       : ""};
            });
        // Must follow the table, whose rows were still adding memos; without it the header would
        // not hold the next free block.
        customerMemos.finish();
        report(folder / "clientes.dbt");

        // The 25 rows match the VENDEDOR range in mprod.
        table("vendedor.dbf", {{"CODIGO", 'N', 4}, {"NOME", 'C', 40}, {"COMISSAO", 'N', 5, 2}}, 25,
              0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  v = {integer(row + 1), personName(random), number(random.real(1, 5), 2)};
              });
        // The 12 rows match the OPERADOR range in mprod and mcaixa.
        table("operador.dbf", {{"CODIGO", 'N', 4}, {"NOME", 'C', 40}, {"SENHA", 'C', 10}}, 12, 0x03,
              [&](std::int64_t row, std::vector<std::string> &v) {
                  v = {integer(row + 1), personName(random), random.digits(6)};
              });
        table("estoque.dbf",
              {{"PRODUTO", 'N', 8},
               {"EMPRESA", 'N', 4},
               {"QUANT", 'N', 12, 3},
               {"ULTENTRADA", 'D', 8},
               {"ULTSAIDA", 'D', 8}},
              plan.products, 0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  // One row for each product, in the same order as produtos. Quantities can be
                  // slightly negative, and the last entry and exit dates are drawn independently,
                  // from day 2500 (20220609) and day 2900 (20230817) onwards.
                  v = {integer(row + 1), "1", number(static_cast<double>(random.range(-5, 500)), 3),
                       date(random.range(2500, 3300)), date(random.range(2900, 3300))};
              });

        table("mprod.dbf",
              {{"EMPRESA", 'N', 4},
               {"DATA", 'D', 8},
               {"HORA", 'C', 8},
               {"PRODUTO", 'N', 8},
               {"TIPO", 'C', 1},
               {"DOCUMENTO", 'C', 12},
               {"SERIE", 'C', 3},
               {"QUANT", 'N', 12, 3},
               {"UNITARIO", 'N', 12, 2},
               {"TOTAL", 'N', 12, 2},
               {"DESCONTO", 'N', 10, 2},
               {"CLIFOR", 'N', 8},
               {"VENDEDOR", 'N', 4},
               {"OPERADOR", 'N', 4},
               {"HISTORICO", 'C', 40},
               {"CANCELADO", 'L', 1}},
              plan.movements, 0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  // Spreads the rows evenly over 3300 days, so the table is in date order.
                  // Multiplying first matters, since row / movements alone would be 0: row 550,000
                  // of 1,100,001 falls on day 1649, which is 20191126.
                  const std::int64_t day = row * 3300 / plan.movements;
                  const std::int64_t product = popularProduct(random, plan.products);
                  const bool sale = random.percent(85);
                  const double quantity = static_cast<double>(random.range(1, sale ? 6 : 120));
                  // Depends on the product number alone, so a product has the same price in all
                  // its movements: number 400 leaves 3, giving 1 + 2.25 = 3.25. It is not related
                  // to PRECVENDA.
                  const double unit = 1 + static_cast<double>(product % 397) * 0.75;
                  // Four consecutive rows share a document: rows 0 to 3 get 100000 and row 4 gets
                  // 100001.
                  const std::int64_t document = 100000 + row / 4;
                  char hour[16];
                  // Hours stay within 8 to 19. Row 1000 gives 8 + 20 % 12 = 16, then 333 % 60 = 33
                  // and 1000 % 60 = 40, so 16:33:40. The times do not rise steadily within a day.
                  std::snprintf(hour, sizeof hour, "%02d:%02d:%02d",
                                static_cast<int>(8 + (row / 50) % 12),
                                static_cast<int>((row / 3) % 60), static_cast<int>(row % 60));
                  // CLIFOR means a customer for sales and a supplier otherwise; for a sale it may
                  // be 0, which is no code in clientes. TOTAL is quantity times price, 3 * 3.25 =
                  // 9.75, and DESCONTO is not taken off it.
                  v = {"1",
                       date(day),
                       hour,
                       integer(product),
                       sale ? "S" : "E",
                       integer(document),
                       sale ? "1" : "",
                       number(quantity, 3),
                       number(unit, 2),
                       number(quantity * unit, 2),
                       random.percent(10) ? number(random.real(0, 5), 2) : "0.00",
                       integer(sale ? random.range(0, plan.customers) : random.range(1, 800)),
                       integer(random.range(1, 25)),
                       integer(random.range(1, 12)),
                       std::string(sale ? movementHistories[random.percent(70) ? 1 : 0]
                                        : random.pick(movementHistories)) +
                           " " + integer(document),
                       random.percent(1) ? "T" : "F"};
              });

        // The extension is in capitals, unlike the other tables. On a case-sensitive file system a
        // search for .dbf alone does not find this file.
        table("mcaixa.DBF",
              {{"EMPRESA", 'N', 4},
               {"DATA", 'D', 8},
               {"HORA", 'C', 8},
               {"CAIXA", 'N', 3},
               {"OPERADOR", 'N', 4},
               {"TIPO", 'C', 1},
               {"HISTORICO", 'C', 60},
               {"VALOR", 'N', 12, 2},
               {"FORMAPGTO", 'C', 20},
               {"DOCUMENTO", 'C', 15},
               {"CLIENTE", 'N', 8},
               {"CONFERIDO", 'L', 1}},
              plan.cash, 0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  // Same even spread over 3300 days as in mprod, here over the number of cash
                  // rows.
                  const std::int64_t day = row * 3300 / plan.cash;
                  const char *history = random.pick(cashHistories);
                  char hour[16];
                  // Built like the time in mprod with other steps: row 100 gives 8 + 2 = 10, then
                  // 50 and 700 % 60 = 40, so 10:50:40.
                  std::snprintf(hour, sizeof hour, "%02d:%02d:%02d",
                                static_cast<int>(8 + (row / 40) % 12),
                                static_cast<int>((row / 2) % 60), static_cast<int>((row * 7) % 60));
                  // The nested draw gives about half cash and a quarter each for the other two
                  // ways to pay. DOCUMENTO is unique because it contains the row number, and the
                  // longest HISTORICO, 21 + 3 + 31 = 55 characters, fits its 60.
                  v = {"1",
                       date(day),
                       hour,
                       integer(random.range(1, 4)),
                       integer(random.range(1, 12)),
                       random.percent(80) ? "E" : "S",
                       std::string(history) +
                           (random.percent(30) ? " - " + personName(random) : ""),
                       number(random.real(1, 900), 2),
                       random.percent(50) ? "DINHEIRO" : (random.percent(50) ? "CARTAO" : "PIX"),
                       "CX" + integer(100000 + row),
                       random.percent(40) ? integer(random.range(1, plan.customers)) : "",
                       random.percent(90) ? "T" : "F"};
              });

        table("titulo.dbf",
              {{"EMPRESA", 'N', 4},
               {"NUMERO", 'C', 15},
               {"PARCELA", 'N', 3},
               {"TIPO", 'C', 1},
               {"CLIFOR", 'N', 8},
               {"NOME", 'C', 60},
               {"EMISSAO", 'D', 8},
               {"VENCIMENTO", 'D', 8},
               {"VALOR", 'N', 12, 2},
               {"JUROS", 'N', 10, 2},
               {"DESCONTO", 'N', 10, 2},
               {"PAGAMENTO", 'D', 8},
               {"VALORPAGO", 'N', 12, 2},
               {"PORTADOR", 'C', 20},
               {"HISTORICO", 'C', 80},
               {"SITUACAO", 'C', 1}},
              plan.titles, 0x03, [&](std::int64_t row, std::vector<std::string> &v) {
                  const std::int64_t day = row * 3300 / plan.titles;
                  const bool paid = random.percent(75);
                  const bool receivable = random.percent(70);
                  const double value = random.real(20, 3000);
                  // Six rows in a row form one document with instalments 1 to 6. Row 8 has number
                  // 200000 + 8 / 6 = 200001 and instalment 1 + 8 % 6 = 3, written as "200001/3"
                  // and due 90 days after issue.
                  const std::int64_t installment = 1 + row % 6;
                  // Payment falls between 3 days before and 10 days after the due date, and stays
                  // blank for open titles. The interest draw happens only for paid ones: 2 % of
                  // 500.00 is "10.00", shown in JUROS and not added to VALORPAGO.
                  v = {"1",
                       integer(200000 + row / 6) + "/" + integer(installment),
                       integer(installment),
                       receivable ? "R" : "P",
                       integer(random.range(1, receivable ? plan.customers : 800)),
                       receivable ? personName(random)
                                  : std::string(random.pick(surnames)) + " DISTRIBUIDORA LTDA",
                       date(day),
                       date(day + 30 * installment),
                       number(value, 2),
                       paid && random.percent(20) ? number(value * 0.02, 2) : "0.00",
                       "0.00",
                       paid ? date(day + 30 * installment + random.range(-3, 10)) : "",
                       paid ? number(value, 2) : "0.00",
                       receivable ? (random.percent(50) ? "CARTEIRA" : "BANCO DO BRASIL") : "CAIXA",
                       std::string(receivable ? "VENDA A PRAZO NF " : "COMPRA NF ") +
                           integer(100000 + row / 6) + " PARCELA " + integer(installment) + "/6",
                       paid ? "P" : "A"};
              });
    }
};

} // namespace

int main(int argc, char **argv) {
    std::string folder;
    double megabytes = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc)
            megabytes = std::atof(argv[++i]);
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else {
            // An unknown option, a second folder or --megabytes without a value all end here. The
            // emptied folder is what makes the check after the loop print the usage.
            folder.clear();
            break;
        }
    }
    // Written as a negation so that NaN is refused as well. Text that is not a number becomes 0 in
    // atof and is refused too.
    if (folder.empty() || !(megabytes > 0)) {
        std::fprintf(stderr, "usage: pack-bench-generate <folder> [--megabytes N]\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        // Creates missing parent folders and accepts an existing one. Files with the same names
        // are then overwritten, while others in the folder stay.
        fs::create_directories(folder);
        // Record counts per MB of folder: movements about half of it, cash and titles a sixth
        // each, customers and products the rest (their sizes come from their record widths).
        const double scale = megabytes / 300.0;
        // In Plan order: products, customers, movements, cash, titles. The + 1 leaves one row even
        // for tiny sizes. At 300 MB the movements come to 1,100,001 records of 148 bytes, about
        // 163 MB. The fixed tables do not shrink, so a very small request gives a larger folder:
        // the suppliers alone take 800 * 291 = 232,800 bytes.
        Generator generator{folder,
                            {static_cast<std::int64_t>(40000 * scale) + 1,
                             static_cast<std::int64_t>(60000 * scale) + 1,
                             static_cast<std::int64_t>(1100000 * scale) + 1,
                             static_cast<std::int64_t>(340000 * scale) + 1,
                             static_cast<std::int64_t>(200000 * scale) + 1}};
        generator.run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("wrote %s: %.1f MB in %.1f s\n", folder.c_str(),
                    static_cast<double>(generator.written) / 1e6, seconds);
    } catch (const std::exception &e) {
        // Errors from opening or writing a table and from the file system arrive here. Files
        // written before the failure stay in the folder.
        std::fprintf(stderr, "pack-bench-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
