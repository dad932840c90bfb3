/*
 * Runs phrase lookup, language parsing, text direction and the text helpers against fixed
 * expectations. The phrases and languages come from the setup fixture, and init reloads the
 * phrases, so a test may replace the shared list without affecting the next one. Lookups go
 * through that shared list and depend on init, while the HTML, JSON, flag and slash helpers get
 * their whole input as arguments. The tables with a _data suffix feed the function of the same
 * name, one row per run.
 */
#include "CoreFixture.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/LanguageManager.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/TextHelpers.h"

#include <QJsonParseError>
#include <QtTest>

using namespace NimbraPro;

// The phrase store, languages with their text direction, and the shared text helpers.
class PhrasesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void loadKeepsOrderAndDuplicates();
    void lookup_data();
    void lookup();
    void placeholders_data();
    void placeholders();
    void fillPlaceholders();
    void languages();
    void rightToLeft_data();
    void rightToLeft();

    void htmlToString_data();
    void htmlToString();
    void jsonDictionary();
    void flagEmoji_data();
    void flagEmoji();
    void lastComponent_data();
    void lastComponent();
};

// QtTest calls this before each data row too, not just once per function. Loading replaces the
// phrase list instead of adding to it, as loadKeepsOrderAndDuplicates shows when 13 phrases become
// 2.
void PhrasesTest::init()
{
    resetKit();
    PhraseManager::shared().loadPhrases(loadSetupFixture().value("translations").toList());
}

void PhrasesTest::loadKeepsOrderAndDuplicates()
{
    // A reference to the shared list, so it changes with the next load; the checks after the
    // second load read the list afresh.
    const std::vector<PhraseModel> &phrases = PhraseManager::shared().phrasesArray;
    QCOMPARE(phrases.size(), std::size_t(13));
    QCOMPARE(phrases.front().phraseId, QStringLiteral("211"));
    QCOMPARE(phrases.at(8).phraseId, QString()); // a number is not taken as key
    QCOMPARE(phrases.at(8).translation, QStringLiteral("numeric key"));
    const std::vector<PhraseModel> both = filterPhrases(phrases, QStringLiteral("211"));
    QCOMPARE(both.size(), std::size_t(2));
    QCOMPARE(both.at(1).translation, QStringLiteral("Second copy of 211"));
    // Keys match as a whole: "21" does not find "211".
    QVERIFY(filterPhrases(phrases, QStringLiteral("21")).empty());

    // Neither entry is skipped. The first lacks a translation and gets an empty one; the second is
    // no dictionary at all and still takes a place in the list.
    PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "1" } }, QVariant("no dictionary") });
    QCOMPARE(PhraseManager::shared().phrasesArray.size(), std::size_t(2));
    QCOMPARE(PhraseManager::shared().phrasesArray.at(0).translation, QString());
}

void PhrasesTest::lookup_data()
{
    // clang-format off
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("text");

    // List order decides between duplicates, so "Second copy of 211" is not what a lookup returns.
    QTest::newRow("first of two wins") << "211" << "" << "Your request has been received.";
    // The stored text is escaped HTML. One conversion turns the escapes into visible tags; a
    // second would remove them, as the "converted twice" row of placeholders_data shows.
    QTest::newRow("converted once") << "503" << "" << "Mark <b>bold</b> here";
    QTest::newRow("unknown key") << "9999" << "" << "";
    // The built-in text is used only when the key is not found.
    QTest::newRow("unknown key, built-in text") << "3160" << "Cancel Verification" << "Cancel Verification";
    QTest::newRow("known key beats built-in text") << "211" << "Built in" << "Your request has been received.";
    // The entry whose phrase_id was a number is stored under an empty key, so looking up "" finds
    // it instead of failing.
    QTest::newRow("empty key finds a numeric key first") << "" << "" << "numeric key";
    // clang-format on
}

void PhrasesTest::lookup()
{
    QFETCH(QString, id);
    QFETCH(QString, builtIn);
    QFETCH(QString, text);
    QCOMPARE(phraseText(id, builtIn), text);
}

