#pragma once

#include "OutcomeDisplay.h"
#include "ResultViewModelImpl.h"
#include "UploadProgress.h"

#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewController.h"

#include <QJsonObject>
#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ActivityIndicatorView;
class LoaderView;
class LoadingButton;
class OutcomeArtView;
class UploadLoaderView;
class ViewAnimation;

// The result screen: a loading area (loader, waiting text, upload percentage) and a result
// area (picture, title, note, proceed and retry, the data-rights text) stacked in one place.
// It uploads the verification request of the current service, shows every outcome the view
// model reports and ends the kit through the data-loading screen, so the host's completion
// runs once.
class ResultViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr double ConnectionCheckSeconds = 4.0;
    static constexpr double RevealDelaySeconds = 1.0;
    static constexpr double FadeOutSeconds = 0.5;
    static constexpr double FadePauseSeconds = 0.3;
    static constexpr double FadeInSeconds = 0.7;
    // An upload with no progress for this long is given up (the count restarts on progress).
    static constexpr double UploadInactivitySeconds = UploadInactivityWatch::DefaultLimitSeconds;

    explicit ResultViewController(std::unique_ptr<ResultViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~ResultViewController() override;

    ResultViewModelImpl &viewModel() { return *m_viewModel; }

    // Outlets, for the tests.
    QWidget *loadingView() const { return m_loadingView; }
    QWidget *showResultView() const { return m_showResultView; }
    QLabel *waitingMessageLabel() const { return m_waitingMessageLabel; }
    QLabel *uploadPercentageLbl() const { return m_uploadPercentageLbl; }
    QLabel *resultTitleLabel() const { return m_resultTitleLabel; }
    QLabel *resultNoteLabel() const { return m_resultNoteLabel; }
    OutcomeArtView *resultArtView() const { return m_resultArtView; }
    OutcomeArtView *pendingImageView() const { return m_pendingImageView; }
    QWidget *loaderBackground() const { return m_loaderBackground; }
    LoaderView *statusLoaderView() const { return m_statusLoaderView; }
    UploadLoaderView *uploadLoaderView() const { return m_uploadLoaderView; }
    ActivityIndicatorView *loaderGifImageView() const { return m_loaderGifImageView; }
    QLabel *termsAndConditionTextView() const { return m_termsAndConditionTextView; }
    QWidget *privacyTopView() const { return m_privacyTopView; }
    QPushButton *retryButton() const { return m_retryButton; }
    LoadingButton *proceedButton() const { return m_proceedButton; }
    SwipeGestureRecognizer *swipeLeftToRight() const { return m_swipeLeftToRight; }
    QWidget *viewTemp() const { return m_viewTemp; }
    bool errorShowed() const { return m_errorShowed; }
    bool isVerificationAccepted() const { return m_isVerificationAccepted; }
    bool requestUploadedToServer() const { return m_requestUploadedToServer; }
    bool isUploading() const { return m_writingUpload || m_task != nullptr; }
    bool hasConnectionTimer() const { return m_timer != nullptr; }
    QString loaderBackgroundTint() const { return m_loaderBackgroundTint; }

    void handleOutput(const ResultOutput &output);

    // User actions.
    void proceedTapped();
    void retryTapped();
    void swipeRightGesture();
    // A link of the data-rights text; false when the label should not open it itself.
    bool openLink(const QString &href);

    // Upload.
    void startFinalUpload();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void hostWindowCloseRequested() override;

private:
    // Layout, loaders and swaps.
    void setupUI();
    void buildViews();
    void applyLabelColours();
    void showStatusLoader();
    void showUploadFinishedLoader();
    void showLoader(const QString &waitingText);
    void setWaitingText(const QString &text);
    void applySolidBackground();
    void removeStepHeader();
    void addSwipeToCancel();
    void removeSwipeToCancel();
    void setupTermsText();
    void revealResultView();
    void returnToLoadingView();
    void showResultViewNow();
    void crossDissolve(QWidget *view, double duration, bool show, std::function<void()> completion);

    // Outcomes.
    void showVerificationStatus(const VerificationStatusModel &status, const QString &message);
    void showResultDict(const QString &event, const QString &message);
    void applyDisplay(const OutcomeDisplay::Display &display);
    void showErrorResult();
    void showNoInternetResult();
    void showPendingResult();
    // Stores for the host what Proceed hands over for the error or pending outcome on show.
    void keepShownOutcomeForHost();

    // Upload.
    void prepareFinalUpload();
    void uploadFinalRequest(const FinalUpload::Body &body);
    void sendFinalRequest(std::optional<QByteArray> json);
    void uploadProgressChanged(qint64 sent, qint64 expected);
    void readUploadReply(const HttpResponse &response);
    void handleUploadSuccess(const QVariantMap &reply);
    void handleUploadFailureReply(const QJsonObject &reply, const QByteArray &body);
    void endAfterUnusableReply();
    void uploadFailed();
    void cancelUpload();

    // Leaving.
    void closeVerification();
    // The cancel-verification question; confirmed, the kit ends with the cancelled payload.
    void askToCancel();
    // Leaves the screen (when it was presented) once nothing covers it: an alert over it goes
    // first; any other presented screen keeps it.
    void dismissAfterAlert();
    void restartUpload();
    void startConnectionTimer();
    void checkConnectionTick();
    void internetBack();
    void openPrivacyPolicy();
    void openSupportMail();

    std::unique_ptr<ResultViewModelImpl> m_viewModel;

    QWidget *m_loadingView = nullptr;
    LoaderView *m_statusLoaderView = nullptr;
    UploadLoaderView *m_uploadLoaderView = nullptr;
    ActivityIndicatorView *m_loaderGifImageView = nullptr;
    QLabel *m_waitingMessageLabel = nullptr;
    QLabel *m_pleaseWaitLbl = nullptr;
    QLabel *m_uploadPercentageLbl = nullptr;
    QWidget *m_showResultView = nullptr;
    QWidget *m_loaderBackground = nullptr;
    OutcomeArtView *m_resultArtView = nullptr;
    OutcomeArtView *m_pendingImageView = nullptr;
    QLabel *m_resultTitleLabel = nullptr;
    QLabel *m_resultNoteLabel = nullptr;
    QPushButton *m_retryButton = nullptr;
    LoadingButton *m_proceedButton = nullptr;
    QWidget *m_privacyTopView = nullptr;
    QLabel *m_termsAndConditionTextView = nullptr;
    QLabel *m_privacyPolicyTextLabel = nullptr;
    QPointer<QWidget> m_viewTemp;
    QPointer<SwipeGestureRecognizer> m_swipeLeftToRight;
    QString m_loaderBackgroundTint;

    std::shared_ptr<Timer> m_timer;
    HttpTaskHandle m_task;
    HttpTaskHandle m_connectionCheck; // one keep-awake request at a time
    quint64 m_uploadNumber = 0;
    bool m_writingUpload = false; // the body is being written on a worker
    UploadInactivityWatch m_uploadWatch;
    std::shared_ptr<ViewAnimation> m_swap;
    bool m_requestUploadedToServer = false;
    bool m_errorShowed = false;
    bool m_isVerificationAccepted = false;
    bool m_buttonClicked = false;
    bool m_leaving = false;
};

} // namespace NimbraPro
