/*
 * Checks that product_order::sortedRowids returns rowids in the sequence SQLite's own ORDER BY
 * gives. Each data row supplies a schema and a VALUES list, which the test writes to a temporary
 * database, reopens read-only and sorts both ways. The expected order comes from the SQL query and
 * is never written by hand, so a new case needs only a schema and rows.
 */
#include "pos_import/ProductOrder.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"

#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The order SQLite itself gives the products query.
std::vector<std::int64_t> sqliteOrder(SqlConnection &connection) {
    // The trailing rowid makes the order total: rows equal in description and id would otherwise
    // come back in an unspecified sequence, and an exact comparison could fail.
    SqlStatement rows = connection.prepare(
        "SELECT rowid FROM produto ORDER BY descricao COLLATE NOCASE, id_produto, rowid");
    std::vector<std::int64_t> order;
    while (rows.step())
        order.push_back(rows.value(0).integer);
    return order;
}

// Names from a few bytes that NOCASE folds, does not fold, or stops at (NUL), long enough to
// reach past the sort's prefix and to share it.
void addRandomNames(SQLite::Database &db, int count) {
    // The fixed seed gives the same names on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    // The NUL needs the (count, char) constructor, because a "\0" literal would convert to an
    // empty string. The two-byte pieces are the UTF-8 forms of one accented letter in upper and
    // lower case.
    const std::string pieces[] = {
        "a", "A", "b", "B", "\xc3\x81", "\xc3\xa1", " ", "\x7f", std::string(1, '\0'),
        "z", "Z", "0"};
    const std::string common(30, 'Q');
    SQLite::Statement insert(db, "INSERT INTO produto (id_produto, descricao) VALUES (?, ?)");
    for (int i = 0; i < count; ++i) {
        // About half the names start with 30 Qs. With up to seven pieces of one or two bytes they
        // reach at most 44 bytes; the others run from empty to 14.
        std::string name = random() % 2 ? common : std::string();
        const int length = int(random() % 8);
        for (int j = 0; j < length; ++j)
            name += pieces[random() % std::size(pieces)];
        insert.bind(1, int(random() % 5)); // many equal ids
        insert.bind(2, name);
        insert.exec();
        // A stepped statement must be reset before it can be bound and run again.
        insert.reset();
    }
}

} // namespace

class ProductOrderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order sorted in memory is SQLite's, value for value, whatever the descriptions and
    // ids hold; with room for every tie's full values and with none (two by two).
    void sameOrderAsSqlite_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("rows");
        // Columns without a type have no affinity, so numbers, blobs and texts keep their storage
        // class. In the typed schema id_produto is the rowid itself and descricao turns numbers
        // into text.
        const QString plain = "CREATE TABLE produto (id_produto, descricao)";
        const QString typed =
            "CREATE TABLE produto (id_produto INTEGER PRIMARY KEY, descricao VARCHAR(120))";
        const QString long40 = QString(40, 'x');
        QTest::newRow("case differences")
            << typed
            << "(1, 'abc'), (2, 'ABC'), (3, 'AbD'), (4, 'abd'), (5, 'Abc '), (6, 'ab'), (7, 'a')";
        QTest::newRow("equal prefixes past the sort's prefix")
            << typed
            << QString("(1, '%1b'), (2, '%1A'), (3, '%1a'), (4, '%1'), (5, '%1B'), (6, '%1ab'), "
                       "(7, 'X%1'), (8, '%1a')")
                   .arg(long40);
        // Lengths 31, 32 and 33 straddle 32 bytes. Rows 2, 4 and 5 are equal under NOCASE, so
        // their ids decide and the result is 1, 2, 4, 5, 3, 6.
        QTest::newRow("prefix boundary")
            << typed
            << QString("(1, '%1'), (2, '%2'), (3, '%3'), (4, '%2'), (5, '%4'), (6, '%3')")
                   .arg(QString(31, 'k'), QString(32, 'k'), QString(33, 'k'), QString(32, 'K'));
        QTest::newRow("non-ASCII letters are not folded")
            << typed
            << "(1, 'Água'), (2, 'água'), (3, 'ÁGUA'), (4, 'agua'), (5, 'AGUA'), (6, 'Ágata'), "
               "(7, 'Zé'), (8, 'ZÉ'), (9, 'é'), (10, 'É')";
        QTest::newRow("empty, blank and NULL")
            << typed << "(1, ''), (2, NULL), (3, ' '), (4, 'a'), (5, NULL), (6, '')";
        // NOCASE stops at a NUL and then compares lengths, so rows 1 and 3, both three bytes long,
        // tie and fall to their ids.
        QTest::newRow("NUL inside a text")
            << plain
            << "(1, CAST(x'610062' AS TEXT)), (2, 'a'), (3, CAST(x'610063' AS TEXT)), "
               "(4, CAST(x'6100' AS TEXT)), (5, CAST(x'610063630a' AS TEXT)), (6, 'ab'), "
               "(7, CAST(x'41006263' AS TEXT))";
        // SQLite puts NULL first, then numbers, texts and blobs. As a double,
        // 9223372036854775806.0 becomes 2^63, so row 7 must follow the integer in row 5; comparing
        // both as doubles would make them equal.
        QTest::newRow("numbers and blobs among texts")
            << plain
            << "(1, 1), (2, 1.0), (3, 2.5), (4, -3), (5, 9223372036854775807), "
               "(6, 9.3e18), (7, 9223372036854775806.0), (8, x'00'), (9, x'41'), (10, 'A'), "
               "(11, x''), (12, '1'), (13, NULL), (14, x'4141414141414141414141414141414141414141"
               "41414141414141414141414141414141'), (15, x'41414141414141414141414141414141414141"
               "4141414141414141414141414141414142')";
        QTest::newRow("equal names, ids of every kind")
            << plain
            << QString("(3, 'n'), (NULL, 'n'), (2.5, 'n'), ('x', 'n'), ('X', 'n'), (x'01', 'n'), "
                       "('x', 'n'), (2, 'n'), (3, '%1'), ('b', '%1'), ('a', '%1'), (NULL, '%1')")
                   .arg(long40);
        // Here 'A' and 'a' are equal ids, so the rowid separates them; a bytewise comparison would
        // put 'B' before 'a'.
        QTest::newRow("text ids compared by their column's collation")
            << "CREATE TABLE produto (id_produto TEXT COLLATE NOCASE, descricao TEXT)"
            << QString("('b', 'n'), ('A', 'n'), ('a', 'n'), ('B', 'n'), ('b', '%1'), ('A', '%1'), "
                       "('c', '%1'), ('a', '%1')")
                   .arg(long40);
        QTest::newRow("random names") << plain << QString();
    }
    void sameOrderAsSqlite() {
        QFETCH(QString, schema);
        QFETCH(QString, rows);
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/order.db").toStdString();
        {
            // The enclosing block closes the writing connection before the file is opened
            // read-only.
            SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(schema.toStdString());
            if (rows.isEmpty())
                addRandomNames(db, 2000);
            else
                db.exec("INSERT INTO produto (id_produto, descricao) VALUES " + rows.toStdString());
        }
        SqlConnection connection = SqlConnection::openReadOnly(QString::fromStdString(path));
        const std::vector<std::int64_t> expected = sqliteOrder(connection);
        // A table with fewer than two rows would match under any sort.
        QVERIFY(expected.size() > 1);
        QCOMPARE(product_order::sortedRowids(connection), expected);
        QCOMPARE(product_order::sortedRowids(connection, 0), expected);
    }
};

QTEST_GUILESS_MAIN(ProductOrderTest)
#include "ProductOrderTest.moc"