void PhrasesTest::placeholders_data()
{
    // clang-format off
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");

    QTest::newRow("stepper") << "3406" << QStringList{"2", "5", ""} << "Step 2 of 5";
    // A second {0} in the same phrase is left as it is.
    QTest::newRow("first occurrence only") << "500" << QStringList{"x", "", ""} << "x and {0} again";
    // There is no fourth argument, so {3} is removed rather than filled. That happens once, and
    // only together with a blank in front of it: a second {3} stays, and so does the one in
    // "Tight{3}".
    QTest::newRow("trailing {3} with blank") << "501" << QStringList{"", "", ""} << "Tail";
    QTest::newRow("first {3} only") << "502" << QStringList{"", "", ""} << "Tail and tail {3}";
    QTest::newRow("{3} without blank stays") << "504" << QStringList{"", "", ""} << "Tight{3}";
    // Filling converts the HTML once more than phraseText does, which is why the same phrase 503
    // loses its tags here.
    QTest::newRow("converted twice") << "503" << QStringList{"", "", ""} << "Mark bold here";
    QTest::newRow("unknown key") << "9999" << QStringList{"a", "b", "c"} << "";
    // clang-format on
}

void PhrasesTest::placeholders()
{
    // Each row must supply three arguments, because at() is called for indexes 0 to 2; an empty
    // text stands for an unused one.
    QFETCH(QString, id);
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QCOMPARE(PhraseManager::shared().phrase(id, arguments.at(0), arguments.at(1), arguments.at(2)), text);
}

void PhrasesTest::fillPlaceholders()
{
    // {0}, {1} and {2} become "face", "blurry" and "!", and the final " {3}" disappears with its
    // blank.
    QCOMPARE(
        fillPhrasePlaceholders("Retry {0}: {1}{2} {3}", "face", "blurry", "!"), QStringLiteral("Retry face: blurry!"));
    // The order of the placeholders in the text is free. The empty {1} would leave " before a",
    // but the leading blank does not survive.
    QCOMPARE(fillPhrasePlaceholders("{1} before {0}", "a", "", ""), QStringLiteral("before a"));
    // Given directly, the text is converted only once, so the escaped tags come out as literal
    // tags.
    QCOMPARE(fillPhrasePlaceholders("&lt;i&gt;{0}&lt;/i&gt;", "x", "", ""), QStringLiteral("<i>x</i>"));
}

void PhrasesTest::languages()
{
    const std::vector<LanguageModelPtr> languages
        = LanguageManager::parseLanguages(loadSetupFixture().value("supported_languages").toList());
    QCOMPARE(languages.size(), std::size_t(3));
    QCOMPARE(languages.at(1)->countryCode, QStringLiteral("ae"));
    QCOMPARE(languages.at(1)->float_, QStringLiteral("right"));
    // The code is kept in the case the fixture gives it, not lowered.
    QCOMPARE(languages.at(1)->isoCode, QStringLiteral("AR"));
    QCOMPARE(languages.at(1)->name, QStringLiteral("Arabic"));
    QCOMPARE(languages.at(1)->phraseID, QStringLiteral("2"));
    QCOMPARE(languages.at(2)->phraseID, QString()); // a number is not taken
    QVERIFY(LanguageManager::parseLanguages({}).empty());
}

void PhrasesTest::rightToLeft_data()
{
    // clang-format off
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("rightToLeft");

    // Only the exact text "right" switches the direction; a capital letter or an empty text means
    // left to right.
    QTest::newRow("none selected") << false << "" << false;
    QTest::newRow("right") << true << "right" << true;
    QTest::newRow("Right") << true << "Right" << false;
    QTest::newRow("left") << true << "left" << false;
    QTest::newRow("empty") << true << "" << false;
    // clang-format on
}

void PhrasesTest::rightToLeft()
{
    QFETCH(bool, selected);
    QFETCH(QString, direction);
    QFETCH(bool, rightToLeft);
    // Skipped for the first row, which tests the state init leaves behind.
    if (selected) {
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = direction;
    }
    QCOMPARE(isRightToLeftLanguageSelected(), rightToLeft);
}

void PhrasesTest::htmlToString_data()
{
    // clang-format off
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << "Plain text, 100% sure" << "Plain text, 100% sure";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("tags") << "<p>Hello <b>world</b></p>" << "Hello world";
    QTest::newRow("references") << "Fish &amp; chips &#233;" << "Fish & chips \u00e9";
    // The picture leaves nothing in the text, not even a placeholder character.
    QTest::newRow("no loading") << "<img src=\"https://example.com/x.png\">Logo" << "Logo";
    // clang-format on
}

