/*
 * Checks how a service's raw data becomes the JSON body of the final upload and how the request
 * around it is formed. service() builds a model, FinalUpload::makeBody() combines it with a
 * reference and a country, and json() writes the result, which the tests parse back and compare as
 * maps, so key order does not matter. The log copy is made from the same body. Writing on a worker
 * thread must give the same bytes as the direct call. Requests are built and inspected but not
 * sent, and the one global changed here, the access token, is put back.
 */
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/scenes/outcome/FinalUpload.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/JsonSerialization.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

// Bytes that cover every escape: quotes, back slashes, line breaks, control and high bytes.
QByteArray awkwardBytes()
{
    // The first byte is zero, so code that treated the data as a C string would see it as empty.
    QByteArray bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    return bytes;
}

// A raw value of nullopt means the service has no raw data at all, which is not the same input as
// an empty map.
ServiceModel service(const QString &key, const std::optional<QVariantMap> &raw, DocumentType type)
{
    ServiceModel model;
    model.key = key;
    model.rawDataObject = raw;
    model.verificationDocType = type;
    return model;
}

} // namespace

// The body of the final upload per service, its logged copy and the request that carries it.
class FinalUploadTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a test with its rows by the _data suffix, so the two slots have to be renamed
    // together.
    void bodyPerService_data();
    void bodyPerService();
    void proofBytesSurviveExactly_data();
    void proofBytesSurviveExactly();
    void clashingServiceKey();
    void writtenOnAWorker();
    void authorization_data();
    void authorization();
    void request_data();
    void request();
};

// Each row gives the raw input and, apart from it, the exact map expected under the service key.
// The last column is the upload method at the top level of the body, which can differ from the one
// inside the service.
void FinalUploadTest::bodyPerService_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QVariantMap>>("raw");
    // The enum travels as an int, and bodyPerService() casts it back.
    QTest::addColumn<int>("documentType");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QVariantMap>("sentService");
    QTest::addColumn<QString>("sentMethod");

    // These 79 bytes give 108 Base64 characters, more than one line of 64, so the proof contains a
    // line break that has to survive the JSON.
    const QByteArray jpeg(
        "\xff\xd8\xff\xe0 jpeg bytes of a face, long enough to wrap the Base64 line once or twice \xff\xd9");
    // Parsed JSON yields strings, so the expected proof is a QString even though the raw one is a
    // QByteArray.
    const QString face = QString::fromLatin1(ImageTools::imageProofDataUri(jpeg));
    // "allow_offline" is in the raw data but not in the expected service, so raw keys are not
    // simply copied across.
    QTest::newRow("face, captured") << "face"
                                    << std::optional<QVariantMap>(QVariantMap {
                                           { "proof", ImageTools::imageProofDataUri(jpeg) }, { "auto_capture", "1" },
                                           { "proof_upload_method", "Captured" }, { "allow_offline", "1" } })
                                    << int(DocumentType::any) << "GB"
                                    << QVariantMap { { "proof", face }, { "selected_type", "any" },
                                           { "auto_capture", "1" }, { "proof_upload_method", "Captured" },
                                           { "country", "GB" } }
                                    << "Captured";

    // The top-level method follows the main proof, "Uploaded", and not the additional one,
    // "Captured". Neither the additional method nor "name" is sent.
    QTest::newRow("document with back side")
        << "document"
        << std::optional<QVariantMap>(QVariantMap { { "proof", QByteArray("data:image/png;base64,AAAA") },
               { "additional_proof", QByteArray("data:image/png;base64,BBBB") }, { "auto_capture", "0" },
               { "additional_auto_capture", "1" }, { "proof_upload_method", "Uploaded" },
               { "proof_upload_method_additional", "Captured" }, { "name", "kept out" } })
        << int(DocumentType::passport) << "DE"
        << QVariantMap { { "proof", "data:image/png;base64,AAAA" },
               { "additional_proof", "data:image/png;base64,BBBB" }, { "selected_type", "passport" },
               { "auto_capture", "0" }, { "additional_auto_capture", "1" }, { "proof_upload_method", "Uploaded" },
               { "country", "DE" } }
        << "Uploaded";

    // An empty country leaves the "country" key out instead of sending an empty text.
    QTest::newRow("second document, picked PDF")
        << "document_two"
        << std::optional<QVariantMap>(QVariantMap { { "proof", ImageTools::documentProofDataUri("%PDF-1.4") },
               { "auto_capture", "0" }, { "proof_upload_method", "Uploaded" } })
        << int(DocumentType::drivingLicense) << ""
        << QVariantMap { { "proof", QString::fromLatin1(ImageTools::documentProofDataUri("%PDF-1.4")) },
               { "selected_type", "driving_license" }, { "auto_capture", "0" }, { "proof_upload_method", "Uploaded" } }
        << "Uploaded";

    // The proof arrives as a QString here and must be accepted like bytes. An empty upload method
    // is left out of the service but still sent as "" at the top level, and an "auto_capture"
    // given as the number 1 is dropped, where the text "1" is kept.
    QTest::newRow("address, proof kept as text")
        << "address"
        << std::optional<QVariantMap>(QVariantMap {
               { "proof", "data:image/png;base64,CCCC" }, { "proof_upload_method", "" }, { "auto_capture", 1 } })
        << int(DocumentType::utilityBill) << "FR"
        << QVariantMap { { "proof", "data:image/png;base64,CCCC" }, { "selected_type", "utility_bill" },
               { "country", "FR" } }
        << "";

    QTest::newRow("consent video")
        << "consent"
        << std::optional<QVariantMap>(QVariantMap { { "proof", ImageTools::videoProofDataUri("ftypmp42") },
               { "auto_capture", "0" }, { "proof_upload_method", "Captured" } })
        << int(DocumentType::any) << ""
        << QVariantMap { { "proof", QString::fromLatin1(ImageTools::videoProofDataUri("ftypmp42")) },
               { "selected_type", "any" }, { "auto_capture", "0" }, { "proof_upload_method", "Captured" } }
        << "Captured";

    // A body is still made without raw data. "proof" is sent as an empty text, while the absent
    // capture fields are left out.
    QTest::newRow("service without raw data")
        << "face" << std::optional<QVariantMap>() << int(DocumentType::any) << "GB"
        << QVariantMap { { "proof", "" }, { "selected_type", "any" }, { "country", "GB" } } << "";
    // clang-format on
}

