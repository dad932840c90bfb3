/*
 * Runs the kit's public entry point against the simulator and steers the real form through three
 * services in a row. Waits alternate virtual time for the screen's delays with real time for the
 * replies, until a condition on the screen or on the simulator's recorded submissions holds. The
 * test presses the form's button, checks which fields are shown and which service is current, and
 * at the end reads back the bodies received. The simulator fixture lasts for the whole run, while
 * the clock and the stored defaults are renewed for each test.
 */
#include "flowstart/FlowFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/ocr/OCRDateField.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "simulator/OCRScenarios.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using SubmissionReply = Sim::OCRScenarios::SubmissionReply;

// A verification whose services are a background check, an AML check and a KYB check, run
// against the simulator: one OCR form serves all three, and its submissions meet the replies
// of the field (refused, dropped, unreadable, accepted).
class OCREndToEndTest : public QObject
{
    Q_OBJECT

private:
    FlowFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;

    // Real replies from the simulator, the screen's delays on the virtual clock.
    bool settleUntil(const std::function<bool()> &condition)
    {
        // At most 400 rounds of 0.05, or 20 on the virtual clock. The inner wait is given a
        // condition that is always false, so it uses up its limit of 5 and lets real replies come
        // in. The condition is tried once more after the last advance.
        for (int round = 0; round < 400; ++round) {
            if (condition())
                return true;
            clock->advance(0.05);
            waitUntil([] { return false; }, 5);
        }
        return condition();
    }

    // Null both without a navigation and when another scene is on top, so it also tells whether
    // the form is in front.
    static OCRDataInputViewController *form(NavigationController *navigation)
    {
        return navigation ? qobject_cast<OCRDataInputViewController *>(navigation->topViewController()) : nullptr;
    }

    // Built anew from the simulator's record at each call, so comparing sizes shows what has
    // arrived in between.
    QList<QJsonObject> submissions() const
    {
        QList<QJsonObject> bodies;
        for (const Sim::Request &request : fixture.endpoints->ocrSubmissions())
            bodies.append(request.json().object());
        return bodies;
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        fixture.endpoints->setCredentials(QString(), QString(), QString());
        QJsonObject setup = Sim::OCRScenarios::consecutiveChecksSetup();
        // The settings array comes out as a copy, so the changed array has to be inserted back
        // before the setup is handed over.
        QJsonArray settings = setup.value("settings").toArray();
        settings.append("REMOVE_CONSENT_SCREEN_SDK");
        setup.insert("settings", settings);
        fixture.endpoints->setSetup(setup);
    }

    void cleanup()
    {
        // Windows close first, while the defaults and the clock they ran with still exist.
        closeKitWindows();
        defaults.reset();
        clock.reset();
    }

    void consecutiveChecksOnOneForm()
    {
        Nimbra nimbra;
        QWidget host;
        nimbra.nimbraProVerification(Sim::OCRScenarios::requestObject(true).toVariantMap(),
            { { "auth_type", "basic_auth" }, { "client_id", "client-e2e" }, { "secret_key", "secret-e2e" } }, &host,
            std::nullopt, [](const QVariantMap &) {});

        QPointer<NavigationController> navigation;
        // The navigation is looked up again in each round, as it may not be there yet when the
        // call above returns. A form on top is not enough: the test goes on once the form takes
        // input.
        QVERIFY(settleUntil([&] {
            navigation = Testing::kitNavigation();
            return form(navigation) != nullptr && isUserInteractionEnabled(form(navigation));
        }));
        // Turns null if the screen is destroyed, which the later waits test before touching it.
        QPointer<OCRDataInputViewController> screen = form(navigation);
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QStringLiteral("background_checks"));
        QCOMPARE(screen->firstNameTxt->text(), QStringLiteral("Ada"));
        QVERIFY(!screen->dobView->isHidden());

        // Refused, dropped and unreadable replies each give the form back.
        const std::pair<SubmissionReply, bool> failures[] = { { SubmissionReply::ErrorTrue, false },
            { SubmissionReply::Failed, false }, { SubmissionReply::NonJson, true } };
        for (const auto &[reply, alerted] : failures) {
            Sim::OCRScenarios::scriptSubmission(*fixture.endpoints, reply);
            // A dropped connection may be sent once more by the network stack itself.
            const qsizetype before = submissions().size();
            // The count was taken before this press, so submissions from earlier rounds cannot end
            // the wait; interaction coming back shows that the form has been released again.
            screen->nextBtnPressed();
            QVERIFY(settleUntil([&] { return submissions().size() > before && isUserInteractionEnabled(screen); }));
            QCOMPARE(form(navigation), screen.data());
            // The cast yields null when nothing is presented, as expected for the refused and
            // dropped replies. The unreadable one has to show an alert, which must be gone before
            // the next press.
            auto *alert = qobject_cast<AlertController *>(screen->presentedViewController());
            QCOMPARE(alert != nullptr, alerted);
            if (alert) {
                alert->triggerAction(QStringLiteral("OK"));
                QVERIFY(settleUntil([&] { return !screen->presentedViewController(); }));
            }
        }
        QCOMPARE(
            submissions().last().value("background_checks").toObject().value("name").toObject().value("first_name"),
            QJsonValue("Ada"));

        // Accepted: the AML check on the same screen, then the KYB check.
        const qsizetype sent = submissions().size();
        screen->nextBtnPressed();
        QVERIFY(settleUntil(
            [&] { return screen && !screen->businessNameView->isHidden() && isUserInteractionEnabled(screen); }));
        QCOMPARE(form(navigation), screen.data());
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QStringLiteral("aml_for_businesses"));
        QCOMPARE(screen->businessNameTxt->text(), QStringLiteral("Acme"));
        QCOMPARE(screen->incorporationDateTxt->value(), QStringLiteral("2001-05-05"));

        screen->nextBtnPressed();
        QVERIFY(settleUntil(
            [&] { return screen && !screen->companyNameView->isHidden() && isUserInteractionEnabled(screen); }));
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QStringLiteral("kyb"));
        QCOMPARE(screen->companyRegistNoTxt->text(), QStringLiteral("12345678"));

        screen->nextBtnPressed();
        QVERIFY(settleUntil([&] { return submissions().size() == sent + 3; }));
        // As sent was counted before the accepted press, index sent is the background check, sent
        // + 1 the AML check and sent + 2 the KYB check.
        const QList<QJsonObject> bodies = submissions();
        QCOMPARE(bodies.at(sent + 1).value("aml_for_businesses").toObject().value("business_incorporation_date"),
            QJsonValue("2001-05-05"));
        QCOMPARE(bodies.at(sent + 2).value("kyb").toObject().value("company_name"), QJsonValue("Acme Ltd"));
        // Covers the failed attempts as well: a repeated submission keeps the same request id.
        for (const QJsonObject &body : bodies) {
            QCOMPARE(body.value("request_id").toString(), QStringLiteral("enc-flow-0001"));
            QCOMPARE(body.value("source").toString(), QStringLiteral("user"));
        }
        // The last check done, the result scene waits for the status over the form.
        QVERIFY(settleUntil([&] {
            return navigation && navigation->presentedViewController()
                && navigation->presentedViewController()->objectName().startsWith(QLatin1String("Result"));
        }));
    }
};

QTEST_MAIN(OCREndToEndTest)
#include "tst_ocrendtoend.moc"
