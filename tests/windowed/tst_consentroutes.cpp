#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/LanguageTableViewCell.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/selection/ProofSubmitOptionsViewController.h"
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
    const QJsonObject steps = Sim::FlowScenarios::realisticSetup().value("pending_steps").toObject();
    QJsonObject document = steps.value("document_view").toObject();
    document.insert("supported_types", QJsonArray { "id_card" });
    document.insert("verification_mode", "image_only");
    document.insert("backside_proof_required", "1");
    QJsonObject face = steps.value("face_view").toObject();
    face.insert("verification_mode", "image_only");
    return setupWithServices({ "document", "face" }, { { "document", document }, { "face", face } });
}

} // namespace

// However the person leaves the language list they opened from the consent sheet, the consent
// comes back over the step, and nothing of theirs reaches the service before they consent.
class ConsentRoutesTest : public QObject
{
    Q_OBJECT

    EndToEndFixture fixture;
    std::unique_ptr<ServiceRig> rig;

    UserConsentTakingViewController *consentOnTop()
    {
        return qobject_cast<UserConsentTakingViewController *>(fixture.top());
    }

    // What of the person's the service has: frames, proofs, the contact and the code, form
    // values and answers. The creation request is the only one at the API root.
    QStringList receivedFromThePerson() const
    {
        QStringList received;
        if (!rig->verdicts->frames().isEmpty())
            received << QStringLiteral("%1 auto-capture frames").arg(rig->verdicts->frames().size());
        if (!rig->verdicts->frameServerEvents().isEmpty())
            received << QStringLiteral("%1 frame-server events").arg(rig->verdicts->frameServerEvents().size());
        if (!rig->verification->uploads().isEmpty())
            received << QStringLiteral("%1 uploads").arg(rig->verification->uploads().size());
        if (fixture.endpoints->requests(Endpoint::ApiRoot).size() != 1)
            received << QStringLiteral("%1 requests at the API root")
                            .arg(fixture.endpoints->requests(Endpoint::ApiRoot).size());
        for (Endpoint endpoint :
            { Endpoint::VerifyCodePhone, Endpoint::VerifyCodeEmail, Endpoint::QuestionnaireAnswers }) {
            if (!fixture.endpoints->requests(endpoint).isEmpty())
                received << Sim::ServiceEndpoints::name(endpoint);
        }
        return received;
    }

    // The fixture's steps hold the window's painting back: it is painted before its picture.
    static void picture(QWidget *widget, const QString &name)
    {
        widget->window()->repaint();
        X11Input::picture(widget, name);
    }

    // The first step, under the consent.
    static ProofSubmitOptionsViewController *stepUnder(UserConsentTakingViewController *consent)
    {
        auto *navigation = qobject_cast<NavigationController *>(consent->presentingViewController());
        return navigation ? qobject_cast<ProofSubmitOptionsViewController *>(navigation->topViewController()) : nullptr;
    }

    // The row of the language named `name` in the list.
    static QWidget *languageRow(SelectLanguageScreenViewController *list, const QString &name)
    {
        for (TableViewCell *cell : list->languageTableView->visibleCells()) {
            auto *row = qobject_cast<LanguageTableViewCell *>(cell);
            if (row && row->languageLabel && row->languageLabel->text().startsWith(name))
                return row;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void cleanup()
    {
        X11Input::setIdle(nullptr);
        fixture.endpoints->clearScripts();
        rig.reset();
        fixture.tearDown();
    }

    void consentComesBack_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("language"); // the host's; the list offers the other one
        for (const char *route : { "language chosen", "list closed", "Escape" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, left to right").arg(route))) << route << "EN";
            QTest::newRow(qPrintable(QStringLiteral("%1, right to left").arg(route))) << route << "AR";
        }
    }

    void consentComesBack()
    {
        QFETCH(QString, route);
        QFETCH(QString, language);
        fixture.setUp(cardAndFaceSetup());
        for (const QString &code : { QStringLiteral("en"), QStringLiteral("ar") })
            fixture.endpoints->setTranslations(code, Sim::FlowScenarios::translations(code));
        rig = std::make_unique<ServiceRig>(fixture);
        X11Input::setIdle([this] { fixture.settle(); });
        fixture.start({ { "reference", QLatin1String(EndToEndFixture::Reference) }, { "country", "GB" },
            { "language", language }, { "document", QVariantMap {} }, { "face", QVariantMap {} } });

        QPointer<UserConsentTakingViewController> consent = fixture.waitFor<UserConsentTakingViewController>();
        QVERIFY2(consent, fixture.story());
        QVERIFY(showActive(consent->window()));
        QVERIFY(stepUnder(consent));
        picture(consent, QStringLiteral("consent-before-") + language);

        QVERIFY2(X11Input::click(consent->languageChangeView), qPrintable(X11Input::lastError()));
        QPointer<SelectLanguageScreenViewController> list = fixture.waitFor<SelectLanguageScreenViewController>(5);
        QVERIFY2(list, fixture.story());
        fixture.drive([&] { return list && !list->languageTableView->visibleCells().isEmpty(); }, 5);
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

        consent = fixture.waitFor<UserConsentTakingViewController>(10);
        QVERIFY2(consent, fixture.story());
        // It stays: the step beneath waits under it.
        fixture.pass(8);
        QCOMPARE(consentOnTop(), consent.data());
        const bool chosen = route == QLatin1String("language chosen");
        const QString shownLanguage = chosen ? (language == QLatin1String("EN") ? "ar" : "en") : language.toLower();
        QCOMPARE(languageCode, shownLanguage);
        QCOMPARE(consent->layoutDirection(), shownLanguage == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QPointer<ProofSubmitOptionsViewController> step = stepUnder(consent);
        QVERIFY(step);
        QVERIFY(!isUserInteractionEnabled(step));
        picture(consent,
            QStringLiteral("consent-after-") + route.section(QLatin1Char(' '), 0, 0) + QLatin1Char('-') + language);
        QVERIFY2(receivedFromThePerson().isEmpty(), qPrintable(receivedFromThePerson().join(QLatin1String(", "))));

        // Consenting opens the step.
        QVERIFY(showActive(consent->window()));
        QVERIFY(X11Input::click(consent->privacyPolicyClickButton));
        QVERIFY(consent->continueBtn->isEnabled());
        QVERIFY(X11Input::click(consent->continueBtn));
        QVERIFY(fixture.drive([&] { return !consent && isConsentGiven; }, 10));
        QVERIFY(isUserInteractionEnabled(step));
    }
};

NIMBRA_WINDOWED_TEST_MAIN(ConsentRoutesTest)
#include "tst_consentroutes.moc"
