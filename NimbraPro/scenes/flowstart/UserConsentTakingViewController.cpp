/*
 * Runs the consent sheet: it shows the declaration, lets the person tick the box and turns
 * continue, cancel, swipe and language taps into calls on the view model. The view model answers
 * through outputs that refresh the texts, close the sheet or report a failed consent. Whether the
 * box is ticked is not stored separately; it is the enabled state of the continue button. Views
 * are built first, then filled and connected, and only then is the view model started. Work put on
 * the main queue runs after the current step, and the callbacks of alerts hold the screen weakly
 * because it may be gone by then.
 */
#include "UserConsentTakingViewController.h"

#include "DataLoadingScreenViewController.h"
#include "UserConsentTakingText.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/AppStrings.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace NimbraPro {

namespace {

// Longest time the will-terminate handler waits for its log record to be handed over.
constexpr double terminateLogWaitSeconds = 2.0;

// The role is set for the active, inactive and disabled groups alike, so a disabled button keeps
// the given colour as well.
void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QColor paletteColour(const std::optional<QColor> &entry, const QColor &fallback)
{
    return entry.value_or(fallback);
}

// The ticked box: the kit's check-box picture (a rounded square with a white tick) drawn in
// `colour`, so that the tick stays white whatever the theme.
QImage tickedCheckBoxImage(const QColor &colour, int side)
{
    // The image is sized in device pixels and told its ratio before painting starts, so the
    // drawing below works in points. A side of 24 at scale 2 gives 48 by 48 pixels and a grid
    // factor of 1; a side of 12 gives a grid factor of 0.5.
    const double scale = DeviceProfile::current().renderScale;
    QImage image(QSize(int(side * scale), int(side * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 24.0, side / 24.0); // the picture's 24-point grid
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2, 2, 20, 20), 5, 5);
    QPainterPath tick;
    tick.moveTo(7, 12.5);
    tick.lineTo(10.2, 15.7);
    tick.lineTo(17, 9);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.end();
    return image;
}

QString selectedIsoCodeOrEnglish()
{
    return selectedLanguage ? selectedLanguage->isoCode : QStringLiteral("en");
}

} // namespace

UserConsentTakingViewController::UserConsentTakingViewController(
    std::unique_ptr<UserConsentTakingViewModel> viewModel, QWidget *parent)
    : ViewController(parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QLatin1String(ScreenId));
    // Escape is the sheet's close: its Cancel, while it shows.
    KeyboardCover::setEscapeAction(this, [this] {
        // The button is missing until the views are built, and hidden where cancelling is not
        // offered; Escape then does nothing. Going through click() keeps the two-step confirmation
        // of cancelAction.
        if (cancelBtn && cancelBtn->isVisible() && cancelBtn->isEnabled())
            cancelBtn->click();
    });
}

UserConsentTakingViewController::~UserConsentTakingViewController()
{
    // The animation, the observers and the network monitoring were all started on behalf of this
    // screen and are ended before its members go; the observers' callbacks capture the bare
    // pointer.
    stopAnimation(m_warningAnimation);
    NotificationCenter::defaultCenter().removeObservers(this);
    stopNetworkMonitoring(this);
}

// toggleCheckBox and setUpScreen keep the button's enabled state equal to the tick, so enabling or
// disabling the button elsewhere would change what this reports.
bool UserConsentTakingViewController::isCheckBoxTicked() const
{
    return continueBtn && continueBtn->isEnabled();
}

// --- Loading ----------------------------------------------------------------------

void UserConsentTakingViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The steps after this one use the widgets and constraints without checking them, so the views
    // have to exist first.
    buildViews();
    showCancelWarning(false);
    setUpScreen();

    if (viewModel) {
        // Bound before the start, so that an output sent while start() is still running reaches
        // the screen.
        bindSceneOutput(*viewModel, this, [](UserConsentTakingViewController &screen, UserConsentTakingOutput output) {
            screen.handleOutput(output);
        });
        viewModel->start();
    }

    AppLifecycle::shared(); // the source of the application notifications runs from here on
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(QLatin1String(DataLoadingScreenViewController::ApplicationWillTerminateNotification), this,
        [this](const Notification &) { callBackWithNotification(); });

    // Without a configured icon colour both pictures stay as they were built. With one, each is
    // loaded again at the icon's own size and used as a template, so that its shape takes the
    // tint.
    if (iconColor) {
        for (ImageView *icon : { langIcon.data(), downArrow.data() }) {
            const QString name
                = icon == langIcon ? QStringLiteral("languageWorldIcon") : QStringLiteral("dropDownLanguage");
            icon->setImage(AppAssetsConfiguration::bundleImage(name).at(QSizeF(icon->size())));
            icon->setTemplate(true);
            icon->setTintColor(*iconColor);
        }
    }

    for (QObject *child : UIBlurEffectView->children()) {
        if (auto *subview = qobject_cast<QWidget *>(child))
            ViewLayer::of(subview)->setBackgroundColor(QColor(Qt::transparent));
    }
    setViewAlpha(UIBlurEffectView, 0.999);

    // Puts the backdrop at the bottom of its siblings, so that it cannot cover the card.
    blurredView()->lower();

    center.addObserver(QLatin1String(InternetNotConnectedPresentedNotification), this,
        [this](const Notification &) { presentGeneralAlertInternetIssue(); });

    // The label is held weakly because it may be deleted before the queue runs, and the identifier
    // is read only then, not now.
    QPointer<QLabel> label = secretKeyLabel;
    MainQueue::async(this, [label] {
        if (label)
            label->setText(encryptedId);
    });
    fitCard();
}

void UserConsentTakingViewController::setUpScreen()
{
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    addPoweredByFooter(this, FooterOffset);

    MainQueue::async(this, [this] { showHeading(); });
    // Only the standard declaration settles the client's label here; for the customised one
    // showConsentText decides by language when updateUI runs.
    if (consentScreenTextCustomizations) {
        applyConsentText(termsAndConditionTextView, makeConsentText(customisedConsentSentence()));
    } else {
        applyConsentText(termsAndConditionTextView, makeConsentText(standardConsentSentence()));
        hideClientDeclaration();
    }
    // Taps are compared with this copy, so it has to be renewed whenever the paragraph is set in
    // another language; showConsentText does the same.
    m_linkText = phraseText(QStringLiteral("510"));
    // A second recogniser on the same text view would toggle the box twice for one tap, which
    // leaves it unchanged.
    if (!textTapRecognizer) {
        textTapRecognizer = new TapGestureRecognizer(
            termsAndConditionTextView, [this](GestureRecognizer &recognizer) { handleTapOnTextView(recognizer); });
    }
    connect(termsAndConditionTextView, &QTextEdit::selectionChanged, this,
        &UserConsentTakingViewController::textViewDidChangeSelection);

    // The screen starts unticked, and that state is logged just as a later untick is.
    sendPreConsentLog(false);
    continueBtn->disableButton();
    setTextColour(continueBtn, QPalette::ButtonText, paletteColour(buttonTitleColor, Qt::white));
    // This flag is the tick itself, so it has to be false before the first toggle; otherwise the
    // first tap would untick.
    continueBtn->setEnabled(false);
    // Needs the paragraph to be in place already, since the box takes its accessible name from it.
    applyTickedState(false);

    swipeRecognizer = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Direction::Right,
        [this](GestureRecognizer &recognizer) { swipeRightGestureWithGesture(recognizer); });
    alignTextToLanguageDirection(consentHeadingLabel);
    alignTextToLanguageDirection(termsAndConditionTextView);
    styleLanguageSwitcher();
    languageTapRecognizer
        = new TapGestureRecognizer(languageChangeView, [this](GestureRecognizer &) { selectLanguage(); });
    // The switcher is a plain view with a tap recogniser, so assistive technology has to be told
    // that it acts as a button.
    Accessibility::setRole(languageChangeView, QAccessible::Button);

    auto *card = ViewLayer::of(topContentView);
    card->setCornerRadius(CardCornerRadius);
    card->setBackgroundColor(paletteColour(baseBackgroundColor, Qt::white));

    cancelWarningLabel->setText(phraseText(QStringLiteral("3352")));
    setTextColour(
        cancelWarningLabel, QPalette::WindowText, paletteColour(secondaryHeadingColor, QColor(0x0D, 0x14, 0x28)));
    cancelWarningLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
    auto *warning = ViewLayer::of(cancelWarningTopView);
    warning->setCornerRadius(8);
    QColor warningBackground(0xEF, 0x53, 0x50);
    warningBackground.setAlphaF(0.08f);
    warning->setBackgroundColor(warningBackground);

    applySecondaryButtonStyle(cancelBtn, false);
    // Where this flag is set, the right swipe is refused too, and Escape finds no visible button,
    // so none of the three offers a way to cancel.
    cancelBtn->setHidden(isDravenkGlobal);
    if (isFooterHidden)
        bottomSpaceForButtons->setConstant(ButtonsBottomSpaceWithoutFooter);

    connect(privacyPolicyClickButton, &QPushButton::clicked, this,
        &UserConsentTakingViewController::privacyPolicyClickAction);
    // It is a push button by class but stands for the tick, so it is announced as a check box;
    // applyTickedState keeps its checked state current.
    Accessibility::setRole(privacyPolicyClickButton, QAccessible::CheckBox);
    connect(continueBtn, &QPushButton::clicked, this, &UserConsentTakingViewController::continueButtonClickAction);
    connect(cancelBtn, &QPushButton::clicked, this, &UserConsentTakingViewController::cancelAction);
}