void PhrasesTest::htmlToString()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // The namespace is needed: inside the class the plain name would find this test function
    // instead of the helper. The same goes for flagEmoji below.
    QCOMPARE(NimbraPro::htmlToString(html), text);
}

void PhrasesTest::jsonDictionary()
{
    // Two separate reports: error is set when the text is valid JSON but no object, and parseError
    // when it does not parse at all. The loops below check that one failure never sets both.
    std::optional<JSONError> error;
    QJsonParseError parseError;
    parseError.error = QJsonParseError::NoError;

    const std::optional<QVariantMap> object = toJSONDictionary(R"({"event": "frame", "n": 1})", &error, &parseError);
    QVERIFY(object.has_value());
    QCOMPARE(object->value("event"), QVariant("frame"));
    QVERIFY(!error.has_value());

    for (const QString &notObject : { QStringLiteral("[1, 2]"), QStringLiteral("42"), QStringLiteral("\"text\""),
             QStringLiteral("null"), QStringLiteral(" true ") }) {
        // Both outputs are cleared on each pass, so a value left from the text before cannot
        // satisfy the checks.
        error.reset();
        parseError.error = QJsonParseError::NoError;
        QVERIFY(!toJSONDictionary(notObject, &error, &parseError).has_value());
        QCOMPARE(error, std::optional<JSONError>(JSONError::notNSDictionary));
        QCOMPARE(parseError.error, QJsonParseError::NoError);
    }
    // Empty text and text after a complete object count as parse errors, not as a wrong kind of
    // value.
    for (const QString &invalid :
        { QStringLiteral("{\"a\":"), QStringLiteral(""), QStringLiteral("1, 2"), QStringLiteral("{} trailing") }) {
        error.reset();
        parseError.error = QJsonParseError::NoError;
        QVERIFY(!toJSONDictionary(invalid, &error, &parseError).has_value());
        QVERIFY(!error.has_value());
        QVERIFY(parseError.error != QJsonParseError::NoError);
    }
}

void PhrasesTest::flagEmoji_data()
{
    // clang-format off
    QTest::addColumn<QString>("code");
    QTest::addColumn<std::optional<QString>>("flag");

    // Each letter is lowered and shifted by 0x1F185 to its regional indicator: 'g' is 0x67 and
    // gives U+1F1EC, 'b' is 0x62 and gives U+1F1E7.
    const QString gb = QString::fromUcs4(U"\U0001F1EC\U0001F1E7");
    QTest::newRow("gb") << "gb" << std::optional<QString>(gb);
    QTest::newRow("GB") << "GB" << std::optional<QString>(gb);
    QTest::newRow("Gb") << "Gb" << std::optional<QString>(gb);
    // This code is replaced before the shift, so the result spells N and L instead of A and N.
    QTest::newRow("an shows nl") << "AN" << std::optional<QString>(QString::fromUcs4(U"\U0001F1F3\U0001F1F1"));
    QTest::newRow("three letters") << "gbr" << std::optional<QString>();
    QTest::newRow("one letter") << "g" << std::optional<QString>();
    QTest::newRow("empty") << "" << std::optional<QString>();
    // Two characters long, but not ASCII, so there is no flag.
    QTest::newRow("accented") << "\u00e9s" << std::optional<QString>();
    // Characters are not checked to be letters: '1' is 0x31 and becomes U+1F1B6, which is no
    // regional indicator.
    QTest::newRow("digits shift too") << "1a" << std::optional<QString>(QString::fromUcs4(U"\U0001F1B6\U0001F1E6"));
    // clang-format on
}

void PhrasesTest::flagEmoji()
{
    QFETCH(QString, code);
    QFETCH(std::optional<QString>, flag);
    QCOMPARE(NimbraPro::flagEmoji(code), flag);
}

void PhrasesTest::lastComponent_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("component");

    QTest::newRow("url") << "https://app.example.com/verify/AbC123" << "AbC123";
    QTest::newRow("no slash") << "AbC123" << "AbC123";
    // Nothing follows the last slash, so the result is empty; the part before it is not used
    // instead.
    QTest::newRow("trailing slash") << "https://app.example.com/verify/" << "";
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void PhrasesTest::lastComponent()
{
    QFETCH(QString, text);
    QFETCH(QString, component);
    QCOMPARE(lastComponentAfterSlash(text), component);
}

QTEST_MAIN(PhrasesTest)
#include "tst_phrases.moc"
