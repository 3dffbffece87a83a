/*
 * Draws an import report onto A4 pages with QPainter and saves them through QSaveFile.
 * writeImportReportPdf prepares the file and the page, writePages turns the report into a sequence
 * of blocks, and PageFlow places each block at a running height, m_y, which returns to 0 on a new
 * page. The painter's font and pen are shared state: a block that may move to a new page sets its
 * font, measures, makes room, and only then sets its pen and draws. The last page needs finish(),
 * and the painter its end(), before the file is committed.
 */
#include "report/ImportReportPdf.h"

#include "components/Colours.h"
#include "components/TextStyle.h"
#include "core/ReadableText.h"
#include "report/ImportReport.h"
#include "service/Failure.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace {

// Shared by points() and the writer's setResolution(); if the two differed, boxes and spacing
// would be out of scale with the text.
constexpr int dpi = 300;

// Typographic points, 72 to the inch, as device pixels: points(72) is 300 and points(22) about
// 91.7.
double points(double value) {
    return value * dpi / 72.0;
}

// Groups digits the Brazilian way whatever the system's locale is: 1234567 becomes "1.234.567".
QString count(std::int64_t value) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qint64(value));
}

QString yesNo(bool value) {
    return value ? QStringLiteral("sim") : QStringLiteral("nao");
}

// The shares of one table add up to 1, so its cells fill the page width; cells() places them from
// the left and does not check the sum.
struct Column {
    QString header;
    double width; // share of the line
    // Right-aligned in the header as well as in the rows, so digits line up under their title.
    bool number = false;
};

// Lays out blocks from the top of each page down and opens the next page when a block does not
// fit. Page coordinates are device pixels inside the margins.
class PageFlow {
public:
    // Reads the page size once, so the writer's resolution and layout must be set before. The 22
    // points kept free at the foot hold the footer, which starts 8 points below m_bottom.
    PageFlow(QPdfWriter &pdf, QPainter &painter, QString footer)
        : m_pdf(pdf)
        , m_painter(painter)
        , m_footer(std::move(footer))
        , m_width(pdf.width())
        , m_bottom(pdf.height() - points(22)) {}

    // Makes no room for itself, so it belongs at the top of the first page, before the other
    // blocks.
    void title(const QString &text, const QString &subtitle) {
        setFont(17, true);
        m_painter.setPen(colours::programGreen);
        const double height = lineHeight() * 1.2;
        m_painter.drawText(QRectF(0, m_y, m_width, height), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += height;
        setFont(9, false);
        m_painter.setPen(colours::secondaryText);
        m_painter.drawText(QRectF(0, m_y, m_width, lineHeight()), Qt::AlignLeft, subtitle);
        m_y += lineHeight() + points(4);
        m_painter.setPen(QPen(colours::programGreen, points(1.2)));
        m_painter.drawLine(QPointF(0, m_y), QPointF(m_width, m_y));
        m_y += points(8);
    }

    // Leaves the painter with the bold 11.5 point font and the green pen; whatever follows sets
    // its own.
    void heading(const QString &text) {
        setFont(11.5, true);
        const double height = lineHeight() * 1.5;
        ensure(height + lineHeight() * 2); // never a heading alone at a page's foot
        m_painter.setPen(colours::programGreen);
        m_painter.drawText(QRectF(0, m_y + points(4), m_width, height),
                           Qt::AlignLeft | Qt::AlignTop, text);
        m_y += height + points(2);
    }

    // A label and its value; the value wraps under itself, paths and digests anywhere (they
    // have no blanks to wrap at), digests in a fixed-width type.
    enum class Value { Text, Path, Digest };
    // `note`: a few words after a one-line value, in small grey type.
    // A text value is cut as the window cuts outside texts (names come from the service).
    void field(const QString &label, const QString &fullValue, Value kind = Value::Text,
               const QString &note = {}) {
        // Paths and digests are printed in full, since a shortened one could not be compared or
        // found again.
        const QString value = kind == Value::Text ? readableText(fullValue) : fullValue;
        const bool fixed = kind == Value::Digest;
        const int wrap = kind == Value::Text ? Qt::TextWordWrap : Qt::TextWrapAnywhere;
        const double size = fixed ? 8.5 : 9.5;
        // The value's font goes in before measuring: boundingRect wraps with the painter's current
        // font, and the height must match what is drawn below.
        setFont(size, false, fixed);
        const double labelWidth = points(140);
        // The height of 1e6 is as good as unlimited, so only the width decides where the value
        // wraps.
        const QRectF valueBox(labelWidth, m_y, m_width - labelWidth, 1e6);
        const double height =
            std::max(lineHeight(), m_painter.boundingRect(valueBox, wrap, value).height());
        // May open a new page and change m_y, so the boxes drawn below are built after it and
        // valueBox serves for measuring only.
        ensure(height + points(3));
        setFont(9.5, true);
        m_painter.setPen(colours::secondaryText);
        m_painter.drawText(QRectF(0, m_y, labelWidth, lineHeight()), Qt::AlignLeft, label);
        // The label changed the font; the value needs the one it was measured with.
        setFont(size, false, fixed);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(labelWidth, m_y, m_width - labelWidth, height), wrap, value);
        if (!note.isEmpty()) {
            const double after =
                labelWidth + QFontMetricsF(m_painter.font()).horizontalAdvance(value) + points(8);
            setFont(7.5, false);
            m_painter.setPen(colours::secondaryText);
            m_painter.drawText(QRectF(after, m_y, m_width - after, height),
                               Qt::AlignLeft | Qt::AlignVCenter, note);
        }
        m_y += height + points(3);
    }

