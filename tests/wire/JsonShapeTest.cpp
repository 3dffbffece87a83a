/*
 * Checks json_shape::excess(), which names the limit that a JSON text passes, and
 * json_tree::parse(), which builds a tree from a text. The table tests pair a _data() slot that
 * fills the rows with a slot that runs once for each row. The parse tests compare trees with those
 * of the library's own parser, then look at a very wide object, the memory that texts keep and
 * input that is not valid. The tests share no state, so each can run alone.
 */
#include "wire/JsonShape.h"
#include "wire/JsonTree.h"

#include <QTest>

using json_shape::Excess;
// Lets an Excess value travel through the test table, which stores its cells by meta type.
Q_DECLARE_METATYPE(json_shape::Excess)

// JSON written with ' for " (and \' for \"), to keep the tables readable.
static QByteArray J(const char *text) {
    // Every ' is replaced, so a table text cannot hold a real apostrophe.
    QByteArray json(text);
    for (qsizetype i = 0; i < json.size(); ++i) {
        if (json[i] == '\'')
            json[i] = '"';
    }
    return json;
}

class JsonShapeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Small limits stand for the real ones: 2 levels, 7 values, 2 keys, texts of 4 bytes.
    void firstLimitPassed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Excess>("excess");
        // Sits exactly on three limits: two levels, two keys in the outer object, and seven values
        // when the object, both keys, the array, 1, 'x' and null are counted.
        QTest::newRow("within every limit") << J("{'ab':[1,'x'],'c':null}") << Excess::None;
        QTest::newRow("three levels") << QByteArray("[[[]]]") << Excess::Depth;
        QTest::newRow("two levels, then two more beside") << QByteArray("[[],[]]") << Excess::None;
        QTest::newRow("eight numbers") << QByteArray("[1,2,3,4,5,6,7,8]") << Excess::Values;
        QTest::newRow("six values with blanks")
            << QByteArray("[ 1 , -2.5e3 , true , null , 5 ]") << Excess::None;
        QTest::newRow("empty arrays count")
            << QByteArray("[[],[],[],[],[],[],[],[]]") << Excess::Values;
        // The array, three objects, two keys and two numbers make 8; without the keys it would be
        // 6 and within the limit of 7.
        QTest::newRow("keys count as values") << J("[{'a':1},{'b':2},{}]") << Excess::Values;
        QTest::newRow("three keys") << J("{'a':1,'b':2,'c':3}") << Excess::Keys;
        QTest::newRow("a text value is no key") << J("{'a':'b','c':'d'}") << Excess::None;
        QTest::newRow("inner object's keys are its own")
            << J("{'a':{'b':1,'c':2}}") << Excess::None;
        QTest::newRow("text of 5 bytes") << J("['abcde']") << Excess::Text;
        QTest::newRow("escapes count as written") << J("['\\'\\'']") << Excess::None;
        QTest::newRow("brackets and commas inside texts") << J("['[[[,','{,:}']") << Excess::None;
        // The text is 2 + 8 = 10 bytes long. Were it taken to end at the escaped quote, the
        // brackets would count as levels and give Depth.
        QTest::newRow("escaped quote does not end a text") << J("['\\'[[[[[[[[']") << Excess::Text;
        QTest::newRow("text never closed") << J("['ab") << Excess::None;
        QTest::newRow("closing brackets alone") << QByteArray("]]]}}}") << Excess::None;
    }
    void firstLimitPassed() {
        QFETCH(QByteArray, text);
        QFETCH(Excess, excess);
        const json_shape::Limits limits{2, 7, 2, 4};
        QCOMPARE(json_shape::excess(std::string_view(text.constData(), text.size()), limits),
                 excess);
    }

    // The tree is the library's own, in order, a repeated key in its first place with its last
    // value, however many keys an object holds.
    void treeAsTheLibraryBuildsIt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("nested") << J("{'z':1,'a':[true,null,{'b':'c'}],'n':-1.5}");
        QTest::newRow("repeated key") << J("{'a':1,'b':2,'a':{'x':1,'x':[3]},'c':3,'b':null}");
        QByteArray wide = "{";
        // i % 30 repeats k0 to k9: k0 comes first with 0 and again with 30. With "end" the object
        // has 31 different keys.
        for (int i = 0; i < 40; ++i)
            wide += "\"k" + QByteArray::number(i % 30) + "\":" + QByteArray::number(i) + ",";
        wide += "\"end\":0}";
        QTest::newRow("repeated keys in a wide object") << wide;
        QTest::newRow("scalar") << QByteArray("\"texto\"");
    }
    void treeAsTheLibraryBuildsIt() {
        QFETCH(QByteArray, text);
        const std::string_view view(text.constData(), text.size());
        const json_tree::Json built = json_tree::parse(view);
        // Comparing the dumps checks the order of the keys as well as the values.
        QCOMPARE(QByteArray::fromStdString(built.dump()),
                 QByteArray::fromStdString(json_tree::Json::parse(view).dump()));
    }

    void manyKeysInOneObject() {
        std::string text = "{";
        constexpr int keys = 200000; // the library's own builder needs minutes for these
        for (int i = 0; i < keys; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        text += "}";
        const json_tree::Json built = json_tree::parse(text);
        QCOMPARE(built.size(), std::size_t(keys));
        QCOMPARE(built.begin().key(), std::string("k0"));
        QCOMPARE(built.at("k199999").get<int>(), 199999);
    }

    // A text costs the tree about its own length: the parser grows its buffer by doubling, and
    // a tree that kept that buffer would cost half as much again as its texts.
    void textsCostTheirOwnLength() {
        // A buffer that doubles from 2048 to 4096 to hold 2500 bytes would, if kept, exceed the
        // bound of 2564 used below.
        const std::string value(2500, 'x');
        std::string text = "{\"" + value + "\":[";
        for (int i = 0; i < 8; ++i)
            text += (i ? ",\"" : "\"") + value + "\"";
        text += "]}";
        const json_tree::Json built = json_tree::parse(text);
        QCOMPARE(built.begin().key(), value);
        QVERIFY(built.begin().key().capacity() < value.size() + 64);
        for (const json_tree::Json &item : built.front()) {
            const auto &stored = item.get_ref<const std::string &>();
            QCOMPARE(stored, value);
            QVERIFY2(stored.capacity() < value.size() + 64,
                     qPrintable(QString::number(stored.capacity())));
        }
    }

    void invalidTextIsDiscarded() {
        // Bad input is reported through the returned value, so a caller has to ask is_discarded()
        // before it uses the tree.
        QVERIFY(json_tree::parse(J("{'a':").toStdString()).is_discarded());
        QVERIFY(json_tree::parse("").is_discarded());
    }
};

// Needs no display: only a QCoreApplication is made.
QTEST_GUILESS_MAIN(JsonShapeTest)
#include "JsonShapeTest.moc"
