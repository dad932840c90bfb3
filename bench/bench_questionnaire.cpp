// The questionnaire engine: strict decoding and encoding of a 500-question reply against
// QJsonDocument's parse and write of the same bytes in the same run, and one rule pass of 10
// rules over a 100-question page, and how a pass grows with the page: one page of 1,000 and of
// 4,000 questions with a rule for every ten, in the same run.
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageRulesEngine.h"

#include "simulator/QuestionnaireFixtures.h"

#include "BenchGoals.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace NimbraPro;

namespace {

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

class QuestionnaireBench : public QObject
{
    Q_OBJECT

    QByteArray reply;
    EDDAPIDataModel model;
    QJsonDocument document;

private slots:
    void initTestCase()
    {
        reply = Sim::QuestionnaireFixtures::generatedReply(2024, 500, 50, 4);
        QString error;
        const std::optional<EDDAPIDataModel> decoded = EDDAPIDataModel::fromJson(reply, &error);
        QVERIFY2(decoded, qPrintable(error));
        model = *decoded;
        document = QJsonDocument::fromJson(reply);
        QVERIFY(document.isObject());
    }

    void strictDecode()
    {
        QBENCHMARK
        {
            QVERIFY(EDDAPIDataModel::fromJson(reply));
        }
    }

    void strictEncode()
    {
        QBENCHMARK
        {
            QVERIFY(!model.toJson().isEmpty());
        }
    }

    // Both in one run, alternating, so the ratios compare like with like.
    void ratios()
    {
        std::vector<double> decode, encode, parse, write;
        for (int round = 0; round < 41; ++round) {
            QElapsedTimer timer;
            timer.start();
            {
                std::optional<EDDAPIDataModel> decoded = EDDAPIDataModel::fromJson(reply);
                QVERIFY(decoded);
            }
            decode.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            QVERIFY(!model.toJson().isEmpty());
            encode.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            {
                const QJsonDocument parsed = QJsonDocument::fromJson(reply);
                QVERIFY(parsed.isObject());
            }
            parse.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            QVERIFY(!document.toJson(QJsonDocument::Compact).isEmpty());
            write.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Each round's ratio, so both sides of one ratio met the machine in the same state.
        const std::vector<double> decodeRatios = Bench::perRound(decode, parse);
        const std::vector<double> encodeRatios = Bench::perRound(encode, write);
        const Bench::Verdict decodeVerdict = Bench::medianAtMost(decodeRatios, 3.0);
        const Bench::Verdict encodeVerdict = Bench::medianAtMost(encodeRatios, 3.0);
        qInfo("reply %lld bytes, 500 questions over 50 pages", qlonglong(reply.size()));
        qInfo("strict decode %.2f ms, QJsonDocument parse %.2f ms: ratio %.2fx, median of the rounds' (goal at most "
              "3x): %s",
            medianMs(decode), medianMs(parse), Bench::medianOf(decodeRatios), Bench::text(decodeVerdict));
        qInfo("strict encode %.2f ms, QJsonDocument write %.2f ms: ratio %.2fx, median of the rounds' (goal at most "
              "3x): %s",
            medianMs(encode), medianMs(write), Bench::medianOf(encodeRatios), Bench::text(encodeVerdict));
        QVERIFY2(Bench::met(decodeVerdict), "strict decoding costs more than 3x QJsonDocument's parse");
        QVERIFY2(Bench::met(encodeVerdict), "strict encoding costs more than 3x QJsonDocument's write");
    }

    void rulePass()
    {
        const QByteArray page = Sim::QuestionnaireFixtures::generatedReply(99, 100, 1, 10);
        const std::optional<EDDAPIDataModel> decoded = EDDAPIDataModel::fromJson(page);
        QVERIFY(decoded);
        PageRulesEngine engine;
        engine.loadQuestionnaires(*decoded->data->data);
        QCOMPARE(engine.currentQuestionnairePage->pageRules->size(), 10);
        QCOMPARE(engine.questionsList->size(), 100);
        std::vector<double> passes;
        for (int round = 0; round < 201; ++round) {
            // Every pass starts from the loaded page, so each one has the same work to do.
            engine.loadQuestionnaires(*decoded->data->data);
            QElapsedTimer timer;
            timer.start();
            engine.evaluatePageRules();
            passes.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Bench::Verdict verdict = Bench::medianAtMost(passes, 1.0);
        qInfo("one rule pass, 10 rules over a 100-question page: %.3f ms (goal at most 1 ms): %s", medianMs(passes),
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "a rule pass takes longer than 1 ms");
    }

    // Four times the questions and rules should take about four times as long. The two sizes
    // take turns, so both meet the same machine.
    void rulePassGrowth()
    {
        struct Page
        {
            std::optional<EDDAPIDataModel> decoded;
            PageRulesEngine engine;
            std::vector<double> passes;
        };
        const auto page = [](int questions) {
            auto made = std::make_unique<Page>();
            made->decoded = EDDAPIDataModel::fromJson(
                Sim::QuestionnaireFixtures::generatedReply(quint32(questions), questions, 1, questions / 10));
            return made;
        };
        const std::unique_ptr<Page> small = page(1000);
        const std::unique_ptr<Page> large = page(4000);
        QVERIFY(small->decoded && large->decoded);
        for (int round = 0; round < 41; ++round) {
            for (Page *side : { small.get(), large.get() }) {
                side->engine.loadQuestionnaires(*side->decoded->data->data);
                QElapsedTimer timer;
                timer.start();
                side->engine.evaluatePageRules();
                side->passes.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        // The growth of each round from its two pages, taken one after the other: a busy moment
        // moves one round, not the verdict on the median of them all.
        std::vector<double> exponents;
        for (const double ratio : Bench::perRound(large->passes, small->passes))
            exponents.push_back(std::log(ratio) / std::log(4.0));
        const Bench::MedianRange range = Bench::medianRange(exponents);
        const Bench::Verdict verdict = Bench::medianAtMost(exponents, 1.2);
        qInfo("one rule pass: 1,000 questions and 100 rules %.2f ms, 4,000 questions and 400 rules %.2f ms: "
              "grows as n^%.2f, median of the rounds' (n^%.2f to n^%.2f) (goal at most n^1.2): %s",
            medianMs(small->passes), medianMs(large->passes), range.median, range.low, range.high,
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the rule pass grows faster than linearly");
    }
};

QTEST_GUILESS_MAIN(QuestionnaireBench)
#include "bench_questionnaire.moc"