void UserConsentTakingViewController::styleLanguageSwitcher()
{
    auto *frame = ViewLayer::of(languageChangeView);
    frame->setCornerRadius(10);
    frame->setBorderWidth(0.8);
    frame->setBorderColor(paletteColour(strokeColor, QColor(0xD7, 0xE0, 0xE9)));
    frame->setBackgroundColor(paletteColour(cardBackgroundColor, Qt::white));
    langNameLabel->setText(consentLanguageLabelText());
    setTextColour(langNameLabel, QPalette::WindowText, paletteColour(secondaryHeadingColor, QColor(0x0D, 0x14, 0x28)));
}

// --- Outputs ----------------------------------------------------------------------

void UserConsentTakingViewController::handleOutput(UserConsentTakingOutput output)
{
    switch (output) {
    case UserConsentTakingOutput::updateUI:
        updateUI();
        break;
    case UserConsentTakingOutput::dismissSelf:
        // The reply may arrive while an alert shows over the consent.
        dismissPastAlert(this);
        break;
    case UserConsentTakingOutput::consentFailed:
        consentFailed();
        break;
    }
}

// The paragraph is replaced at once, while heading and titles wait for the main queue. The card is
// fitted now for the new text and again once the heading, which may need another height, has been
// set.
void UserConsentTakingViewController::updateUI()
{
    showConsentText();
    MainQueue::async(this, [this] {
        showHeading();
        fitCard();
    });
    MainQueue::async(this, [this] { showButtonTitles(); });
    fitCard();
}

// Renews all that depends on the language of the declaration: the paragraph, the client's extra
// label, the link text for taps, the height and the accessible names. The client's Arabic text is
// added only to a customised declaration shown in a language other than Arabic.
void UserConsentTakingViewController::showConsentText()
{
    if (consentScreenTextCustomizations) {
        applyConsentText(termsAndConditionTextView, makeConsentText(customisedConsentSentence()));
        if (selectedIsoCodeOrEnglish() == QLatin1String("ar"))
            hideClientDeclaration();
        else
            showClientDeclaration();
    } else {
        applyConsentText(termsAndConditionTextView, makeConsentText(standardConsentSentence()));
        hideClientDeclaration();
    }
    m_linkText = phraseText(QStringLiteral("510"));
    // Follows the new text, because the height is taken from what the view now holds.
    fitTextViewHeight();
    // The text area reads as its sentence, as the box that agrees to it does.
    termsAndConditionTextView->setAccessibleName(termsAndConditionTextView->toPlainText());
    privacyPolicyClickButton->setAccessibleName(termsAndConditionTextView->toPlainText());
}

void UserConsentTakingViewController::showHeading()
{
    consentHeadingLabel->setText(
        phraseText(QStringLiteral("3233"), QCoreApplication::translate("Nimbra", "Your consent")));
    setTextColour(
        consentHeadingLabel, QPalette::WindowText, paletteColour(primaryHeadingColor, QColor(0x0D, 0x14, 0x28)));
    consentHeadingLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    alignTextToLanguageDirection(consentHeadingLabel);
    alignTextToLanguageDirection(termsAndConditionTextView);
}

// Also puts the cancel title back to its first wording after cancelAction has changed it.
void UserConsentTakingViewController::showButtonTitles()
{
    continueBtn->setText(consentContinueTitle());
    cancelBtn->setText(phraseText(QStringLiteral("289"), QCoreApplication::translate("Nimbra", "Cancel")));
}

