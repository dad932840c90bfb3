/*
 * Starts a verification flow against simulated service endpoints, opens the language list from the
 * consent sheet, leaves it with X11 mouse or key input, and then consents. The rows cross three
 * first steps, three ways out of the list and two host languages, which makes 18 runs. Each run
 * sets the fixture up with a setup built here, installs the translations, makes the rig on that
 * fixture and starts the flow last. What the endpoints and the rig have recorded is checked before
 * consent, and the step under the sheet is checked on both sides of it.
 */
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageTableViewCell.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/ServiceRig.h"
#include "simulator/FlowScenarios.h"
#include "support/X11Session.h"
#include "windowed/WindowedTest.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

// The demo's shorter service: a card (front and back) taken with the camera or uploaded, then a
// face. Its first step asks how the proof is handed over.
QJsonObject cardAndFaceSetup()
{
    // Whatever is not overwritten below keeps its value from the realistic setup. The value()
    // calls return copies, so the inserts change local objects that count only once they are
    // passed to setupWithServices.
    const QJsonObject steps = Sim::FlowScenarios::realisticSetup().value("pending_steps").toObject();
    QJsonObject document = steps.value("document_view").toObject();
    document.insert("supported_types", QJsonArray { "id_card" });
    document.insert("verification_mode", "image_only");
    document.insert("backside_proof_required", "1");
    QJsonObject face = steps.value("face_view").toObject();
    face.insert("verification_mode", "image_only");
    return setupWithServices({ "document", "face" }, { { "document", document }, { "face", face } });
}

// The card taken with the camera only: the camera is the first step.
QJsonObject cameraSetup()
{
    // Built on the card step above, so the id_card type, the image_only mode and the back side
    // carry over. The face is left out.
    QJsonObject document = cardAndFaceSetup().value("pending_steps").toObject().value("document_view").toObject();
    // With online allowed and offline not, there is nothing to choose between, so the camera comes
    // up where the options screen would. Like backside_proof_required, the flags are the strings
    // "1" and "0", not numbers.
    document.insert("allow_online", "1");
    document.insert("allow_offline", "0");
    return setupWithServices({ "document" }, { { "document", document } });
}

// A phone number the host gave: the code step comes first.
QJsonObject codeSetup()
{
    // Phone is the one service listed, so its screen is what lies under the consent. The test
    // expects VerifyCodeViewController there.
    return setupWithServices(
        { "phone" }, { { "phone", QJsonObject { { "data_to_show", "****3456" }, { "length", 6 } } } });
}

} // namespace

// However the person leaves the language list they opened from the consent sheet, the consent
// comes back over the step, and nothing of theirs reaches the service before they consent.
class ConsentRoutesTest : public QObject
{
    Q_OBJECT

    EndToEndFixture fixture;
    // Made anew for each row on top of the fixture. It has to go before the fixture does: cleanup
    // resets it first, and as the later member it is also destroyed first.
    std::unique_ptr<ServiceRig> rig;

    // Gives null when another kind of screen is on top, so a comparison with the expected sheet
    // fails instead of reading a wrong type.
    UserConsentTakingViewController *consentOnTop()
    {
        return qobject_cast<UserConsentTakingViewController *>(fixture.top());
    }

    // What of the person's the service has: frames, proofs, the contact and the code, form
    // values and answers. The creation request is the only one at the API root.
    QStringList receivedFromThePerson() const
    {
        // Each kind of data adds one readable entry. An empty list means that nothing arrived, and
        // a failing check can print the entries as they are.
        QStringList received;
        if (!rig->verdicts->frames().isEmpty())
            received << QStringLiteral("%1 auto-capture frames").arg(rig->verdicts->frames().size());
        if (!rig->verdicts->frameServerEvents().isEmpty())
            received << QStringLiteral("%1 frame-server events").arg(rig->verdicts->frameServerEvents().size());
        if (!rig->verification->uploads().isEmpty())
            received << QStringLiteral("%1 uploads").arg(rig->verification->uploads().size());
        // Exactly one request is expected, so none at all is reported as well. If changing the
        // language created the flow a second time, the entry would read "2 requests at the API
        // root".
        if (fixture.endpoints->requests(Endpoint::ApiRoot).size() != 1)
            received << QStringLiteral("%1 requests at the API root")
                            .arg(fixture.endpoints->requests(Endpoint::ApiRoot).size());
        // Asking for a code counts too, not just checking one, because the request already makes
        // use of the person's contact. These entries carry the endpoint's name without a count.
        for (Endpoint endpoint : { Endpoint::SendCodePhone, Endpoint::SendCodeEmail, Endpoint::VerifyCodePhone,
                 Endpoint::VerifyCodeEmail, Endpoint::QuestionnaireAnswers, Endpoint::Feedback }) {
            if (!fixture.endpoints->requests(endpoint).isEmpty())
                received << Sim::ServiceEndpoints::name(endpoint);
        }
        return received;
    }

