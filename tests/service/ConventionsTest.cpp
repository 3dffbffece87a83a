/*
 * Pins down the small conversions that other code shares: cleaning failure texts for display,
 * normalizing base URLs, building request headers and reading JSON values leniently. The tables
 * give one input with the result expected from each of several related functions, so a row shows
 * where those functions agree and where they differ. No test keeps state for another, and none
 * needs a server.
 */
#include "BuildSettings.h"
#include "service/BaseUrl.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/HeaderSets.h"
#include "service/JsonValues.h"

#include <QTest>
#include <stdexcept>

// The small shared rules: failure texts, base-URL forms, header sets, JSON value readings.
class ConventionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureTexts_data();
    void failureTexts();
    void displayTextOfAnyException();
    void baseUrlForms_data();
    void baseUrlForms();
    void headerSets();
    void jsonValueReadings_data();
    void jsonValueReadings();
    void memberReadingsOfAbsentKeys();
};

void ConventionsTest::failureTexts_data() {
    QTest::addColumn<QString>("displayText");
    QTest::addColumn<QString>("clean");
    QTest::addColumn<QString>("retaguarda");
    QTest::addColumn<QString>("guarded");

    // Takes the place of a whole text that shows technical details; just cleanRetaguardaError()
    // does this, the other two functions let such texts through.
    const QString internal = QStringLiteral("Erro interno ao importar. Veja o log do retaguarda "
                                            "e tente novamente apos o ajuste.");
    QTest::newRow("program failure")
        << Failure::program("Lote fechado").displayText() << "Lote fechado"
        << "Lote fechado"
        << "Lote fechado";
    // A platform failure carries no Exception prefix, so there is nothing to remove and all three
    // functions agree.
    QTest::newRow("platform failure") << Failure::platform("Sem rede").displayText() << "Sem rede"
                                      << "Sem rede"
                                      << "Sem rede";
    // A reader's error naming a file of a million characters.
    const QString cut = QString(1000, 'f') + "...";
    // The limit of 1000 characters counts the message without its prefix, so program and platform
    // failures end up with the same text.
    QTest::newRow("long program failure")
        << Failure::program(QString(1'000'000, 'f')).displayText() << cut << cut << cut;
    QTest::newRow("long platform failure")
        << Failure::platform(QString(1'000'000, 'f')).displayText() << cut << cut << cut;
    QTest::newRow("SQLSTATE") << "Exception: SQLSTATE[23000]: duplicado"
                              << "SQLSTATE[23000]: duplicado" << internal
                              << "SQLSTATE[23000]: duplicado";
    QTest::newRow("class path") << "Classe App\\Models\\Lote falhou"
                                << "Classe App\\Models\\Lote falhou" << internal
                                << "Classe App\\Models\\Lote falhou";
    // The same words in another case are not taken as markers, so the text passes unchanged
    // through all three functions.
    QTest::newRow("markers are case-sensitive") << "app\\x sqlstate stack Trace"
                                                << "app\\x sqlstate stack Trace"
                                                << "app\\x sqlstate stack Trace"
                                                << "app\\x sqlstate stack Trace";
    QTest::newRow("stack trace") << "Exception: x\nStack trace: #0"
                                 << "x\nStack trace: #0" << internal << "x\nStack trace: #0";
    QTest::newRow("controller") << "BaseImportController::run"
                                << "BaseImportController::run" << internal
                                << "BaseImportController::run";
    // Here the functions part: cleanError() and cleanRetaguardaError() remove the prefix at the
    // start of the text, guardedError() removes it wherever it first occurs.
    QTest::newRow("prefix in the middle") << "Falhou: Exception: sem lote"
                                          << "Falhou: Exception: sem lote"
                                          << "Falhou: Exception: sem lote"
                                          << "Falhou: sem lote";
    // One prefix is removed, not all of them, so the second stays visible.
    QTest::newRow("prefix twice") << "Exception: Exception: x"
                                  << "Exception: x"
                                  << "Exception: x"
                                  << "Exception: x";
}

void ConventionsTest::failureTexts() {
    QFETCH(QString, displayText);
    QFETCH(QString, clean);
    QFETCH(QString, retaguarda);
    QFETCH(QString, guarded);
    QCOMPARE(cleanError(displayText), clean);
    QCOMPARE(cleanRetaguardaError(displayText), retaguarda);
    QCOMPARE(guardedError(displayText), guarded);
}