    // The text is measured in a box at the origin because only its height matters. The font set
    // here must survive ensure(), which holds because footer() restores it.
    void paragraph(const QString &fullText, const QColor &colour = Qt::black, bool bold = false,
                   double size = 9.5) {
        const QString text = readableText(fullText);
        setFont(size, bold);
        const double height =
            m_painter.boundingRect(QRectF(0, 0, m_width, 1e6), Qt::TextWordWrap, text).height();
        ensure(height + points(3));
        m_painter.setPen(colour);
        m_painter.drawText(QRectF(0, m_y, m_width, height), Qt::TextWordWrap, text);
        m_y += height + points(3);
    }

    // Rows of one line each (cut with an ellipsis); the header is repeated on every page the
    // table reaches.
    void table(const QString &heading, const QList<Column> &columns,
               const QList<QStringList> &rows) {
        setFont(9, false);
        // Taken from the 9 point font set just above; header() gets the same height, so its bold
        // titles and the rows share one grid.
        const double rowHeight = lineHeight() * 1.4;
        ensure(rowHeight * 3 + points(30)); // the heading, the header and a first row together
        // The parameter hides the method of the same name, hence `this->`.
        this->heading(heading);
        header(columns, rowHeight);
        bool shaded = false;
        for (const QStringList &row : rows) {
            // Checked here rather than through ensure(), because a new page must also repeat the
            // heading and the header before the row is drawn.
            if (m_y + rowHeight > m_bottom) {
                newPage();
                this->heading(heading + QStringLiteral(" (continuacao)"));
                header(columns, rowHeight);
                // The first row under any header is plain and the second shaded, also after a page
                // change.
                shaded = false;
            }
            if (shaded)
                m_painter.fillRect(QRectF(0, m_y, m_width, rowHeight), colours::tileBackground);
            shaded = !shaded;
            // Set again for each row, as header() leaves a bold font and a white pen behind.
            setFont(9, false);
            m_painter.setPen(Qt::black);
            cells(columns, row, rowHeight);
            m_y += rowHeight;
        }
        m_painter.setPen(QPen(colours::cardBorder, points(0.8)));
        m_painter.drawLine(QPointF(0, m_y), QPointF(m_width, m_y));
        m_y += points(6);
    }

