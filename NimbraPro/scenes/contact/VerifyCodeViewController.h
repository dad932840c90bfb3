/*
 * Declares the code screen as a view over VerifyCodeViewModelImpl: outputs come in through
 * handleOutput(), while taps and typed characters go out to the view model. The screen owns its
 * view model and countdown; the widgets are Qt children held by plain pointers, which are null
 * until viewDidLoad() has built them. The box count is fixed, and m_codeLength says how many of
 * the boxes are in use.
 */
#pragma once

#include "CodeCountdown.h"
#include "ContactRules.h"
#include "VerifyCodeViewModelImpl.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <QList>
#include <memory>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ActivityIndicatorView;
class CodeField;
class ImageView;
class LoadingButton;
class TextField;

// The code screen: the masked contact, up to ten one-character boxes, the resend countdown
// and link, the warning banner, the help link, the change-number button and the verify button.
// A complete code is checked 0.1 s after the last change.
class VerifyCodeViewController : public ServiceScreenViewController<ViewController>
{
    Q_OBJECT
public:
    ImageView *serviceIcon() const { return m_serviceIcon; }
    static constexpr int BoxCount = ContactRules::MaximumCodeLength;

    // Takes over the view model; the delegate goes to the base class. No widgets of the code entry
    // are built yet.
    VerifyCodeViewController(std::unique_ptr<VerifyCodeViewModelImpl> viewModel, LanguageSelectionDelegate *delegate,
        QWidget *parent = nullptr);
    ~VerifyCodeViewController() override;

    VerifyCodeViewModelImpl &viewModel() { return *m_viewModel; }
    // Box k (1 to 10).
    CodeField *box(int k) const;
    // The bordered frame around box k; null under the same conditions as box().
    QWidget *boxView(int k) const;
    // The boxes in use.
    int codeLength() const { return m_codeLength; }
    QLabel *phoneEmailLabel() const { return m_phoneEmailLabel; }
    QLabel *countDownLabel() const { return m_countDownLabel; }
    QWidget *countDownView() const { return m_countDownView; }
    QWidget *notReceivedView() const { return m_notReceivedView; }
    QLabel *resendLabel() const { return m_resendLabel; }
    bool resendTappable() const { return m_resendTappable; }
    QWidget *warningView() const { return m_warningView; }
    QLabel *warningLabel() const { return m_warningLabel; }
    ImageView *warningIcon() const { return m_warningIcon; }
    QLabel *helpLabel() const { return m_helpLabel; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    ActivityIndicatorView *loaderView() const { return m_loaderView; }
    LoadingButton *verifyButton() const { return m_verifyButton; }
    QWidget *bottomCodesView() const { return m_bottomCodesView; }
    CodeCountdown &countdown() { return m_countdown; }

    // Writes to the widgets directly, so it must not be called before viewDidLoad().
    void handleOutput(VerifyCodeOutput output);
    // Does nothing while the resend link is not tappable.
    void tapCodeSend();
    void showHelp();
    void cancelButtonAction();

    void consentAccepted() override;

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    // Returns false on every path: the box's text has by then been set here or deliberately left
    // alone.
    bool boxChange(CodeField &field, const QString &replacement);
    void boxDeletedBackward(CodeField *field);
    void showCodeBoxes();
    void resetBoxBorders();
    void highlightBox(int k);
    // Queues a check of the code as it stands; it does not verify at once.
    void collectCode();
    void checkCodeAndVerify(const QString &code);
    void resetCodeEntry();
    void startCountdown();
    void updateCountdownLabel(int seconds);
    void showNotReceivedSection();
    void showWarning(const QString &phraseId);
    void showSendFailure();
    void showWrongCode();
    void updateInfoLabels();
    void showLoader(bool on);
    void updateServiceIcon();
    void setupCancelButton();
    void showChangeNumberButton();
    void updateViewForNextService();
    void setResendTappable(bool tappable);

    // Declared before m_countdown, so it is destroyed after it.
    std::unique_ptr<VerifyCodeViewModelImpl> m_viewModel;
    CodeCountdown m_countdown;
    // A starting value only; showCodeBoxes() replaces it with the view model's length.
    int m_codeLength = 4;
    bool m_resendTappable = false;

    // Filled in step with m_fieldViews: index k - 1 holds box k in both lists.
    QList<CodeField *> m_fields;
    QList<QWidget *> m_fieldViews;
    ImageView *m_serviceIcon = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_phoneEmailLabel = nullptr;
    QWidget *m_bottomCodesView = nullptr;
    QWidget *m_countDownView = nullptr;
    QLabel *m_countDownLabel = nullptr;
    QWidget *m_notReceivedView = nullptr;
    QLabel *m_notReceivedLabel = nullptr;
    QLabel *m_resendLabel = nullptr;
    QWidget *m_warningView = nullptr;
    QLabel *m_warningLabel = nullptr;
    ImageView *m_warningIcon = nullptr;
    QLabel *m_helpLabel = nullptr;
    // The resend loader: as wide as it is high while it turns, no width otherwise.
    static constexpr int LoaderSize = 20;
    ActivityIndicatorView *m_loaderView = nullptr;
    QPushButton *m_cancelButton = nullptr;
    LoadingButton *m_verifyButton = nullptr;
};

} // namespace NimbraPro
