/*
 * Checks the JSON messages of automatic frame capture on their way out and back. An image goes
 * through prepareFrame, which yields wrapped base64 and a pixel size, and that text goes with a
 * FrameContext into frameMessage or frameMessageText. Replies come back through parseReply, and
 * faceFillsLargeOval judges a face size against the frame. The functions are called directly, with
 * no window, clock or connection, so the tests share no state and can run in any order.
 */
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/scenes/capture/AutoCaptureMessages.h"

#include <QJsonDocument>
#include <QPainter>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::AutoCaptureMessages;

class TestAutoCaptureMessages : public QObject
{
    Q_OBJECT

private slots:
    // Compares the serialized bytes rather than the object, which pins key order, escaping and
    // value types together. The country goes in as PK and comes out as pk, the index 0 is sent as
    // the text "0", and return_frame is a real boolean.
    void frameMessageIsByteExact()
    {
        // Has the shape of wrapped base64: a full line of 64 characters, CRLF, then a shorter last
        // line. The line break has to survive into the JSON as an escaped \r\n.
        const QString frame = QString(64, QLatin1Char('A')) + QStringLiteral("\r\n") + QString(10, QLatin1Char('B'));
        FrameContext context;
        context.reference = QStringLiteral("REF-42");
        context.integrityConstant = QStringLiteral("abcdefghijklmnopqrstuvwxy");
        context.index = 0;
        context.supportedTypes = { QStringLiteral("id_card"), QStringLiteral("passport") };
        context.countryCode = QStringLiteral("PK");
        context.currentTime = QStringLiteral("2026-01-01 00:00:00.123");
        const QByteArray expected = "{\"country\":\"pk\",\"current_time\":\"2026-01-01 00:00:00.123\","
                                    "\"frame\":\""
            + QByteArray(64, 'A') + "\\r\\n" + QByteArray(10, 'B')
            + "\",\"index\":\"0\",\"proof_name\":\"proof\",\"reference\":\"REF-42\",\"return_frame\":false,"
              "\"sdk_version\":\"1.0.0\",\"source\":\"SDK\",\"supported_types\":[\"id_card\",\"passport\"],"
              "\"token\":\"3f0019997918bd1ff93e6f5ac98484064d20e7c93cf975d44b8d33ae046c5231\"}";
        QCOMPARE(frameMessageText(frame, context), expected);
    }

    // An empty frame still yields a complete message with a token. The country and the supported
    // types are left unset here: the country must then be empty text and the types still an array,
    // so the keys keep their kinds.
    void frameWithoutJpegHashesReferenceAndConstantOnly()
    {
        FrameContext context;
        context.reference = QStringLiteral("REF-42");
        context.integrityConstant = QStringLiteral("abcdefghijklmnopqrstuvwxy");
        context.index = 7;
        const QJsonObject message = frameMessage(QString(), context);
        QCOMPARE(message.value(QStringLiteral("frame")).toString(), QString());
        QCOMPARE(message.value(QStringLiteral("token")).toString(),
            QStringLiteral("aabec674cf185b425d4b276031792260bd86a881ee4fb32a6fbc62a1f573eb29"));
        QCOMPARE(message.value(QStringLiteral("index")).toString(), QStringLiteral("7"));
        QCOMPARE(message.value(QStringLiteral("country")).toString(), QString());
        QVERIFY(message.value(QStringLiteral("supported_types")).isArray());
        QVERIFY(message.value(QStringLiteral("return_frame")).isBool());
    }

