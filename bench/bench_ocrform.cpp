// The OCR form filled with all 15 kinds of row against the same screen with none, in turns in
// the same run: building the screen, pushing it and letting its fill run on the virtual clock.
// Goal: the filled form at most 2.5 x the empty screen, the median of the rounds' ratios. The
// screen's frame, fonts and layout are most of either side; a row that costs as much as a
// screen (one laid out again per row, a picker built per date row) would show.
#include "BenchGoals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/ocr/OCRDataInputBuilder.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/ocr/OCRDateField.h"
#include "NimbraPro/server/RequestLog.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int rounds = 25;
constexpr double goalRatio = 2.5;

std::vector<OCRFieldModelPtr> allFields()
{
    const std::pair<InputTypeOCR, const char *> rows[] = { { InputTypeOCR::fullName, "Ada Lovelace" },
        { InputTypeOCR::firstName, "Ada" }, { InputTypeOCR::middleName, "Augusta" },
        { InputTypeOCR::lastName, "Lovelace" }, { InputTypeOCR::dod, "1990-01-02" },
        { InputTypeOCR::expiryDate, "2030-01-01" }, { InputTypeOCR::issueData, "2020-01-01" },
        { InputTypeOCR::docNumber, "X1234567" }, { InputTypeOCR::gender, "F" },
        { InputTypeOCR::address, "12 Main Street, London" }, { InputTypeOCR::nationality, "gb" },
        { InputTypeOCR::businessName, "Acme" }, { InputTypeOCR::incorporationDate, "2001-05-05" },
        { InputTypeOCR::companyRegistrationNumber, "12345" }, { InputTypeOCR::companyName, "Acme Ltd" } };
    std::vector<OCRFieldModelPtr> fields;
    for (const auto &[type, value] : rows) {
        auto field = std::make_shared<OCRFieldModel>();
        field->type = type;
        field->value = QString::fromUtf8(value);
        fields.push_back(field);
    }
    return fields;
}

} // namespace

class OCRFormBench : public QObject
{
    Q_OBJECT

private:
    VirtualScheduler scheduler;
    NavigationController *navigation = nullptr;

    // Milliseconds from building the form to its rows filled.
    double openForm(const std::vector<OCRFieldModelPtr> &fields)
    {
        QElapsedTimer timer;
        timer.start();
        auto *screen
            = static_cast<OCRDataInputViewController *>(OCRDataInputBuilder::build(navigation, fields, nullptr, false));
        navigation->pushViewController(screen, false);
        scheduler.advance(0.2);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (!fields.empty() && screen->dobTxt->value() != QLatin1String("1990-01-02"))
            qFatal("the form was not filled");
        navigation->popViewController(false);
        delete screen;
        QCoreApplication::processEvents();
        return elapsed;
    }

private slots:
    void initTestCase()
    {
        Scheduler::install(&scheduler);
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        removeConsentScreenEnabled = true;
        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        service->service = ServiceType::document;
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        auto *root = new ViewController;
        navigation = new NavigationController(root);
        ViewController::presentFromHost(nullptr, navigation, false);
        scheduler.advance(0.1);
    }

    void cleanupTestCase()
    {
        navigation->dismiss(false, {});
        scheduler.advance(1);
        Scheduler::install(nullptr);
    }

    void fillAgainstEmptyScreen()
    {
        const std::vector<OCRFieldModelPtr> fields = allFields();
        std::vector<double> filled;
        std::vector<double> empty;
        openForm(fields); // warm-up: fonts, images, styles
        openForm({});
        for (int round = 0; round < rounds; ++round) {
            filled.push_back(openForm(fields));
            empty.push_back(openForm({}));
        }
        const auto [range, compared, verdict] = Bench::ratioAtMost(filled, empty, goalRatio);
        qInfo("15 rows: %.2f ms, empty screen: %.2f ms, ratio %.2f (%.2f-%.2f), median of %d rounds' (goal at most "
              "%.1f): %s",
            Bench::medianOf(filled), Bench::medianOf(empty), range.median, range.low, range.high, rounds, goalRatio,
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the filled OCR form costs more than 2.5 x the empty screen");
    }
};

QTEST_MAIN(OCRFormBench)
#include "bench_ocrform.moc"
