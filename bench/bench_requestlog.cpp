// Cost of one request-log record (redaction, details, time text, token) against the same
// record built straight with QJsonObject, both written out as compact JSON text as the
// socket sends them, in turns in the same run. Goal: the record at most 1.6 x the straight one,
// the median of the rounds' ratios. The redaction walks the details once and the token is a
// hash of a few bytes, so most of a record is the JSON both sides build and write; a record
// that walked its details again per field, or rebuilt the token's key each time, would show.
#include "BenchGoals.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/RequestLog.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int recordsPerRound = 10000;
constexpr int rounds = 21;
constexpr double goalRatio = 1.6;

const QVariantMap details { { "url", "https://api.example.test/api/v2/verification/status/abc" }, { "statusCode", 200 },
    { "method", "POST" },
    { "data", QVariantMap { { "event", "request.pending" }, { "error", false }, { "text", QString(200, 'x') } } } };

// The record's fields, filled straight from the details.
QJsonObject plainRecord(const QString &time, const QString &token)
{
    const QJsonObject info { { "time", time }, { "data", QJsonObject::fromVariantMap(details) } };
    return QJsonObject { { "client_id", clientId }, { "request_id", requestReference },
        { "data", QJsonObject { { "status_code", "KQMOB46" }, { "info", info } } }, { "source", "mobile" },
        { "token", token }, { "initiated_source", initiatedSource }, { "initiated_version", initiatedSourceVersion },
        { "screen_name", QString() }, { "platform", "ios" } };
}

} // namespace

class RequestLogBench : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetKit();
        ServiceSettings::shared().setValue(ServiceSettings::LogTokenText, "bench-token-text");
        requestReference = "bench-reference";
        clientId = "bench-client";
        secretKey = "bench-secret-key";
    }

    void recordAgainstQJsonObject()
    {
        const QString time = logTimeText();
        const QString token = RequestLog::makeToken(requestReference);
        const QJsonObject kitRecord = RequestLog::shared().makeLogRecord(requestReference, "KQMOB46", details, {});
        QJsonObject expected = plainRecord(kitRecord.value("data")["info"]["time"].toString(), token);
        QCOMPARE(kitRecord, expected); // the same record

        std::vector<double> kit;
        std::vector<double> plain;
        qsizetype written = 0;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (int index = 0; index < recordsPerRound; ++index)
                written += QJsonDocument(RequestLog::shared().makeLogRecord(requestReference, "KQMOB46", details, {}))
                               .toJson(QJsonDocument::Compact)
                               .size();
            kit.push_back(timer.nsecsElapsed() / 1e3 / recordsPerRound);
            timer.restart();
            for (int index = 0; index < recordsPerRound; ++index)
                written += QJsonDocument(plainRecord(time, token)).toJson(QJsonDocument::Compact).size();
            plain.push_back(timer.nsecsElapsed() / 1e3 / recordsPerRound);
        }
        QVERIFY(written > 0);
        const auto [range, compared, verdict] = Bench::ratioAtMost(kit, plain, goalRatio);
        qInfo("one record: request log %.2f us, straight QJsonObject %.2f us: ratio %.2fx (%.2f-%.2f), median of %d "
              "rounds' (goal at most %.1fx): %s",
            Bench::medianOf(kit), Bench::medianOf(plain), range.median, range.low, range.high, rounds, goalRatio,
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "a request-log record costs more than 1.6 x the same record built straight");
    }
};

QTEST_GUILESS_MAIN(RequestLogBench)
#include "bench_requestlog.moc"
