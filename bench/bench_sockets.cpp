// Cost of the kit's side of the sockets: building, framing and writing request-log records on
// the main socket, and framing a 1 MB camera frame on the frame-server socket. The client is
// the in-process fake, so the figures are the kit's work without the network. Each figure is
// taken in turns with its reference, on the thread's CPU time, and judged on the median of the
// rounds' ratios. Goals:
// - 10,000 records on an open socket at most 3 x the same records built and written out as
//   compact JSON text by a transport of the bench's own (the floor of any socket's text; 1.8 x
//   on two quiet cores, 2.3 x beside busy loops: the framing into a text and the write move
//   more memory): a copy of the written texts per record, or anything quadratic in the
//   records, would show;
// - the same records logged before the connection opens, then flushed in order, at most 1.6 x
//   logging them on an open socket: waiting in the queue costs a move, and a flush that shifted
//   the queue for every text it sent (quadratic in the records) would show;
// - framing and writing a 1 MB frame at most 1.0 x the same record written through a Qt JSON
//   document and decoded into a text (what a host would use instead): a second pass over the
//   megabyte would show. The floor any text frame of it pays (the kit's JSON writer, then the
//   UTF-8 decoded) is printed beside it, with no goal.
#include "BenchGoals.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/JsonSerialization.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketManagerNSServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>
#include <ctime>
#include <functional>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int recordRounds = 15;
constexpr int frameRounds = 41;
constexpr int records = 10000;
constexpr double goalOpenRatio = 3.0;
constexpr double goalQueuedRatio = 1.6;
constexpr double goalFrameRatio = 1.0;

const QVariantMap logDetails { { "url", "https://api.example.test/api/v2/verification/status/abc" },
    { "statusCode", 200 }, { "data", QString(200, QLatin1Char('x')) } };

// One line of a goal: both sides, the ratio's median and range, the verdict.
Bench::Verdict judge(const char *what, const char *referenceName, const std::vector<double> &work,
    const std::vector<double> &reference, double goal)
{
    const auto [range, compared, verdict] = Bench::ratioAtMost(work, reference, goal);
    qInfo("%s: %.2f ms; %s (reference) %.2f ms; %.2f x (%.2f-%.2f), median of %d rounds' ratios (goal at most "
          "%.1f x): %s",
        what, Bench::medianOf(work), referenceName, Bench::medianOf(reference), range.median, range.low, range.high,
        compared, goal, Bench::text(verdict));
    return verdict;
}

} // namespace