// Compares whole maps, so an unexpected key fails as surely as a missing one.
void FinalUploadTest::bodyPerService()
{
    QFETCH(QString, key);
    QFETCH(std::optional<QVariantMap>, raw);
    QFETCH(int, documentType);
    QFETCH(QString, country);
    QFETCH(QVariantMap, sentService);
    QFETCH(QString, sentMethod);

    const FinalUpload::Body body
        = FinalUpload::makeBody(service(key, raw, DocumentType(documentType)), "ref-123", country);
    const std::optional<QByteArray> text = FinalUpload::json(body);
    QVERIFY(text);
    const std::optional<QVariantMap> sent = JsonSerialization::parseObject(*text);
    // Prints the written text when it does not parse, which shows where the JSON broke.
    QVERIFY2(sent, text->constData());
    // The service sits under its own key beside the fixed fields, as in {"face": {...},
    // "request_id": "ref-123", "proof_upload_method": "Captured", "source": "user"}.
    const QVariantMap expected { { key, sentService }, { "request_id", "ref-123" },
        { "proof_upload_method", sentMethod }, { "source", "user" } };
    QCOMPARE(*sent, expected);

    // The log gets the same body without the proofs.
    QVariantMap loggedService = sentService;
    // Removing a key that is not there does nothing, so rows without an additional proof need no
    // special case.
    loggedService.remove("proof");
    loggedService.remove("additional_proof");
    QVariantMap logged = expected;
    logged.insert(key, loggedService);
    QCOMPARE(FinalUpload::loggedCopy(body), logged);
    QVERIFY(JsonSerialization::data(FinalUpload::loggedCopy(body)));
}

void FinalUploadTest::proofBytesSurviveExactly_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("proof");
    QTest::newRow("image data URI, CR LF every 64") << ImageTools::imageProofDataUri(QByteArray(500, '\x7f'));
    QTest::newRow("every byte value") << awkwardBytes();
    // Each special byte has 13 plain bytes before it and 5 after, so one turns up every 19 bytes:
    // at 13, 32, 51 and so on up to 146. Taken modulo 8 those positions are 5, 0, 3, 6, 1, 4, 7
    // and 2, so a writer working in blocks of eight meets a special byte at every offset.
    QByteArray runs;
    for (const char special : { '\x00', '\x1f', ' ', '"', '\\', '\x7f', '\x80', '\xff' })
        runs += QByteArray(13, 'A') + special + QByteArray(5, 'B');
    QTest::newRow("escapes inside long plain runs") << runs;
    QTest::newRow("empty") << QByteArray();
    // clang-format on
}

// Checks the proof twice, first as held in the body and then after writing and parsing. The same
// bytes go into both proof fields, so neither can be handled differently.
void FinalUploadTest::proofBytesSurviveExactly()
{
    QFETCH(QByteArray, proof);
    const FinalUpload::Body body = FinalUpload::makeBody(
        service("document", QVariantMap { { "proof", proof }, { "additional_proof", proof } }, DocumentType::idCard),
        "ref", "");
    QCOMPARE(body.proof, proof);
    const std::optional<QVariantMap> sent = JsonSerialization::parseObject(FinalUpload::json(body).value());
    QVERIFY(sent);
    const QVariantMap document = sent->value("document").toMap();
    // Each byte stands for the character with the same number, so 0xff is sent as U+00FF and
    // toLatin1() turns it back into 0xff. Reading the bytes as UTF-8 would lose high bytes that do
    // not form valid sequences.
    QCOMPARE(document.value("proof").toString().toLatin1(), proof);
    QCOMPARE(document.value("additional_proof").toString().toLatin1(), proof);
}

