/*
 * Tests the requirements view model without widgets. Services, country and phrases are put into
 * shared state, and the view model turns them into sections or picks the next scene from them.
 * Sections have to be loaded before they are read or toggled, whereas proceeding works from the
 * current service alone. The router pushes onto the fixture's navigation, and the fixture's
 * builders record which scene was opened, whether it was animated and with which delegate.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsViewModelImpl.h"

#include <QTest>

using namespace NimbraPro;

// The requirements overview's logic without its screen: the sections, their toggling and
// where proceeding leads.
class RequirementsViewModelTest : public QObject
{
    Q_OBJECT

private:
    // The router gets the fixture's navigation, so the scenes it opens land where the tests look.
    // Callers declare the fixture before the view model, which means the view model is destroyed
    // first.
    static std::unique_ptr<VerificationRequirementsViewModelImpl> makeViewModel(RoutingFixture &fixture)
    {
        return std::make_unique<VerificationRequirementsViewModelImpl>(
            std::make_unique<VerificationRequirementsRouter>(fixture.navigation));
    }

    // Each key gets the title "Title " plus the key, while the subtitles are always loaded in
    // full. A service whose key is left out has no title, which the toggling test uses to get two
    // equal ones.
    static void loadTitles(const QStringList &keys)
    {
        QVariantList phrases;
        for (const QString &key : keys)
            phrases << QVariantMap { { "phrase_id", serviceTitlePhraseId(key) }, { "translation", "Title " + key } };
        for (const char *id : { "276", "3073", "270", "3596", "3348" })
            phrases << QVariantMap { { "phrase_id", id }, { "translation", "<b>Line " + QString(id) + "</b>" } };
        PhraseManager::shared().loadPhrases(phrases);
    }

    // Returns every open row instead of the first, so that two sections open at once would show up
    // as a failure.
    static QList<int> expandedRows(const VerificationRequirementsViewModelImpl &viewModel)
    {
        QList<int> rows;
        for (size_t index = 0; index < viewModel.proofsSections().size(); ++index) {
            if (viewModel.proofsSections()[index].expanded)
                rows << int(index);
        }
        return rows;
    }

private slots:
    void sectionsFollowTheServices()
    {
        RoutingFixture fixture;
        auto face = RoutingFixture::service(ServiceType::face);
        auto document = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*document, 3);
        auto phone = RoutingFixture::service(ServiceType::phone);
        document->isVerificationComplete = true; // completed services are listed too
        RoutingFixture::setServices({ face, document, phone }, 0);
        loadTitles({ "face", "document", "phone" });

        auto viewModel = makeViewModel(fixture);
        int reloads = 0;
        // The handler is set before the sections are loaded, as the reload is announced during
        // that call. Outputs other than reloadData add zero.
        viewModel->output = [&reloads](VerificationRequirementsOutput output) {
            reloads += output == VerificationRequirementsOutput::reloadData;
        };
        viewModel->loadSections();

        QCOMPARE(reloads, 1);
        const auto &sections = viewModel->proofsSections();
        QCOMPARE(int(sections.size()), 3);
        // The "?" stands in for a missing text, so an empty optional fails as a plain mismatch
        // with a readable message.
        QCOMPARE(sections[0].service.value_or("?"), QString("Title face"));
        QCOMPARE(sections[0].subTitle.value_or("?"), QString("Line 3073"));
        QCOMPARE(sections[1].service.value_or("?"), QString("Title document"));
        QCOMPARE(sections[1].subTitle.value_or("?"), QString("Line 3348"));
        QCOMPARE(sections[2].subTitle.value_or("?"), QString("Line 270"));
        QVERIFY(sections[0].verificationTypes.empty());
        QCOMPARE(int(sections[1].verificationTypes.size()), 3);
        QCOMPARE(sections[1].verificationTypes[1].supportedTypeText, QString("passport"));
        QVERIFY(sections[2].verificationTypes.empty());
        QVERIFY(expandedRows(*viewModel).isEmpty());
    }

    void subtitlePhrases_data()
    {
        // clang-format off
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("phraseId");
        QTest::newRow("background checks") << "background_checks" << "276";
        QTest::newRow("face") << "face" << "3073";
        QTest::newRow("phone") << "phone" << "270";
        QTest::newRow("e-mail") << "email_verify" << "3596";
        QTest::newRow("document") << "document" << "3348";
        // Keys are matched exactly: "Face" is not taken for "face" and gets 3348, the phrase of
        // the document, instead of 3073.
        QTest::newRow("case differs") << "Face" << "3348";
        // clang-format on
    }

    void subtitlePhrases()
    {
        QFETCH(QString, key);
        QFETCH(QString, phraseId);
        QCOMPARE(sectionSubtitlePhraseId(key), phraseId);
    }

    // Taps by row; two document services whose titles are both missing (so equal).
    void toggling_data()
    {
        // clang-format off
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QList<int>>("expanded");
        QTest::newRow("one tap opens") << QList<int> { 0 } << QList<int> { 0 };
        QTest::newRow("second tap closes") << QList<int> { 0, 0 } << QList<int> {};
        // At most one section is open, so opening row 2 has to close row 0.
        QTest::newRow("another closes the first") << QList<int> { 0, 2 } << QList<int> { 2 };
        QTest::newRow("equal titles open alone") << QList<int> { 1 } << QList<int> { 1 };
        // Rows 0 and 1 have the same missing title. If the open section were remembered by title,
        // the second tap could close it or mark both rows; only the row index tells them apart.
        QTest::newRow("equal titles switch") << QList<int> { 0, 1 } << QList<int> { 1 };
        // Traced tap by tap: 1 opens row 1, 0 moves the opening to row 0, 1 moves it back, and the
        // last 1 closes it, leaving nothing open.
        QTest::newRow("equal titles close alone") << QList<int> { 1, 0, 1, 1 } << QList<int> {};
        // The list has three rows, so 7 and -1 match none of them. They must be ignored and must
        // not close row 0 either.
        QTest::newRow("outside the list") << QList<int> { 0, 7, -1 } << QList<int> { 0 };
        // clang-format on
    }

    void toggling()
    {
        QFETCH(QList<int>, taps);
        QFETCH(QList<int>, expanded);

        RoutingFixture fixture;
        // The three services get 1, 2 and 3 types, so content that ended up in the wrong section
        // would show in the counts.
        auto first = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*first, 1);
        auto second = RoutingFixture::service(ServiceType::documentTwo);
        RoutingFixture::setSupportedTypes(*second, 2);
        auto address = RoutingFixture::service(ServiceType::address);
        RoutingFixture::setSupportedTypes(*address, 3);
        RoutingFixture::setServices({ first, second, address }, 0);
        loadTitles({ "address" }); // no title for the two documents

        auto viewModel = makeViewModel(fixture);
        viewModel->loadSections();
        // Checks the premise of the equal-title rows: if the two titles differed, those rows would
        // no longer test anything special.
        QCOMPARE(viewModel->proofsSections()[0].service, viewModel->proofsSections()[1].service);
        for (int tap : taps)
            viewModel->toggleSection(tap);
        QCOMPARE(expandedRows(*viewModel), expanded);
        // Each section keeps its own content.
        QCOMPARE(int(viewModel->proofsSections()[0].verificationTypes.size()), 1);
        QCOMPARE(int(viewModel->proofsSections()[1].verificationTypes.size()), 2);
        // The view model's own answer has to agree with the flags on the sections, and is empty
        // when nothing is open.
        QCOMPARE(viewModel->expandedSection(), expanded.isEmpty() ? std::nullopt : std::optional(expanded.first()));
    }

    void proceed_data()
    {
        // clang-format off
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("types");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("animated");
        // With one type and both ways allowed, a document leads to a choice of how to submit,
        // while an address in the same state goes to the upload scene.
        QTest::newRow("document, one type, both ways") << "document" << 1 << true << true << "GB" << "ProofSubmitOptions" << true;
        QTest::newRow("address, one type, both ways") << "address" << 1 << true << true << "GB" << "UploadProof" << true;
        QTest::newRow("document, camera only") << "document" << 1 << true << false << "GB" << "ProofCapturing" << true;
        // Differs from the row above only in the number of types: more than one puts the list of
        // types before the camera.
        QTest::newRow("document, several types") << "document" << 3 << true << false << "GB" << "SupportedDocumentsList" << true;
        // An empty country sends a document to the country selection first. The face row below has
        // no country either and still goes straight to capturing.
        QTest::newRow("document, no country") << "document" << 1 << true << false << "" << "SelectCountry" << true;
        QTest::newRow("face") << "face" << 0 << true << false << "" << "ProofCapturing" << true;
        // The last column differs by scene: phone, background checks, web verification and the AML
        // check open without animation, the questionnaire with it.
        QTest::newRow("phone") << "phone" << 0 << false << false << "" << "PhoneEmailInput" << false;
        QTest::newRow("background checks") << "background_checks" << 0 << false << false << "" << "OCRDataInput" << false;
        QTest::newRow("web verification") << "ekyc" << 0 << false << false << "" << "EKYC" << false;
        QTest::newRow("questionnaire") << "questionnaire" << 0 << false << false << "" << "EDDService" << true;
        QTest::newRow("AML check") << "aml_for_businesses" << 0 << false << false << "" << "OCRDataInput" << false;
        // clang-format on
    }

    void proceed()
    {
        QFETCH(QString, service);
        QFETCH(int, types);
        QFETCH(bool, online);
        QFETCH(bool, offline);
        QFETCH(QString, country);
        QFETCH(QString, scene);
        QFETCH(bool, animated);

        RoutingFixture fixture;
        RoutingFixture::allowCountries({ "gb" });
        // Written for each data row, so a row with an empty country does not inherit "GB" from the
        // one before.
        selectedCountryCode = country;
        requestVerificationMode = VerificationModeType::imageOnly;
        const std::optional<ServiceType> kind = serviceTypeFromKey(service);
        // An unknown key in the table stops the test here, before the optional is dereferenced.
        QVERIFY(kind);
        auto model = RoutingFixture::service(*kind);
        RoutingFixture::setSupportedTypes(*model, types);
        model->isOnline = online;
        model->isOffline = offline;
        RoutingFixture::setServices({ model }, 0);

        auto viewModel = makeViewModel(fixture);
        // No sections are loaded first: the next scene depends on the current service, not on the
        // list.
        viewModel->proceed();
        fixture.advance(1);

        QCOMPARE(fixture.builders.scenes(), QStringList { scene });
        // The scene must be on top of the navigation, which shows that it was pushed and not
        // merely built.
        QCOMPARE(fixture.navigation->topViewController(), fixture.builders.built.first().controller.data());
        // Compared as an optional, so a scene without a recorded animation flag fails even where
        // false is expected.
        QCOMPARE(fixture.builders.built.first().animated(), std::optional<bool>(animated));
        QVERIFY(!fixture.builders.built.first().delegate);
        // Proceeding again opens the step again.
        viewModel->proceed();
        fixture.advance(1);
        QCOMPARE(fixture.builders.scenes().size(), 2);
    }

    void proceedWithoutServiceOrNavigation()
    {
        RoutingFixture fixture;
        // The index -1 leaves no current service although the list has one, so proceeding has
        // nothing to open.
        RoutingFixture::setServices({ RoutingFixture::service(ServiceType::face) }, -1);
        auto viewModel = makeViewModel(fixture);
        viewModel->proceed();
        fixture.advance(1);
        QVERIFY(fixture.builders.built.isEmpty());

        // A current service is set again, which leaves the null navigation as the one reason why
        // nothing opens below.
        RoutingFixture::setServices({ RoutingFixture::service(ServiceType::face) }, 0);
        VerificationRequirementsViewModelImpl detached(std::make_unique<VerificationRequirementsRouter>(nullptr));
        detached.proceed();
        fixture.advance(1);
        QVERIFY(fixture.builders.built.isEmpty());
    }

    void screenLog()
    {
        RoutingFixture fixture;
        requestReference = QStringLiteral("ref-77");
        auto viewModel = makeViewModel(fixture);
        // Called by hand, as there is no screen here to report that it is about to appear.
        viewModel->screenWillAppear();
        QCOMPARE(UserDefaults::standard().string("screenName"), QString("VerificationRequirements Screen"));
        const QList<QJsonObject> records = RoutingFixture::logRecords("KQMOB80");
        QCOMPARE(records.size(), 1);
        // The logged name differs from the one stored in the user defaults above, so the two
        // strings have to be kept apart. The request id comes from requestReference, set before
        // the call.
        QCOMPARE(records.first()["screen_name"].toString(), QString("Requirement Screen"));
        QCOMPARE(records.first()["request_id"].toString(), QString("ref-77"));
    }
};

QTEST_MAIN(RequirementsViewModelTest)
#include "tst_requirementsviewmodel.moc"
