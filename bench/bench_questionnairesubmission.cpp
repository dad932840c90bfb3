// The questionnaire scene model: one typed answer on a 100-question page, and the answers of
// the 500-question reply with three 10-page PDFs converted for submission against a reference
// taken in turns with it; and how the conversion grows with the questionnaire (1,000 and 4,000
// questions, no attachments).
//
// Goals (the bench fails when one is missed): a typed answer at most 2 ms; the conversion grows
// at most as n^1.2; and the conversion at most 1.5 times the reference. The conversion has each
// PDF (judged when it was picked) re-written by the PDF helper, one helper started for each in
// turn, puts it in Base64, and writes the body list. The reference is what the same work costs
// in the kit's own process (the document written, the PDFs re-written and put in Base64 there,
// as the kit did before the helper) plus the floor of the three helpers: each started to
// re-write a blank page judged at its pick, which it opens and writes again. The helpers' start
// dominates both sides; the conversion lands near 1.1x. Drawing each PDF's first page again, or
// a second helper for each PDF, misses the goal. What a person waits at this submission, the
// conversion's wall time, is printed beside it.
//
// And the largest submission the kit accepts: PDFs each just under a questionnaire file's 5 MB
// that together just fit the attachments' 100 MB, each judged as its pick judges it, re-written
// by the helper and written into the body the submission sends. Goal: the kit's process at most
// 300 MB over where it was before (its peak resident size).
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireChecks.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewModelImpl.h"
#include "tools/pdf-render/PdfPages.h"

#include "PictureBombs.h"
#include "simulator/QuestionnaireFixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <malloc.h>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr double keystrokeGoalMs = 2.0;
constexpr double conversionGoalRatio = 1.5;
constexpr int conversionRounds = 15;
constexpr double growthGoalExponent = 1.2;
constexpr int growthRounds = 41;
constexpr double largestSubmissionGoalMB = 300;

// The first question made a file question in the delivered questionnaires and in the edited
// ones, where it is answered with `urls`.
void attachFiles(EDDAPIDataModel &delivered, QList<QuestionnaireDataModel> &edited, const QStringList &urls)
{
    (*(*(*delivered.data->data)[0].pages)[0].questions)[0].questionType = QStringLiteral("file");
    QuestionModel &editedFile = (*(*edited[0].pages)[0].questions)[0];
    editedFile.questionType = QStringLiteral("file");
    editedFile.answer = Answer::stringArray(urls);
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Ten pages of vector drawing and text.
QByteArray tenPagePdf(int seed)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < 10; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 40; ++line) {
            painter.setPen(QColor::fromHsv((seed * 40 + line * 9) % 360, 200, 200));
            painter.drawLine(10, 10 + line * 18, 500, 20 + line * 17);
            painter.drawText(
                20, 16 + line * 18, QStringLiteral("Page %1, line %2 of the attachment").arg(page).arg(line));
        }
    }
    painter.end();
    return bytes;
}

// A one-page PDF of about `bytes` that re-writes to about its size: its page draws one picture
// of random pixels, deflated (random bytes deflate to about their size, and a re-write keeps a
// compressed stream as it is).
QByteArray pictureDocument(qsizetype bytes, quint32 seed)
{
    const int side = int(std::sqrt(double(bytes) / 3));
    QList<quint32> noise((qsizetype(side) * side * 3 + 3) / 4);
    QRandomGenerator(seed).fillRange(noise.data(), noise.size());
    const QByteArray pixels(reinterpret_cast<const char *>(noise.constData()), qsizetype(side) * side * 3);
    const QByteArray packed = qCompress(pixels, 1).mid(4); // a zlib stream, without Qt's length
    const QByteArray drawing = "q 612 0 0 792 0 0 cm /Im0 Do Q\n";
    const QByteArray sideText = QByteArray::number(side);
    return PictureBombs::pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im0 5 0 R>>>>/Contents 4 0 R>>",
        "<</Length " + QByteArray::number(drawing.size()) + ">>stream\n" + drawing + "endstream",
        "<</Type/XObject/Subtype/Image/Width " + sideText + "/Height " + sideText
            + "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode/Length " + QByteArray::number(packed.size())
            + ">>stream\n" + packed + "\nendstream" });
}

} // namespace

