/*
 * Follows request parameters through the kit and back: a map becomes JSON, is encrypted under a
 * key derived from the secret, and travels as Base64 text in e_data, while opening undoes those
 * steps in reverse. The decrypt() that takes nothing but the text reads the shared secretKey,
 * which init() sets before a test runs; the other overloads are handed a key. The simulator acts
 * as the second party, so a mistake made alike in the kit's sealing and opening still shows. Later
 * tests go below the helper, to the AES class with its error values and UTF-8 check, and then feed
 * in random damage.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/server/AES.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "simulator/ServiceEndpoints.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace NimbraPro;
using SimEndpoints = Sim::ServiceEndpoints;

namespace {

// Mixes a nested map, a list, texts, a fraction, a boolean and characters of two, three and four
// UTF-8 bytes, so that a round trip losing any of these fails the comparison. 12.5 is exact in
// binary and survives the way through text unchanged.
const QVariantMap sampleRequest {
    { "reference", "ref-42" },
    { "country", "gb" },
    { "face", QVariantMap { { "proof", "data:image/png;base64,AAAA" }, { "allow_offline", "1" } } },
    { "services", QVariantList { "face", "document" } },
    { "show_feedback_form", "0" },
    { "amount", 12.5 },
    { "consent", true },
    { "note", QString::fromUtf8("Zoë \xe2\x9c\x93 \xf0\x9f\x98\x80") },
};

// Takes off the Base64 layer, leaving the IV together with the encrypted blocks, so that sizes()
// can count real bytes. A map without e_data gives an empty array.
QByteArray envelopeBytes(const QVariantMap &envelope)
{
    return QByteArray::fromBase64(envelope.value("e_data").toString().toLatin1());
}

} // namespace

// The payload envelope: sealing and opening, byte sizes, agreement with an independent
// implementation (the simulator's), and refusal of everything malformed.
class EnvelopeTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The reset comes first, so that nothing it does to the kit's state can undo the key set
        // after it. Qt Test calls init() for each data row as well as for each plain test.
        resetKit();
        secretKey = QStringLiteral("secret-key-of-the-client");
    }

    void keyDerivation()
    {
        // The key is the first 32 of the hash's 64 hex digits, used as text. That makes 32 key
        // bytes, not the 16 bytes those digits would spell.
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash("secret-key-of-the-client", QCryptographicHash::Sha256).toHex().left(32));
        QCOMPARE(EncryptionHelper::derivedKeyText(secretKey), expected);
        // An empty secret still derives a key of full length, since the hash of no bytes also has
        // 64 hex digits.
        QCOMPARE(EncryptionHelper::derivedKeyText(QString()).size(), 32);
    }

    void roundTripWithFreshIv()
    {
        const std::optional<QVariantMap> first = EncryptionHelper::encrypt(sampleRequest, secretKey);
        const std::optional<QVariantMap> second = EncryptionHelper::encrypt(sampleRequest, secretKey);
        QVERIFY(first && second);
        QCOMPARE(first->keys(), QStringList({ "e_data", "e_method" }));
        QCOMPARE(first->value("e_method").toString(), QString("sha256"));
        // Parameters and key are the same in both calls, so only a new IV can make the texts
        // differ. Equal texts would mean that the IV is being reused.
        QVERIFY(first->value("e_data") != second->value("e_data"));
        QCOMPARE(
            EncryptionHelper::decrypt(first->value("e_data").toString()), std::optional<QVariantMap>(sampleRequest));
        QCOMPARE(
            EncryptionHelper::decrypt(second->value("e_data").toString()), std::optional<QVariantMap>(sampleRequest));
    }

    void sealedBodyIsTheEnvelopeAsJson()
    {
        const std::optional<QByteArray> body = EncryptionHelper::seal(sampleRequest, secretKey);
        QVERIFY(body);
        // Start and end are compared as raw bytes, because parsing the body would hide extra
        // spaces or another order of the members.
        QVERIFY(body->startsWith(R"({"e_data":")"));
        QVERIFY(body->endsWith(R"(","e_method":"sha256"})"));
        const QJsonObject object = QJsonDocument::fromJson(*body).object();
        QCOMPARE(object.keys(), QStringList({ "e_data", "e_method" }));
        QCOMPARE(
            EncryptionHelper::decrypt(object.value("e_data").toString()), std::optional<QVariantMap>(sampleRequest));
        QCOMPARE(EncryptionHelper::decrypt(object.value("e_data").toString().toLatin1(), secretKey),
            std::optional<QVariantMap>(sampleRequest));
        // Handed over, the text is opened in its own buffer; shared, it stays as it was.
        QCOMPARE(EncryptionHelper::decrypt(std::move(object.value("e_data").toString().toLatin1()), secretKey),
            std::optional<QVariantMap>(sampleRequest));
        // kept and shared point at one buffer through Qt's implicit sharing. Opening the moved
        // text in place would therefore overwrite kept too, unless decrypt() notices the second
        // owner and works on a copy.
        const QByteArray kept = object.value("e_data").toString().toLatin1();
        QByteArray shared = kept;
        QCOMPARE(EncryptionHelper::decrypt(std::move(shared), secretKey), std::optional<QVariantMap>(sampleRequest));
        QCOMPARE(kept, object.value("e_data").toString().toLatin1());

        // Parameters JSON cannot carry: the body of an empty dictionary.
        QCOMPARE(EncryptionHelper::seal(QVariantMap { { "bytes", QByteArray("x") } }, secretKey),
            std::optional<QByteArray>("{}"));
    }

    void sizes_data()
    {
        QTest::addColumn<QVariantMap>("parameters");
        // The sealed bytes are 16 for the IV plus the padded JSON, and Base64 writes 4 characters
        // for every 3 bytes begun. For "{}" that is 16 + 16 = 32 bytes, then 11 groups of 4, which
        // is 44 characters.
        QTest::addColumn<int>("sealedBytes");
        QTest::addColumn<int>("base64Length");
        // "{}": one padded block.
        QTest::newRow("empty") << QVariantMap() << 32 << 44;
        // {"a":"123456789"} is 17 bytes: two blocks.
        QTest::newRow("17 bytes") << QVariantMap { { "a", "123456789" } } << 48 << 64;
        // {"a":"12345678"} is exactly 16 bytes: a whole block of padding is added.
        QTest::newRow("16 bytes") << QVariantMap { { "a", "12345678" } } << 48 << 64;
    }
    void sizes()
    {
        QFETCH(QVariantMap, parameters);
        QFETCH(int, sealedBytes);
        QFETCH(int, base64Length);
        const std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(parameters, secretKey);
        QVERIFY(envelope);
        QCOMPARE(envelope->value("e_data").toString().size(), base64Length);
        QCOMPARE(envelopeBytes(*envelope).size(), sealedBytes);
        QCOMPARE(
            EncryptionHelper::decrypt(envelope->value("e_data").toString()), std::optional<QVariantMap>(parameters));
    }

    void agreesWithIndependentImplementation()
    {
        // Kit seals, simulator opens.
        const std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(sampleRequest, secretKey);
        QVERIFY(envelope);
        // open() is given the bare e_data text and the secret itself, so key derivation, IV
        // placement, padding and Base64 all have to match between the two sides.
        const std::optional<QByteArray> opened = SimEndpoints::open(envelope->value("e_data").toString(), secretKey);
        QVERIFY(opened);
        QCOMPARE(QJsonDocument::fromJson(*opened).object().toVariantMap(), sampleRequest);

        // Simulator seals, kit opens.
        const QByteArray reply
            = R"({"event":"request.pending","verification_url":"https://x/verify/abc","error":false})";
        const QString sealed = SimEndpoints::seal(reply, secretKey);
        const std::optional<QVariantMap> decrypted = EncryptionHelper::decrypt(sealed);
        QVERIFY(decrypted);
        QCOMPARE(decrypted->value("event").toString(), QString("request.pending"));
        // The JSON false must arrive as a boolean, not as a text or a missing value.
        QCOMPARE(decrypted->value("error"), QVariant(false));
    }

    void openingUsesTheStoredSecretKey()
    {
        const std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(sampleRequest, "another key");
        QVERIFY(envelope);
        // The envelope was sealed under another key than the stored one, so this overload has to
        // fail; the next check shows that the envelope itself is good.
        QVERIFY(!EncryptionHelper::decrypt(envelope->value("e_data").toString()));
        QCOMPARE(EncryptionHelper::decrypt(envelope->value("e_data").toString(), "another key"),
            std::optional<QVariantMap>(sampleRequest));
    }

    void parametersJsonCannotCarryGiveAnEmptyEnvelope()
    {
        const std::optional<QVariantMap> envelope
            = EncryptionHelper::encrypt(QVariantMap { { "when", QDateTime::currentDateTimeUtc() } }, secretKey);
        // Refused parameters give a present but empty map, not an empty optional. Callers that
        // test only the optional will not notice the refusal.
        QVERIFY(envelope);
        QVERIFY(envelope->isEmpty());
        QVERIFY(EncryptionHelper::encrypt(QVariantMap { { "bytes", QByteArray("x") } }, secretKey)->isEmpty());
        QVERIFY(EncryptionHelper::encrypt(QVariantMap { { "inf", qInf() } }, secretKey)->isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("eData");
        // The secret is spelled out because Qt Test runs a data function before init(), when
        // secretKey need not be set yet. {"a":1} is 7 bytes, so valid holds 16 bytes of IV and one
        // block, 32 in all, and its 44 characters end in a single "=".
        const QString valid = SimEndpoints::seal(R"({"a":1})", "secret-key-of-the-client");
        const auto sealedWith
            = [](const QByteArray &plain) { return SimEndpoints::seal(plain, "secret-key-of-the-client"); };

        QTest::newRow("empty") << QString();
        QTest::newRow("line break") << valid.left(20) + "\n" + valid.mid(20);
        QTest::newRow("CR LF") << valid.left(20) + "\r\n" + valid.mid(20);
        QTest::newRow("space") << valid.left(20) + " " + valid.mid(20);
        QTest::newRow("no padding") << valid.left(valid.size() - 1);
        // The appended "-_" makes sure that characters of the URL alphabet are present even when
        // the random text holds neither "+" nor "/".
        QTest::newRow("url alphabet") << QString(valid).replace('+', '-').replace('/', '_') + "-_";
        QTest::newRow("padding inside") << "AA==" + valid;
        QTest::newRow("non-latin") << valid.left(valid.size() - 4) + QString::fromUtf8("\xc3\xa9\xc3\xa9==");
        QTest::newRow("shorter than iv") << QString::fromLatin1(QByteArray(10, 'k').toBase64());
        // 16 bytes are a complete IV with nothing after it. Even an empty plaintext needs one
        // block of padding, so this cannot be a sealed message.
        QTest::newRow("iv only") << QString::fromLatin1(QByteArray(16, 'k').toBase64());
        // 24 bytes are the IV and half a block, so the Base64 is good and the length check has to
        // refuse them.
        QTest::newRow("not whole blocks")
            << QString::fromLatin1(QByteArray::fromBase64(valid.toLatin1()).left(24).toBase64());
        // Changing one byte of an encrypted block garbles the whole block when it is decrypted,
        // and with it the padding at the end.
        QTest::newRow("damaged last block") << [&] {
            QByteArray bytes = QByteArray::fromBase64(valid.toLatin1());
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5a);
            return QString::fromLatin1(bytes.toBase64());
        }();
        QTest::newRow("wrong key") << SimEndpoints::seal(R"({"a":1})", "some other key");
        // From here on the rows are sealed with the right key and decrypt well, so the refusal has
        // to come from the later steps: UTF-8, JSON, or the demand for an object at the top.
        QTest::newRow("not utf-8") << sealedWith(QByteArray("{\"a\":\"\xc0\xaf\"}"));
        QTest::newRow("surrogate in utf-8") << sealedWith(QByteArray("{\"a\":\"\xed\xa0\x80\"}"));
        QTest::newRow("json array") << sealedWith("[1,2,3]");
        QTest::newRow("json text") << sealedWith("\"text\"");
        QTest::newRow("not json") << sealedWith("hello");
        QTest::newRow("empty plaintext") << sealedWith("");
    }
    void refusals()
    {
        QFETCH(QString, eData);
        QVERIFY(!EncryptionHelper::decrypt(eData));
        // The same as bytes, read where they are and handed over to be opened in their buffer.
        QVERIFY(!EncryptionHelper::decrypt(eData.toLatin1(), secretKey));
        QVERIFY(!EncryptionHelper::decrypt(std::move(eData.toLatin1()), secretKey));
    }

    void cipherErrors()
    {
        // std::get throws when the variant holds the other alternative, so an unexpected success
        // fails these checks too. 8 bytes are too short for an IV, while 32 are an IV and one
        // block whose padding comes out wrong.
        const AES aes(EncryptionHelper::derivedKeyText(secretKey).toUtf8());
        QCOMPARE(std::get<AES::Error>(aes.decrypt(QByteArray(8, 'x'))), AES::Error::decryptionFailed);
        QCOMPARE(std::get<AES::Error>(aes.decrypt(QByteArray(32, 'x'))), AES::Error::decryptionFailed);
        // These two bytes are sealed properly and decrypt well, but they are not UTF-8, which has
        // an error value of its own.
        const QByteArray sealed = QByteArray::fromBase64(SimEndpoints::seal("\xff\xfe", secretKey).toLatin1());
        QCOMPARE(std::get<AES::Error>(aes.decrypt(sealed)), AES::Error::dataToStringFailed);
        // The key has to be 32 bytes long; 16 bytes are refused when encrypt() is called, as the
        // constructor has no way to return an error.
        const AES shortKey(QByteArray(16, 'k'));
        QCOMPARE(std::get<AES::Error>(shortKey.encrypt(QStringLiteral("x"))), AES::Error::encryptionFailed);
        const std::variant<QByteArray, AES::Error> roundTrip = aes.encrypt(QStringLiteral("text ✓"));
        QCOMPARE(std::get<QString>(aes.decrypt(std::get<QByteArray>(roundTrip))), QStringLiteral("text ✓"));
    }

    // Random damage to good envelopes, and random texts, must never crash; noise never opens.
    void malformedInputNeverCrashes()
    {
        // The fixed seed makes a failure repeatable.
        QRandomGenerator random(20260101);
        const QString valid = SimEndpoints::seal(R"({"reference":"r","event":"x"})", secretKey);
        const QByteArray bytes = QByteArray::fromBase64(valid.toLatin1());
        for (int round = 0; round < 2000; ++round) {
            QByteArray damaged = bytes;
            const int flips = 1 + int(random.bounded(4));
            for (int flip = 0; flip < flips; ++flip) {
                const int position = int(random.bounded(quint32(damaged.size())));
                // The XOR value lies between 1 and 255, never 0, so each flip changes the byte it
                // hits.
                damaged[position] = char(damaged.at(position) ^ char(1 + random.bounded(255)));
            }
            // About one round in four also cuts the bytes to a random shorter length, down to
            // none, which reaches the checks for a missing IV and for broken blocks.
            if (random.bounded(4) == 0)
                damaged.truncate(int(random.bounded(quint32(damaged.size()))));
            // A flip inside the IV may still open (to a changed first block); the rest must not crash.
            EncryptionHelper::decrypt(QString::fromLatin1(damaged.toBase64()));

            QByteArray noise(1 + int(random.bounded(200)), Qt::Uninitialized);
            for (char &c : noise)
                c = char(random.bounded(256));
            // Raw noise is mainly stopped by the Base64 step. Encoded noise gets past it, and
            // lengths such as 32 or 48 bytes reach the cipher, where the padding or the later
            // checks have to refuse them.
            QVERIFY(!EncryptionHelper::decrypt(QString::fromLatin1(noise)));
            QVERIFY(!EncryptionHelper::decrypt(QString::fromLatin1(noise.toBase64())));
        }
    }

    void utf8Validation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("plain ascii text, longer than eight") << true;
        QTest::newRow("two bytes") << QByteArray("\xc3\xa9") << true;
        QTest::newRow("three bytes") << QByteArray("\xe2\x9c\x93") << true;
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
        // C0 AF spells "/" (2F) in two bytes and E0 80 AF spells it in three. UTF-8 allows just
        // the shortest form, so both are invalid.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("overlong three") << QByteArray("\xe0\x80\xaf") << false;
        // ED A0 80 would be U+D800, half of a surrogate pair, and F4 90 80 80 would be U+110000,
        // one past the last code point.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("truncated") << QByteArray("abc\xe2\x9c") << false;
        QTest::newRow("stray continuation") << QByteArray("\x80") << false;
        QTest::newRow("invalid lead") << QByteArray("\xff") << false;
    }
    void utf8Validation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(AES::isValidUtf8(bytes), valid);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(EnvelopeTest)
#include "tst_envelope.moc"