    // The size reported with a frame must be that of the encoded pixels. With a device pixel ratio
    // of 3 the logical size would be 107 by 69, while the JPEG is 321 by 207.
    void preparedFrameCarriesThePixelSizeOfTheJpegSent()
    {
        QImage image(321, 207, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // The temporary painter is destroyed at the end of this statement, so painting has
        // finished before the image is changed or read again.
        QPainter(&image).fillRect(40, 40, 100, 60, Qt::yellow);
        image.setDevicePixelRatio(3);
        const std::optional<PreparedFrame> prepared = prepareFrame(image);
        QVERIFY(prepared);
        QCOMPARE(prepared->pixelWidth, 321);
        QCOMPARE(prepared->pixelHeight, 207);
        const QStringList lines = prepared->base64.split(QStringLiteral("\r\n"));
        // Guarantees that the loop below has at least two full lines to check. The last line is
        // left out of it because it holds the remainder and may be shorter than 64.
        QVERIFY(lines.size() > 2);
        for (qsizetype index = 0; index + 1 < lines.size(); ++index)
            QCOMPARE(lines.at(index).size(), 64);
        const std::optional<QByteArray> jpeg = ImageTools::fromBase64(prepared->base64);
        QVERIFY(jpeg);
        // A JPEG stream starts with these two bytes, so this confirms the format before the size
        // is read back from the decoded image.
        QVERIFY(jpeg->startsWith("\xFF\xD8"));
        QCOMPARE(ImageTools::imageFromData(*jpeg).size(), QSize(321, 207));
        QVERIFY(!prepareFrame(QImage()));
    }

    void frameServerRecord()
    {
        // The namespace is needed: inside the class the plain name would find this test slot
        // instead of the function under test.
        const QJsonObject record = AutoCaptureMessages::frameServerRecord(
            QStringLiteral("REF"), QStringLiteral("document_two"), QStringLiteral("QUJD"));
        QCOMPARE(QJsonDocument(record).toJson(QJsonDocument::Compact),
            QByteArray("{\"frame\":\"QUJD\",\"request_id\":\"REF\",\"service_name\":\"document_two\"}"));
    }

    // Each row gives a reply text and what parseReply makes of it. Where parsed is false the
    // remaining columns are fillers, since replies() returns before fetching them.
    void replies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("result");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<int>("faceWidth"); // -1: none
        // clang-format off
        QTest::newRow("not json") << "result" << false << false << 0.0 << "" << "" << -1;
        // Valid JSON is not enough: the top level must be an object.
        QTest::newRow("array") << "[true]" << false << false << 0.0 << "" << "" << -1;
        QTest::newRow("only result false") << "{\"result\":false}" << true << false << 0.0 << "" << "" << -1;
        // Only a JSON boolean counts as a result. The text "true" leaves it false, yet the reply
        // is still parsed.
        QTest::newRow("result as text") << "{\"result\":\"true\"}" << true << false << 0.0 << "" << "" << -1;
        QTest::newRow("confidence") << "{\"result\":true,\"clear_conf\":\"0.87\"}" << true << true << 0.87 << "" << "" << -1;
        // The confidence arrives as text, and text that is no number gives 0.0 without spoiling
        // the rest of the reply.
        QTest::newRow("confidence not a number") << "{\"result\":true,\"clear_conf\":\"high\"}" << true << true << 0.0 << "" << "" << -1;
        // With both texts present message wins over error_msg, which is used alone in the next
        // row. The error key is kept apart from either.
        QTest::newRow("message first") << "{\"message\":\"m\",\"error_msg\":\"e\",\"error_key\":\"hold_still\"}" << true << false << 0.0 << "m" << "hold_still" << -1;
        QTest::newRow("error message") << "{\"error_msg\":\"e\"}" << true << false << 0.0 << "e" << "" << -1;
        // The face width is the third of four integers, here 810. Three entries, or a fraction
        // among them, give no width, as the next two rows show.
        QTest::newRow("face points") << "{\"result\":true,\"face_points\":[1,2,810,710]}" << true << true << 0.0 << "" << "" << 810;
        QTest::newRow("face points short") << "{\"face_points\":[1,2,810]}" << true << false << 0.0 << "" << "" << -1;
        QTest::newRow("face points not integers") << "{\"face_points\":[1,2,8.5,7]}" << true << false << 0.0 << "" << "" << -1;
        // clang-format on
    }

    void replies()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        const std::optional<Reply> reply = parseReply(text);
        QCOMPARE(reply.has_value(), parsed);
        // A rejected text has no Reply to look into, so the row ends here.
        if (!reply)
            return;
        QFETCH(bool, result);
        QFETCH(double, confidence);
        QFETCH(QString, message);
        QFETCH(QString, errorKey);
        QFETCH(int, faceWidth);
        QCOMPARE(reply->result, result);
        QCOMPARE(reply->confidence(), confidence);
        QCOMPARE(reply->resultMessage(), message);
        QCOMPARE(reply->errorKey, errorKey);
        QCOMPARE(reply->faceWidth.value_or(-1), faceWidth);
    }

    // Both sides must exceed their limit: width above 80 percent of the frame and height above 70.
    // So 810 by 710 in a frame of 1000 passes, while 900 by 700 fails on height and 800 by 900 on
    // width.
    void faceSize_data()
    {
        QTest::addColumn<int>("faceWidth");
        QTest::addColumn<int>("faceHeight");
        QTest::addColumn<int>("frameWidth");
        QTest::addColumn<int>("frameHeight");
        QTest::addColumn<bool>("fills");
        // clang-format off
        QTest::newRow("height 70 percent") << 900 << 700 << 1000 << 1000 << false;
        QTest::newRow("fills") << 810 << 710 << 1000 << 1000 << true;
        QTest::newRow("width 80 percent") << 800 << 900 << 1000 << 1000 << false;
        // 81.09 and 71.09 percent become 81 and 71 when truncated, still above both limits.
        QTest::newRow("percent truncated") << 8109 << 7109 << 10000 << 10000 << true;
        // A frame without width or height allows no percentage, and the answer must be a plain
        // false.
        QTest::newRow("no frame width") << 810 << 710 << 0 << 1000 << false;
        QTest::newRow("no frame height") << 810 << 710 << 1000 << 0 << false;
        // clang-format on
    }

    void faceSize()
    {
        QFETCH(int, faceWidth);
        QFETCH(int, faceHeight);
        QFETCH(int, frameWidth);
        QFETCH(int, frameHeight);
        QFETCH(bool, fills);
        QCOMPARE(faceFillsLargeOval(faceWidth, faceHeight, frameWidth, frameHeight), fills);
    }
};

QTEST_MAIN(TestAutoCaptureMessages)
#include "tst_autocapturemessages.moc"
