/*
 * Checks how a proof is to be submitted: which options a verification mode and the online/offline
 * flags allow, which capture mode a photo or video choice leads to, and which scene opens as a
 * result. The first two tests call pure functions with table data. The route test fills a service
 * and the request's global mode, lets proofRouteFor turn them into a choice, passes that to
 * openProofRoute and reads the built scene from the fixture's recording builders. Modes are
 * written as short words in the tables and translated by modeOf.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/scenes/selection/ProofRoute.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

// Any other word, including the empty string, means that no mode is set. The route table relies on
// this for its empty modes, while the other tests dereference the result directly and so may use
// only the three known words.
std::optional<VerificationModeType> modeOf(const QString &name)
{
    if (name == "image")
        return VerificationModeType::imageOnly;
    if (name == "video")
        return VerificationModeType::videoOnly;
    if (name == "any")
        return VerificationModeType::any;
    return std::nullopt;
}

// The order is fixed as photo, upload, video whatever the mode, so the expected texts in the table
// must follow it. For example, video with both flags set reads "upload, video".
QString shownText(const ProofSubmitOptionsShown &shown)
{
    QStringList options;
    if (shown.photo)
        options << "photo";
    if (shown.upload)
        options << "upload";
    if (shown.video)
        options << "video";
    return options.join(", ");
}

} // namespace

// The proof options by mode and online/offline flags, and the road from a document or country
// choice to the capture, upload or options scene.
class ProofRouteTest : public QObject
{
    Q_OBJECT

private slots:
    void options_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("shown");
        // Each entry holds one mode with its result for the four flag combinations, so three
        // entries make twelve test rows. With neither flag set, live capture remains: "photo" for
        // image, "video" for video and both for any. Offline only leaves just "upload" in all
        // three modes.
        const struct
        {
            const char *mode;
            const char *both;
            const char *offlineOnly;
            const char *onlineOnly;
            const char *neither;
        } table[] = {
            { "image", "photo, upload", "upload", "photo, upload", "photo" },
            { "video", "upload, video", "upload", "video", "video" },
            { "any", "photo, upload, video", "upload", "photo, video", "photo, video" },
        };
        for (const auto &row : table) {
            QTest::addRow("%s online and offline", row.mode) << row.mode << true << true << row.both;
            QTest::addRow("%s offline only", row.mode) << row.mode << false << true << row.offlineOnly;
            QTest::addRow("%s online only", row.mode) << row.mode << true << false << row.onlineOnly;
            QTest::addRow("%s neither", row.mode) << row.mode << false << false << row.neither;
        }
    }

    void options()
    {
        QFETCH(QString, mode);
        QFETCH(bool, online);
        QFETCH(bool, offline);
        QFETCH(QString, shown);
        QCOMPARE(shownText(proofSubmitOptionsFor(*modeOf(mode), online, offline)), shown);
    }

    // "none" means that the mode does not allow that kind of capture, so the function has to
    // return an empty optional.
    void choices_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("video");
        QTest::newRow("image") << "image"
                               << "image"
                               << "none";
        QTest::newRow("video") << "video"
                               << "none"
                               << "video";
        QTest::newRow("any") << "any"
                             << "image"
                             << "video";
    }

    void choices()
    {
        QFETCH(QString, mode);
        QFETCH(QString, photo);
        QFETCH(QString, video);
        // Turns an optional mode into the table's words, so that an empty result can be compared
        // like the others.
        const auto name = [](std::optional<VerificationModeType> captureMode) {
            return captureMode ? (*captureMode == VerificationModeType::imageOnly ? "image" : "video") : "none";
        };
        QCOMPARE(QString(name(captureModeForPhoto(*modeOf(mode)))), photo);
        QCOMPARE(QString(name(captureModeForVideo(*modeOf(mode)))), video);
    }

    // An empty serviceMode or requestMode means that no mode is set there, and an empty
    // captureMode means that the test does not check one. The rows flagged address use an address
    // service, the others a document service.
    void route_data()
    {
        QTest::addColumn<QString>("serviceMode");
        QTest::addColumn<QString>("requestMode");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("address");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("captureMode");

        QTest::newRow("any, both") << "any"
                                   << "" << true << true << false << "ProofSubmitOptions"
                                   << "";
        QTest::newRow("any, address both") << "any"
                                           << "" << true << true << true << "ProofSubmitOptions"
                                           << "";
        // Upload is the only option left when offline alone is set, so the options scene is
        // skipped and the upload scene opens at once.
        QTest::newRow("any, offline only") << "any"
                                           << "" << false << true << false << "UploadProof"
                                           << "";
        QTest::newRow("any, neither") << "any"
                                      << "" << false << false << false << "ProofSubmitOptions"
                                      << "";
        // Differs from the next row only in the service type: with the same mode and flags an
        // address goes straight to the upload, while a document gets the options. Mode any does
        // not make this distinction, as the rows above show.
        QTest::newRow("image, address both") << "image"
                                             << "" << true << true << true << "UploadProof"
                                             << "";
        QTest::newRow("image, both") << "image"
                                     << "" << true << true << false << "ProofSubmitOptions"
                                     << "";
        QTest::newRow("image, offline only") << "image"
                                             << "" << false << true << false << "UploadProof"
                                             << "";
        // Video is the one option left here, so capturing starts directly and has to be told the
        // mode.
        QTest::newRow("video, online only") << "video"
                                            << "" << true << false << false << "ProofCapturing"
                                            << "videoOnly";
        QTest::newRow("video, neither") << "video"
                                        << "" << false << false << false << "ProofCapturing"
                                        << "videoOnly";
        // The request's mode counts when the service has none of its own; "video" then gives the
        // same result as a service set to video.
        QTest::newRow("request mode stands in") << ""
                                                << "video" << true << false << false << "ProofCapturing"
                                                << "videoOnly";
        QTest::newRow("request any stands in") << ""
                                               << "any" << true << false << false << "ProofSubmitOptions"
                                               << "";
        // With no mode on either side the route falls back to capturing an image, without showing
        // the options first.
        QTest::newRow("no mode anywhere") << ""
                                          << "" << true << false << false << "ProofCapturing"
                                          << "imageOnly";
    }

    void route()
    {
        QFETCH(QString, serviceMode);
        QFETCH(QString, requestMode);
        QFETCH(bool, online);
        QFETCH(bool, offline);
        QFETCH(bool, address);
        QFETCH(QString, scene);
        QFETCH(QString, captureMode);

        RoutingFixture fixture;
        ServiceModelPtr service = RoutingFixture::service(address ? ServiceType::address : ServiceType::document);
        service->verificationMode = modeOf(serviceMode);
        service->isOnline = online;
        service->isOffline = offline;
        // This is global state and not part of the service, so it has to be set before
        // proofRouteFor works out the route.
        requestVerificationMode = modeOf(requestMode);

        openProofRoute(fixture.navigation, proofRouteFor(*service));
        // Compares the whole list, so exactly one scene may be built. It also guarantees that the
        // first entry read below exists, because a failed comparison ends the test.
        QCOMPARE(fixture.builders.scenes(), QStringList { scene });
        const BuiltScene &built = fixture.builders.built.first();
        QCOMPARE(built.delegate, nullptr);
        if (!captureMode.isEmpty())
            QCOMPARE(built.arguments.value("mode").toString(), captureMode);
        // Building the scene is not enough: its controller has to end up on top of the navigation,
        // and with animation.
        QCOMPARE(fixture.navigation->topViewController(), built.controller.data());
        QCOMPARE(built.animated(), std::optional<bool>(true));
    }

    void noNavigationOpensNothing()
    {
        RoutingFixture fixture;
        // Without a navigation nothing may be built at all, not even a scene that is then never
        // shown. The fixture is still needed, as its builders would record one.
        openProofRoute(nullptr, ProofRouteChoice {});
        QVERIFY(fixture.builders.built.isEmpty());
    }
};

QTEST_MAIN(ProofRouteTest)
#include "tst_proofroute.moc"