    // Horizontal bars, one per stage, scaled to the largest count.
    void barChart(const QString &heading, const QList<QPair<QString, std::int64_t>> &bars) {
        // Set before measuring, and again after the heading, so that bar height, label widths and
        // drawn text all come from the same font.
        setFont(8.5, false);
        const double barHeight = lineHeight() * 1.2;
        // The whole chart under its heading when it fits on one page.
        ensure(barHeight * bars.size() + points(30));
        this->heading(heading);
        setFont(8.5, false);
        // Starts at 1 so that a chart of zeros, or one without bars, never divides by zero.
        std::int64_t largest = 1;
        for (const auto &bar : bars)
            largest = std::max(largest, bar.second);
        const QFontMetricsF metrics(m_painter.font());
        double widest = 0;
        for (const auto &bar : bars)
            widest = std::max(widest, metrics.horizontalAdvance(bar.first));
        // The label column is as wide as its longest label needs, but at most half the page;
        // longer labels are elided when drawn.
        const double labelWidth = std::min(widest + points(10), m_width * 0.5);
        const double valueWidth = points(60);
        // What is left for the longest bar once its count has room: that bar ends 68 points before
        // the right edge, and its count takes 60 of them after a gap of 4.
        const double barSpace = m_width - labelWidth - valueWidth - points(8);
        for (const auto &[label, value] : bars) {
            // A chart too long for one page continues under a repeated heading; the scale stays
            // the same, so bars on different pages can be compared.
            if (m_y + barHeight > m_bottom) {
                newPage();
                this->heading(heading + QStringLiteral(" (continuacao)"));
                setFont(8.5, false);
            }
            m_painter.setPen(Qt::black);
            m_painter.drawText(QRectF(0, m_y, labelWidth - points(6), barHeight),
                               Qt::AlignRight | Qt::AlignVCenter,
                               metrics.elidedText(label, Qt::ElideRight, labelWidth - points(6)));
            // With a largest count of 200, a value of 50 gets a quarter of barSpace. A negative
            // value counts as 0 here, though its number is printed as it is.
            const double length = barSpace * double(std::max<std::int64_t>(value, 0)) / largest;
            // At least 0.8 points wide, so a stage without records still shows a thin mark, in the
            // border colour instead of green.
            const QRectF bar(labelWidth, m_y + barHeight * 0.18, std::max(length, points(0.8)),
                             barHeight * 0.64);
            m_painter.fillRect(bar, value > 0 ? colours::programGreen : colours::cardBorder);
            m_painter.drawText(QRectF(labelWidth + length + points(4), m_y, valueWidth, barHeight),
                               Qt::AlignLeft | Qt::AlignVCenter, count(value));
            m_y += barHeight;
        }
        m_y += points(6);
    }

    // newPage() draws the footer only on the page it leaves, so the last page gets its footer
    // here. Call it once, after the last block and before the painter ends.
    void finish() { footer(); }

private:
    void setFont(double size, bool bold, bool fixed = false) {
        QFont font = text_style::reportFont(fixed);
        font.setPointSizeF(size);
        font.setBold(bold);
        // No "fi" and "fl" ligatures: every reader then finds "finalizacao" as it is written.
        font.setStyleStrategy(QFont::PreferNoShaping);
        m_painter.setFont(font);
    }

    // Height of the font now in the painter, so call setFont() first. The font is read back from
    // the painter because QPainter ties it to the PDF's resolution, which makes the result device
    // pixels.
    double lineHeight() const { return QFontMetricsF(m_painter.font()).height(); }

    // Call it before reading m_y for drawing. A block that ends exactly at m_bottom still fits.
    // The test for m_y > 0 keeps a block taller than a page from leaving an empty page before it.
    void ensure(double height) {
        if (m_y + height > m_bottom && m_y > 0)
            newPage();
    }

    void newPage() {
        // The footer comes first: after m_pdf.newPage() the painter draws on the new page, and
        // m_page must still hold the number of the page being left.
        footer();
        m_pdf.newPage();
        ++m_page;
        m_y = 0;
    }

    void footer() {
        // heading() and paragraph() set their font before ensure() and draw with it afterwards, so
        // a page change must not alter it. The pen is not restored, which is why blocks set theirs
        // after ensure().
        const QFont kept = m_painter.font();
        setFont(8, false);
        m_painter.setPen(colours::secondaryText);
        // Lies in the strip below m_bottom that the constructor set aside.
        const QRectF box(0, m_bottom + points(8), m_width, lineHeight());
        m_painter.drawText(box, Qt::AlignLeft, m_footer);
        m_painter.drawText(box, Qt::AlignRight, QStringLiteral("Pagina %1").arg(m_page));
        m_painter.setFont(kept);
    }

