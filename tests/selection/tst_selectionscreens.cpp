#include "core/RoutingFixture.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/selection/KYBCountryBuilder.h"
#include "NimbraPro/scenes/selection/KYBCountryViewController.h"
#include "NimbraPro/scenes/selection/ProofSubmitOptionsBuilder.h"
#include "NimbraPro/scenes/selection/ProofSubmitOptionsViewController.h"
#include "NimbraPro/scenes/selection/SelectCountryBuilder.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeBuilder.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListBuilder.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListViewController.h"
#include "NimbraPro/scenes/selection/SupportedTypesScreenTableViewCell.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/uikit/NimbraExtendedUILabel.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "support/RequestLogCapture.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace NimbraPro;

namespace {

void loadPhrases()
{
    QVariantList phrases;
    const QList<QPair<QString, QString>> texts { { "3270", "Choose a document" }, { "3263", "Document sub" },
        { "3523", "Address sub" }, { "2364", "Consent sub" }, { "1143", "Select the document" },
        { "1144", "How to submit" }, { "1276", "Take a photo" }, { "2102", "Upload a file" },
        { "1521", "Record a video" }, { "3265", "Front and back" }, { "1110", "Front only" },
        { "3264", "Photo page only" }, { "c-pk", "Pakistan" } };
    for (const auto &[id, text] : texts)
        phrases << QVariantMap { { "phrase_id", id }, { "translation", text } };
    PhraseManager::shared().loadPhrases(phrases);
}

CountryModel pakistan()
{
    CountryModel model;
    model.isoCode = "pk";
    model.name = "Pakistan";
    model.countryPhraseId = "c-pk";
    model.localNameCountry = "Pakistan";
    model.localName = "Pakistani";
    return model;
}

template<typename Screen> Screen *pushScreen(RoutingFixture &fixture, ViewController *built)
{
    auto *screen = qobject_cast<Screen *>(built);
    fixture.navigation->pushViewController(screen, false);
    fixture.advance(0.1);
    return screen;
}

VerificationTypesTableViewCell *typeRow(SupportedDocumentsListViewController *screen, int row)
{
    auto *outer = qobject_cast<SupportedTypesScreenTableViewCell *>(screen->tableView->cellForRow({ 0, 0 }));
    return outer ? qobject_cast<VerificationTypesTableViewCell *>(outer->tableView->cellForRow({ 0, row })) : nullptr;
}

ViewController *selectionScreen(const QString &screen, NavigationController *navigation)
{
    if (screen == "documents")
        return SupportedDocumentsListBuilder::build(navigation);
    if (screen == "options")
        return ProofSubmitOptionsBuilder::build(navigation);
    if (screen == "kyb")
        return KYBCountryBuilder::build(navigation);
    if (screen == "country")
        return SelectCountryBuilder::build(navigation, nullptr, std::nullopt, nullptr, false);
    return SelectCountryWithCodeBuilder::build(navigation, nullptr, std::nullopt, false);
}

} // namespace

