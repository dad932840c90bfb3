// Reading JSON through simdjson against the kit's own hand-written readers as they were (kept
// in JsonReaderReference.h for this comparison alone), side by side in one run, alternating:
// - a sealed reply of 13 MB through the generic reader, its one top-level text kept as bytes:
//   with "/" as it stands and with "/" escaped as "\/" (as some JSON writers send it);
// - a 4,000-question questionnaire reply through the strict record reader as the kit reads one
//   (its UTF-8 checked first), every value read by its kind (texts into QString, whole numbers,
//   Booleans, nulls), or checked and dropped.
// Thread CPU time, median of the rounds; the verdict on the median of the rounds' ratios. Goal:
// the sealed replies at most 1.0x the reference;
// the questionnaire reply read value by value no slower than the reference, which is within
// 1.05x: most of that walk is building the texts, which both readers do alike, and on a quiet
// machine the two come out equal to within 5% from one process to the next (0.92x to 1.01x).
// The bench fails when a goal is missed. The walk that checks and drops every value reads
// nothing the kit keeps and is printed for information.
#include "BenchGoals.h"
#include "JsonReaderReference.h"

#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/JsonRecordReader.h"
#include "NimbraPro/server/JsonSerialization.h"

#include "simulator/QuestionnaireFixtures.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <functional>
#include <type_traits>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int rounds = 31;

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A sealed reply as the service sends it: the Base64 of the ciphertext under "e_data".
QByteArray makeSealedReply(bool escapedSlashes)
{
    QByteArray cipher(9800 * 1000, Qt::Uninitialized);
    QRandomGenerator random(13);
    for (char &byte : cipher)
        byte = char(random.bounded(256));
    QByteArray text = cipher.toBase64();
    if (escapedSlashes)
        text.replace("/", "\\/");
    return "{\"status\":200,\"e_data\":\"" + text + "\",\"message\":\"Succesfully responce recieved\"}";
}

// Every value read by its kind, with the typed readers the records use.
template<class Reader> bool walk(Reader &reader)
{
    using Token = typename Reader::Token;
    switch (reader.peek()) {
    case Token::Object:
        return reader.readObject([&reader](QByteArrayView) { return walk(reader); });
    case Token::Array:
        return reader.readArray([&reader](qsizetype) { return walk(reader); });
    case Token::String: {
        QString text;
        return reader.readRequiredString(text);
    }
    case Token::Number: {
        std::optional<qint64> number;
        return reader.readInteger(number);
    }
    case Token::True:
    case Token::False: {
        std::optional<bool> flag;
        return reader.readBool(flag);
    }
    case Token::Null:
        return reader.takeNull();
    case Token::Invalid:
        break;
    }
    return false;
}

// As the kit reads a questionnaire reply (EDDAPIDataModel::fromJson): the UTF-8 checked, then
// the records read.
template<class Reader> bool isValidUtf8(const QByteArray &bytes)
{
    if constexpr (std::is_same_v<Reader, JsonRecordReader>)
        return JsonSerialization::isValidUtf8(bytes);
    else
        return Reference::isValidUtf8(bytes);
}

template<class Reader> bool walkWhole(const QByteArray &bytes)
{
    if (!isValidUtf8<Reader>(bytes))
        return false;
    Reader reader(bytes);
    return walk(reader) && reader.atEnd();
}

template<class Reader> bool skipWhole(const QByteArray &bytes)
{
    if (!isValidUtf8<Reader>(bytes))
        return false;
    Reader reader(bytes);
    return reader.skipValue() && reader.atEnd();
}

constexpr double goalRatio = 1.0;
constexpr double evenGoalRatio = 1.05;

// A goal row fails the bench when it is missed (an even row: when the library is slower than
// the reference by more than the runs vary); an information row only prints its figure.
enum class Row { goal, even, information };

