/*
 * Builds the requirements scene with its real builder, pushes it onto the routing fixture's
 * navigation and checks what its widgets show after taps, clicks and swipes. The tests share one
 * helper, which fills the global flow state, services and phrases before the scene is built,
 * because the scene is shown with them at once. After an action a test advances the fixture's
 * clock before it reads the outcome. Where proceeding leads is read from the scenes that the
 * fixture's builders record.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsBuilder.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsViewController.h"
#include "NimbraPro/scenes/flowstart/VerificationSectionTableViewCell.h"
#include "NimbraPro/scenes/flowstart/VerificationTypesTableViewCell.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;

// The requirements screen offscreen: its list, the open section, proceeding, consent and
// leaving the verification.
class RequirementsScreenTest : public QObject
{
    Q_OBJECT

private:
    // The fixture is declared first, so it exists before the scene is built and is destroyed last.
    // The pointer to the screen does not own it and turns null if the controller is deleted.
    struct Screen
    {
        RoutingFixture fixture;
        QPointer<VerificationRequirementsViewController> screen;

        // Everything the scene reads is set before the build call, and the push comes last. Extra
        // phrases are added to the two default ones, so a test names only the texts it needs.
        explicit Screen(bool consentDue = false, const QList<std::pair<QString, QString>> &phrases = {})
        {
            // The flag is the inverse of the parameter: consentDue true clears it, and the consent
            // scene then appears over the navigation. It is written for every Screen, so no value
            // is left over from an earlier test.
            removeConsentScreenEnabled = !consentDue;
            selectedCountryCode = QStringLiteral("GB");
            auto face = RoutingFixture::service(ServiceType::face);
            auto document = RoutingFixture::service(ServiceType::document);
            RoutingFixture::setSupportedTypes(*document, 3);
            document->isOnline = true;
            auto phone = RoutingFixture::service(ServiceType::phone);
            // The order gives the rows the tests use: 0 document, 1 face, 2 phone. The index 0
            // makes the document the current service, the one that proceeding opens.
            RoutingFixture::setServices({ document, face, phone }, 0);
            QVariantList loaded { QVariantMap { { "phrase_id", "3071" }, { "translation", "Before you start" } },
                QVariantMap { { "phrase_id", "420" }, { "translation", "Proceed" } } };
            for (const auto &[id, translation] : phrases)
                loaded.append(QVariantMap { { "phrase_id", id }, { "translation", translation } });
            PhraseManager::shared().loadPhrases(loaded);
            screen = static_cast<VerificationRequirementsViewController *>(
                VerificationRequirementsBuilder::build(fixture.navigation, &fixture.delegate));
            fixture.navigation->pushViewController(screen, false);
            // Half a second lets the first showing finish. consentWhenDue relies on it, as it
            // looks for the presented controller without advancing the clock again.
            fixture.advance(0.5);
        }

        VerificationSectionTableViewCell *section(int row) const
        {
            // The result is null when the row has no cell of this type.
            return qobject_cast<VerificationSectionTableViewCell *>(screen->tableView->cellForRow({ 0, row }));
        }
    };

private slots:
    void listsTheSections()
    {
        Screen shown;
        QVERIFY(shown.screen);
        QCOMPARE(shown.screen->headingLabel->text(), QString("Before you start"));
        QCOMPARE(shown.screen->proceedBtn->text(), QString("Proceed"));
        QCOMPARE(shown.screen->tableView->numberOfRows(0), 3);
        // Only the document section has an arrow; all start closed.
        QVERIFY(!shown.section(0)->arrowTopView->isHidden());
        QVERIFY(shown.section(1)->arrowTopView->isHidden());
        QVERIFY(shown.section(2)->arrowTopView->isHidden());
        // Closed means both a height of zero and no rows in the inner table, although the document
        // has three types.
        QCOMPARE(shown.section(0)->heightTableView->constant(), 0.0);
        QCOMPARE(shown.section(0)->typesTableView->numberOfRows(0), 0);
    }

    // Each section's title and subtitle get the height of their text on the first layout,
    // in both directions.
    void textsFitOnFirstLayout_data()
    {
        // The column holds the direction value stored in float_, "left" or "right", not the name
        // of a language.
        QTest::addColumn<QString>("language");
        QTest::newRow("left to right") << QStringLiteral("left");
        QTest::newRow("right to left") << QStringLiteral("right");
    }

    void textsFitOnFirstLayout()
    {
        QFETCH(QString, language);
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = language;
        // The direction has to be applied before the Screen is made, otherwise the first layout
        // would not be made in the direction under test.
        applyLanguageDirectionAppearance();
        // These phrases give all three rows a title and a subtitle; without them the check for
        // empty text below would fail.
        Screen shown(false,
            { { "12", "Document" }, { "7625", "Face" }, { "7623", "Phone" },
                { "3073", "A selfie taken with your camera" }, { "3348", "Required for this verification" },
                { "270", "A code sent to your phone" } });
        for (int row = 0; row < shown.screen->tableView->numberOfRows(0); ++row) {
            for (QLabel *label : { shown.section(row)->serviceLabel, shown.section(row)->subTitleLabel }) {
                QVERIFY(!label->text().isEmpty());
                // The needed height is measured at the width the layout has really given the
                // label, so wrapped lines count. A label may be taller than that, but not shorter.
                const int needed = label->heightForWidth(label->width());
                QVERIFY2(label->height() >= needed,
                    qPrintable(QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                                   .arg(label->objectName(), label->text())
                                   .arg(needed)
                                   .arg(label->height())));
            }
        }
        // The language and the appearance are shared by the whole process, so they are put back
        // for the tests that follow.
        selectedLanguage.reset();
        Appearance::shared().reset();
    }

    void tappingOpensAndCloses()
    {
        Screen shown;
        shown.screen->tableView->userSelectRow({ 0, 0 });
        shown.fixture.advance(0.3);
        VerificationSectionTableViewCell *document = shown.section(0);
        // Three types give 120, which works out at 40 for each.
        QCOMPARE(document->heightTableView->constant(), 120.0);
        QCOMPARE(document->typesTableView->numberOfRows(0), 3);
        // The arrow's angle is kept in a property in degrees: 180 when the section is open, 0 when
        // it is closed.
        QCOMPARE(document->sectionArrowImg->property("rotation").toInt(), 180);
        auto *row = qobject_cast<VerificationTypesTableViewCell *>(document->typesTableView->cellForRow({ 0, 1 }));
        QVERIFY(row);
        QCOMPARE(accessibilityIdentifier(row->typeLabel), QString("passport"));
        QVERIFY(row->buttonSupportedType->isHidden());

        // A section without document types ignores the tap.
        shown.screen->tableView->userSelectRow({ 0, 1 });
        shown.fixture.advance(0.3);
        // The document section must still be open: the tap on the face row neither opens that row
        // nor closes another.
        QCOMPARE(shown.section(0)->heightTableView->constant(), 120.0);

        shown.screen->tableView->userSelectRow({ 0, 0 });
        shown.fixture.advance(0.3);
        QCOMPARE(shown.section(0)->heightTableView->constant(), 0.0);
        QCOMPARE(shown.section(0)->sectionArrowImg->property("rotation").toInt(), 0);
    }

    void proceedOpensTheCurrentService()
    {
        Screen shown;
        shown.screen->proceedBtn->click();
        shown.fixture.advance(0.5);
        // The current document service has three types, so the user first has to choose one from
        // the list.
        QCOMPARE(shown.fixture.builders.scenes(), QStringList { "SupportedDocumentsList" });
        QVERIFY(!shown.fixture.builders.built.first().delegate);
    }

    void consentWhenDue()
    {
        Screen shown(true);
        QVERIFY(shown.fixture.navigation->presentedViewController());
        QCOMPARE(shown.fixture.navigation->presentedViewController()->objectName(),
            QString("UserConsentTakingViewController"));
        // The screen behind the consent scene takes no input until the consent is accepted. The
        // test calls consentAccepted itself, in place of the consent scene, and interaction must
        // then be back on.
        QVERIFY(!isUserInteractionEnabled(shown.screen));
        shown.screen->consentAccepted();
        QVERIFY(isUserInteractionEnabled(shown.screen));
    }

    void swipeRight_data()
    {
        // clang-format off
        QTest::addColumn<bool>("dravenk");
        QTest::addColumn<bool>("alert");
        QTest::newRow("cancel offered") << false << true;
        QTest::newRow("host keeps the user in") << true << false;
        // clang-format on
    }

    void swipeRight()
    {
        QFETCH(bool, dravenk);
        QFETCH(bool, alert);
        Screen shown;
        // The flag is set after the screen is shown and just before the swipe, so the swipe has to
        // read its current value.
        isDravenkGlobal = dravenk;
        shown.screen->frame()->backSwipe()->fire();
        shown.fixture.advance(0.5);
        // The comparison works both ways: with the flag off the alert must be there, with it on
        // there must be none.
        QCOMPARE(AlertController::find(shown.fixture.root) != nullptr, alert);
    }

    void screenLogEachTimeShown()
    {
        Screen shown;
        QCOMPARE(RoutingFixture::logRecords("KQMOB80").size(), 1);
        shown.screen->proceedBtn->click();
        shown.fixture.advance(0.5);
        shown.fixture.navigation->popViewController(false);
        shown.fixture.advance(0.5);
        // The count is a running total: one record from the first showing and one from coming back
        // after the pop.
        QCOMPARE(RoutingFixture::logRecords("KQMOB80").size(), 2);
    }
};

QTEST_MAIN(RequirementsScreenTest)
#include "tst_requirementsscreen.moc"