void ConventionsTest::displayTextOfAnyException() {
    const auto failure = Failure::program(QString::fromUtf8("Ol\xC3\xA1"));
    QVERIFY(failure.isProgramFailure());
    // what() gives the display text as UTF-8, so code that knows just std::exception still gets
    // the accented letter right.
    QCOMPARE(QString::fromUtf8(failure.what()), failure.displayText());
    QCOMPARE(displayTextOf(std::make_exception_ptr(failure)),
             QString::fromUtf8("Exception: Ol\xC3\xA1"));
    QVERIFY(!Failure::platform("x").isProgramFailure());
    // An exception of another type gets an introduction that marks it as unexpected, followed by
    // its own what() text.
    QCOMPARE(displayTextOf(std::make_exception_ptr(std::runtime_error("disco cheio"))),
             QStringLiteral("Erro inesperado: disco cheio"));
    // An int is no std::exception and has no text to show, so a fixed sentence is all that is
    // left.
    QCOMPARE(displayTextOf(std::make_exception_ptr(42)), QStringLiteral("Erro inesperado."));
}

void ConventionsTest::baseUrlForms_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("oneSlash");
    QTest::addColumn<QString>("allSlashes");

    // Taken from the build settings, so the rows hold for whichever default address the build
    // uses.
    const QString fallback = QString::fromUtf8(build_settings::defaultBaseUrl);
    // Blanks and tabs at both ends go first, otherwise the slashes would not be at the end. Of the
    // two slashes, one form removes one and the other removes both.
    QTest::newRow("two slashes and blanks") << " \thttp://h:8000//  "
                                            << "http://h:8000/"
                                            << "http://h:8000";
    QTest::newRow("one slash") << "http://h:8000/"
                               << "http://h:8000"
                               << "http://h:8000";
    QTest::newRow("path kept") << "https://h/base"
                               << "https://h/base"
                               << "https://h/base";
    // An empty field stays empty in the one-slash form, while the other form falls back to the
    // default address.
    QTest::newRow("empty") << ""
                           << "" << fallback;
    QTest::newRow("blanks") << "   "
                            << "" << fallback;
    // Removing one of two slashes leaves one, and that is returned. Removing all leaves nothing,
    // which counts as empty and gives the default.
    QTest::newRow("slashes only") << " // "
                                  << "/" << fallback;
}

void ConventionsTest::baseUrlForms() {
    QFETCH(QString, field);
    QFETCH(QString, oneSlash);
    QFETCH(QString, allSlashes);
    QCOMPARE(oneSlashBaseUrl(field), oneSlash);
    QCOMPARE(allSlashesBaseUrl(field), allSlashes);
}

void ConventionsTest::headerSets() {
    using Set = HttpHeaders;
    const QPair<QString, QString> json{"Content-Type", "application/json"};
    // The expected sets stand in extra parentheses because the macro would otherwise split them at
    // the commas inside the braces.
    QCOMPARE(loginHeaders(), (Set{json}));
    QCOMPARE(tokenHeaders(" abc \t"), (Set{json, {"X-Trasvik-Token", "abc"}}));
    // A token of blanks is empty after trimming, and the header is then left out instead of being
    // sent empty.
    QCOMPARE(tokenHeaders("   "), (Set{json}));
    // Unlike tokenHeaders(), this one does not trim: the blank after Bearer and the blank that
    // starts the token give two in a row, and the trailing one stays.
    QCOMPARE(
        bearerHeaders(" abc "),
        (Set{json, {"Authorization", "Bearer  abc "}, {"X-Spreadsheet-Import-Token", " abc "}}));
    // A blank token still produces both headers, with three blanks after Bearer: one separator and
    // two from the token.
    QCOMPARE(bearerHeaders("  "),
             (Set{json, {"Authorization", "Bearer   "}, {"X-Spreadsheet-Import-Token", "  "}}));
}

