/*
 * Compares the kit's JSON and Base64 code with Qt's own as the reference, on random values and on
 * hand-picked edge cases. Generated objects are written by one side and read by the other, in both
 * directions, and then compared as compact text. Further tests aim at places where a fast
 * implementation can slip: the joints between pieces of 4096 or 16384 characters, bytes past the
 * end of the input, buffers taken over from the caller, and the reader's buffers after their
 * release. Rows come from the _data function paired with a test, and the random ones use fixed
 * seeds, so failures can be repeated.
 */
#include "NimbraPro/platform/Base64.h"
#include "NimbraPro/server/JsonSerialization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

using namespace NimbraPro;

namespace {

// A random JSON value, as Qt would build it.
QJsonValue randomValue(QRandomGenerator &random, int depth)
{
    // Past depth 3 the choice shrinks to the five scalar kinds, which ends the recursion. Starting
    // at depth 0, lists and objects can nest four levels deep.
    const int kind = int(random.bounded(depth > 3 ? 5 : 7));
    switch (kind) {
    case 0:
        return QJsonValue::Null;
    case 1:
        return random.bounded(2) == 1;
    // The shift is between 11 and 63, which leaves between 53 bits and 1 bit. Small and large
    // numbers thus both turn up, where plain random 53-bit values would nearly all be huge.
    case 2:
        // Whole numbers within the range JSON peers read exactly (53 bits).
        return qint64(random.generate64() >> (11 + random.bounded(53))) * (random.bounded(2) ? 1 : -1);
    case 3:
        // The factor lies between -0.5 and 0.5 and the power between 10^-20 and 10^19, so both
        // signs and forms with and without an exponent occur.
        return (random.generateDouble() - 0.5) * std::pow(10.0, int(random.bounded(40)) - 20);
    case 4: {
        QString text;
        const int length = int(random.bounded(12));
        for (int index = 0; index < length; ++index) {
            // Each turn picks a class of characters the writer must treat differently: control
            // characters, those with short escapes, multi-byte ones, surrogate pairs and plain
            // letters.
            const int choice = int(random.bounded(6));
            if (choice == 0)
                text += QChar(char16_t(random.bounded(0x20))); // control characters
            else if (choice == 1)
                text += QStringLiteral("\"\\/");
            else if (choice == 2)
                text += QString::fromUtf8("\xc3\xa9\xe2\x9c\x93"); // é ✓
            else if (choice == 3)
                text += QString::fromUtf8("\xf0\x9f\x98\x80"); // a surrogate pair
            else
                text += QChar(char16_t(u'a' + random.bounded(26)));
        }
        return text;
    }
    case 5: {
        QJsonArray array;
        const int count = int(random.bounded(5));
        for (int index = 0; index < count; ++index)
            array.append(randomValue(random, depth + 1));
        return array;
    }
    default: {
        QJsonObject object;
        const int count = int(random.bounded(5));
        // With just 20 possible names a key may come up twice; insert() then replaces the earlier
        // value, and the object ends up with fewer members than count.
        for (int index = 0; index < count; ++index)
            object.insert(QStringLiteral("k%1").arg(random.bounded(20)), randomValue(random, depth + 1));
        return object;
    }
    }
}

// Encodes the text in one go, as the yardstick for the writer that works in pieces. Without the
// Stateless flag the encoder would hold back a high surrogate at the end, waiting for its partner,
// instead of replacing it.
QByteArray wholeUtf8(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // encode() returns a lazy object that refers to the encoder and the text. Converting it to
    // QByteArray in this return does the work while both still exist.
    return encoder.encode(text);
}

} // namespace