// The service key shares the top level with fixed fields such as "source". A key equal to one of
// them would put two values under one name, so json() gives nothing, and it does the same for an
// empty key.
void FinalUploadTest::clashingServiceKey()
{
    FinalUpload::Body body;
    body.serviceKey = "source";
    QVERIFY(!FinalUpload::json(body));
    body.serviceKey.clear();
    QVERIFY(!FinalUpload::json(body));
}

void FinalUploadTest::writtenOnAWorker()
{
    // The proof is 256,000 bytes, every byte value a thousand times over, so the worker has real
    // escaping to do.
    const FinalUpload::Body body = FinalUpload::makeBody(
        service("document", QVariantMap { { "proof", awkwardBytes().repeated(1000) } }, DocumentType::idCard), "ref",
        "gb");
    QThread *main = QThread::currentThread();
    QThread *ranOn = nullptr;
    std::optional<QByteArray> written;
    int completions = 0;
    // Stands for the screen that waits for the body; destroying it plays the part of the screen
    // closing.
    auto context = std::make_unique<QObject>();
    FinalUpload::jsonInBackground(body, context.get(), [&](std::optional<QByteArray> json) {
        ranOn = QThread::currentThread();
        written = std::move(json);
        ++completions;
    });
    // Waiting this way keeps the event loop running, which the callback needs to reach this
    // thread.
    QVERIFY(QTest::qWaitFor([&] { return completions == 1; }, 5000));
    QCOMPARE(ranOn, main);
    // The worker must produce the same bytes as the direct call.
    QCOMPARE(written, FinalUpload::json(body));

    // A body written for a screen that has gone is dropped.
    FinalUpload::jsonInBackground(body, context.get(), [&](std::optional<QByteArray>) { ++completions; });
    // The context goes before the event loop runs again, so the callback cannot have been
    // delivered yet.
    context.reset();
    // Gives a late callback time to arrive. The count must stay at 1, from the first write.
    QTest::qWait(200);
    QCOMPARE(completions, 1);

    // A body that cannot be written arrives as nothing.
    FinalUpload::Body clashing;
    clashing.serviceKey = "source";
    bool empty = false;
    // With no context object the callback must still arrive, here with an empty optional because
    // the key clashes.
    FinalUpload::jsonInBackground(clashing, nullptr, [&](std::optional<QByteArray> json) { empty = !json; });
    QVERIFY(QTest::qWaitFor([&] { return empty; }, 5000));
}

// Basic needs both values and encodes them as "client:s3cret" in Base64. If either is empty, the
// access token is sent as Bearer instead.
void FinalUploadTest::authorization_data()
{
    // clang-format off
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("client and secret") << "client"
                                       << "s3cret" << QByteArray("Basic " + QByteArray("client:s3cret").toBase64());
    QTest::newRow("client without secret") << "client"
                                           << "" << QByteArray("Bearer token-abc");
    QTest::newRow("no client") << ""
                               << "s3cret" << QByteArray("Bearer token-abc");
    // clang-format on
}

void FinalUploadTest::authorization()
{
    QFETCH(QString, client);
    QFETCH(QString, secret);
    QFETCH(QByteArray, header);
    const QString savedToken = accessToken;
    accessToken = "token-abc";
    const std::optional<HttpRequest> request
        = FinalUpload::request("https://api.example.test/", CallApi::authorizationHeader(client, secret), "{}");
    // Restored before the checks, because a failing check returns at once and would leave the test
    // token in the global for later tests.
    accessToken = savedToken;
    QVERIFY(request);
    QCOMPARE(request->header("Authorization"), header);
}

void FinalUploadTest::request_data()
{
    // clang-format off
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https root") << "https://api.example.test/v2/" << true;
    QTest::newRow("loopback") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("other scheme") << "file:///etc/passwd" << false;
    // clang-format on
}

void FinalUploadTest::request()
{
    QFETCH(QString, root);
    QFETCH(bool, usable);
    const std::optional<HttpRequest> request = FinalUpload::request(root, "Bearer x", "{\"a\":1}");
    QCOMPARE(bool(request), usable);
    // Rows with an unusable root end here, as there is no request to look into.
    if (!request)
        return;
    QCOMPARE(request->method, QByteArray("POST"));
    // The root is used as the whole address, with nothing added to it.
    QCOMPARE(request->url, QUrl(root));
    QCOMPARE(request->header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request->body, QByteArray("{\"a\":1}"));
    QCOMPARE(request->effectiveTimeoutSeconds(), 60.0);
}

// A core application is enough: it supplies the event loop that the background writing needs, and
// no window is opened.
QTEST_GUILESS_MAIN(FinalUploadTest)
#include "tst_finalupload.moc"