    // The fixture's steps hold the window's painting back: it is painted before its picture.
    static void picture(QWidget *widget, const QString &name)
    {
        // repaint() paints at once, where update() would leave the painting to a later turn of the
        // event loop.
        widget->window()->repaint();
        X11Input::picture(widget, name);
    }

    // The first step, under the consent.
    static ViewController *stepUnder(UserConsentTakingViewController *consent)
    {
        // The consent must not be null. A sheet that is not presented, or is presented by
        // something other than a navigation controller, gives null, which callers check before
        // they use the result.
        auto *navigation = qobject_cast<NavigationController *>(consent->presentingViewController());
        return navigation ? navigation->topViewController() : nullptr;
    }

    // The row of the language named `name` in the list.
    static QWidget *languageRow(SelectLanguageScreenViewController *list, const QString &name)
    {
        // Looks at laid-out, visible cells alone, so the table must be filled first. The label may
        // carry more text after the name, hence startsWith; a language without a visible row gives
        // null.
        for (TableViewCell *cell : list->languageTableView->visibleCells()) {
            auto *row = qobject_cast<LanguageTableViewCell *>(cell);
            if (row && row->languageLabel && row->languageLabel->text().startsWith(name))
                return row;
        }
        return nullptr;
    }

private slots:
    // The fixture starts up as a member, before any slot runs. A failure here makes Qt Test skip
    // the test functions, so the rows do not each fail for the same cause.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void cleanup()
    {
        // Runs after each row, also after one that failed halfway. The idle callback settles the
        // fixture, so it is taken away before anything it reaches is dismantled.
        X11Input::setIdle(nullptr);
        fixture.endpoints->clearScripts();
        rig.reset();
        fixture.tearDown();
    }

