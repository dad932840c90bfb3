// The questionnaire engine: strict decoding and encoding of a 500-question reply against
// QJsonDocument's parse and write of the same bytes in the same run, and one rule pass of 10
// rules over a 100-question page, and how a pass grows with the page: one page of 1,000 and of
// 4,000 questions with a rule for every ten, in the same run.
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageRulesEngine.h"

#include "simulator/QuestionnaireFixtures.h"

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
        const double decodeRatio = medianMs(decode) / medianMs(parse);
        const double encodeRatio = medianMs(encode) / medianMs(write);
        qInfo("reply %lld bytes, 500 questions over 50 pages", qlonglong(reply.size()));
        qInfo("strict decode %.2f ms, QJsonDocument parse %.2f ms: ratio %.2fx (target at most 3x): %s",
            medianMs(decode), medianMs(parse), decodeRatio, decodeRatio <= 3.0 ? "within target" : "OVER TARGET");
        qInfo("strict encode %.2f ms, QJsonDocument write %.2f ms: ratio %.2fx (target at most 3x): %s",
            medianMs(encode), medianMs(write), encodeRatio, encodeRatio <= 3.0 ? "within target" : "OVER TARGET");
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
        const double pass = medianMs(passes);
        qInfo("one rule pass, 10 rules over a 100-question page: %.3f ms (target at most 1 ms): %s", pass,
            pass <= 1.0 ? "within target" : "OVER TARGET");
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
        const double smallMs = medianMs(small->passes);
        const double largeMs = medianMs(large->passes);
        const double exponent = std::log(largeMs / smallMs) / std::log(4.0);
        qInfo("one rule pass: 1,000 questions and 100 rules %.2f ms, 4,000 questions and 400 rules %.2f ms: "
              "grows as n^%.2f (target at most n^1.2): %s",
            smallMs, largeMs, exponent, exponent <= 1.2 ? "within target" : "OVER TARGET");
        QVERIFY2(exponent <= 1.2, "the rule pass grows faster than linearly");
    }
};

QTEST_GUILESS_MAIN(QuestionnaireBench)
#include "bench_questionnaire.moc"