void UserConsentTakingViewController::showClientDeclaration()
{
    // Without a declaration from the client there is nothing to show.
    const QString declaration = clientDeclarationText();
    if (declaration.isEmpty()) {
        hideClientDeclaration();
        return;
    }
    AttributedString text;
    text.string = declaration;
    text.font = bundleFont(QStringLiteral("Exo-Regular"), 14);
    text.foregroundColor = paletteColour(normalTextColor, Qt::black);
    // The absolute flag holds the text at the physical right edge; with the right-to-left
    // direction set below, a plain right alignment would be mirrored.
    text.alignment = Qt::AlignRight | Qt::AlignAbsolute;
    text.lineSpacing = 2.2;
    setAttributedText(zumqLabel, text);
    zumqLabel->setLayoutDirection(Qt::RightToLeft);
    zumqTopSpace->setConstant(6);
    zumqLabel->show();
    // Measured last, when the text and its font are known. The width is raised to at least 1 so
    // that a label not yet laid out does not ask for the height at width 0.
    heightForTheZUMQLabel->setConstant(zumqLabel->heightForWidth(std::max(1, zumqLabel->width())));
}

// Hiding alone would leave the space reserved by the two constraints, so both go to 0 and the
// content below moves up.
void UserConsentTakingViewController::hideClientDeclaration()
{
    zumqLabel->hide();
    zumqTopSpace->setConstant(0);
    heightForTheZUMQLabel->setConstant(0);
}

void UserConsentTakingViewController::consentFailed()
{
    // The consent was not recorded, and nothing may go on without it: once the person has read
    // the alert, the verification ends, and however it ends the host hears of the error.
    setUserInteractionEnabled(true);
    continueBtn->hideLoading();
    CompletionConfiguration::shared().setSomethingWentWrong();
    // The alert is answered later, and the screen may have been deleted by then; the weak pointer
    // turns that case into no action.
    QPointer<UserConsentTakingViewController> self(this);
    showSomethingWentWrongAlert(this, [self](const AlertAction &) {
        if (self)
            leaveVerificationFrom(self);
    });
}

// --- Check box --------------------------------------------------------------------

void UserConsentTakingViewController::privacyPolicyClickAction()
{
    toggleCheckBox();
}

// Both the box and a tap on the paragraph come here. Each call reports the new state to the log
// before the button and the box are redrawn.
void UserConsentTakingViewController::toggleCheckBox()
{
    // The new state is the opposite of the enabled flag: a disabled button means unticked, so this
    // call ticks.
    const bool ticked = !continueBtn->isEnabled();
    continueBtn->setEnabled(ticked);
    if (ticked) {
        sendPreConsentLog(true);
        continueBtn->enableButton();
        setTextColour(continueBtn, QPalette::ButtonText, paletteColour(buttonTitleColor, Qt::white));
        // Ticking takes back a cancel that was begun: the warning goes, and the next press of
        // cancel shows it again instead of closing the screen.
        showCancelWarning(false);
        isCancelPressed = false;
        // Repeated after the styling calls, so that the tick does not depend on what they do to
        // the enabled state.
        continueBtn->setEnabled(true);
    } else {
        sendPreConsentLog(false);
        continueBtn->disableButton();
        setTextColour(continueBtn, QPalette::ButtonText, paletteColour(buttonTitleColor, Qt::white));
        continueBtn->setEnabled(false);
    }
    applyTickedState(ticked);
}

// Changes only how the box looks and reads; the tick itself has to be set on the continue button
// by the caller.
void UserConsentTakingViewController::applyTickedState(bool ticked)
{
    auto *box = ViewLayer::of(policyCheckBoxImg);
    box->setCornerRadius(2);
    if (ticked) {
        box->setBackgroundColor(paletteColour(checkboxCheckedBackgroundColor, Qt::white));
        const QColor tint = paletteColour(themeColor, QColor(0x53, 0x9F, 0xF9));
        policyCheckBoxImg->setTintColor(tint);
        policyCheckBoxImg->setImage(tickedCheckBoxImage(tint, policyCheckBoxImg->width()));
    } else {
        box->setBackgroundColor(paletteColour(checkboxUncheckedBackgroundColor, QColor(0xD7, 0xE0, 0xE9)));
        // An empty picture removes the tick and leaves just the coloured square.
        policyCheckBoxImg->setImage(QImage());
    }
    // The box reads as what the person agrees to, ticked or not.
    privacyPolicyClickButton->setAccessibleName(termsAndConditionTextView->toPlainText());
    Accessibility::setChecked(privacyPolicyClickButton, ticked);
}