    void consentComesBack_data()
    {
        QTest::addColumn<QString>("step"); // the first step, under the consent
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("language"); // the host's; the list offers the other one
        // Three steps by three routes by two languages. Both languages are needed because the
        // layout is mirrored for Arabic, which moves the places that are clicked.
        for (const char *step : { "options", "camera", "code" }) {
            for (const char *route : { "language chosen", "list closed", "Escape" }) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, left to right").arg(step, route)))
                    << step << route << "EN";
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, right to left").arg(step, route)))
                    << step << route << "AR";
            }
        }
    }

    void consentComesBack()
    {
        QFETCH(QString, step);
        QFETCH(QString, route);
        QFETCH(QString, language);
        // The names include the namespace, as metaObject()->className() returns them. A step that
        // is neither options nor camera counts as the code step, here and in the setup choice
        // below.
        const char *stepClass = step == QLatin1String("options") ? "NimbraPro::ProofSubmitOptionsViewController"
            : step == QLatin1String("camera")                    ? "NimbraPro::ProofCapturingViewController"
                                                                 : "NimbraPro::VerifyCodeViewController";
        // The services added to this request in each branch are the same ones that the branch's
        // setup lists.
        QVariantMap request { { "reference", QLatin1String(EndToEndFixture::Reference) }, { "country", "GB" },
            { "language", language } };
        if (step == QLatin1String("options")) {
            fixture.setUp(cardAndFaceSetup());
            request.insert("document", QVariantMap {});
            request.insert("face", QVariantMap {});
        } else if (step == QLatin1String("camera")) {
            fixture.setUp(cameraSetup());
            request.insert("document", QVariantMap {});
        } else {
            fixture.setUp(codeSetup());
            request.insert("phone", QVariantMap {});
        }
        // Both languages are installed whatever the host asked for, since the "language chosen"
        // route switches to the other one in mid-flow.
        for (const QString &code : { QStringLiteral("en"), QStringLiteral("ar") })
            fixture.endpoints->setTranslations(code, Sim::FlowScenarios::translations(code));
        rig = std::make_unique<ServiceRig>(fixture);
        X11Input::setIdle([this] { fixture.settle(); });
        fixture.start(request);

        // A QPointer turns null when its screen is deleted. The check after consenting relies on
        // that to see that the sheet is gone.
        QPointer<UserConsentTakingViewController> consent = fixture.waitFor<UserConsentTakingViewController>();
        QVERIFY2(consent, fixture.story());
        QVERIFY(showActive(consent->window()));
        QVERIFY(stepUnder(consent));
        QCOMPARE(stepUnder(consent)->metaObject()->className(), stepClass);
        if (auto *camera = qobject_cast<ProofCapturingViewController *>(stepUnder(consent)))
            QVERIFY(!camera->cameraSource());
        // The file name carries the language but not the step, so pictures are taken in the
        // options rows alone and the other steps cannot overwrite them.
        if (step == QLatin1String("options"))
            picture(consent, QStringLiteral("consent-before-") + language);

        QVERIFY2(X11Input::click(consent->languageChangeView), qPrintable(X11Input::lastError()));
        QPointer<SelectLanguageScreenViewController> list = fixture.waitFor<SelectLanguageScreenViewController>(5);
        QVERIFY2(list, fixture.story());
        // languageRow searches visible cells, so the rows have to be there before a click is aimed
        // at one.
        fixture.drive([&] { return list && !list->languageTableView->visibleCells().isEmpty(); }, 5);
        // The language the host did not ask for, so that choosing it is a real change: EN picks
        // Arabic, AR picks English.
        const QString other = language == QLatin1String("EN") ? QStringLiteral("Arabic") : QStringLiteral("English");
        if (route == QLatin1String("language chosen")) {
            QWidget *row = languageRow(list, other);
            QVERIFY(row);
            QVERIFY(X11Input::click(row));
        } else if (route == QLatin1String("list closed")) {
            QVERIFY(X11Input::click(list->crossImage));
        } else {
            QVERIFY(X11Input::key(QStringLiteral("Escape")));
        }

        // Fetched afresh, because the sheet that comes back need not be the object that opened the
        // list.
        consent = fixture.waitFor<UserConsentTakingViewController>(10);
        QVERIFY2(consent, fixture.story());
        // It stays: the step beneath waits under it.
        fixture.pass(8);
        QCOMPARE(consentOnTop(), consent.data());
        const bool chosen = route == QLatin1String("language chosen");
        // Choosing in an EN row gives "ar". Leaving an AR row by Escape keeps the host's language,
        // which is "ar" once lowered, since languageCode is compared in lower case.
        const QString shownLanguage = chosen ? (language == QLatin1String("EN") ? "ar" : "en") : language.toLower();
        QCOMPARE(languageCode, shownLanguage);
        QCOMPARE(consent->layoutDirection(), shownLanguage == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QPointer<ViewController> under = stepUnder(consent);
        QVERIFY(under);
        QCOMPARE(under->metaObject()->className(), stepClass);
        // The step is loaded but must not take input while the sheet covers it. The same call is
        // expected to give true once consent is given.
        QVERIFY(!isUserInteractionEnabled(under));
        QPointer<ProofCapturingViewController> camera = qobject_cast<ProofCapturingViewController *>(under);
        // Not even the preview is taken.
        if (camera)
            QVERIFY(!camera->cameraSource());
        // The first word of the route goes into the name: "language chosen" with EN gives
        // consent-after-language-EN, and "list closed" gives consent-after-list-EN.
        if (step == QLatin1String("options"))
            picture(consent,
                QStringLiteral("consent-after-") + route.section(QLatin1Char(' '), 0, 0) + QLatin1Char('-') + language);
        QVERIFY2(receivedFromThePerson().isEmpty(), qPrintable(receivedFromThePerson().join(QLatin1String(", "))));

        // Consenting opens the step, and what waited for it goes on.
        QVERIFY(showActive(consent->window()));
        // The continue button is checked after this click, as the policy has to be accepted before
        // the sheet lets the person go on.
        QVERIFY(X11Input::click(consent->privacyPolicyClickButton));
        QVERIFY(consent->continueBtn->isEnabled());
        QVERIFY(X11Input::click(consent->continueBtn));
        // Both signs are awaited: the sheet deleted, and the global flag set.
        QVERIFY(fixture.drive([&] { return !consent && isConsentGiven; }, 10));
        QVERIFY(under);
        QVERIFY(isUserInteractionEnabled(under));
        // The reverse of the earlier checks: the camera source, absent so far, now has to appear.
        if (camera)
            QVERIFY(fixture.drive([&] { return camera && camera->cameraSource(); }, 5));
        // The list of received data was empty a moment ago, so this one request was held back
        // until consent. Comparing with 1 also catches a code sent twice.
        if (step == QLatin1String("code"))
            QVERIFY2(fixture.drive([&] { return fixture.endpoints->requests(Endpoint::SendCodePhone).size() == 1; }, 5),
                fixture.story());
    }
};

NIMBRA_WINDOWED_TEST_MAIN(ConsentRoutesTest)
#include "tst_consentroutes.moc"
