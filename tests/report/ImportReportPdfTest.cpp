/*
 * Writes import reports to PDF files and reads them back through the poppler programs pdftotext
 * and pdfinfo, so the checks see what a reader of the page would. Each test builds an ImportReport
 * in memory, mostly from caxtorReport() and stage(), passes it to writeImportReportPdf() and
 * searches the extracted text. The times and counts in those helpers are fixed, and the expected
 * totals and durations follow from them, so a change there changes the expected texts. Where the
 * PDF cannot be read back, whyPdfsCannotBeRead() gives the reason and the test is skipped.
 */
#include "report/ImportReportPdf.h"
#include "report/ImportReport.h"
#include "service/Failure.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One value for both sides: it goes into the reports and is then looked for in the PDF's text.
const QString hash =
    QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// The text of pages first..last of a PDF as poppler reads it, in reading order.
QString pdfText(const QString &path, int first = 1, int last = 0) {
    // The arguments come out as "-f 2 -l 2 path -" for the second page alone. With last at 0 the
    // "-l" is left out and the text runs to the end of the document; the closing "-" sends it to
    // standard output.
    QProcess process;
    QStringList arguments{QStringLiteral("-f"), QString::number(first)};
    if (last > 0)
        arguments << QStringLiteral("-l") << QString::number(last);
    arguments << path << QStringLiteral("-");
    process.start(QStringLiteral("pdftotext"), arguments);
    // A failure comes back as text instead of stopping the test: the search for an expected line
    // then fails, and its message shows what pdftotext wrote to its error output.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Why this machine cannot read a PDF back, or empty.
QString whyPdfsCannotBeRead() {
#ifdef Q_OS_WIN
    return QStringLiteral("pdftotext and pdfinfo (poppler-utils) are Linux programs: the PDF's "
                          "text is read back in the Linux build");
#else
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QStringLiteral("pdftotext (poppler-utils, scripts/install-deps) is not installed");
    return {};
#endif
}

// Reads the count from pdfinfo's "Pages:" line. The label is six characters long, so mid(6) leaves
// the padded number for trimmed(). Without such a line the result is -1, which no equality with a
// real count can meet.
int pdfPages(const QString &path) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    process.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of the report written as a PDF.
QString writtenText(const ImportReport &report) {
    // The folder and the PDF in it are deleted on return, after pdfText() has read the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relatorio.pdf"));
    writeImportReportPdf(report, path);
    return pdfText(path);
}

// Every line is in the text; the first that is not is reported with the text.
bool showsEveryLine(const QString &text, const QStringList &lines) {
    // A plain, case-sensitive substring search: a text that wraps onto a second line in its cell
    // is not found as a whole. The search stops at the first miss, so one warning is printed, not
    // one for each line.
    for (const QString &line : lines)
        if (!text.contains(line)) {
            qWarning("missing %s in:\n%s", qPrintable(line), qPrintable(text));
            return false;
        }
    return true;
}

ImportReportStage stage(const char *label, std::int64_t records, std::int64_t requests,
                        bool finished = true) {
    ImportReportStage row;
    row.label = QString::fromLatin1(label);
    row.records = records;
    row.requests = requests;
    // Each stage lasts the same 75 seconds, from 09:05:03 to 09:06:18, so a table's total duration
    // is the number of stages times 75. The stages overlap in time, and the total is a sum of
    // durations, not a span.
    row.startedAt = QDateTime(QDate(2027, 1, 3), QTime(9, 5, 3));
    row.endedAt = row.startedAt.addSecs(75);
    row.finished = finished;
    return row;
}

ImportReport caxtorReport() {
    ImportReport report = ImportReport::begin(ImportReport::Kind::Caxtor);
    // Counted from the start that begin() set, so the duration does not depend on the clock: 3725
    // s = 3600 + 120 + 5, shown as 01:02:05.
    report.endedAt = report.startedAt.addSecs(3725);
    report.userName = QStringLiteral("Ana");
    report.serviceUrl = QStringLiteral("http://127.0.0.1:8765");
    report.sourcePath = QStringLiteral("C:\\IMPORTACOES\\CAXTOR\\vorsk_db.db");
    // 12893184 / 1048576 is about 12.296, which the report shows as 12,3 MB beside the exact byte
    // count.
    report.sourceSize = 12893184;
    report.sourceHash = hash;
    // Text from outside is shown as written, markup included.
    report.companyName = QStringLiteral("Mercado <b>Exemplo</b> & Filhos");
    report.companyDocument = QStringLiteral("11.222.333/0001-81");
    report.options = {QStringLiteral("Tipo: com movimento"),
                      QStringLiteral("Importar estoque: sim")};
    report.batchId = 42;
    // The totals expected in the PDF come from these rows: 212 + 322 + 1840 = 2374 records, 1 + 2
    // + 3 + 19 + 1 = 26 requests and 5 x 75 = 375 s, shown as 00:06:15.
    report.stages = {stage("Etapa 1/10 - empresa e lote", 0, 1),
                     stage("Etapa 3/10 - clientes e fornecedores", 212, 2),
                     stage("Etapa 5/10 - produtos", 322, 3),
                     stage("Etapa 9/10 - vendas e pagamentos", 1840, 19),
                     stage("Fechamento do lote", 0, 1)};
    // Assigned directly, which leaves endedAt at the value set above.
    report.outcome = ImportReport::Outcome::Completed;
    return report;
}

} // namespace

class ImportReportPdfTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void caxtorReportReadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("relatorio.pdf"));
        writeImportReportPdf(caxtorReport(), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Checked ahead of the skip, so a machine without poppler still tests that a PDF gets
        // written.
        QVERIFY(file.read(5) == "%PDF-");
        if (const QString why = whyPdfsCannotBeRead(); !why.isEmpty())
            QSKIP(qPrintable(why));

        const QString text = pdfText(path);
        // The numbers are expected with a decimal comma and dots between thousands. The version
        // text is not set by caxtorReport(), so this entry has to follow the program's own
        // version.
        const QStringList expected = {"Relatorio da importacao CAXTOR",
                                      "0.2.0 (build 10)",
                                      "Ana",
                                      "http://127.0.0.1:8765",
                                      "C:\\IMPORTACOES\\CAXTOR\\vorsk_db.db",
                                      "12,3 MB (12.893.184 bytes)",
                                      hash,
                                      "Mercado <b>Exemplo</b> & Filhos",
                                      "11.222.333/0001-81",
                                      "Tipo: com movimento",
                                      "Importar estoque: sim",
                                      "#42",
                                      "Etapa 1/10 - empresa e lote",
                                      "Etapa 3/10 - clientes e fornecedores",
                                      "Etapa 5/10 - produtos",
                                      "Etapa 9/10 - vendas e pagamentos",
                                      "Fechamento do lote",
                                      "1.840",
                                      "2.374",
                                      "01:02:05",
                                      "00:06:15", // the stages' durations
                                      "26",       // their requests
                                      "Podem diferir do Resumo da base",
                                      "Concluida",
                                      "Registros por etapa",
                                      "Pagina 1"};
        QVERIFY(showsEveryLine(text, expected));
        QCOMPARE(pdfPages(path), 1);
    }

    // Names from the service are cut as the window cuts them: a name of a whole page would
    // push the rest of the report off its page and cost the writer seconds and gigabytes.
    void outsideTextsAreCut() {
        ImportReport report = caxtorReport();
        // 50000 repeats make 200,000 characters here and 400,000 for the company below.
        report.userName = QStringLiteral("Ana ").repeated(50000);
        report.companyName = QStringLiteral("Mercado ").repeated(50000);
        if (const QString why = whyPdfsCannotBeRead(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("relatorio.pdf"));
        writeImportReportPdf(report, path);
        const QString text = pdfText(path);
        // Both limits stand for 1000 characters: 250 times the four of "Ana " and 125 times the
        // eight of "Mercado ". On failure only the start of the text is printed, to keep the log
        // short.
        QVERIFY2(text.count(QStringLiteral("Ana")) <= 250, qPrintable(text.left(2000)));
        QVERIFY(text.count(QStringLiteral("Mercado")) <= 125);
        // A cut name still shows its beginning, and the fields, the closing stage and the table
        // after it are still there.
        QVERIFY(showsEveryLine(text, {"Ana Ana", "Mercado Mercado", "11.222.333/0001-81",
                                      "Fechamento do lote", "Registros por etapa"}));
        QVERIFY(pdfPages(path) <= 2);
    }

    void interruptedReportNamesTheStageAndTheError() {
        ImportReport report = caxtorReport();
        // Dropping the closing leaves the sales as the last stage, which is then marked
        // unfinished, as in a run that stopped there.
        report.stages.removeLast();
        report.stages.last().finished = false;
        report.interrupt(QStringLiteral("Etapa 9/10 - vendas e pagamentos"),
                         QStringLiteral("Venda recusada."));
        if (const QString why = whyPdfsCannotBeRead(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString text = writtenText(report);
        QVERIFY2(text.contains(QStringLiteral("Interrompida em: Etapa 9/10 - vendas e pagamentos")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Venda recusada.")));
        // caxtorReport() hands out a completed report, so this shows that interrupt() replaced the
        // outcome instead of adding to it.
        QVERIFY(!text.contains(QStringLiteral("Concluida")));
    }

    // A long back-office batch: the table goes on under its repeated header on the next page.
    void longTableContinuesOnTheNextPage() {
        ImportReport report = ImportReport::begin(ImportReport::Kind::Retaguarda);
        report.sourcePath = QStringLiteral("/dados/retaguarda");
        report.sourceHash = hash;
        report.packageSize = 4096;
        // The tables below decide the length: 70 rows are meant to overflow the first page. Their
        // names are padded to two digits, tab01 to tab70.
        report.stages = {stage("Preparando staging", 0, 1), stage("Carregando staging", 90000, 90)};
        for (int i = 1; i <= 70; ++i)
            report.tables.append({QStringLiteral("tab%1").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("Tabela numero %1").arg(i), 1000 + i, 1000 + i, 1,
                                  true});
        report.serviceTotals = {{QStringLiteral("products"), 120}};
        report.complete();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("relatorio.pdf"));
        writeImportReportPdf(report, path);
        if (const QString why = whyPdfsCannotBeRead(); !why.isEmpty())
            QSKIP(qPrintable(why));

        // Comes after the skip because counting pages needs poppler as well.
        QVERIFY(pdfPages(path) >= 2);
        // The two pages are read apart, so a heading found in one cannot stand in for the other.
        const QString first = pdfText(path, 1, 1);
        const QString second = pdfText(path, 2, 2);
        QVERIFY2(first.contains(QStringLiteral("Relatorio da importacao da retaguarda")),
                 qPrintable(first));
        QVERIFY(first.contains(QStringLiteral("Tabelas carregadas")));
        QVERIFY(first.contains(QStringLiteral("tab01")));
        QVERIFY2(second.contains(QStringLiteral("Tabelas carregadas (continuacao)")),
                 qPrintable(second));
        QVERIFY(second.contains(QStringLiteral("Carregados"))); // the header again
        QVERIFY(second.contains(QStringLiteral("Pagina 2")));
        const QString all = pdfText(path);
        // No row may be lost at the page break. The character after the number matters: without
        // it, "Tabela numero 1" would also be found in "Tabela numero 10".
        for (int i = 1; i <= 70; ++i)
            QVERIFY2(all.contains(QStringLiteral("Tabela numero %1\n").arg(i)) ||
                         all.contains(QStringLiteral("Tabela numero %1 ").arg(i)),
                     qPrintable(QString::number(i)));
        QVERIFY(all.contains(QStringLiteral("Concluida")));
        QVERIFY(all.contains(QStringLiteral("products")));
    }

    // A back-office report: totals under Portuguese names with their keys, the companies as the
    // dialog confirmed them, each column of the steps totalled on its own, and what each count
    // includes.
    void retaguardaReportNamesWhatItCounts() {
        ImportReport report = ImportReport::begin(ImportReport::Kind::Retaguarda);
        report.sourcePath = QStringLiteral("/dados/retaguarda");
        report.stages = {stage("Carregando staging", 1200, 12),
                         stage("Processando base mae", 0, 3)};
        // stage() does not set processed, so it is filled in here. The first step has only loaded
        // records (1200) and the second only processed ones (345), so each column's total equals
        // one step's value.
        report.stages[1].processed = 345;
        // The first company has the same document twice, the second has two different ones, and
        // both of those must appear in the PDF.
        report.companies = {{"1", "11.222.333/0001-81", "11.222.333/0001-81", false,
                             "Comercial Horizonte Ltda", true},
                            {"3", "44.555.666/0001-81", "77.888.999/0001-81", true,
                             "Horizonte Sao Paulo Comercio Ltda", false}};
        // Two keys have a Portuguese name that must be shown beside the key. The third is expected
        // only as the key itself, so a total under an unfamiliar key is not dropped.
        report.serviceTotals = {{QStringLiteral("tax-profiles"), 4},
                                {QStringLiteral("product-movements"), 345},
                                {QStringLiteral("novidade"), 2}};
        report.complete();
        if (const QString why = whyPdfsCannotBeRead(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString text = writtenText(report);
        // The steps add up to 12 + 3 = 15 requests and 2 x 75 = 150 s, shown as 00:02:30.
        const QStringList expected = {"Empresas conferidas",
                                      "44.555.666/0001-81",
                                      "77.888.999/0001-81",
                                      "Horizonte Sao Paulo Comercio Ltda",
                                      "Carregados",
                                      "Processados",
                                      "1.200",
                                      "345",
                                      "15", // requests
                                      "00:02:30",
                                      "Perfis tributarios",
                                      "tax-profiles",
                                      "Movimentos de produtos",
                                      "product-movements",
                                      "novidade",
                                      "Carregados: registros das tabelas levados ao staging"};
        QVERIFY(showsEveryLine(text, expected));
        // Loaded and processed records are different counts, so their sum must not be printed
        // anywhere.
        QVERIFY2(!text.contains(QStringLiteral("1.545")), qPrintable(text)); // 1200 + 345
    }

    void unwritablePathFailsWithItsText() {
        QTemporaryDir dir;
        // The folder "falta" does not exist inside the new temporary folder, so the file cannot be
        // created, whatever rights the user has.
        const QString path = dir.filePath(QStringLiteral("falta/relatorio.pdf"));
        try {
            writeImportReportPdf(caxtorReport(), path);
            // Reached only if the writer returns without throwing; QFAIL then records the failure
            // and leaves the test.
            QFAIL("no failure");
        } catch (const Failure &failure) {
            // Only the fixed beginning is compared, with the path in the platform's separators;
            // the reason after the colon is left open.
            QVERIFY2(failure.displayText().startsWith(
                         QStringLiteral("Nao foi possivel salvar o relatorio em ") +
                         QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                     qPrintable(failure.displayText()));
        }
        QVERIFY(!QFile::exists(path));
    }
};

// Unlike QTEST_GUILESS_MAIN, this main creates an application with GUI support, which Qt needs to
// lay out text with fonts.
QTEST_MAIN(ImportReportPdfTest)
#include "ImportReportPdfTest.moc"