class QuestionnaireSubmissionBench : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { PrivateFileStore::shared().discard(); }

    void keystroke()
    {
        const QByteArray reply = Sim::QuestionnaireFixtures::generatedReply(99, 100, 1, 10);
        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("questionnaire");
        service->service = ServiceType::EDD;
        service->EDDDataModel = EDDAPIDataModel::sharedFromJson(reply);
        QVERIFY(service->EDDDataModel);
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        EDDServiceViewModelImpl viewModel(std::make_unique<EDDServiceRouter>(nullptr));
        viewModel.loadQuestionnaire();
        QCOMPARE(viewModel.questionsList()->size(), 100);
        QuestionModel typed;
        for (const QuestionModel &question : *viewModel.questionsList()) {
            if (question.questionType == QLatin1String("text") && question.questionHashID) {
                typed = question;
                break;
            }
        }
        QVERIFY(typed.questionHashID);
        std::vector<double> updates;
        for (int round = 0; round < 201; ++round) {
            typed.answer = Answer::string(QStringLiteral("typed %1").arg(round));
            QElapsedTimer timer;
            timer.start();
            viewModel.updateAnswer(typed, true, true);
            updates.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Bench::Verdict verdict = Bench::medianAtMost(updates, keystrokeGoalMs);
        qInfo("one typed answer on a 100-question page with 10 rules: %.3f ms (goal at most %.0f ms): %s",
            medianMs(updates), keystrokeGoalMs, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "a typed answer takes longer than its goal");
        ServicesConfiguration::shared().currentService.reset();
        ServicesConfiguration::shared().allServices.clear();
    }

    void conversion()
    {
        const std::optional<EDDAPIDataModel> delivered
            = EDDAPIDataModel::fromJson(Sim::QuestionnaireFixtures::generatedReply(2024, 500, 50, 4));
        QVERIFY(delivered);
        QList<QuestionnaireDataModel> edited = PageRulesManager::assignQuestionIDs(*delivered->data->data);
        // Three store PDFs attached to the first question, made a file question on both sides,
        // each judged as its pick judged it.
        QList<QByteArray> pdfs;
        QStringList urls;
        for (int index = 0; index < 3; ++index) {
            pdfs.append(tenPagePdf(index));
            const std::optional<QString> path = PrivateFileStore::shared().importData(pdfs.last(), "pdf");
            QVERIFY(path);
            urls.append(QUrl::fromLocalFile(*path).toString());
            QCOMPARE(
                PdfHelper::check(pdfs.last(), {}, {}, PdfHelper::Extent::everyPage).verdict, PdfRewrite::Verdict::fine);
        }
        EDDAPIDataModel model = *delivered;
        attachFiles(model, edited, urls);

        // A blank page of its own for each helper of the floor below, judged as a pick judges it.
        QList<QByteArray> blankPages;
        for (int index = 0; index < conversionRounds * pdfs.size(); ++index) {
            blankPages.append(PictureBombs::pdfPageOfSize(612 + index, 792));
            QCOMPARE(PdfHelper::check(blankPages.last(), {}, {}, PdfHelper::Extent::everyPage).verdict,
                PdfRewrite::Verdict::fine);
        }

        std::vector<double> converted, reference, rewrites, floors, trees, writes;
        qsizetype bodyBytes = 0;
        for (int round = 0; round < conversionRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            {
                const std::optional<QList<QuestionnaireDataModel>> list
                    = PageRulesManager::convertAnswersForSubmission(*model.data->data, edited);
                QVERIFY(list);
                EDDAPIDataModel sent = model;
                QVERIFY(sent.data);
                sent.data->data = *list;
                const std::optional<QList<QByteArray>> body = sent.questionnairesForSubmission();
                QVERIFY(body && !body->isEmpty());
                converted.push_back(timer.nsecsElapsed() / 1e6);
                bodyBytes = sent.toJson().size();
            }
            // The reference: the document written, and the PDFs re-written in the bench's own
            // process and put in Base64, as the kit did before its helper did it.
            timer.restart();
            QVERIFY(!model.toJson().isEmpty());
            writes.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            for (const QByteArray &pdf : std::as_const(pdfs)) {
                const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(pdf);
                QVERIFY(rewritten);
                QVERIFY(!(QStringLiteral("data:application/pdf;base64,") + QString::fromLatin1(rewritten->toBase64()))
                             .isEmpty());
            }
            rewrites.push_back(timer.nsecsElapsed() / 1e6);
            // And the floor of the helpers the conversion starts, one for each PDF in turn: a
            // helper started to re-write a blank page judged at its pick, which it opens and
            // writes again.
            timer.restart();
            for (int index = 0; index < pdfs.size(); ++index)
                QVERIFY(PdfHelper::rewrite(blankPages[round * pdfs.size() + index]).pdf);
            floors.push_back(timer.nsecsElapsed() / 1e6);
            reference.push_back(writes.back() + rewrites.back() + floors.back());
            timer.restart();
            QVERIFY(model.questionnairesForSubmission());
            trees.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Bench::RatioJudgement judged = Bench::ratioAtMost(converted, reference, conversionGoalRatio);
        const auto [fastest, slowest] = std::minmax_element(converted.begin(), converted.end());
        qInfo("500 questions, three 10-page PDFs (%lld, %lld, %lld bytes); body %lld bytes", qlonglong(pdfs[0].size()),
            qlonglong(pdfs[1].size()), qlonglong(pdfs[2].size()), qlonglong(bodyBytes));
        qInfo("a person waits %.0f ms at this submission (the conversion's wall time, median of %d rounds; %.0f to "
              "%.0f ms)",
            medianMs(converted), conversionRounds, *fastest, *slowest);
        qInfo("reference: document written %.2f ms, three PDFs re-written in-process %.2f ms, three helpers' floor "
              "%.2f ms; the body list written %.2f ms (no part of the reference)",
            medianMs(writes), medianMs(rewrites), medianMs(floors), medianMs(trees));
        qInfo("conversion %.2f ms, reference %.2f ms: ratio %.2fx (%.2f to %.2f), median of %d rounds' (goal at most "
              "%.1fx): %s",
            medianMs(converted), medianMs(reference), judged.range.median, judged.range.low, judged.range.high,
            judged.rounds, conversionGoalRatio, Bench::text(judged.verdict));
        QVERIFY2(Bench::met(judged.verdict), "the conversion costs more than its goal against the reference");
    }

    // The largest submission the kit accepts: what its process holds from the first document's
    // re-write to the body handed to the network (each document's data URI once, shared by the
    // answer and the body).
    void largestSubmission()
    {
        const std::optional<EDDAPIDataModel> delivered
            = EDDAPIDataModel::fromJson(Sim::QuestionnaireFixtures::generatedReply(2024, 500, 50, 4));
        QVERIFY(delivered);
        QList<QuestionnaireDataModel> edited = PageRulesManager::assignQuestionIDs(*delivered->data->data);
        constexpr int Documents = 21;
        constexpr qsizetype DocumentBytes = qsizetype(4.7 * 1024 * 1024);
        QStringList urls;
        QList<qint64> sizes;
        qint64 attached = 0;
        for (int index = 0; index < Documents; ++index) {
            const QByteArray pdf = pictureDocument(DocumentBytes, quint32(index + 1));
            QVERIFY(!AttachmentRules::perFileRefused(pdf.size()));
            sizes.append(pdf.size());
            attached += pdf.size();
            const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, "pdf");
            QVERIFY(path);
            urls.append(QUrl::fromLocalFile(*path).toString());
            QCOMPARE(PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage).verdict, PdfRewrite::Verdict::fine);
        }
        QVERIFY(!AttachmentRules::totalRefused(0, sizes));
        QVERIFY(QuestionnaireChecks::filesWithinLimit(attached));
        EDDAPIDataModel model = *delivered;
        attachFiles(model, edited, urls);

        malloc_trim(0);
        const double before = double(Bench::statusKilobytes("VmRSS:")) * 1024 / 1e6;
        QVERIFY(Bench::resetPeak());
        QElapsedTimer timer;
        timer.start();
        qint64 bodyBytes = 0;
        {
            const std::optional<QList<QuestionnaireDataModel>> list
                = PageRulesManager::convertAnswersForSubmission(*model.data->data, edited);
            QVERIFY(list);
            EDDAPIDataModel sent = model;
            sent.data->data = *list;
            const std::optional<QList<QByteArray>> body = sent.questionnairesForSubmission();
            QVERIFY(body);
            for (const QByteArray &part : *body)
                bodyBytes += part.size();
        }
        const double convertedMs = timer.nsecsElapsed() / 1e6;
        const double grewMB = double(Bench::statusKilobytes("VmHWM:")) * 1024 / 1e6 - before;
        const Bench::Verdict verdict = Bench::atMost(grewMB, largestSubmissionGoalMB);
        qInfo("the largest submission: %d PDFs attached, %.1f MiB together (the attachments' rule: under 100), body "
              "%.1f MB, converted in %.0f ms; the kit's process grew %.1f MB at its peak (goal at most %.0f MB): %s",
            Documents, double(attached) / 1048576, double(bodyBytes) / 1e6, convertedMs, grewMB,
            largestSubmissionGoalMB, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the largest submission takes the kit past its memory goal");
    }

    // Four times the questions should take about four times as long. The two sizes take turns,
    // so both meet the same machine, each timed in this thread's CPU time: the conversion is the
    // kit's own work on this thread, and a millisecond of it is shorter than the slice another
    // process takes of the core when the machine is busy.
    void conversionGrowth()
    {
        struct Side
        {
            std::optional<EDDAPIDataModel> delivered;
            QList<QuestionnaireDataModel> edited;
            std::vector<double> samples;
        };
        const auto side = [](int questions) {
            Side made;
            made.delivered = EDDAPIDataModel::fromJson(
                Sim::QuestionnaireFixtures::generatedReply(quint32(questions), questions, 10, 4));
            if (made.delivered)
                made.edited = PageRulesManager::assignQuestionIDs(*made.delivered->data->data);
            return made;
        };
        Side small = side(1000);
        Side large = side(4000);
        QVERIFY(small.delivered && large.delivered);
        for (int round = 0; round < growthRounds; ++round) {
            for (Side *current : { &small, &large }) {
                const double start = Bench::threadCpuMs();
                const std::optional<QList<QuestionnaireDataModel>> list
                    = PageRulesManager::convertAnswersForSubmission(*current->delivered->data->data, current->edited);
                current->samples.push_back(Bench::threadCpuMs() - start);
                QVERIFY(list);
            }
        }
        // The growth from each size's median, with the range the two medians' ranges allow: a
        // round's own pair of times moves with whatever the machine did to either of them.
        const Bench::MedianRange smallRange = Bench::medianRange(small.samples);
        const Bench::MedianRange largeRange = Bench::medianRange(large.samples);
        const auto exponent = [](double large, double small) { return std::log(large / small) / std::log(4.0); };
        const Bench::Verdict verdict
            = Bench::medianRatioAtMost(large.samples, small.samples, std::pow(4.0, growthGoalExponent));
        qInfo(
            "conversion for submission, CPU time: 1,000 questions %.2f ms (%.2f to %.2f), 4,000 questions %.2f ms "
            "(%.2f to %.2f), medians of %d rounds taken in turns: grows as n^%.2f (n^%.2f to n^%.2f) (goal at most n^%.1f): "
            "%s",
            smallRange.median, smallRange.low, smallRange.high, largeRange.median, largeRange.low, largeRange.high,
            growthRounds, exponent(largeRange.median, smallRange.median), exponent(largeRange.low, smallRange.high),
            exponent(largeRange.high, smallRange.low), growthGoalExponent, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the conversion grows faster than linearly");
    }
};

QTEST_MAIN(QuestionnaireSubmissionBench)
#include "bench_questionnairesubmission.moc"
