// The requirements overview built, pushed and laid out with 10 sections of 5 document types
// each (one section open), against an empty screen pushed and laid out the same way, in the
// same run. Time runs on a virtual clock so the list's delayed redraw is part of each round.
// The verdict is on the median of the rounds' ratios.
#include "BenchGoals.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsBuilder.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QTest>
#include <algorithm>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int rounds = 40;
constexpr int sections = 10;
constexpr int typesPerSection = 5;
// The overview, its ten section rows and the open section's five type rows, built and laid
// out, against the same push and layout of an empty screen.
constexpr double goalRatio = 40;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void configureServices()
{
    const QStringList types { "id_card", "passport", "driving_license", "residence_permit", "visa" };
    const QList<ServiceType> kinds { ServiceType::document, ServiceType::documentTwo, ServiceType::address,
        ServiceType::consent };
    std::vector<ServiceModelPtr> services;
    for (int index = 0; index < sections; ++index) {
        auto service = std::make_shared<ServiceModel>();
        service->service = kinds.at(index % kinds.size());
        service->key = serviceKey(*service->service);
        for (const QString &type : types.mid(0, typesPerSection))
            service->supportedTypes.push_back({ type, index % 2 == 0 });
        services.push_back(service);
    }
    ServicesConfiguration::shared().allServices = services;
    ServicesConfiguration::shared().currentService = services.front();
}

// Pushes the screen on a fresh navigation stack shown at phone size, lets the delayed work
// run and lays everything out; the stack is gone afterwards.
double showAndLayOut(
    VirtualScheduler &clock, const std::function<ViewController *(NavigationController *)> &make, bool openFirstSection)
{
    QElapsedTimer timer;
    timer.start();
    auto *root = new ViewController;
    auto *navigation = new NavigationController(root);
    navigation->resize(390, 844);
    navigation->show();
    ViewController *screen = make(navigation);
    navigation->pushViewController(screen, false);
    clock.advance(0.3);
    if (openFirstSection) {
        if (auto *requirements = qobject_cast<VerificationRequirementsViewController *>(screen)) {
            requirements->viewModel()->toggleSection(0);
            clock.advance(0.3);
        }
    }
    if (screen->layout())
        screen->layout()->activate();
    QCoreApplication::sendPostedEvents();
    const double elapsed = double(timer.nsecsElapsed());
    delete navigation;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

} // namespace

class RequirementsScreenBench : public QObject
{
    Q_OBJECT

private slots:
    void requirementsAgainstEmptyScreen()
    {
        VirtualScheduler clock;
        Scheduler::install(&clock);
        resetKit();
        configureServices();
        removeConsentScreenEnabled = true;

        std::vector<double> requirements;
        std::vector<double> empty;
        int rows = 0;
        for (int round = 0; round < rounds; ++round) {
            empty.push_back(showAndLayOut(
                clock, [](NavigationController *) { return new ViewController; }, false));
            requirements.push_back(showAndLayOut(
                clock,
                [&rows](NavigationController *navigation) {
                    ViewController *screen = VerificationRequirementsBuilder::build(navigation);
                    rows = sections;
                    return screen;
                },
                true));
        }
        const double requirementsMs = median(requirements) / 1e6;
        const double emptyMs = median(empty) / 1e6;
        const std::vector<double> ratios = Bench::perRound(requirements, empty);
        const Bench::Verdict verdict = Bench::medianAtMost(ratios, goalRatio);
        qInfo("sections %d x %d types: requirements screen %.2f ms, empty screen (the reference) %.2f ms", rows,
            typesPerSection, requirementsMs, emptyMs);
        qInfo("ratio %.1fx, median of the rounds' (goal at most %.0fx): %s", Bench::medianOf(ratios), goalRatio,
            Bench::text(verdict));
        Scheduler::install(nullptr);
        QVERIFY2(Bench::met(verdict),
            qPrintable(QString("the requirements screen costs %1x an empty one").arg(Bench::medianOf(ratios))));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    RequirementsScreenBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_requirements.moc"
