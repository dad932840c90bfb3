#pragma once

#include "DataLoadingScreenViewModel.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewController.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class AlertController;
class ImageView;
class LoaderView;
class SwipeGestureRecognizer;

// The first screen of the kit and the root of its navigation controller. It shows a loader
// while the verification is created and its set-up fetched, stays under every later screen,
// and ends the kit: on its view model's request, when the user confirms a cancel on it, or
// when a later screen marked the verification finished and returned here.
class DataLoadingScreenViewController : public ViewController, public DataLoadingReturnPoint
{
    Q_OBJECT
public:
    // Names of the application notifications the screen records for the behaviour telemetry.
    // AppLifecycle posts them.
    static constexpr const char *ApplicationWillTerminateNotification = AppLifecycle::WillTerminateNotification;
    static constexpr const char *ApplicationWillEnterForegroundNotification
        = AppLifecycle::WillEnterForegroundNotification;
    static constexpr const char *ApplicationDidEnterBackgroundNotification
        = AppLifecycle::DidEnterBackgroundNotification;
    // Resource of the client's loader animation.
    static constexpr const char *ClientLoaderResource = ":/nimbra/animations/alTovelBank.gif";
    // Tags of the views the screen adds in code.
    static constexpr int LoaderBackViewTag = 90;
    static constexpr int LoaderViewTag = 990;
    static constexpr int LoaderLabelTag = 991;
    static constexpr const char *ScreenId = "DataLoadingScreenViewController";

    explicit DataLoadingScreenViewController(
        std::unique_ptr<DataLoadingScreenViewModel> viewModel, QWidget *parent = nullptr);
    ~DataLoadingScreenViewController() override;

    std::unique_ptr<DataLoadingScreenViewModel> viewModel;

    // Outlets.
    QPointer<QWidget> loaderBackView;
    QPointer<ImageView> loaderGifImageView;
    QPointer<QWidget> viewOnIt;
    QPointer<QLabel> pleaseWaitLabelForCustom;
    QPointer<QLabel> secretKeyLabel;

    // Set by a screen that returns here when the set-up must be fetched again.
    bool refetchVerificationDetails = false;

    // The text under the loader: phrase "2333", else the configured loading text.
    static QString waitingText();

    // Selector-style entry points.
    void swipeRightGesture();
    void presentGeneralAlertInternetIssue();
    void internetConnectedAgain() { }
    void callBackWillTerminate();
    void callBackForeGround();
    void callBackBackground();

    // Tears the kit's state down, hands the payload to the host and dismisses the kit.
    // Runs once; later requests are ignored.
    void runSelfDismissSequence();
    bool isEnding() const { return m_ending; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void resizeEvent(QResizeEvent *event) override;
    void hostWindowCloseRequested() override;
    void hostApplicationQuitting() override;

private:
    void buildViews();
    void handleOutput(DataLoadingScreenOutput output);
    void runClientLoader();
    void buildWebLoader();
    void layoutLoader();
    void stopClientLoader();
    void showLoadingFailed();
    // Dismisses the kit's navigation controller (or this screen) and whatever it presents.
    void dismissKit();
    void addObservers();
    void removeObservers();

    SwipeGestureRecognizer *m_swipe = nullptr;
    QPointer<LoaderView> m_clientLoaderFallback;
    QPointer<AlertController> m_loadingFailedAlert;
    std::shared_ptr<Timer> m_gifTimer;
    int m_gifFrame = 0;
    bool m_ending = false;
};

} // namespace NimbraPro
