#include "NimbraPro/platform/QtHttpClient.h"
#include "simulator/OCRScenarios.h"
#include "simulator/StatefulVerification.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;
using NimbraPro::Sim::StatefulVerification;

namespace {

// Posts a JSON body to the simulator's root with the kit's client and waits for the reply.
HttpResponse postToRoot(const Sim::Simulator &simulator, const QJsonObject &body)
{
    QtHttpClient client;
    HttpRequest request("POST", simulator.url(QStringLiteral("/")));
    request.setJsonBody(QJsonDocument(body));
    std::optional<HttpResponse> result;
    client.send(request, [&result](const HttpResponse &response) { result = response; });
    Testing::waitUntil([&result] { return result.has_value(); });
    return result.value_or(HttpResponse::failure(HttpResponse::Error::Other, "no reply in time"));
}

} // namespace

// What the stateful verification makes of the proofs in an upload.
class StatefulVerificationTest : public QObject
{
    Q_OBJECT

private slots:
    void proofKinds_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("dataUri");
        QTest::addColumn<QString>("kind");
        const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'x');
        const QByteArray pdf = "%PDF-1.7\n" + QByteArray(100, 'p');
        const QByteArray mp4 = QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(100, 'm');
        QByteArray wrapped = jpeg.toBase64();
        wrapped.insert(64, "\r\n");
        QTest::newRow("jpeg") << "data:image/png;base64," + jpeg.toBase64() << "jpeg";
        QTest::newRow("jpeg, lines") << "data:image/png;base64," + wrapped << "jpeg";
        QTest::newRow("pdf") << "data:application/pdf;base64," + pdf.toBase64() << "pdf";
        QTest::newRow("mp4") << "data:video/mp4;base64," + mp4.toBase64() << "mp4";
        QTest::newRow("pdf under the image prefix") << "data:image/png;base64," + pdf.toBase64() << "";
        QTest::newRow("not Base64") << QByteArray("data:image/png;base64,@@@@") << "";
        QTest::newRow("no data URI") << jpeg.toBase64() << "";
        QTest::newRow("empty") << QByteArray() << "";
        // clang-format on
    }

    void proofKinds()
    {
        QFETCH(QByteArray, dataUri);
        QFETCH(QString, kind);
        QCOMPARE(StatefulVerification::proofKind(dataUri), kind);
    }

    // The checked OCR data goes to the same root as the uploads but is no upload: it gets the
    // service's OCR reply and is not held against the proofs.
    void ocrSubmissionIsNoUpload()
    {
        Sim::Simulator simulator;
        QVERIFY(simulator.start());
        Sim::ServiceEndpoints endpoints(simulator);
        StatefulVerification verification(simulator, endpoints);
        Sim::OCRScenarios::scriptSubmission(endpoints, Sim::OCRScenarios::SubmissionReply::Accepted);

        const QJsonObject submission { { "request_id", "enc-1" }, { "source", "user" },
            { "document", QJsonObject { { "document_number", "X1234567" } } } };
        const HttpResponse reply = postToRoot(simulator, submission);
        QCOMPARE(reply.statusCode, 200);
        QCOMPARE(QJsonDocument::fromJson(reply.body).object().value("error").toBool(true), false);
        QVERIFY(verification.uploads().isEmpty());
        QCOMPARE(endpoints.ocrSubmissions().size(), 1);

        // An upload of the same service is still checked for its proof.
        const QJsonObject upload { { "request_id", "enc-1" }, { "source", "user" },
            { "document", QJsonObject { { "proof", "data:image/png;base64,AAAA" } } } };
        QCOMPARE(postToRoot(simulator, upload).statusCode, 400);
        QCOMPARE(verification.uploads("document").size(), 1);
    }
};

QTEST_MAIN(StatefulVerificationTest)
#include "tst_statefulverification.moc"