// The supported documents screen and the proof options screen on the kit's stack.
class SelectionScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { SocketHelper::resetForTesting(); }

    void supportedDocumentsByServiceKind_data()
    {
        QTest::addColumn<ServiceType>("kind");
        QTest::addColumn<QString>("subheading");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<bool>("countryShown");
        QTest::addColumn<QStringList>("sides");
        // clang-format off
        QTest::newRow("document")        << ServiceType::document    << "Document sub" << "Select the document" << true
                                         << QStringList { "Front and back", "Photo page only", "Front only" };
        QTest::newRow("second document") << ServiceType::documentTwo << "Document sub" << "Select the document" << true
                                         << QStringList { "Front and back", "Photo page only", "Front only" };
        QTest::newRow("address")         << ServiceType::address     << "Address sub"  << "Select the document" << true
                                         << QStringList {};
        QTest::newRow("consent")         << ServiceType::consent     << "Consent sub"  << "Consent sub"         << false
                                         << QStringList {};
        // clang-format on
    }

    void supportedDocumentsByServiceKind()
    {
        QFETCH(ServiceType, kind);
        QFETCH(QString, subheading);
        QFETCH(QString, instruction);
        QFETCH(bool, countryShown);
        QFETCH(QStringList, sides);
        RoutingFixture fixture;
        removeConsentScreenEnabled = true;
        loadPhrases();
        allowedCountries = { pakistan() };
        selectedCountryCode = "pk";
        ServiceModelPtr service = RoutingFixture::service(kind);
        service->supportedTypes = { { "id_card", true }, { "passport", false }, { "driving_license", false } };
        service->rawDataObject = QVariantMap { { "backside_proof_required", true } };
        RoutingFixture::setServices({ service }, 0);

        auto *screen = pushScreen<SupportedDocumentsListViewController>(
            fixture, SupportedDocumentsListBuilder::build(fixture.navigation));
        QVERIFY(screen);
        QCOMPARE(screen->supportedTypesLabel->text(), QString("Choose a document"));
        QCOMPARE(screen->supportedTypeSubheading->text(), subheading);
        QCOMPARE(screen->instructionLabelToChooseDocument->text(), instruction);
        QCOMPARE(screen->countryView->isVisible(), countryShown);
        QCOMPARE(screen->instructionLabelToChooseDocument->isVisible(), countryShown);
        QCOMPARE(accessibilityIdentifier(screen->tableView), QString("supportedtypeTableview"));
        QCOMPARE(screen->selectedCountryLabel->text(), QString("Pakistan"));
        QVERIFY(screen->frame()->stepper());

        auto *outer = qobject_cast<SupportedTypesScreenTableViewCell *>(screen->tableView->cellForRow({ 0, 0 }));
        QVERIFY(outer);
        QCOMPARE(outer->tableViewHeight->constant(), 201.0);
        QStringList shownSides;
        for (int row = 0; row < 3; ++row) {
            VerificationTypesTableViewCell *cell = typeRow(screen, row);
            QVERIFY(cell);
            QCOMPARE(accessibilityIdentifier(cell->typeLabel), QString("supportedTypeTextLabel%1").arg(row));
            if (cell->documentSidesLabel->isVisible())
                shownSides << cell->documentSidesLabel->text();
        }
        QCOMPARE(shownSides, sides);
    }

    // The country box opens the picker only while the request fixed no country; a type row
    // records the type and opens the proof scene.
    void countryBoxAndTypeChoice_data()
    {
        QTest::addColumn<QString>("requestCountry");
        QTest::addColumn<QStringList>("scenes");
        // clang-format off
        QTest::newRow("country fixed") << "pk" << QStringList { "ProofCapturing" };
        QTest::newRow("no country")    << ""   << QStringList { "SelectCountry", "ProofCapturing" };
        // clang-format on
    }

    void countryBoxAndTypeChoice()
    {
        QFETCH(QString, requestCountry);
        QFETCH(QStringList, scenes);
        RoutingFixture fixture;
        removeConsentScreenEnabled = true;
        loadPhrases();
        allowedCountries = { pakistan() };
        selectedCountryCode = requestCountry;
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, 2);
        service->isOnline = true;
        service->verificationMode = VerificationModeType::videoOnly;
        RoutingFixture::setServices({ service }, 0);

        auto *screen = pushScreen<SupportedDocumentsListViewController>(
            fixture, SupportedDocumentsListBuilder::build(fixture.navigation));
        QCOMPARE(screen->countryDownArrow->isVisible(), requestCountry.isEmpty());
        screen->selectCountryButton->click();
        fixture.advance(0.5);
        if (fixture.navigation->presentedViewController())
            fixture.navigation->dismiss(false);
        fixture.advance(0.5);
        typeRow(screen, 1)->buttonSupportedType->click();
        fixture.advance(0.5);
        QCOMPARE(fixture.builders.scenes(), scenes);
        QCOMPARE(fixture.builders.built.last().arguments.value("mode").toString(), QString("videoOnly"));
        QCOMPARE(service->verificationDocType, DocumentType::passport);
    }

    void proofOptionsShown_data()
    {
        QTest::addColumn<VerificationModeType>("mode");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("any, both")          << VerificationModeType::any       << true  << true  << "photo upload video";
        QTest::newRow("image, online only") << VerificationModeType::imageOnly << true  << false << "photo upload";
        QTest::newRow("any, online only")   << VerificationModeType::any       << true  << false << "photo video";
        QTest::newRow("video, neither")     << VerificationModeType::videoOnly << false << false << "video";
        QTest::newRow("any, offline only")  << VerificationModeType::any       << false << true  << "upload";
        // clang-format on
    }

    void proofOptionsShown()
    {
        QFETCH(VerificationModeType, mode);
        QFETCH(bool, online);
        QFETCH(bool, offline);
        QFETCH(QString, shown);
        RoutingFixture fixture;
        removeConsentScreenEnabled = true;
        loadPhrases();
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        service->verificationMode = mode;
        service->isOnline = online;
        service->isOffline = offline;
        RoutingFixture::setServices({ service }, 0);
        auto *screen = pushScreen<ProofSubmitOptionsViewController>(
            fixture, ProofSubmitOptionsBuilder::build(fixture.navigation));
        QVERIFY(screen);
        QStringList visible;
        if (screen->cameraView->isVisible())
            visible << "photo";
        if (screen->uploadView->isVisible())
            visible << "upload";
        if (screen->recordView->isVisible())
            visible << "video";
        QCOMPARE(visible.join(' '), shown);
        QCOMPARE(screen->howToSubmitProof->text(), QString("How to submit"));
        QCOMPARE(screen->takeCameraLabel->text(), QString("Take a photo"));
        QCOMPARE(screen->recordVideoLbl->text(), QString("Record a video"));
    }

    // One choice per appearance; the photo and video taps open the capture scene in their mode.
    void oneChoicePerAppearance()
    {
        RoutingFixture fixture;
        removeConsentScreenEnabled = true;
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        service->verificationMode = VerificationModeType::any;
        service->isOnline = service->isOffline = true;
        RoutingFixture::setServices({ service }, 0);
        auto *screen = pushScreen<ProofSubmitOptionsViewController>(
            fixture, ProofSubmitOptionsBuilder::build(fixture.navigation));
        screen->findChild<TapGestureRecognizer *>()->fire();
        screen->recordVideoBtnPressed();
        fixture.advance(0.5);
        QCOMPARE(fixture.builders.scenes(), QStringList({ "ProofCapturing" }));
        QCOMPARE(fixture.builders.built.last().arguments.value("mode").toString(), QString("imageOnly"));

        fixture.navigation->popViewController(false);
        fixture.advance(0.5);
        screen->recordVideoBtnPressed();
        fixture.advance(0.5);
        QCOMPARE(fixture.builders.scenes(), QStringList({ "ProofCapturing", "ProofCapturing" }));
        QCOMPARE(fixture.builders.built.last().arguments.value("mode").toString(), QString("videoOnly"));
    }

    // Consent while due: presented over the screen, which takes no touches until it is
    // accepted; never once given or removed by the set-up.
    // The step header's help lays the feedback card over the screen, which stays underneath.
    void helpOpensTheFeedback_data()
    {
        QTest::addColumn<QString>("screen");
        // clang-format off
        QTest::newRow("documents")        << "documents";
        QTest::newRow("options")          << "options";
        QTest::newRow("business country") << "kyb";
        QTest::newRow("country")          << "country";
        // clang-format on
    }

    void helpOpensTheFeedback()
    {
        QFETCH(QString, screen);
        RoutingFixture fixture;
        removeConsentScreenEnabled = true;
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, 2);
        RoutingFixture::setServices({ service }, 0);
        ViewController *built = screen == "documents" ? SupportedDocumentsListBuilder::build(fixture.navigation)
            : screen == "options"                     ? ProofSubmitOptionsBuilder::build(fixture.navigation)
            : screen == "kyb"                         ? KYBCountryBuilder::build(fixture.navigation)
                              : SelectCountryBuilder::build(fixture.navigation, nullptr, std::nullopt, nullptr, false);
        fixture.navigation->pushViewController(built, false);
        fixture.advance(0.5);
        StepperView *stepper = built->findChild<StepperView *>();
        QVERIFY(stepper && stepper->helpButton);
        stepper->helpButton->click();
        fixture.advance(0.5);
        QVERIFY(qobject_cast<UserFeedBackViewController *>(fixture.navigation->presentedViewController()));
        QCOMPARE(fixture.navigation->topViewController(), built);
    }

    // What each selection screen tells the service's request log when it appears, and the
    // screen name it leaves for the log written if the application ends there.
    void appearanceLog_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QString>("screenName");
        // clang-format off
        QTest::newRow("documents")        << "documents" << QStringList { "KQMOB24 | Supported Type Screen | " }
                                          << "SupportedDocumentList Screen";
        QTest::newRow("options")          << "options"   << QStringList { "KQMOB23 | Proof Selection Screen | " }
                                          << "ProofSubmitOption Screen";
        QTest::newRow("country")          << "country"   << QStringList { "KQMOB25 | Country Selection Screen | " }
                                          << "CountrySelection Screen";
        QTest::newRow("business country") << "kyb"       << QStringList { "KQMOB25 | Country Selection Screen | " }
                                          << "CountrySelection Screen";
        QTest::newRow("dialling code")    << "dialling"  << QStringList {} << "before";
        // clang-format on
    }

    void appearanceLog()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, logged);
        QFETCH(QString, screenName);
        RoutingFixture fixture;
        UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("before"));
        removeConsentScreenEnabled = true;
        requestReference = QStringLiteral("ref-7");
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, 2);
        RoutingFixture::setServices({ service }, 0);
        Testing::RequestLogCapture log;
        fixture.navigation->pushViewController(selectionScreen(screen, fixture.navigation), false);
        fixture.advance(0.5);
        QCOMPARE(log.lines({ "KQMOB23", "KQMOB24", "KQMOB25" }), logged);
        for (const QJsonObject &record : log.records)
            QCOMPARE(record.value("request_id").toString(), QStringLiteral("ref-7"));
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("screenName")), screenName);
    }

    void consentWhileDue_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("due");
        // clang-format off
        QTest::newRow("documents, due")        << "documents" << true;
        QTest::newRow("options, due")          << "options"   << true;
        QTest::newRow("business country, due") << "kyb"       << true;
        QTest::newRow("documents, given")      << "documents" << false;
        // clang-format on
    }

    void consentWhileDue()
    {
        QFETCH(QString, screen);
        QFETCH(bool, due);
        RoutingFixture fixture;
        removeConsentScreenEnabled = false;
        isConsentGiven = !due;
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, 2);
        RoutingFixture::setServices({ service }, 0);
        ViewController *built = screen == "documents" ? SupportedDocumentsListBuilder::build(fixture.navigation)
            : screen == "options"                     ? ProofSubmitOptionsBuilder::build(fixture.navigation)
                                                      : KYBCountryBuilder::build(fixture.navigation);
        fixture.navigation->pushViewController(built, false);
        fixture.advance(0.5);
        auto *consent = qobject_cast<UserConsentTakingViewController *>(fixture.navigation->presentedViewController());
        QCOMPARE(consent != nullptr, due);
        QCOMPARE(isUserInteractionEnabled(built), !due);
        if (!due)
            return;
        dynamic_cast<LanguageClickDelegate *>(built)->consentAccepted();
        QVERIFY(isUserInteractionEnabled(built));
    }

    // Back returns to a selection screen directly below without a question; otherwise it asks
    // to cancel (nothing with the host's flag on).
    void backFromTheOptions_data()
    {
        QTest::addColumn<bool>("selectionBelow");
        QTest::addColumn<bool>("dravenk");
        QTest::addColumn<bool>("popped");
        QTest::addColumn<bool>("alert");
        // clang-format off
        QTest::newRow("documents below")         << true  << false << true  << false;
        QTest::newRow("data loading below")      << false << false << false << true;
        QTest::newRow("host keeps the user in")  << false << true  << false << false;
        // clang-format on
    }

    void backFromTheOptions()
    {
        QFETCH(bool, selectionBelow);
        QFETCH(bool, dravenk);
        QFETCH(bool, popped);
        QFETCH(bool, alert);
        RoutingFixture fixture;
        removeConsentScreenEnabled = true;
        isDravenkGlobal = dravenk;
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, 2);
        service->isOnline = service->isOffline = true;
        RoutingFixture::setServices({ service }, 0);
        if (selectionBelow)
            pushScreen<SupportedDocumentsListViewController>(
                fixture, SupportedDocumentsListBuilder::build(fixture.navigation));
        QPointer<ProofSubmitOptionsViewController> screen = pushScreen<ProofSubmitOptionsViewController>(
            fixture, ProofSubmitOptionsBuilder::build(fixture.navigation));
        QCOMPARE(screen->frame()->stepper()->backButtonView->isVisible(), !dravenk || selectionBelow);
        screen->frame()->backSwipe()->fire();
        fixture.advance(1.0);
        QCOMPARE(!screen, popped);
        QCOMPARE(qobject_cast<AlertController *>(fixture.navigation->presentedViewController()) != nullptr, alert);
    }
};

QTEST_MAIN(SelectionScreensTest)
#include "tst_selectionscreens.moc"