    // The titles go through cells() like any row, so they get the same widths, padding and
    // alignment as the data below.
    void header(const QList<Column> &columns, double rowHeight) {
        m_painter.fillRect(QRectF(0, m_y, m_width, rowHeight), colours::programGreen);
        setFont(9, true);
        m_painter.setPen(Qt::white);
        QStringList titles;
        for (const Column &column : columns)
            titles << column.header;
        cells(columns, titles, rowHeight);
        m_y += rowHeight;
    }

    // Draws one line at m_y in the current font and pen and leaves m_y alone; the caller advances
    // it.
    void cells(const QList<Column> &columns, const QStringList &texts, double rowHeight) {
        const QFontMetricsF metrics(m_painter.font());
        const double padding = points(4);
        double x = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const double width = columns[i].width * m_width;
            // value(i) gives an empty text when a row has fewer cells than there are columns. The
            // padding is taken off both sides before eliding, so a cut text does not touch the
            // next column.
            const QString text =
                metrics.elidedText(readableText(texts.value(i), readableTextLimit, 1),
                                   Qt::ElideRight, width - 2 * padding);
            m_painter.drawText(
                QRectF(x + padding, m_y, width - 2 * padding, rowHeight),
                Qt::AlignVCenter | (columns[i].number ? Qt::AlignRight : Qt::AlignLeft), text);
            x += width;
        }
    }

    // The writer and the painter belong to the caller and must outlive this object.
    QPdfWriter &m_pdf;
    QPainter &m_painter;
    QString m_footer;
    double m_width;
    // Lowest point that blocks may reach; only the footer is drawn below it.
    double m_bottom;
    // Top of the next block, in device pixels from the upper margin.
    double m_y = 0;
    int m_page = 1;
};

// A stage without an end time counts as 0 milliseconds rather than as running until now.
qint64 durationOf(const ImportReportStage &stage) {
    return stage.endedAt.isValid() ? stage.startedAt.msecsTo(stage.endedAt) : 0;
}