// The answer is sent as the text "true" or "false", not as a Boolean, and it goes out on the first
// display as well as on each toggle.
void UserConsentTakingViewController::sendPreConsentLog(bool accepted)
{
    RequestLog::shared().sendLog(QStringLiteral("KQMOB68"),
        QVariantMap {
            { QStringLiteral("pre_consentAccepted"), accepted ? QStringLiteral("true") : QStringLiteral("false") } });
}

// --- Consent text -----------------------------------------------------------------

void UserConsentTakingViewController::handleTapOnTextView(GestureRecognizer &recognizer)
{
    auto *textView = qobject_cast<QTextEdit *>(recognizer.view());
    if (!textView)
        return;
    QTextDocument *document = textView->document();
    // The viewport point is used directly as a document point. That relies on the zero document
    // margin set with the paragraph and on the view being tall enough not to scroll.
    const QPointF point = recognizer.location(textView->viewport());
    // Qt counts the closing paragraph separator as a character, so a text of 8 characters has a
    // count of 9 and its last cursor position is 8.
    const int endPosition = document->characterCount() - 1;
    std::optional<int> position;
    // Tested before the hit test, because a fuzzy hit would place a point below the text on the
    // nearest line and so on one of its words.
    if (point.y() > document->documentLayout()->documentSize().height())
        position = endPosition; // below the last line
    else if (const int hit = document->documentLayout()->hitTest(point, Qt::FuzzyHit); hit >= 0)
        position = hit;
    switch (consentTapAction(document->toPlainText(), m_linkText, position, endPosition)) {
    case ConsentTapAction::Nothing:
        break;
    case ConsentTapAction::ToggleCheckBox:
        toggleCheckBox();
        break;
    case ConsentTapAction::OpenPrivacyPolicy:
        openPrivacyPolicy(this);
        break;
    }
}

// Drops a selection as soon as it appears, so a drag or double click leaves no highlighted text.
// Setting the cursor can raise the signal once more; the check for a selection ends that second
// round.
void UserConsentTakingViewController::textViewDidChangeSelection()
{
    QTextCursor cursor = termsAndConditionTextView->textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.clearSelection();
    termsAndConditionTextView->setTextCursor(cursor);
}

// --- Continue, cancel, language -----------------------------------------------------

void UserConsentTakingViewController::continueButtonClickAction()
{
    // Blocks further taps while the request runs, so consent is not sent twice. The screen is
    // released by one of two outputs: dismissSelf closes it, and consentFailed turns interaction
    // on again and stops the loading display.
    setUserInteractionEnabled(false);
    continueBtn->showLoading();
    if (viewModel)
        viewModel->acceptConsent();
}

// Takes two presses. The first shows the warning and changes the title to ask for confirmation;
// the second cancels, unless the box was ticked in between, which resets the flag.
void UserConsentTakingViewController::cancelAction()
{
    if (!isCancelPressed) {
        showCancelWarning(true);
        isCancelPressed = true;
        cancelBtn->setText(phraseText(QStringLiteral("3556"), QCoreApplication::translate("Nimbra", "Yes, cancel")));
        return;
    }
    if (viewModel)
        viewModel->cancelConsent();
    // Queued so that the view model's cancel has returned before the screen begins to close.
    MainQueue::async(this, [this] { dismiss(false); });
}

// Does the same as selectLanguage, but one turn of the main queue later; the view model is looked
// up only when that turn comes.
void UserConsentTakingViewController::languageButton()
{
    MainQueue::async(this, [this] {
        if (viewModel)
            viewModel->languageTapped();
    });
}

void UserConsentTakingViewController::selectLanguage()
{
    if (viewModel)
        viewModel->languageTapped();
}

// Asks in an alert before it cancels, in place of the two presses of the button. Swipes in other
// directions are ignored.
void UserConsentTakingViewController::swipeRightGestureWithGesture(GestureRecognizer &recognizer)
{
    auto *swipe = qobject_cast<SwipeGestureRecognizer *>(&recognizer);
    if (!swipe || !swipe->direction().testFlag(SwipeGestureRecognizer::Direction::Right) || isDravenkGlobal)
        return;
    QPointer<UserConsentTakingViewController> guard(this);
    showCancelVerificationAlert(this, {}, [guard] {
        if (!guard)
            return;
        // Set before the view model is told, so that code run by the cancel already sees the
        // verification as finished.
        isVerificationFinished = true;
        if (guard->viewModel)
            guard->viewModel->cancelConsent();
        MainQueue::async(guard, [guard] { guard->dismiss(false); });
    });
}