class SocketsBench : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Scheduler::install(&m_scheduler);
        resetKit();
        RequestLog::shared().reset();
        ServiceSettings::shared().setValue(ServiceSettings::MainSocketHost, "ws://127.0.0.1:9");
        ServiceSettings::shared().setValue(ServiceSettings::FrameServerHost, "ws://127.0.0.1:9");
        requestReference = "bench-reference";
        clientId = "bench-client";
    }

    void cleanup()
    {
        resetKit();
        RequestLog::shared().reset();
        ServiceSettings::shared().resetToDefaults();
        Scheduler::install(nullptr);
    }

    // 10,000 records logged on an open main socket (record, token, JSON, frame, write), in turns
    // with the records built and written out as JSON text.
    void logRecordsOpenAgainstBuiltOnly()
    {
        FakeWebSocketClient::Factory factory;
        openMainSocket(factory);
        qsizetype written = 0;
        std::vector<double> open;
        std::vector<double> built;
        for (int round = 0; round < recordRounds; ++round) {
            // As the socket helper hands records on once it is the transport.
            RequestLog::shared().setTransport(
                [](const QJsonObject &record) { SocketHelper::shared().sendLogRecord(record); });
            factory.last()->clearWrittenTexts();
            open.push_back(Bench::threadCpuMsOf([] {
                for (int index = 0; index < records; ++index)
                    RequestLog::shared().sendLog("KQMOB46", logDetails);
            }));
            QCOMPARE(factory.last()->writtenTexts().size(), records);
            RequestLog::shared().setTransport([&written](const QJsonObject &record) {
                written += QJsonDocument(record).toJson(QJsonDocument::Compact).size();
            });
            built.push_back(Bench::threadCpuMsOf([] {
                for (int index = 0; index < records; ++index)
                    RequestLog::shared().sendLog("KQMOB46", logDetails);
            }));
        }
        RequestLog::shared().setTransport(nullptr);
        QVERIFY(written > qsizetype(records) * recordRounds * 200);
        const Bench::Verdict verdict = judge("10,000 records on an open main socket",
            "the records built and written as JSON", open, built, goalOpenRatio);
        QVERIFY2(Bench::met(verdict), "sending the records costs more than 3 x writing them as JSON");
    }

    // The same records logged before the connection opens, then flushed in order, in turns with
    // logging them on an open socket.
    void logRecordsQueuedAgainstOpen()
    {
        std::vector<double> queued;
        std::vector<double> open;
        for (int round = 0; round < recordRounds; ++round) {
            {
                FakeWebSocketClient::Factory factory;
                resetKit();
                SocketHelper::shared(); // the request log's transport from here on
                queued.push_back(Bench::threadCpuMsOf([&] {
                    for (int index = 0; index < records; ++index)
                        RequestLog::shared().sendLog("KQMOB46", logDetails);
                    openMainSocket(factory);
                }));
                QCOMPARE(factory.last()->writtenTexts().size(), records + 1); // "40/," and the records
            }
            {
                FakeWebSocketClient::Factory factory;
                resetKit();
                openMainSocket(factory);
                factory.last()->clearWrittenTexts();
                open.push_back(Bench::threadCpuMsOf([] {
                    for (int index = 0; index < records; ++index)
                        RequestLog::shared().sendLog("KQMOB46", logDetails);
                }));
                QCOMPARE(factory.last()->writtenTexts().size(), records);
            }
        }
        const Bench::Verdict verdict = judge("10,000 records queued, then flushed as the main socket opens",
            "the same on an open socket", queued, open, goalQueuedRatio);
        QVERIFY2(Bench::met(verdict), "queueing and flushing the records costs more than 1.6 x sending them");
    }

    // Framing one 1 MB frame record and writing it, in turns with the same record through a Qt
    // JSON document, and the floor any text frame of that record pays: the kit's JSON writer,
    // then decoding the UTF-8 into the text the client takes. Frames go only once the person has consented, so consent is given first, as the
    // consent screen does when the service accepts it.
    void oneMegabyteFrameAgainstJsonDocument()
    {
        FakeWebSocketClient::Factory factory;
        SocketManagerNSServer &frames = SocketManagerNSServer::shared();
        frames.connect();
        factory.last()->open();
        QVERIFY(frames.isConnected);
        isConsentGiven = true;
        const QVariantMap record = frameRecord();
        std::vector<double> framed;
        std::vector<double> serialised;
        std::vector<double> jsonDocument;
        QString text;
        for (int round = 0; round < frameRounds; ++round) {
            factory.last()->clearWrittenTexts();
            framed.push_back(Bench::threadCpuMsOf([&] { frames.emitCaptureFrame(record); }));
            QCOMPARE(factory.last()->writtenTexts().size(), 1);
            QVERIFY(factory.last()->writtenTexts().first().size() > 1000000);
            factory.last()->clearWrittenTexts();
            serialised.push_back(Bench::threadCpuMsOf(
                [&] { text = QString::fromUtf8(JsonSerialization::data(record).value_or(QByteArray())); }));
            QVERIFY(text.size() > 1000000);
            text.clear();
            jsonDocument.push_back(Bench::threadCpuMsOf([&] {
                text = QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
            }));
            QVERIFY(text.size() > 1000000);
            text.clear();
        }
        qInfo("the floor of the same 1 MB record's text, the kit's JSON writer and UTF-8 decoding (no goal): %.2f ms; "
              "the frame %.1f x that",
            Bench::medianOf(serialised), Bench::medianOf(Bench::perRound(framed, serialised)));
        const Bench::Verdict verdict = judge("a 1 MB frame framed and written", "the record through a Qt JSON document",
            framed, jsonDocument, goalFrameRatio);
        QVERIFY2(Bench::met(verdict), "framing a frame costs more than writing it through a Qt JSON document");
    }

private:
    void openMainSocket(FakeWebSocketClient::Factory &factory)
    {
        SocketHelper::shared().connect();
        factory.last()->open();
        factory.last()->receive("0{\"sid\":\"bench\"}");
        m_scheduler.advance(0.3);
    }

    static QVariantMap frameRecord()
    {
        QByteArray bytes(768 * 1024, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->generate());
        return { { "request_id", "bench-reference" }, { "service_name", "document" },
            { "frame", QString::fromLatin1(bytes.toBase64()) } };
    }

    VirtualScheduler m_scheduler;
};

QTEST_GUILESS_MAIN(SocketsBench)
#include "bench_sockets.moc"
