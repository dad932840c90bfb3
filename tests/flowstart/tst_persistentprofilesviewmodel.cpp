/*
 * Exercises the profiles view model directly, with a fake HTTP client in place of a server and no
 * screen. A scene object sets up the services and the id, builds the view model with its router
 * and collects the outputs a screen would react to. Tests call the view model, advance the
 * fixture's clock and then compare outputs, recorded scenes, requests and the shared service
 * configuration. Replies have to be queued before the skip starts, since the first request takes
 * the next one in line.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/PersistentProfileModel.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/scenes/profiles/PersistentProfilesViewModelImpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace NimbraPro;

// The persistent-profiles logic without its screen: the record, the choice of a profile and
// the requests of the skip.
class PersistentProfilesViewModelTest : public QObject
{
    Q_OBJECT

private:
    struct Scene
    {
        // First member, so it is built before the view model and outlives it; the router works on
        // this fixture's navigation controller.
        RoutingFixture fixture;
        std::unique_ptr<PersistentProfilesViewModelImpl> viewModel;
        QList<PersistentProfilesOutput> outputs;

        // The argument is the index of the current service: 0 is the document, 2 the phone, and -1
        // leaves no current service.
        explicit Scene(int current = 0)
        {
            RoutingFixture::setServices(
                { RoutingFixture::service(ServiceType::document), RoutingFixture::service(ServiceType::face),
                    RoutingFixture::service(ServiceType::phone) },
                current);
            encryptedId = QStringLiteral("enc-9");
            viewModel = std::make_unique<PersistentProfilesViewModelImpl>(
                std::make_unique<PersistentProfilesRouter>(fixture.navigation), profiles());
            // The callback keeps the address of this object, so a Scene has to stay where it was
            // built.
            viewModel->output = [this](PersistentProfilesOutput output) { outputs.append(output); };
        }
    };

    static std::vector<PersistentProfileModel> profiles()
    {
        return { { "req-1", "Ada Lovelace", "1815-12-10", "P1" }, { "req-2", "Alan Turing", "1912-06-23", "P2" },
            { "req-3", "Grace Hopper", "1906-12-09", "P3" } };
    }

    // The status is 200 even for error bodies, so tests using it cover errors told in the JSON,
    // not failed transfers.
    static HttpResponse json(const QByteArray &text)
    {
        return HttpResponse::reply(200, text, { { "Content-Type", "application/json" } });
    }

private slots:
    void recordAsJson()
    {
        const PersistentProfileModel profile { "req-1", "Ada Lovelace", "10/12/1815", "P 1" };
        const QJsonObject object = profile.toJson();
        // QJsonObject returns its keys sorted, hence the alphabetical order and not that of the
        // fields.
        QCOMPARE(object.keys(), QStringList({ "dob", "documentNumber", "fullName", "requestID" }));
        // The date is plain text and is not parsed: "10/12/1815" survives the round trip as
        // written.
        QCOMPARE(PersistentProfileModel::fromJson(object), std::optional(profile));
        QJsonObject missing = object;
        missing.remove("dob");
        // A record lacking a field is rejected as a whole, not filled with an empty text.
        QVERIFY(!PersistentProfileModel::fromJson(missing));
        QJsonObject number = object;
        // A number where a text belongs is refused too, and not converted to "12".
        number.insert("documentNumber", 12);
        QVERIFY(!PersistentProfileModel::fromJson(number));
    }

    void choosingAProfile_data()
    {
        QTest::addColumn<int>("current");
        QTest::newRow("first of three") << 0;
        QTest::newRow("the last service") << 2;
    }

    void choosingAProfile()
    {
        QFETCH(int, current);
        Scene scene(current);
        // Kept from before the choice, to show below that this very service is marked complete and
        // stays the current one.
        const ServiceModelPtr chosenFor = ServicesConfiguration::shared().currentService;
        scene.viewModel->didSelectProfile(1);
        QCOMPARE(scene.outputs, QList<PersistentProfilesOutput> { PersistentProfilesOutput::disableUserInteraction });
        QVERIFY(scene.fixture.builders.built.isEmpty()); // on the next turn
        scene.fixture.advance(0.1);

        QCOMPARE(scene.fixture.builders.scenes(), QStringList { "Result" });
        const BuiltScene &result = scene.fixture.builders.built.first();
        // The result scene learns that it comes from a profile and has no status to wait for.
        QCOMPARE(result.arguments.value("profile").toBool(), true);
        QCOMPARE(result.arguments.value("isWaitForStatus").toBool(), false);
        QCOMPARE(result.arguments.value("status").toBool(), false);
        QCOMPARE(scene.fixture.navigation->presentedViewController(), result.controller.data());
        QCOMPARE(result.animated(), std::optional<bool>(false));
        QVERIFY(chosenFor->isVerificationComplete);
        QCOMPARE(ServicesConfiguration::shared().currentService, chosenFor);
        // Choosing a profile is settled locally; no request goes out.
        QCOMPARE(scene.fixture.http.requestCount(), 0);
    }

    // With no current service there is nothing to complete, so no scene opens. The last output is
    // the one that counts, because others may come before it.
    void choosingWithoutServiceGivesTheScreenBack()
    {
        Scene scene(-1);
        scene.viewModel->didSelectProfile(0);
        scene.fixture.advance(0.1);
        QVERIFY(scene.fixture.builders.built.isEmpty());
        QCOMPARE(scene.outputs.last(), PersistentProfilesOutput::showFailure);
    }

    void skipRequests_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("endWait");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("setupTarget");
        QTest::newRow("success") << QByteArray(R"({"error":false})") << "en" << "/api/v2/verify/data/enc-9/en?version=sdk";
        // An error reply to the first request does not stop the second. The empty language also
        // drops its path segment, so the path ends with the id.
        QTest::newRow("error reply, read all the same") << QByteArray(R"({"error":true,"message":"no"})") << "" << "/api/v2/verify/data/enc-9?version=sdk";
        // clang-format on
    }

    void skipRequests()
    {
        QFETCH(QByteArray, endWait);
        QFETCH(QString, language);
        QFETCH(QString, setupTarget);
        Scene scene;
        languageCode = language;
        accessToken = QStringLiteral("token-1");
        clientId = QStringLiteral("client-1");
        secretKey = QStringLiteral("secret-1");
        // One reply is queued, for the POST. The second request finds none, which is enough here
        // because just the requests are compared.
        scene.fixture.http.enqueue(json(endWait));

        scene.viewModel->skipPersistentFlow();
        scene.fixture.advance(0.1);
        // Guards the first() below, which must not be called on an empty list.
        QVERIFY(scene.fixture.http.requestCount() >= 1);
        const HttpRequest post = scene.fixture.http.requests().first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.url.path(), QString("/api/v2/set_end_persistent_wait_time"));
        // Parsed before comparing, so the order of the keys in the body does not matter.
        QCOMPARE(QJsonDocument::fromJson(post.body).object(),
            QJsonObject({ { "encrypted_id", "enc-9" }, { "source", "user" } }));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer token-1"));

        QCOMPARE(scene.fixture.http.requestCount(), 2);
        const HttpRequest get = scene.fixture.http.requests().at(1);
        QCOMPARE(get.method, QByteArray("GET"));
        // With the scheme and the host removed, the path and the query remain for the comparison.
        QCOMPARE(get.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), setupTarget);
        // The access token is set, yet it goes with the POST alone.
        QVERIFY(get.header("Authorization").isEmpty());
    }

    void skipWithoutAnswer()
    {
        Scene scene;
        // Valid JSON but a list, so it does not count as an answer. Unlike an object with "error"
        // true, it ends the skip after one request.
        scene.fixture.http.enqueue(json("[1]"));
        scene.viewModel->skipPersistentFlow();
        scene.fixture.advance(0.5);
        QCOMPARE(scene.fixture.http.requestCount(), 1);
        QCOMPARE(scene.outputs.last(), PersistentProfilesOutput::showFailure);
    }

    void usableSetup_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("usable");
        // The other object rows are made by editing this one reply, so each differs from a usable
        // one in a single point.
        const QByteArray good = R"({"error":false,"data":{"pending_steps":{"face_view":{}},"services":["face"],"request":{},"allowed_countries":[]}})";
        QTest::newRow("complete") << good << true;
        QTest::newRow("error true") << QByteArray(good).replace("false", "true") << false;
        // The flag becomes the text "0", which is accepted as no error.
        QTest::newRow("error as text") << QByteArray(good).replace("false", "\"0\"") << true;
        // The comma is removed along with the key; otherwise the text would not parse and the row
        // would fail for the wrong reason.
        QTest::newRow("no countries") << QByteArray(good).replace(R"(,"allowed_countries":[])", "") << false;
        QTest::newRow("services not texts") << QByteArray(good).replace(R"(["face"])", "[1]") << false;
        QTest::newRow("no pending steps") << QByteArray(good).replace(R"("pending_steps":{"face_view":{}},)", "") << false;
        QTest::newRow("a list") << QByteArray("[]") << false;
        // clang-format on
    }

    void usableSetup()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, usable);
        // Invalid JSON would turn into a null variant, while an object becomes a map and a list
        // stays a list.
        const QVariant parsed = QJsonDocument::fromJson(reply).toVariant();
        QCOMPARE(PersistentProfilesViewModelImpl::usableSetupData(parsed).has_value(), usable);
    }

    // The AML check's inputs: "aml_ocr_inputs" first, then "ocr_inputs".
    void amlInputs_data()
    {
        // clang-format off
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("added");
        QTest::newRow("aml_ocr_inputs") << "aml_ocr_inputs" << true;
        QTest::newRow("ocr_inputs") << "ocr_inputs" << true;
        QTest::newRow("elsewhere") << "other_inputs" << false;
        // clang-format on
    }

    void amlInputs()
    {
        QFETCH(QString, container);
        QFETCH(bool, added);
        Scene scene;
        const QJsonObject aml { { "ocr_inputs", QJsonObject { { "company", QJsonObject { { "type", "text" } } } } } };
        // The two orders differ on purpose: "services" starts with the phone, "services_order"
        // with the AML check.
        const QJsonObject data { { "pending_steps", QJsonObject { { "phone_view", QJsonObject {} } } },
            { "services", QJsonArray { "phone", "aml_for_businesses" } },
            { "request", QJsonObject { { "services_order", QJsonArray { "aml_for_businesses", "phone" } } } },
            { "allowed_countries", QJsonArray {} },
            { container, QJsonObject { { "steps", QJsonObject { { "aml_for_businesses", aml } } } } } };
        // Passed in as if it had just been received, so no HTTP reply is needed.
        scene.viewModel->handleVerificationData(QJsonObject { { "error", false }, { "data", data } }.toVariantMap());
        QStringList keys;
        for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices)
            keys << service->key;
        // The AML check is added only if its inputs were found under one of the two known names;
        // the phone service stays either way.
        QCOMPARE(keys.contains("aml_for_businesses"), added);
        QVERIFY(keys.contains("phone"));
        QCOMPARE(ServicesConfiguration::shared().currentService, ServicesConfiguration::shared().allServices.front());
        scene.fixture.advance(0.2);
        // The expected scene follows from whichever service came first, so the check holds with
        // and without the AML service.
        QCOMPARE(scene.fixture.builders.scenes(),
            QStringList { keys.first() == "phone" ? "PhoneEmailInput" : "OCRDataInput" });
        QCOMPARE(scene.fixture.builders.built.first().animated(), std::optional<bool>(false));
    }
};

QTEST_MAIN(PersistentProfilesViewModelTest)
#include "tst_persistentprofilesviewmodel.moc"
