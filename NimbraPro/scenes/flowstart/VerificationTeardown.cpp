#include "VerificationTeardown.h"

#include "SetupParser.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/platform/WebSocketClient.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/JsonSerialization.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/PollingManagerInternet.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketHelperVKQ.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/server/SocketManagerNSServer.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"

#include <malloc.h>

namespace NimbraPro {

namespace {

constexpr double FreeMemoryDelaySeconds = 1.0;

std::function<void()> &teardownHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setVerificationTeardownHook(std::function<void()> hook)
{
    teardownHook() = std::move(hook);
}

void resetVerificationState()
{
    // The verification's addresses (its ids among them) are not kept past it.
    HttpClient::shared().forgetRefusedSizes();

    // Sockets.
    SocketHelper::shared().disconnect(WebSocketClient::NormalClosure);

    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    frames.countInt = 0;
    if (frames.isConnected) {
        frames.frameSendingStart = false;
        if (WebSocketClient *socket = frames.socket())
            socket->forceDisconnect();
    }

    SocketManagerAutoCapture &autoCapture = SocketManagerAutoCapture::shared();
    if (autoCapture.isConnected && Reachability::shared().isReachable()) {
        if (WebSocketClient *socket = autoCapture.socket())
            socket->forceDisconnect();
    }

    // Services.
    ServicesConfiguration &services = ServicesConfiguration::shared();
    services.allServices.clear();
    services.currentService.reset();
    // The proof last shown (a picture, the file the person chose) is theirs.
    services.selectedProofModel.reset();

    // Loader and theme colours; the host's base background stays.
    configuredLoaderColor.reset();
    configuredLoaderTextColor.reset();
    for (std::optional<QColor> *colour : { &configuredPrimaryButtonBackgroundColor, &configuredPrimaryButtonTextColor,
             &configuredPrimaryButtonBorderColor, &configuredSecondaryButtonTextColor,
             &configuredSecondaryButtonBorderColor, &configuredSecondaryButtonBackgroundColor,
             &configuredHeaderBackgroundColor, &configuredFooterBackgroundColor, &configuredPrimaryHeadingColor,
             &configuredSecondaryHeadingColor, &configuredNormalTextColor }) {
        colour->reset();
    }

    // Codes and web-flow addresses.
    selectedCountryCode.clear();
    languageCode.clear();
    ekycRedirect.clear();
    redirectURL.clear();

    // Telemetry.
    isLogsSocketEnabled = false;
    BehaviouralManager::shared().insideTheSDK = false;

    // Logo, country, request object, phrases.
    customLogoSVG.reset();
    customLogoImage.reset();
    isFooterHidden = false;
    selectedCountry.reset();
    storedRequestObject.clear(); // no request is left for a later start to send
    PhraseManager::shared().phrasesArray.clear();

    // Polling.
    PollingManager::shared().reset();
    PollingManagerInternet::shared().stopTimer();

    // Picked files and recorded movies of this verification, the PDF helpers still drawing them,
    // their verdicts and the file last previewed, and the thumbnails made of them.
    PdfHelper::stopAll();
    PdfTools::forgetPreparedFile();
    PrivateFileStore::shared().discard();
    ThumbnailCache::shared().clear();
    BundleImages::clearCache();

    // The camera, if a capture screen left it, and the settings not saved yet.
    CameraSession::shared().release();
    if (UserDefaults::standard().hasUnsavedWrites())
        UserDefaults::standard().synchronize();

    if (const std::function<void()> &hook = teardownHook())
        hook();

    markBundleFontsUnused();

    // The verification's screens and pictures go with the kit's windows, a moment later; what
    // the kit still keeps for them (drawn pictures, fonts, idle threads and connections) goes then.
    MainQueue::asyncAfter(FreeMemoryDelaySeconds, [] {
        // A closing screen may have drawn the kit's pictures again.
        BundleImages::clearCache();
        AppAssetsConfiguration::forgetDrawnImages();
        // The kit's fonts go only when no screen of the kit is left to show them.
        if (!ViewController::kitWindowRootViewController())
            releaseUnusedBundleFonts();
        // Idle workers go with the JSON parsers they keep; new ones start when needed.
        Background::endIdleThreads();
        JsonSerialization::releaseReaderBuffers();
        HttpClient::shared().releaseIdleConnections();
        // What the verification freed goes back to the system rather than staying in the
        // arenas; the allocator's settings stay as the host set them.
        malloc_trim(0);
    });
}

void resetFlowStartState()
{
    setupParserState = {};
    SetupParser::setQuestionnaireModelFactory({});
    setVerificationTeardownHook({});
}

} // namespace NimbraPro
