#pragma once

#include "EKYCNavigationPolicy.h"
#include "EKYCViewModelImpl.h"

#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/platform/WebView.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class ImageView;
class LoaderView;
class NimbraExtendedUIView;
class Timer;

// The web verification: the service's page in a web view under a native loader that shows
// until the page has loaded. Each navigation of the page is judged (see
// decideEKYCNavigation): the end of the web verification leads to the next service, a move to
// another verification to its set-up, an outside sign-in to the system and out of the kit.
// A right swipe offers to leave the verification.
class EKYCViewController : public ViewController, public WebViewNavigationDelegate, public VerificationStatusDelegate
{
    Q_OBJECT
public:
    static constexpr int WebLoaderTag = 990;
    static constexpr int WebLoaderLabelTag = 991;
    static constexpr int ClientLoaderLabelTag = 90;

    explicit EKYCViewController(std::unique_ptr<EKYCViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~EKYCViewController() override;

    EKYCViewModelImpl *viewModel() const { return m_viewModel.get(); }
    SwipeGestureRecognizer *swipe() const { return m_swipe; }

    // Outlets.
    QPointer<WebView> webView;
    QPointer<ImageView> loaderGifImageView;
    QPointer<NimbraExtendedUIView> loaderContainerView;
    QPointer<QLabel> labelLoading;

    // The waiting text of the loaders.
    static QString waitingText();

    // WebViewNavigationDelegate
    WebNavigationPolicy decidePolicy(WebView *view, const WebNavigationAction &action) override;
    void didFinish(WebView *view) override;
    void didFail(WebView *view) override;

    // VerificationStatusDelegate
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

    void swipeRightGestureWithGesture();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void hostWindowCloseRequested() override;

private:
    void buildViews();
    void setupLoader();
    void showGifLoader();
    void buildWebLoader();
    void layoutLoader();
    void handleOutput(const EKYCOutput &output);
    void endWebVerification();
    void switchVerification(const QString &reference);
    void detachWebView();
    void closeFlow();

    std::unique_ptr<EKYCViewModelImpl> m_viewModel;
    QPointer<SwipeGestureRecognizer> m_swipe;
    VerificationStatusRouting m_statusRouting;
    std::shared_ptr<Timer> m_gifTimer;
    int m_gifFrame = 0;
};

} // namespace NimbraPro
