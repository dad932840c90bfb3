#pragma once

#include "UserConsentTakingViewModel.h"

#include "NimbraPro/platform/ViewController.h"

#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;
class QSpacerItem;
class QTextEdit;
class QVBoxLayout;

namespace NimbraPro {

class GestureRecognizer;
class ImageView;
class LayoutConstraint;
class LoadingButton;
class SwipeGestureRecognizer;
class TapGestureRecognizer;
class ViewAnimation;

// The consent screen, presented over the screen that asks for consent: a card over a blurred,
// darkened backdrop with a heading, the consent declaration and its privacy-policy link, a
// check box, continue and cancel (with an inline warning before a cancel takes effect), a
// language switcher and, for one client, a second declaration. Continue stays disabled until
// the box is ticked: the box's state is the enabled state of continue.
class UserConsentTakingViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "UserConsentTakingViewController";
    static constexpr const char *ScreenName = "UserConsentTaking Screen";
    // Shown when the consent could not be recorded.
    // Space below the buttons, leaving room for the footer.
    static constexpr double ButtonsBottomSpace = 75;
    static constexpr double ButtonsBottomSpaceWithoutFooter = 30;
    static constexpr double FooterOffset = 55;
    static constexpr double CardCornerRadius = 24;

    explicit UserConsentTakingViewController(
        std::unique_ptr<UserConsentTakingViewModel> viewModel, QWidget *parent = nullptr);
    ~UserConsentTakingViewController() override;

    std::unique_ptr<UserConsentTakingViewModel> viewModel;

    // Outlets.
    QPointer<QLabel> consentHeadingLabel;
    QPointer<LoadingButton> continueBtn;
    QPointer<ImageView> policyCheckBoxImg;
    QPointer<QPushButton> privacyPolicyClickButton;
    QPointer<ImageView> langIcon;
    QPointer<QLabel> langNameLabel;
    QPointer<ImageView> downArrow;
    QPointer<QWidget> languageChangeView;
    QPointer<QTextEdit> termsAndConditionTextView;
    QPointer<QWidget> topContentView;
    QPointer<QPushButton> cancelBtn;
    QPointer<QWidget> cancelWarningTopView;
    QPointer<QLabel> cancelWarningLabel;
    QPointer<ImageView> cancelIcon;
    QPointer<LayoutConstraint> heightConstraintCancel;
    QPointer<LayoutConstraint> bottomSpaceCancel;
    QPointer<QLabel> policyTextLabel;
    QPointer<QLabel> zumqLabel;
    QPointer<LayoutConstraint> heightForTheZUMQLabel;
    QPointer<LayoutConstraint> mainViewHeight;
    QPointer<QWidget> backBlurView;
    QPointer<LayoutConstraint> zumqTopSpace;
    QPointer<ImageView> blurImage;
    QPointer<QWidget> UIBlurEffectView;
    QPointer<LayoutConstraint> bottomSpaceForButtons;
    QPointer<QLabel> secretKeyLabel;

    // The backdrop: a light blur at a fifth of its strength under black at alpha 0.3.
    QWidget *blurredView();
    QPointer<QWidget> mainView; // the card's container, at the bottom of the screen
    QPointer<SwipeGestureRecognizer> swipeRecognizer;
    QPointer<TapGestureRecognizer> languageTapRecognizer;
    QPointer<TapGestureRecognizer> textTapRecognizer;

    bool isCancelPressed = false;
    // Ticked: continue is enabled.
    bool isCheckBoxTicked() const;

    // Actions.
    void privacyPolicyClickAction();
    void continueButtonClickAction();
    void cancelAction();
    void languageButton();
    void selectLanguage();
    void swipeRightGestureWithGesture(GestureRecognizer &recognizer);
    void handleTapOnTextView(GestureRecognizer &recognizer);
    void textViewDidChangeSelection();
    void presentGeneralAlertInternetIssue();
    void callBackWithNotification();

    void updateMainViewHeight();
    // Shows or hides the inline cancel warning.
    void showCancelWarning(bool show);
    // Flips the box, then applies the ticked or unticked state.
    void toggleCheckBox();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    QWidget *buildHeader();
    QWidget *buildDeclaration();
    QWidget *buildCancelWarning();
    QWidget *buildButtons();
    void setUpScreen();
    void handleOutput(UserConsentTakingOutput output);
    void updateUI();
    void showHeading();
    void showButtonTitles();
    void showConsentText();
    void showClientDeclaration();
    void hideClientDeclaration();
    void styleLanguageSwitcher();
    void applyTickedState(bool ticked);
    void sendPreConsentLog(bool accepted);
    void consentFailed();
    void fitTextViewHeight();
    void fitCard();
    // Takes a new still of the screen behind for the backdrop.
    void refreshBackdrop();

    QPointer<QWidget> m_blurredView;
    QPointer<QWidget> m_cardShield;
    QPointer<ImageView> m_backdropSnapshot;
    QVBoxLayout *m_cardLayout = nullptr;
    QSpacerItem *m_zumqTopSpacer = nullptr;
    QSpacerItem *m_warningBottomSpacer = nullptr;
    QString m_linkText;
    std::shared_ptr<ViewAnimation> m_warningAnimation;
};

} // namespace NimbraPro