void report(const char *what, const std::vector<double> &libraryMs, const std::vector<double> &referenceMs, Row row)
{
    const double library = medianMs(libraryMs);
    const double reference = medianMs(referenceMs);
    const std::vector<double> ratios = Bench::perRound(libraryMs, referenceMs);
    const double ratio = Bench::medianOf(ratios);
    if (row == Row::information) {
        qInfo("%s: simdjson %.2f ms, the kit's own reader %.2f ms: ratio %.2fx (for information, no goal)", what,
            library, reference, ratio);
        return;
    }
    const double goal = row == Row::even ? evenGoalRatio : goalRatio;
    const Bench::Verdict verdict = Bench::medianAtMost(ratios, goal);
    qInfo("%s: simdjson %.2f ms, the kit's own reader %.2f ms: ratio %.2fx, median of the rounds' (goal at most "
          "%.2fx): %s",
        what, library, reference, ratio, goal, Bench::text(verdict));
    QVERIFY2(Bench::met(verdict), "the library reads slower than the kit's own reader did");
}

} // namespace

class JsonReadingBench : public QObject
{
    Q_OBJECT

private slots:
    void sealedReply_data()
    {
        QTest::addColumn<bool>("escapedSlashes");
        QTest::newRow("13 MB sealed reply") << false;
        QTest::newRow("13 MB sealed reply, slashes escaped") << true;
    }
    void sealedReply()
    {
        QFETCH(bool, escapedSlashes);
        const QByteArray reply = makeSealedReply(escapedSlashes);
        const QLatin1StringView key("e_data");
        const std::optional<QVariant> library = JsonSerialization::parse(reply, key);
        QVERIFY(library);
        QCOMPARE(library, Reference::parse(reply, key));
        QVERIFY(library->toMap().value("e_data").toByteArray().size() > 13 * 1000 * 1000);

        std::vector<double> libraryMs;
        std::vector<double> referenceMs;
        for (int round = 0; round < rounds; ++round) {
            libraryMs.push_back(Bench::threadCpuMsOf([&] {
                if (!JsonSerialization::parse(reply, key))
                    qFatal("the reply did not read");
            }));
            referenceMs.push_back(Bench::threadCpuMsOf([&] {
                if (!Reference::parse(reply, key))
                    qFatal("the reply did not read");
            }));
        }
        report(QTest::currentDataTag(), libraryMs, referenceMs, Row::goal);
    }

    void questionnaireReply_data()
    {
        QTest::addColumn<bool>("everyValueRead");
        QTest::newRow("4,000-question reply, every value read") << true;
        QTest::newRow("4,000-question reply, every value checked and dropped (for information)") << false;
    }
    void questionnaireReply()
    {
        QFETCH(bool, everyValueRead);
        const QByteArray reply = Sim::QuestionnaireFixtures::generatedReply(2024, 4000, 400, 4);
        const auto library = everyValueRead ? walkWhole<JsonRecordReader> : skipWhole<JsonRecordReader>;
        const auto reference = everyValueRead ? walkWhole<Reference::RecordReader> : skipWhole<Reference::RecordReader>;
        QVERIFY(library(reply));
        QVERIFY(reference(reply));
        QVERIFY(EDDAPIDataModel::fromJson(reply));

        std::vector<double> libraryMs;
        std::vector<double> referenceMs;
        for (int round = 0; round < rounds; ++round) {
            libraryMs.push_back(Bench::threadCpuMsOf([&] {
                if (!library(reply))
                    qFatal("the reply did not read");
            }));
            referenceMs.push_back(Bench::threadCpuMsOf([&] {
                if (!reference(reply))
                    qFatal("the reply did not read");
            }));
        }
        qInfo("the 4,000-question reply is %.2f MB", reply.size() / 1e6);
        report(QTest::currentDataTag(), libraryMs, referenceMs, everyValueRead ? Row::even : Row::information);
    }
};

QTEST_GUILESS_MAIN(JsonReadingBench)
#include "bench_jsonreading.moc"