// The JSON writer and reader of request and reply bodies, checked against Qt's own JSON, and
// the strict Base64 of the payload envelope.
class JsonSerializationTest : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithQtJson()
    {
        QRandomGenerator random(42);
        for (int round = 0; round < 500; ++round) {
            QJsonObject object;
            for (int index = 0; index < 4; ++index)
                object.insert(QStringLiteral("key%1").arg(index), randomValue(random, 0));
            // The writer gets its values as the variants Qt makes from JSON, so whole numbers,
            // doubles and nulls arrive in their usual Qt types.
            const QVariantMap map = object.toVariantMap();
            const std::optional<QByteArray> written = JsonSerialization::data(map);
            QVERIFY(written);
            // What we write, Qt reads back to the same values...
            QJsonParseError error;
            const QJsonDocument readByQt = QJsonDocument::fromJson(*written, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            // (JSON has one number type: an integer and a double of one value compare as text.)
            QCOMPARE(readByQt.toJson(QJsonDocument::Compact), QJsonDocument(object).toJson(QJsonDocument::Compact));
            // The JSON object built straight from the values is what reading our text gives.
            const std::optional<QJsonObject> built = JsonSerialization::jsonObject(map);
            QVERIFY(built);
            QCOMPARE(QJsonDocument(*built).toJson(QJsonDocument::Compact), readByQt.toJson(QJsonDocument::Compact));
            // ...and what Qt writes, we read back to the same values.
            const QByteArray qtText
                = QJsonDocument(object).toJson(round % 2 ? QJsonDocument::Compact : QJsonDocument::Indented);
            // Odd rounds read compact text and even rounds indented text, so white space between
            // the tokens is covered as well.
            const std::optional<QVariantMap> readByUs = JsonSerialization::parseObject(qtText);
            QVERIFY(readByUs);
            QCOMPARE(QJsonDocument(QJsonObject::fromVariantMap(*readByUs)).toJson(QJsonDocument::Compact),
                QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
    }

    void writes_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QVariantMap() << QByteArray("{}");
        QTest::newRow("escapes") << QVariantMap { { "a", QString("q\"b\\s/\n\t\x01") } }
                                 << QByteArray("{\"a\":\"q\\\"b\\\\s/\\n\\t\\u0001\"}");
        QTest::newRow("unicode") << QVariantMap { { "a", QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80") } }
                                 << QByteArray("{\"a\":\"\xc3\xa9\xf0\x9f\x98\x80\"}");
        // -9007199254740993 is -(2^53 + 1), which no double can hold, so integers must not pass
        // through one on the way out. 3.0 is written as 3, and the members come out in the map's
        // key order.
        QTest::newRow("numbers") << QVariantMap { { "i", 7 }, { "l", qlonglong(-9007199254740993) }, { "d", 12.5 },
            { "w", 3.0 }, { "u", 4000000000u } }
                                 << QByteArray(R"({"d":12.5,"i":7,"l":-9007199254740993,"u":4000000000,"w":3})");
        // An invalid QVariant is written as null and a QStringList as an ordinary array.
        QTest::newRow("nested") << QVariantMap {
            { "l", QVariantList { true, QVariant(), QVariantMap { { "x", "y" } } } }, { "s", QStringList { "a", "b" } }
        } << QByteArray(R"({"l":[true,null,{"x":"y"}],"s":["a","b"]})");
    }
    void writes()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QByteArray, json);
        QCOMPARE(JsonSerialization::data(map), std::optional<QByteArray>(json));
    }

    void longTextsAcrossPieceBoundaries()
    {
        // Escapes and surrogate pairs where the writer's pieces meet.
        QString text(4095, QLatin1Char('x'));
        text += QString::fromUtf8("\xf0\x9f\x98\x80"); // the pair spans characters 4095 and 4096
        // The pair ends at index 4096, so the y characters fill 4097 to 12286. The quote then sits
        // at 12287 and the line break at 12288, which is 3 * 4096: one escape just before a
        // boundary and one just after it.
        text += QString(8190, QLatin1Char('y')) + QStringLiteral("\"\n") + QString(5000, QLatin1Char('z'));
        const std::optional<QByteArray> written = JsonSerialization::data(QVariantMap { { "t", text } });
        QVERIFY(written);
        QCOMPARE(QJsonDocument::fromJson(*written).object().value("t").toString(), text);
        QCOMPARE(JsonSerialization::parseObject(*written)->value("t").toString(), text);
    }

    void surrogatesAtEveryPieceBoundary_data()
    {
        QTest::addColumn<QString>("filler");
        QTest::addColumn<QString>("inserted");
        const QString cjk = QString::fromUtf8("\xe6\xbc\xa2"); // three UTF-8 bytes per unit: the fullest pieces
        const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");
        // D83D and DE00 are the two halves of the pair above, each used here without its partner.
        const QString loneHigh = QString(QChar(char16_t(0xd83d)));
        const QString loneLow = QString(QChar(char16_t(0xde00)));
        QTest::newRow("CJK, pair") << cjk << pair;
        QTest::newRow("CJK, lone high surrogate") << cjk << loneHigh;
        QTest::newRow("CJK, lone low surrogate") << cjk << loneLow;
        // One of the two can end a piece while the other starts the next. They must not be joined,
        // and each needs a U+FFFD of its own.
        QTest::newRow("CJK, two lone high surrogates") << cjk << loneHigh + loneHigh;
        QTest::newRow("ASCII, lone high surrogate") << QString("a") << loneHigh;
    }
    void surrogatesAtEveryPieceBoundary()
    {
        QFETCH(QString, filler);
        QFETCH(QString, inserted);
        constexpr int piece = 4096;
        for (int boundary = piece; boundary <= 3 * piece; boundary += piece) {
            // The inserted text starts from two units before the boundary to one unit after it.
            // With shift -1 a pair has its first half at 4095 and its second at 4096, so the
            // writer must carry it across.
            for (int shift = -2; shift <= 1; ++shift) {
                const int at = boundary + shift;
                // Each filler is a single UTF-16 unit, so "at" is also the index of the inserted
                // text. At the last boundary with shift 1 the closing count is -1, for which
                // repeated() gives an empty text.
                const QString text = filler.repeated(at) + inserted + filler.repeated(3 * piece - at);
                // The same bytes as the whole text encoded at once; a lone surrogate is U+FFFD.
                const std::optional<QByteArray> written = JsonSerialization::data(QVariantMap { { "t", text } });
                QVERIFY(written);
                QCOMPARE(*written, "{\"t\":\"" + wholeUtf8(text) + "\"}");
                // A lone surrogate at the very end of the text.
                const QString tail = filler.repeated(at) + inserted;
                QCOMPARE(JsonSerialization::data(QVariantMap { { "t", tail } }),
                    std::optional<QByteArray>("{\"t\":\"" + wholeUtf8(tail) + "\"}"));
            }
        }
    }

    void refusesWhatJsonCannotCarry_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("NaN") << QVariant(qQNaN());
        QTest::newRow("infinity") << QVariant(-qInf());
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc());
        QTest::newRow("bytes") << QVariant(QByteArray("x"));
        // The QSize sits in a map inside a list, so the check has to go all the way down, and one
        // bad value refuses the whole.
        QTest::newRow("nested bad value")
            << QVariant(QVariantList { 1, QVariantMap { { "x", QVariant(QSize(1, 1)) } } });
    }
    void refusesWhatJsonCannotCarry()
    {
        QFETCH(QVariant, value);
        // The three entry points must agree; otherwise a value could pass the check and then fail
        // when it is written.
        QVERIFY(!JsonSerialization::data(QVariantMap { { "v", value } }));
        QVERIFY(!JsonSerialization::jsonObject(QVariantMap { { "v", value } }));
        QVERIFY(!JsonSerialization::isValidJSONValue(value));
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text") << QByteArray(" \"a\\u00e9\\ud83d\\ude00\\/\" ")
                              << QVariant(QString::fromUtf8("a\xc3\xa9\xf0\x9f\x98\x80/"));
        QTest::newRow("integer") << QByteArray("-42") << QVariant(qlonglong(-42));
        // This number is 2^64, one more than an unsigned 64-bit integer can hold, so it falls back
        // to a double instead of wrapping to 0.
        QTest::newRow("big integer is a double")
            << QByteArray("18446744073709551616") << QVariant(18446744073709551616.0);
        QTest::newRow("fraction") << QByteArray("1.5e2") << QVariant(150.0);
        QTest::newRow("true") << QByteArray("true") << QVariant(true);
        // A JSON null is a valid variant holding nullptr, which keeps it apart from the invalid
        // QVariant of a missing key.
        QTest::newRow("null") << QByteArray("null") << QVariant::fromValue(nullptr);
        QTest::newRow("array") << QByteArray("[1,[],{}]")
                               << QVariant(QVariantList { qlonglong(1), QVariantList(), QVariantMap() });
        QTest::newRow("repeated key keeps the last")
            << QByteArray(R"({"a":1,"a":2})") << QVariant(QVariantMap { { "a", qlonglong(2) } });
        QTest::newRow("negative past 64 bits is a double")
            << QByteArray("-77777777777777777777") << QVariant(-77777777777777777777.0);
        QTest::newRow("negative past 64 bits in a list")
            << QByteArray("[-77777777777777777777]") << QVariant(QVariantList { -77777777777777777777.0 });
        // 300 nines are 10^300 - 1, far beyond the digits a double can keep, and the nearest
        // double is 1e300.
        QTest::newRow("whole number of 300 digits") << QByteArray(300, '9') << QVariant(1e300);
        QTest::newRow("fraction of 1500 digits") << "1." + QByteArray(1500, '0') << QVariant(1.0);
        // 2.5e-320 lies below the normal range of doubles, and the expected value is the nearest
        // subnormal one. 0e-400 is a true zero despite its exponent, unlike 1e-400, which the
        // reader refuses.
        QTest::newRow("smallest doubles")
            << QByteArray("[2.5e-320,0e-400,-0.0]") << QVariant(QVariantList { 2.4999721679567075e-320, 0.0, -0.0 });
        QTest::newRow("lone surrogates kept") << QByteArray("{\"\\ud83d\":\"a\\ude00\\ud83d\\u0041\"}")
                                              << QVariant(QVariantMap { { QString(QChar(0xd83d)),
                                                     QStringLiteral("a") + QChar(0xde00) + QChar(0xd83d) + u'A' } });
    }
    void reads()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const std::optional<QVariant> value = JsonSerialization::parse(json);
        QVERIFY(value);
        // The type is compared first, because QVariant treats equal numbers of different types as
        // equal: a double 1.0 in place of the integer 1 would pass the next check.
        QCOMPARE(value->typeId(), expected.typeId());
        QCOMPARE(*value, expected);
    }

    void keepsOneTopLevelTextAsBytes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");
        // The expected value is a QByteArray, where the reader would normally give a QString. It
        // holds the text as UTF-8 with the escapes already resolved.
        const auto bytes = [](const QByteArray &value) { return QVariant(QVariantMap { { "e_data", value } }); };
        QTest::newRow("plain") << QByteArray("{\"e_data\":\"QUJD+/09\",\"n\":1}")
                               << QVariant(QVariantMap { { "e_data", QByteArray("QUJD+/09") }, { "n", qlonglong(1) } });
        QTest::newRow("escapes") << QByteArray("{\"e_data\":\"ab\\/cd\\/\\/ef\\\"\\\\\\n\"}")
                                 << bytes(QByteArray("ab/cd//ef\"\\\n"));
        QTest::newRow("unicode escapes") << QByteArray("{\"e_data\":\"a\\u00e9\\ud83d\\ude00\"}")
                                         << bytes(QByteArray("a\xc3\xa9\xf0\x9f\x98\x80"));
        QTest::newRow("long run") << QByteArray("{\"e_data\":\"") + QByteArray(1000, 'A') + QByteArray("\"}")
                                  << bytes(QByteArray(1000, 'A'));
        QTest::newRow("empty") << QByteArray("{\"e_data\":\"\"}") << bytes(QByteArray(""));
        // The key counts only at the top level; the same name inside another object still gives a
        // QString.
        QTest::newRow("nested stays text")
            << QByteArray("{\"inner\":{\"e_data\":\"x\"}}")
            << QVariant(QVariantMap { { "inner", QVariantMap { { "e_data", QString("x") } } } });
        QTest::newRow("not a text") << QByteArray("{\"e_data\":5}")
                                    << QVariant(QVariantMap { { "e_data", qlonglong(5) } });
    }
    void keepsOneTopLevelTextAsBytes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const std::optional<QVariant> value = JsonSerialization::parse(json, QLatin1StringView("e_data"));
        QVERIFY(value);
        QCOMPARE(*value, expected);
        const QVariantMap map = value->toMap();
        // Compares the type once more at the key itself, since equal numbers of different types
        // would pass above. In the nested row both maps lack the key at this level, so both sides
        // have the invalid type.
        QCOMPARE(map.value("e_data").typeId(), expected.toMap().value("e_data").typeId());
    }

    void bytesKeyRefusesMalformedTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        for (const char *text : { "{\"e_data\":\"abc}", "{\"e_data\":\"a\\x\"}", "{\"e_data\":\"a\\u12\"}",
                 "{\"e_data\":\"tab\there\"}", "{\"e_data\":\"a\\" }) {
            QTest::newRow(text) << QByteArray(text);
        }
    }
    void bytesKeyRefusesMalformedTexts()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!JsonSerialization::parse(json, QLatin1StringView("e_data")));
    }

    void refusesMalformedJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        for (const char *text : { "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{'a':1}", "01", "1.",
                 ".5", "1e", "+1", "-", "NaN", "Infinity", "tru", "nul", "\"a", "\"\\x\"", "\"\\u12\"", "\"tab\there\"",
                 "{} {}", "[1] x", "1e999", "[1e999]", "1e-400", "[-1e-400]", "{\"a\":1]", "[1}", "1 2", "\"a\" 1",
                 "[\"\\ud83d\\x\"]", "{\"\\ud83d\\u12\":1}", "[truex]", "[nul]", "[1,,2]" }) {
            QTest::newRow(text) << QByteArray(text);
        }
        QTest::newRow("invalid utf-8") << QByteArray("\"\xc3\x28\"");
        QTest::newRow("overlong utf-8") << QByteArray("\"\xc0\xaf\"");
        // 100000 open brackets would exhaust the stack of a reader that recursed without a limit.
        QTest::newRow("deep nesting") << QByteArray(100000, '[');
        // The digits amount to 10^-1501, which is not zero but too small for a double. The
        // fraction of 1500 zeros after "1." in reads_data() loses nothing and is accepted.
        QTest::newRow("too small past 1000 digits") << "0." + QByteArray(1500, '0') + "1";
        for (const char *text : { "[[", "[[]", "[{}", "{\"a\":[", "{\"a\":{}", "[[]]]", "{\"a\":[}]" })
            QTest::newRow(qPrintable(QStringLiteral("unbalanced %1").arg(text))) << QByteArray(text);
        // The brackets balance here, so nothing but the depth limit can refuse the text.
        QTest::newRow("nesting past the limit")
            << QByteArray(JsonSerialization::MaxDepth + 2, '[') + QByteArray(JsonSerialization::MaxDepth + 2, ']');
    }
    void refusesMalformedJson()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!JsonSerialization::parse(json));
    }

    void readsAlikeWithOrWithoutRoomAfterTheBytes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("object") << QByteArray("{\"a\":[1,2.5,\"x\\n\"],\"b\":{\"c\":null}}");
        QTest::newRow("number") << QByteArray("12345");
        QTest::newRow("text") << QByteArray("\"t\\u00e9\"");
        QTest::newRow("unclosed") << QByteArray("{\"a\":\"b");
    }
    void readsAlikeWithOrWithoutRoomAfterTheBytes()
    {
        // The reader reads a little past the end of the bytes: from the array's own spare room
        // when it has enough, else from a copy. Garbage in the room changes nothing.
        QFETCH(QByteArray, json);
        QByteArray roomy;
        roomy.reserve(json.size() + 256);
        // Fills the room with opening braces and then empties the array without giving up its
        // memory, so braces remain behind the JSON appended next. A reader that took them for
        // input would see more structure and fail.
        roomy.append(QByteArray(json.size() + 256, '{'));
        roomy.truncate(0);
        roomy.append(json);
        // Without this room both arrays would be read from a copy, and the comparison below would
        // show nothing.
        QVERIFY(roomy.data_ptr().freeSpaceAtEnd() >= 128);
        // An array made from raw data does not own its memory and reports no free space at the
        // end, which forces the reader to copy. The bytes belong to json, which outlives it.
        const QByteArray tight = QByteArray::fromRawData(json.constData(), json.size());
        QCOMPARE(JsonSerialization::parse(roomy), JsonSerialization::parse(tight));
        // Just the unclosed row begins with these characters, so it alone has to fail; the other
        // three have to give a value. This rules out that both readings agree merely by failing.
        QCOMPARE(JsonSerialization::parse(roomy).has_value(), !json.startsWith("{\"a\":\"b"));
    }

    void readsAgainAfterItsBuffersAreLetGo()
    {
        // The teardown lets the thread's parser go; the next reply gets a new one.
        const QByteArray large = "{\"t\":\"" + QByteArray(1 << 20, 'a') + "\",\"n\":[1,2.5]}";
        const std::optional<QVariantMap> before = JsonSerialization::parseObject(large);
        QVERIFY(before);
        QCOMPARE(before->value("t").toString().size(), 1 << 20);
        JsonSerialization::releaseReaderBuffers();
        // The earlier result is compared after the release, so it must not refer to memory that
        // was let go.
        QCOMPARE(JsonSerialization::parseObject(large), before);
        JsonSerialization::releaseReaderBuffers();
        QCOMPARE(JsonSerialization::parse("7"), std::optional<QVariant>(qlonglong(7)));
    }

    void base64_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The lengths 1, 2 and 3 give the three possible endings: "Zg==", "Zm8=" and "Zm9v".
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one") << QByteArray("f");
        QTest::newRow("two") << QByteArray("fo");
        QTest::newRow("three") << QByteArray("foo");
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x80\x7f", 5);
        // The length leaves a remainder of 2 when divided by 3, so after a long run of full groups
        // the last one still needs a "=".
        QByteArray large(3 * (1 << 20) + 2, Qt::Uninitialized);
        QRandomGenerator random(9);
        for (char &byte : large)
            byte = char(random.bounded(256));
        QTest::newRow("large") << large;
    }
    void base64()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray encoded = Base64::encode(bytes);
        QCOMPARE(encoded, bytes.toBase64());
        QCOMPARE(Base64::decode(encoded), std::optional<QByteArray>(bytes));
        QCOMPARE(Base64::decode(QString::fromLatin1(encoded)), std::optional<QByteArray>(bytes));
        // Room asked for after the bytes is there.
        const std::optional<QByteArray> roomy = Base64::decode(encoded, 64);
        QCOMPARE(roomy, std::optional<QByteArray>(bytes));
        QVERIFY(roomy->capacity() - roomy->size() >= 64);
        // Decoded in the text's own buffer when it is handed over alone; a shared text stays.
        QByteArray owned(encoded.constData(), encoded.size());
        const std::optional<QByteArray> inPlace = Base64::decode(std::move(owned), 64);
        QCOMPARE(inPlace, std::optional<QByteArray>(bytes));
        QVERIFY(inPlace->capacity() - inPlace->size() >= 64);
        // shared and encoded have one buffer, so the decoder must not write into it although it
        // was moved in; the last check would see the damage.
        QByteArray shared = encoded;
        QCOMPARE(Base64::decode(std::move(shared)), std::optional<QByteArray>(bytes));
        QCOMPARE(encoded, bytes.toBase64());
    }

    void base64RefusesDamageAnywhere()
    {
        // The length divides by 3, so the encoded text is 4 * 2^20 characters with no padding, and
        // all five positions below start out as ordinary alphabet characters.
        QByteArray bytes(3 * (1 << 20), 'b');
        const QString encoded = QString::fromLatin1(Base64::encode(bytes));
        // The decoder reads in runs of 16384 characters: both ends of a run are checked too.
        for (const qsizetype position :
            { qsizetype(0), qsizetype(16383), qsizetype(16384), encoded.size() / 3, encoded.size() - 1 }) {
            // The low byte of U+0141 is 41, the letter "A". A decoder that cut characters down to
            // 8 bits would accept it, which is why this one is tried besides the Latin-1
            // characters.
            for (const QChar bad :
                { QChar(u'-'), QChar(u' '), QChar(u'\n'), QChar(u'\x00e9'), QChar(u'\x0141'), QChar(u'=') }) {
                if (bad == u'=' && position == encoded.size() - 1)
                    continue; // that is padding
                QString damaged = encoded;
                damaged[position] = bad;
                QVERIFY2(!Base64::decode(damaged), qPrintable(QStringLiteral("%1 at %2").arg(bad).arg(position)));
                // U+0141 has no Latin-1 byte, and toLatin1() would turn it into another character,
                // so it is tried as a QString only.
                if (bad.unicode() < 256) { // the same as bytes, read where they are or decoded in place
                    QVERIFY(!Base64::decode(damaged.toLatin1()));
                    QVERIFY(!Base64::decode(std::move(damaged.toLatin1())));
                }
            }
        }
        // Each of these is a multiple of four characters long, so the length cannot give them away
        // and the characters themselves have to be checked.
        for (const char *text : { " Zm9", "Zm9 ", "\nZm9", "Zm9\t", " Zm9v   ", "Zg=\n", "=Zm9", "Zm=v", "Zg==Zg==" }) {
            QVERIFY2(!Base64::decode(QByteArray(text)), text);
            QVERIFY2(!Base64::decode(std::move(QByteArray(text))), text);
        }
        QCOMPARE(Base64::decode(QByteArray("Zm8=")), std::optional<QByteArray>("fo"));
        QVERIFY(!Base64::decode(QByteArray("Zg")));
        QVERIFY(!Base64::decode(QStringLiteral("Zg")));
        QVERIFY(!Base64::decode(QStringLiteral("Zg=")));
        // A single character carries 6 bits, too few for a byte, so three padding characters are
        // not a valid ending.
        QVERIFY(!Base64::decode(QStringLiteral("Z===")));
        QVERIFY(!Base64::decode(QStringLiteral("Zg==Zg==")));
        QCOMPARE(Base64::decode(QStringLiteral("Zg==")), std::optional<QByteArray>("f"));
    }

    void base64SkippingAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QByteArray large(3 * (1 << 20) + 1, Qt::Uninitialized);
        QRandomGenerator random(11);
        for (char &byte : large)
            byte = char(random.bounded(256));
        const QString encoded = QString::fromLatin1(large.toBase64());
        QString broken;
        // Breaks the text into lines of 76 characters, as mail does, so stray characters turn up
        // again and again within the decoder's long runs.
        for (qsizetype from = 0; from < encoded.size(); from += 76)
            broken += encoded.mid(from, 76) + QStringLiteral("\r\n");
        QTest::newRow("empty") << QString();
        QTest::newRow("only strays") << QStringLiteral("\r\n==-_ \u00e9");
        // The extra "Y" holds just 6 bits and is dropped, leaving "foo". Two extra characters give
        // one more byte and three give two: "foob" and "fooba".
        QTest::newRow("one left over") << QStringLiteral("Zm9vY");
        QTest::newRow("two left over") << QStringLiteral("Zm9vYg");
        QTest::newRow("three left over") << QStringLiteral("Zm9vYmE");
        QTest::newRow("padding") << QStringLiteral("Zm9vYg==");
        // Padding in the middle is skipped like any stray character and does not end a group, so
        // the bits before it run on into those after it.
        QTest::newRow("padding inside") << QStringLiteral("Zg==Zm8=Zm9v");
        QTest::newRow("past latin-1 and url characters") << QStringLiteral("Zm\u0141\u00e99v-Y_m\u4e2dFy");
        QTest::newRow("large, line breaks") << broken;
        // Strays on both sides of the decoder's runs of 16384 characters.
        QString strays = encoded;
        // The positions rise, so a later insertion does not move an earlier one, and the line
        // breaks end up at exactly these indices.
        for (const qsizetype at : { 16383, 16384, 16385, 2 * 16384 })
            strays.insert(at, QStringLiteral("\n"));
        QTest::newRow("large, strays at run ends") << strays;
    }
    void base64SkippingAsQtDoes()
    {
        QFETCH(QString, text);
        // toLatin1() turns characters past Latin-1 into "?", which Qt's lenient decoder skips as
        // well, so both sides drop the same characters.
        QCOMPARE(Base64::decodeSkipping(text), QByteArray::fromBase64(text.toLatin1()));
    }
};

// The guiless form creates a QCoreApplication, enough for tests that need no window system.
QTEST_GUILESS_MAIN(JsonSerializationTest)
#include "tst_jsonserialization.moc"
