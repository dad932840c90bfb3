/*
 * Checks how the selected language's direction string becomes the content attribute on the shared
 * Appearance, and which prefix a log message gets from the current service. A direction test
 * selects a language, applies it through a view controller, then reads Appearance or the layout
 * direction of widgets built before and after. The language, the Appearance and the services
 * configuration are process-wide, so they are reset before and after each test row. Work posted to
 * the main queue waits until the test runs the virtual clock.
 */
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/NimbraExtendedUILabel.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;

namespace {

// Notes its layout passes into a shared journal.
class LayoutRecordingController : public ViewController
{
public:
    // The journal is borrowed, not owned, so it has to outlive the controller.
    explicit LayoutRecordingController(QStringList *journal)
        : m_journal(journal)
    { }

protected:
    // Writes to the same list as the test's signal handler, so one comparison covers both what
    // happened and in which order.
    void viewDidLayoutSubviews() override { m_journal->append("layout"); }

private:
    QStringList *m_journal;
};

// With none set, the direction is ignored and the global language is emptied. Otherwise a fresh
// model replaces the old one, so no field carries over from an earlier selection.
void directionSelectLanguage(const QString &direction, bool none = false)
{
    if (none) {
        selectedLanguage.reset();
        return;
    }
    selectedLanguage = std::make_shared<LanguageModel>();
    selectedLanguage->isoCode = "xx";
    selectedLanguage->float_ = direction;
}

} // namespace

class LanguageDirectionTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        Appearance::shared().reset();
        selectedLanguage.reset();
        ServicesConfiguration::shared().currentService.reset();
    }

    void cleanup()
    {
        m_clock.reset();
        Appearance::shared().reset();
        selectedLanguage.reset();
        ServicesConfiguration::shared().currentService.reset();
    }

    void direction_data()
    {
        QTest::addColumn<bool>("noLanguage");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<SemanticContentAttribute>("expected");
        QTest::newRow("no language") << true << QString() << SemanticContentAttribute::forceLeftToRight;
        QTest::newRow("right") << false << "right" << SemanticContentAttribute::forceRightToLeft;
        // The match is exact and case-sensitive: "right" gives right-to-left, while "Right" and
        // "rtl" fall back to left-to-right.
        QTest::newRow("Right, other case") << false << "Right" << SemanticContentAttribute::forceLeftToRight;
        QTest::newRow("left") << false << "left" << SemanticContentAttribute::forceLeftToRight;
        QTest::newRow("anything else") << false << "rtl" << SemanticContentAttribute::forceLeftToRight;
    }

    void direction()
    {
        QFETCH(bool, noLanguage);
        QFETCH(QString, direction);
        QFETCH(SemanticContentAttribute, expected);
        directionSelectLanguage(direction, noLanguage);

        QStringList journal;
        LayoutRecordingController controller(&journal);
        controller.loadViewIfNeeded();
        // Drops whatever loading the view recorded, so the final comparison sees just the entries
        // made by applyLanguageDirection.
        journal.clear();
        // The controller is the context object, so the connection ends with it. The lambda refers
        // to locals by reference, and they are declared before the controller so that they are
        // destroyed after it.
        connect(&Appearance::shared(), &Appearance::semanticContentAttributeSet, &controller,
            [&](Appearance::ViewClass viewClass, SemanticContentAttribute attribute) {
                // A failed QCOMPARE returns from the lambda alone. The append below is then
                // skipped, so the journal comparison fails too.
                QCOMPARE(attribute, expected);
                journal.append(QMetaEnum::fromType<Appearance::ViewClass>().valueToKey(int(viewClass)));
            });
        controller.applyLanguageDirection();
        // All five classes in order, then the screen is laid out at once.
        QCOMPARE(journal, (QStringList { "View", "TableView", "TableViewCell", "Label", "SearchBar", "layout" }));
    }

    void laterViewsTakeTheDirection()
    {
        directionSelectLanguage("right");
        ViewController first;
        first.applyLanguageDirection();
        NimbraExtendedUILabel label;
        QCOMPARE(label.layoutDirection(), Qt::RightToLeft);
        ViewController next;
        next.loadViewIfNeeded();
        QCOMPARE(next.layoutDirection(), Qt::RightToLeft);

        directionSelectLanguage("left");
        first.applyLanguageDirection();
        // This temporary label is built after the switch to left, so it starts left-to-right while
        // the older label stays as it was.
        QCOMPARE(NimbraExtendedUILabel().layoutDirection(), Qt::LeftToRight);
        QCOMPARE(label.layoutDirection(), Qt::RightToLeft); // views made earlier keep theirs
    }

    void onMainWaitsForTheMainQueue()
    {
        directionSelectLanguage("right");
        QStringList journal;
        // Allocated on the heap because the test later deletes it while its posted work is still
        // pending.
        auto *controller = new LayoutRecordingController(&journal);
        controller->loadViewIfNeeded();
        controller->applyLanguageDirectionOnMain();
        // The call comes from the main thread and is still posted rather than run in place, so the
        // attribute is untouched here.
        QCOMPARE(Appearance::shared().semanticContentAttribute(Appearance::ViewClass::Label),
            SemanticContentAttribute::unspecified);
        m_clock->runDue();
        QCOMPARE(Appearance::shared().semanticContentAttribute(Appearance::ViewClass::Label),
            SemanticContentAttribute::forceRightToLeft);
        QVERIFY(journal.contains("layout"));

        // A screen that goes before the work runs still leaves the direction for the next ones.
        Appearance::shared().reset();
        controller->applyLanguageDirectionOnMain();
        delete controller;
        m_clock->runDue();
        // SearchBar is the last of the five classes to be set, so finding it set shows that the
        // work went on to the end without the controller.
        QCOMPARE(Appearance::shared().semanticContentAttribute(Appearance::ViewClass::SearchBar),
            SemanticContentAttribute::forceRightToLeft);
    }

    void captureModeLogMessage_data()
    {
        QTest::addColumn<int>("kind"); // -1: a service without a kind, -2: no current service
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("face") << int(ServiceType::face) << "opened"
                              << "UI: Face opened";
        // The prefix ends in a space, which stays even when nothing follows it.
        QTest::newRow("face, empty message") << int(ServiceType::face) << ""
                                             << "UI: Face ";
        QTest::newRow("document") << int(ServiceType::document) << "opened"
                                  << "UI: Document opened";
        QTest::newRow("second document") << int(ServiceType::documentTwo) << "x"
                                         << "UI: Doc2 x";
        QTest::newRow("consent") << int(ServiceType::consent) << "x"
                                 << "UI: Consent x";
        QTest::newRow("address") << int(ServiceType::address) << "x"
                                 << "UI: Address x";
        QTest::newRow("phone: empty, not the message") << int(ServiceType::phone) << "x"
                                                       << "";
        QTest::newRow("questionnaire") << int(ServiceType::EDD) << "x"
                                       << "";
        QTest::newRow("service without a kind") << -1 << "x"
                                                << "";
        QTest::newRow("no current service") << -2 << "x"
                                            << "";
    }

    void captureModeLogMessage()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // For -2 the service stays unset, as init left it. For -1 a service is installed with its
        // kind untouched, and from 0 upwards the number is cast back to a ServiceType.
        if (kind != -2) {
            auto service = std::make_shared<ServiceModel>();
            if (kind >= 0)
                service->service = ServiceType(kind);
            ServicesConfiguration::shared().currentService = service;
        }
        // The namespace is needed: inside the class the plain name finds this test slot, which
        // takes no argument and hides the free function.
        QCOMPARE(NimbraPro::captureModeLogMessage(message), expected);
    }

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
};

QTEST_MAIN(LanguageDirectionTest)
#include "tst_languagedirection.moc"