void ConventionsTest::jsonValueReadings_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<bool>("isTrue");

    QTest::newRow("integer") << "11"
                             << "11" << qint64(11) << false;
    QTest::newRow("integer as text") << "\"11\""
                                     << "11" << qint64(11) << false;
    QTest::newRow("negative text") << "\"-3\""
                                   << "-3" << qint64(-3) << false;
    // One leading sign is accepted in a text, and the text reading keeps it; two signs make the
    // whole number 0.
    QTest::newRow("plus sign") << "\"+7\""
                               << "+7" << qint64(7) << false;
    QTest::newRow("decimal") << "11.5"
                             << "11.5" << qint64(0) << false;
    // A number written with a decimal part reads as 0 even when its value is whole, so 1.0 does
    // not become 1.
    QTest::newRow("whole decimal") << "1.0"
                                   << "1.0" << qint64(0) << false;
    QTest::newRow("exponent input") << "1.25e1"
                                    << "12.5" << qint64(0) << false;
    QTest::newRow("shortest round trip") << "0.1"
                                         << "0.1" << qint64(0) << false;
    // Large decimals are written out in digits with a closing .0, while 1e300 switches to exponent
    // form.
    QTest::newRow("large decimal") << "1e20"
                                   << "100000000000000000000.0" << qint64(0) << false;
    QTest::newRow("huge decimal") << "1e300"
                                  << "1e+300" << qint64(0) << false;
    QTest::newRow("tiny decimal") << "-1.5e-10"
                                  << "-1.5e-10" << qint64(0) << false;
    QTest::newRow("text") << "\"abc\""
                          << "abc" << qint64(0) << false;
    QTest::newRow("empty text") << "\"\""
                                << "" << qint64(0) << false;
    // Blanks are not trimmed: the text reading keeps them, and the whole number is 0.
    QTest::newRow("blanks around digits") << "\" 11\""
                                          << " 11" << qint64(0) << false;
    QTest::newRow("signs only") << "\"+-3\""
                                << "+-3" << qint64(0) << false;
    // The smallest 64-bit value must still be read. Parsing its digits first and negating
    // afterwards would overflow, since 9223372036854775808 does not fit.
    QTest::newRow("int64 minimum")
        << "\"-9223372036854775808\""
        << "-9223372036854775808" << std::numeric_limits<qint64>::min() << false;
    // One above the largest 64-bit value gives 0 instead of wrapping to a negative number, while
    // the text keeps all digits.
    QTest::newRow("above int64") << "9223372036854775808"
                                 << "9223372036854775808" << qint64(0) << false;
    QTest::newRow("true") << "true"
                          << "true" << qint64(0) << true;
    // Just the JSON value true reads as true; neither the text true nor the number 1 does.
    QTest::newRow("true as text") << "\"true\""
                                  << "true" << qint64(0) << false;
    QTest::newRow("one") << "1"
                         << "1" << qint64(1) << false;
    QTest::newRow("false") << "false"
                           << "false" << qint64(0) << false;
    // Null reads as an empty text, not as the word null, unlike true and false, which are spelled
    // out.
    QTest::newRow("null") << "null"
                          << "" << qint64(0) << false;
    QTest::newRow("object in received order")
        << "{\"b\": 1, \"a\": [2.0, \"\xC3\xA9\"]}"
        << QString::fromUtf8("{\"b\":1,\"a\":[2.0,\"\xC3\xA9\"]}") << qint64(0) << false;
}

void ConventionsTest::jsonValueReadings() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    QFETCH(qint64, whole);
    QFETCH(bool, isTrue);
    const Json value = Json::parse(json.toStdString());
    QCOMPARE(jsonText(value), text);
    QCOMPARE(jsonWholeNumber(value), whole);
    QCOMPARE(jsonIsTrue(value), isTrue);

    // A list of pairs that start with a text becomes an object, so this is one member named key.
    // The same expectations then apply to the readings through a key.
    const Json object = {{"key", value}};
    QCOMPARE(jsonTextAt(object, "key"), text);
    QCOMPARE(jsonWholeNumberAt(object, "key"), whole);
    QCOMPARE(jsonIsTrueAt(object, "key"), isTrue);
}

void ConventionsTest::memberReadingsOfAbsentKeys() {
    const Json object = {{"key", true}};
    // An absent key reads like null: empty text, 0 and false, without an exception.
    QCOMPARE(jsonTextAt(object, "other"), QString());
    QCOMPARE(jsonWholeNumberAt(object, "other"), 0);
    QVERIFY(!jsonIsTrueAt(object, "other"));
    // An array has no members, and asking it for one by key must give the same defaults instead of
    // throwing.
    const Json notAnObject = Json::array({true});
    QCOMPARE(jsonTextAt(notAnObject, "key"), QString());
    QVERIFY(!jsonIsTrueAt(notAnObject, "key"));
}

QTEST_GUILESS_MAIN(ConventionsTest)
#include "ConventionsTest.moc"
