// Cost of the kit's side of the sockets: building, framing and writing request-log records on
// the main socket, and framing a 1 MB camera frame on the frame-server socket. The client is
// the in-process fake, so the figures are the kit's work without the network.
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

using namespace NimbraPro;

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

    // 10,000 records logged on an open main socket: record, token, JSON, frame, write.
    void tenThousandLogRecordsOpen()
    {
        FakeWebSocketClient::Factory factory;
        openMainSocket(factory);
        const QVariantMap details { { "url", "https://api.example.test/api/v2/verification/status/abc" },
            { "statusCode", 200 }, { "data", QString(200, QLatin1Char('x')) } };
        QBENCHMARK
        {
            factory.last()->clearWrittenTexts();
            for (int index = 0; index < 10000; ++index)
                RequestLog::shared().sendLog("KQMOB46", details);
        }
        QCOMPARE(factory.last()->writtenTexts().size(), 10000);
    }

    // The records alone, handed to no transport: the request log's share of the figure above.
    void tenThousandLogRecordsBuiltOnly()
    {
        const QVariantMap details { { "url", "https://api.example.test/api/v2/verification/status/abc" },
            { "statusCode", 200 }, { "data", QString(200, QLatin1Char('x')) } };
        int handed = 0;
        RequestLog::shared().setTransport([&handed](const QJsonObject &) { ++handed; });
        QBENCHMARK
        {
            for (int index = 0; index < 10000; ++index)
                RequestLog::shared().sendLog("KQMOB46", details);
        }
        RequestLog::shared().setTransport(nullptr);
        QVERIFY(handed >= 10000);
    }

    // The same records logged before the connection opens, then flushed in order.
    void tenThousandLogRecordsQueuedThenFlushed()
    {
        const QVariantMap details { { "url", "https://api.example.test/api/v2/verification/status/abc" },
            { "statusCode", 200 }, { "data", QString(200, QLatin1Char('x')) } };
        QBENCHMARK
        {
            FakeWebSocketClient::Factory factory;
            resetKit();
            SocketHelper::shared(); // the request log's transport from here on
            for (int index = 0; index < 10000; ++index)
                RequestLog::shared().sendLog("KQMOB46", details);
            openMainSocket(factory);
            QCOMPARE(factory.last()->writtenTexts().size(), 10001); // "40/," and the records
        }
    }

    // Framing one 1 MB frame record and writing it. Frames go only once the person has
    // consented, so consent is given first, as the consent screen does when the service
    // accepts it.
    void oneMegabyteFrame()
    {
        FakeWebSocketClient::Factory factory;
        SocketManagerNSServer &frames = SocketManagerNSServer::shared();
        frames.connect();
        factory.last()->open();
        QVERIFY(frames.isConnected);
        isConsentGiven = true;
        const QVariantMap record = frameRecord();
        QBENCHMARK
        {
            factory.last()->clearWrittenTexts();
            frames.emitCaptureFrame(record);
        }
        QCOMPARE(factory.last()->writtenTexts().size(), 1);
        QVERIFY(factory.last()->writtenTexts().first().size() > 1000000);
    }

    // The floor any text frame of that record pays: the kit's JSON writer, then decoding the
    // UTF-8 into the text the client takes.
    void oneMegabyteFrameSerialiserOnly()
    {
        const QVariantMap record = frameRecord();
        QString text;
        QBENCHMARK
        {
            text = QString::fromUtf8(JsonSerialization::data(record).value_or(QByteArray()));
        }
        QVERIFY(text.size() > 1000000);
    }

    // For comparison: the same through a Qt JSON document.
    void oneMegabyteFrameThroughJsonDocument()
    {
        const QVariantMap record = frameRecord();
        QString text;
        QBENCHMARK
        {
            text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
        }
        QVERIFY(text.size() > 1000000);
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