// Opens or closes the warning box. Shown, it takes 40 points of height and 15 of space below, 55
// in all; hidden, both constraints are 0 and the card shrinks by as much.
void UserConsentTakingViewController::showCancelWarning(bool show)
{
    // A fade-in still running would go on raising the opacity after the box has been hidden.
    stopAnimation(m_warningAnimation);
    bottomSpaceCancel->setConstant(show ? 15 : 0);
    cancelWarningTopView->setVisible(show);
    heightConstraintCancel->setConstant(show ? 40 : 0);
    if (show) {
        QPointer<QWidget> box = cancelWarningTopView;
        setViewAlpha(box, 0);
        m_warningAnimation
            = ViewAnimation::animate(0.3, 0, {}, box, [box](double progress) { setViewAlpha(box, progress); });
    } else {
        setViewAlpha(cancelWarningTopView, 0);
    }
    // The new constraints have to be laid out before the card is fitted, or it would be measured
    // with the old heights.
    layoutIfNeeded();
    fitCard();
}

// --- Connectivity and lifecycle ----------------------------------------------------

void UserConsentTakingViewController::presentGeneralAlertInternetIssue()
{
    MainQueue::async(this, [this] {
        // The second hop puts the alert behind whatever was already waiting on the queue when the
        // first one ran.
        MainQueue::async(this, [this] {
            QPointer<UserConsentTakingViewController> guard(this);
            showInternetIssueAlert(
                this,
                [guard] {
                    if (!guard)
                        return;
                    // On retry the view model is started again only when the data-loading screen
                    // lies beneath this one. The flag, the pop-up request and the monitoring
                    // follow in either case.
                    NavigationController *navigation = guard->navigationController();
                    if (navigation
                        && qobject_cast<DataLoadingScreenViewController *>(previousViewController(navigation))
                        && guard->viewModel) {
                        guard->viewModel->start();
                    }
                    UserDefaults::standard().set(QLatin1String(RetryClickedKey), true);
                    requestInternetCheckingPopUp(true);
                    startNetworkMonitoring(guard);
                },
                [guard] {
                    if (!guard)
                        return;
                    // The reason is stored before anything closes. The dismissal is queued, so the
                    // cancel written after it still runs first.
                    CompletionConfiguration::shared().setNoInternet();
                    MainQueue::async(guard, [guard] { guard->dismiss(false); });
                    if (guard->viewModel)
                        guard->viewModel->cancelConsent();
                });
        });
    });
}

void UserConsentTakingViewController::callBackWithNotification()
{
    const QString screen = UserDefaults::standard().string(QStringLiteral("screenName"));
    // Shared with the log's completion: if the record is handed over only after the wait has timed
    // out, the completion still finds a living object.
    auto handedOver = std::make_shared<NestedWait>();
    RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB10"), captureModeLogMessage(screen),
        [handedOver] { handedOver->finish(); });
    // The application is about to end: wait (briefly) until the record is on its way.
    handedOver->wait(terminateLogWaitSeconds);
}

// Without a view model the screen leaves no trace in the screen log or in the global screen
// identifiers.
void UserConsentTakingViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (!viewModel)
        return;
    UserDefaults::standard().set(QStringLiteral("screenName"), QLatin1String(ScreenName));
    MainQueue::asyncAfter(0.2, this, [this] { updateMainViewHeight(); });
    // The order matters: the old identifier is kept for the way back, and the log is sent while
    // the globals still describe the screen being left. Only then do the identifier and the
    // opening time change to this screen.
    previousScreenId = currentScreenId;
    sendScreenLog();
    currentScreenId = QLatin1String(ScreenId);
    screenOpenTime = Clock::nowMs();
}

void UserConsentTakingViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    refreshBackdrop();
    // The screen underneath may still be filling itself (the requirements list arrives a
    // moment after its screen): show it once it has.
    MainQueue::asyncAfter(0.5, this, [this] {
        // The screen may have been closed or covered within the half second, and then the backdrop
        // is left alone.
        if (appearanceState() == AppearanceState::Appeared)
            refreshBackdrop();
    });
}

// Mirrors viewWillAppear: the log goes out while the globals still name this screen, then the
// earlier identifier returns and its time starts afresh.
void UserConsentTakingViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    sendScreenLog();
    currentScreenId = previousScreenId;
    screenOpenTime = Clock::nowMs();
}

} // namespace NimbraPro