// The order of the calls is the order on paper. Optional parts are left out when the report has
// nothing for them, so the number of blocks and pages varies.
void writePages(const ImportReport &report, QPdfWriter &pdf) {
    QPainter painter;
    if (!painter.begin(&pdf))
        throw Failure::platform(QStringLiteral("Nao foi possivel gerar o PDF do relatorio."));
    PageFlow flow(pdf, painter, report.title());
    // Picks the labels and the shape of the stage table: only the other kinds have a "Processados"
    // column.
    const bool caxtor = report.kind == ImportReport::Kind::Caxtor;

    flow.title(report.title(), QStringLiteral("Trasvik Base Zelto ") + report.programVersion +
                                   QStringLiteral(" - gerado em ") +
                                   reportDateTime(QDateTime::currentDateTime()));

    flow.heading(QStringLiteral("Execucao"));
    flow.field(QStringLiteral("Inicio"), reportDateTime(report.startedAt));
    flow.field(QStringLiteral("Fim"), reportDateTime(report.endedAt));
    flow.field(
        QStringLiteral("Duracao"),
        reportDuration(report.endedAt.isValid() ? report.startedAt.msecsTo(report.endedAt) : 0));
    flow.field(QStringLiteral("Usuario"), report.userName);
    flow.field(QStringLiteral("Servico"), report.serviceUrl, PageFlow::Value::Path);

    flow.heading(QStringLiteral("Origem"));
    flow.field(caxtor ? QStringLiteral("Banco de dados") : QStringLiteral("Pasta"),
               report.sourcePath, PageFlow::Value::Path);
    if (report.sourceSize)
        flow.field(QStringLiteral("Tamanho"), reportByteSize(*report.sourceSize));
    if (report.packageSize)
        flow.field(QStringLiteral("Pacote enviado"), reportByteSize(*report.packageSize));
    // The line is printed even without a digest, with "-" in its place.
    flow.field(QStringLiteral("SHA-256"),
               report.sourceHash.isEmpty() ? QStringLiteral("-") : report.sourceHash,
               PageFlow::Value::Digest);

    if (!report.sourceFiles.isEmpty()) {
        QList<QStringList> rows;
        for (const ImportReportFile &file : report.sourceFiles)
            rows.append({file.name, reportByteSize(file.size)});
        flow.table(QStringLiteral("Arquivos da pasta"),
                   {{QStringLiteral("Arquivo"), 0.5}, {QStringLiteral("Tamanho"), 0.5, true}},
                   rows);
    }

    flow.heading(QStringLiteral("Empresa e opcoes"));
    flow.field(QStringLiteral("Razao social"), report.companyName);
    flow.field(QStringLiteral("CPF/CNPJ"), report.companyDocument);
    for (const QString &option : report.options)
        flow.field(QStringLiteral("Opcao"), option);
    flow.field(QStringLiteral("Lote"), report.batchId
                                           ? QStringLiteral("#") + QString::number(*report.batchId)
                                           : QStringLiteral("sem lote"));
    flow.field(QStringLiteral("Lote retomado"), yesNo(report.resumed));

    if (!report.companies.isEmpty()) {
        QList<QStringList> rows;
        for (const ImportReportCompany &company : report.companies)
            rows.append({company.legacyId, company.originalDocument, company.document,
                         yesNo(company.documentChanged), company.issuerName,
                         yesNo(company.principal)});
        flow.table(QStringLiteral("Empresas conferidas (CNPJ/CPF)"),
                   {{QStringLiteral("ID"), 0.05},
                    {QStringLiteral("Na base"), 0.21},
                    {QStringLiteral("Importado como"), 0.21},
                    {QStringLiteral("Troca"), 0.08},
                    {QStringLiteral("Empresa no servico"), 0.35},
                    {QStringLiteral("Matriz"), 0.1}},
                   rows);
    }

    // Each column totalled on its own: staged and processed records are different things.
    QList<QStringList> stageRows;
    // Collected while the table rows are built and drawn at the very end, without the total row.
    QList<QPair<QString, std::int64_t>> bars;
    for (const ImportReportStage &stage : report.stages) {
        // Cell order must follow the columns passed to table() further down: five cells for a
        // Caxtor report, six otherwise, with the processed count in third place.
        QStringList row{stage.label, count(stage.records)};
        if (!caxtor)
            row.append(count(stage.processed));
        row << count(stage.requests) << reportDuration(durationOf(stage)) << yesNo(stage.finished);
        stageRows.append(row);
        // The bar shows the sum: 300 records and 120 processed give a bar of 420.
        bars.append({stage.label, stage.records + stage.processed});
    }
    // Built in the same cell order as the stage rows; the last cell stays empty because a total
    // has no finished state.
    QStringList total{QStringLiteral("Total"), count(report.totalRecords())};
    if (!caxtor)
        total.append(count(report.totalProcessed()));
    total << count(report.totalRequests()) << reportDuration(report.totalStageMilliseconds())
          << QString();
    stageRows.append(total);
    if (caxtor)
        flow.table(QStringLiteral("Etapas"),
                   {{QStringLiteral("Etapa"), 0.44},
                    {QStringLiteral("Registros"), 0.15, true},
                    {QStringLiteral("Requisicoes"), 0.15, true},
                    {QStringLiteral("Duracao"), 0.14, true},
                    {QStringLiteral("Terminou"), 0.12}},
                   stageRows);
    else
        flow.table(QStringLiteral("Passos do lote"),
                   {{QStringLiteral("Passo"), 0.3},
                    {QStringLiteral("Carregados"), 0.15, true},
                    {QStringLiteral("Processados"), 0.15, true},
                    {QStringLiteral("Requisicoes"), 0.15, true},
                    {QStringLiteral("Duracao"), 0.13, true},
                    {QStringLiteral("Terminou"), 0.12}},
                   stageRows);
    flow.paragraph(
        caxtor ? QStringLiteral("Registros: o que o servico aceitou em cada etapa. Podem diferir "
                                "do Resumo da base da tela, que conta so as linhas nao apagadas de "
                                "cada tabela: produtos, grupos, subgrupos, clientes e fornecedores "
                                "vao tambem quando apagados na base (como inativos), vendas vao so "
                                "as finalizadas e fotos so as que tem imagem.")
               : QStringLiteral("Carregados: registros das tabelas levados ao staging, ativos e "
                                "apagados da leitura. Processados: movimentos que o servico "
                                "processou no lote. Os totais do processamento contam o que o "
                                "servico gravou de cada tipo."),
        colours::secondaryText, false, 8);

    if (!report.tables.isEmpty()) {
        QList<QStringList> rows;
        for (const ImportReportTable &table : report.tables)
            rows.append({table.table, table.label, count(table.records), count(table.loaded),
                         count(table.requests), yesNo(table.finished)});
        flow.table(QStringLiteral("Tabelas carregadas"),
                   {{QStringLiteral("Tabela"), 0.14},
                    {QStringLiteral("Descricao"), 0.32},
                    {QStringLiteral("Registros"), 0.14, true},
                    {QStringLiteral("Carregados"), 0.14, true},
                    {QStringLiteral("Requisicoes"), 0.14, true},
                    {QStringLiteral("Terminou"), 0.12}},
                   rows);
    }
    // Either part is enough to open the section, and each is then printed only if present: 120
    // processed of a known total of 300 reads "120 de 300", without that total just "120".
    if (report.processedRecords || !report.serviceTotals.isEmpty()) {
        flow.heading(QStringLiteral("Totais do processamento"));
        if (report.processedRecords)
            flow.field(QStringLiteral("Movimentos processados"),
                       count(*report.processedRecords) +
                           (report.processTotal
                                ? QStringLiteral(" de ") + count(*report.processTotal)
                                : QString()));
        for (const ImportReportTotal &total : report.serviceTotals)
            flow.field(serviceTotalLabel(total.key), count(total.value), PageFlow::Value::Text,
                       total.key);
    }
    flow.heading(QStringLiteral("Resultado"));
    // Only this outcome is printed in green; every other one takes the error colour.
    const bool completed = report.outcome == ImportReport::Outcome::Completed;
    flow.paragraph(report.resultText(), completed ? colours::programGreen : colours::errorText,
                   true);
    if (!report.failureText.isEmpty())
        flow.field(QStringLiteral("Erro"), report.failureText);

    flow.barChart(QStringLiteral("Registros por etapa"), bars);
    flow.finish();
    // Ending the painter completes the PDF document, so its last bytes reach the file before the
    // caller checks for errors.
    painter.end();
}

} // namespace

void writeImportReportPdf(const ImportReport &report, const QString &path) {
    // Writes to a temporary file beside the target, which replaces `path` only at commit(). If
    // anything throws before that, a report already stored there stays as it was.
    QSaveFile file(path);
    // Builds the failure without throwing it, so the `throw` stays visible at each place that uses
    // it.
    const auto failed = [&](const QString &reason) {
        return Failure::platform(QStringLiteral("Nao foi possivel salvar o relatorio em %1: %2")
                                     .arg(QDir::toNativeSeparators(path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    {
        // The inner block destroys the writer before the file is checked and committed, so nothing
        // writes to the file after that.
        QPdfWriter pdf(&file);
        pdf.setTitle(report.title());
        pdf.setCreator(QStringLiteral("Trasvik Base Zelto ") + report.programVersion);
        pdf.setResolution(dpi);
        // Margins are left, top, right and bottom in millimetres, which leaves 178 by 271 of the
        // 210 by 297 page to PageFlow.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(16, 14, 16, 12), QPageLayout::Millimeter));
        writePages(report, pdf);
    }
    // Drawing calls do not report a failed write, such as a full disk; the file's own error state
    // does.
    if (file.error() != QFileDevice::NoError)
        throw failed(file.errorString());
    if (!file.commit())
        throw failed(file.errorString());
}
