/*
 * Runs the code screen: it collects one character per box, sends the code once it is complete and
 * shows what the view model answers. A keystroke goes through boxChange() and collectCode() to
 * checkCodeAndVerify(), which locks the screen and calls verifyCode(); the answer returns as a
 * VerifyCodeOutput to handleOutput(). A wrong code or a following service leads to
 * resetCodeEntry(), which unlocks the screen again. The countdown row and the resend row take
 * turns, driven by the countdown's callbacks. The widgets must exist before outputs are bound,
 * since the handlers write straight to them.
 */
#include "VerifyCodeViewController.h"

#include "MFAHelpBuilder.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// A theme colour that is not set leaves the widget's own palette untouched.
void setTextColour(QWidget *widget, const std::optional<QColor> &color)
{
    if (!color)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, *color);
    palette.setColor(QPalette::Text, *color);
    widget->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &face, double size)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(bundleFont(face, size));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The phrase is escaped before the tags go round it, so an ampersand or angle bracket in it shows
// as text. The label must be set to rich text for the underline to appear.
QString underlined(const QString &text)
{
    return QStringLiteral("<u>") + text.toHtmlEscaped() + QStringLiteral("</u>");
}

} // namespace

VerifyCodeViewController::VerifyCodeViewController(
    std::unique_ptr<VerifyCodeViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("VerifyCodeViewController"));

    // The hooks look up the navigation controller and the view model when they are called: at
    // construction the controller has not been pushed yet.
    ServiceScreenFrame::Hooks hooks;
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(m_viewModel.get()); };
    installFrame(objectName(), std::move(hooks));
}

VerifyCodeViewController::~VerifyCodeViewController()
{
    // The countdown's callbacks capture this and write to child widgets, so it is stopped before
    // members and children are destroyed.
    m_countdown.stop();
}

CodeField *VerifyCodeViewController::box(int k) const
{
    // Boxes count from 1 and the list from 0. A k outside the list, such as 0, or any k before
    // buildViews() has run, gives null.
    return k >= 1 && k <= m_fields.size() ? m_fields.at(k - 1) : nullptr;
}

QWidget *VerifyCodeViewController::boxView(int k) const
{
    return k >= 1 && k <= m_fieldViews.size() ? m_fieldViews.at(k - 1) : nullptr;
}

void VerifyCodeViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();
    // Outputs are bound and the countdown callbacks set before start(), so nothing start()
    // triggers finds a handler missing.
    bindSceneOutput(*m_viewModel, this,
        [](VerifyCodeViewController &screen, VerifyCodeOutput output) { screen.handleOutput(output); });
    // Each tick shows the countdown row and hides the resend row; the finish does the reverse
    // through showNotReceivedSection().
    m_countdown.onTick = [this](int seconds) {
        updateCountdownLabel(seconds);
        m_countDownView->show();
        m_notReceivedView->hide();
    };
    m_countdown.onFinished = [this] {
        setResendTappable(true);
        showNotReceivedSection();
    };
    m_viewModel->start();
    showCodeBoxes();
    addPoweredByFooter(this, 55);
    // Stays disabled until checkCodeAndVerify() sees a complete code.
    m_verifyButton->disableButton();
    setupCancelButton();
    m_frame->viewDidLoad();
    MainQueue::async(this, [this] {
        if (!m_frame->screen())
            return;
        // Box 1 takes the keyboard only once no consent is due: the code is not typed, nor
        // sent, before the user has consented.
        if (m_frame->presentConsentIfDue()) {
            // While consent is due no box may hold the keyboard focus or the highlighted border;
            // consentAccepted() gives both to box 1 later.
            if (QWidget *focused = focusWidget())
                focused->clearFocus();
            resetBoxBorders();
        } else {
            highlightBox(1);
        }
    });
}

// Creates the widgets once, as Qt children of this screen. All the boxes are made here and stay
// hidden; showCodeBoxes() later shows as many as the service needs, so a reused screen needs no
// rebuilding.
void VerifyCodeViewController::buildViews()
{
    QVBoxLayout *layout = addStepContentColumn(this);

    m_serviceIcon = new ImageView(this);
    m_serviceIcon->setObjectName(QStringLiteral("serviceIcon"));
    m_serviceIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_serviceIcon->setFixedSize(56, 56);
    layout->addWidget(m_serviceIcon);
    m_infoLabel = makeLabel(this, QStringLiteral("infoLabel"), QStringLiteral("Exo-Medium"), 14);
    m_phoneEmailLabel = makeLabel(this, QStringLiteral("phoneEmailLabel"), QStringLiteral("Exo-Medium"), 16);
    layout->addWidget(m_infoLabel);
    layout->addWidget(m_phoneEmailLabel);

    const bool rightToLeft = selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
    // The rows are placed left to right as inserted; a right-to-left language inserts box 1
    // last, so it reads first from the right.
    auto *topCodesView = new QWidget(this);
    topCodesView->setObjectName(QStringLiteral("topCodesView"));
    topCodesView->setLayoutDirection(Qt::LeftToRight);
    auto *firstRow = new QHBoxLayout(topCodesView);
    firstRow->setContentsMargins(0, 0, 0, 0);
    m_bottomCodesView = new QWidget(this);
    m_bottomCodesView->setObjectName(QStringLiteral("bottomCodesView"));
    m_bottomCodesView->setLayoutDirection(Qt::LeftToRight);
    auto *secondRow = new QHBoxLayout(m_bottomCodesView);
    secondRow->setContentsMargins(0, 0, 0, 0);
    // Boxes 1 to 6 go to the first row and the rest to the second. Inserting at index 0 reverses a
    // row: boxes 1, 2, 3 end up as 3, 2, 1 from left to right.
    for (int k = 1; k <= BoxCount; ++k) {
        auto *view = new QWidget(this);
        view->setObjectName(QStringLiteral("textFieldView%1").arg(k));
        auto *viewLayout = new QVBoxLayout(view);
        viewLayout->setContentsMargins(2, 2, 2, 2);
        auto *field = new CodeField(view);
        field->setObjectName(QStringLiteral("textField%1").arg(k));
        // The tag carries the box number back to boxChange() and boxDeletedBackward(), which
        // receive only the field.
        field->setProperty("tag", k);
        field->setKeyboardType(TextField::KeyboardType::AsciiCapableNumberPad);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedSize(44, 48);
        if (secondaryHeadingColor)
            field->setTextColor(*secondaryHeadingColor);
        // The cast holds because this filter is installed on CodeField objects only.
        field->setChangeFilter([this](TextField &changed, const TextRange &, const QString &replacement) {
            return boxChange(static_cast<CodeField &>(changed), replacement);
        });
        connect(field, &CodeField::codeFieldDidDeleteBackward, this, &VerifyCodeViewController::boxDeletedBackward);
        // A box that gains the focus by a tap gets the highlighted border too, not just one
        // reached by typing.
        connect(field, &TextField::editingDidBegin, this, [this, k] { highlightBox(k); });
        viewLayout->addWidget(field);
        view->hide();
        m_fields << field;
        m_fieldViews << view;
        if (k <= 6)
            firstRow->insertWidget(rightToLeft ? 0 : firstRow->count(), view);
        else
            secondRow->insertWidget(rightToLeft ? 0 : secondRow->count(), view);
    }
    layout->addWidget(topCodesView);
    m_bottomCodesView->hide();
    layout->addWidget(m_bottomCodesView);
    resetBoxBorders();

    m_warningView = new QWidget(this);
    m_warningView->setObjectName(QStringLiteral("wriningView"));
    auto *warningLayout = new QHBoxLayout(m_warningView);
    // The bundle fonts have no info glyph: the warning mark is the kit's own picture.
    m_warningIcon = new ImageView(m_warningView);
    m_warningIcon->setObjectName(QStringLiteral("warningIcon"));
    m_warningIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_warningIcon->setFixedSize(18, 18);
    m_warningLabel = makeLabel(m_warningView, QStringLiteral("warningLabel"), QStringLiteral("Exo-Medium"), 16);
    warningLayout->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningLayout->addWidget(m_warningLabel, 1);
    m_warningView->hide();
    layout->addWidget(m_warningView);

    m_countDownView = new QWidget(this);
    m_countDownView->setObjectName(QStringLiteral("countDownStart"));
    auto *countLayout = new QHBoxLayout(m_countDownView);
    m_countDownLabel = makeLabel(m_countDownView, QStringLiteral("countDownLabel"), QStringLiteral("Exo-Regular"), 12);
    setTextColour(m_countDownLabel, secondaryHeadingColor);
    countLayout->addWidget(m_countDownLabel);
    m_countDownView->hide();
    layout->addWidget(m_countDownView);

    m_notReceivedView = new QWidget(this);
    m_notReceivedView->setObjectName(QStringLiteral("dontReceivedCodeTopView"));
    auto *notReceivedLayout = new QHBoxLayout(m_notReceivedView);
    m_notReceivedLabel
        = makeLabel(m_notReceivedView, QStringLiteral("dontReceCode1"), QStringLiteral("Exo-Regular"), 12);
    m_resendLabel = makeLabel(m_notReceivedView, QStringLiteral("dontRecieveCode2"), QStringLiteral("Exo-Regular"), 12);
    NimbraPro::setAccessibilityIdentifier(m_resendLabel, QStringLiteral("resendOTPagain"));
    m_resendLabel->setProperty("accessibilityIdentifier", QStringLiteral("resendOTPagain"));
    // A plain label has no click of its own: the recogniser supplies the tap, and the role makes
    // assistive tools announce a button. The help link below works the same way.
    new TapGestureRecognizer(m_resendLabel, [this](GestureRecognizer &) { tapCodeSend(); });
    Accessibility::setRole(m_resendLabel, QAccessible::Button);
    m_loaderView = new ActivityIndicatorView(m_notReceivedView);
    m_loaderView->setObjectName(QStringLiteral("loaderView"));
    m_loaderView->setColor(Qt::black);
    // Shown only while a resend is under way: the screen shows and hides it, not its stop.
    m_loaderView->setHidesWhenStopped(false);
    // Zero width keeps the idle loader from taking room beside the resend link; showLoader()
    // widens it.
    m_loaderView->setFixedSize(0, LoaderSize);
    m_loaderView->hide();
    notReceivedLayout->addWidget(m_notReceivedLabel);
    notReceivedLayout->addWidget(m_resendLabel);
    notReceivedLayout->addWidget(m_loaderView);
    m_notReceivedView->hide();
    layout->addWidget(m_notReceivedView);

    m_helpLabel = makeLabel(this, QStringLiteral("helpLabel"), QStringLiteral("Exo-Regular"), 16);
    m_helpLabel->setTextFormat(Qt::RichText);
    m_helpLabel->setText(underlined(phraseText(QStringLiteral("2338"))));
    m_helpLabel->setProperty("accessibilityIdentifier", QStringLiteral("helpLabel"));
    NimbraPro::setAccessibilityIdentifier(m_helpLabel, QStringLiteral("helpLabel"));
    setTextColour(m_helpLabel, themeColor);
    new TapGestureRecognizer(m_helpLabel, [this](GestureRecognizer &) { showHelp(); });
    Accessibility::setRole(m_helpLabel, QAccessible::Button);
    layout->addWidget(m_helpLabel);

    layout->addStretch(1);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMinimumHeight(48);
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &VerifyCodeViewController::cancelButtonAction);
    layout->addWidget(m_cancelButton);

    m_verifyButton = new LoadingButton(this);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_verifyButton->setText(phraseText(QStringLiteral("181")));
    m_verifyButton->setMinimumHeight(48);
    KeyboardCover::setPrimaryButton(this, m_verifyButton);
    layout->addWidget(m_verifyButton);

    // A tap on the screen's background ends the entry: the focused box gives up the focus and the
    // borders go back to neutral.
    new TapGestureRecognizer(this, [this](GestureRecognizer &) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        resetBoxBorders();
    });
    // Comes last because it writes to labels created above.
    updateInfoLabels();
}

// The typed text replaces the box's whole text; the box writes it itself.
bool VerifyCodeViewController::boxChange(CodeField &field, const QString &replacement)
{
    // With four boxes, a 7 typed in box 2 is stored, a check is queued and box 3 takes the focus.
    // In box 4 it is stored only if that box is empty, and the focus stays there.
    const int k = field.property("tag").toInt();
    if (replacement.isEmpty()) {
        field.setText(QString());
        collectCode();
        // Emptying a box steps back one; box 1 has nothing before it and keeps the focus.
        if (k >= 2)
            highlightBox(k - 1);
        return false;
    }
    // The last box keeps its first entry. Further typing there is refused without collectCode(),
    // so an extra keystroke does not queue the full code a second time.
    if (k >= m_codeLength) {
        if (!field.text().isEmpty())
            return false;
        field.setText(replacement);
        collectCode();
        return false;
    }
    field.setText(replacement);
    collectCode();
    highlightBox(k + 1);
    return false;
}

// Called after every backspace, also on an empty box: the focus steps back to the box before,
// whose text stays (a backspace there empties it).
void VerifyCodeViewController::boxDeletedBackward(CodeField *field)
{
    // A null field counts as box 1, for which there is no step back. The target is worked out from
    // the field's own tag, just as in boxChange(), so a backspace that passes through both still
    // moves back one box and not two.
    const int k = field ? field->property("tag").toInt() : 1;
    if (k < 2)
        return;
    highlightBox(k - 1);
    collectCode();
}

// The boxes follow the current service's code length, also when the screen is reused.
void VerifyCodeViewController::showCodeBoxes()
{
    // The length must not exceed BoxCount, as the loops that read and clear the boxes index
    // m_fields by it.
    m_codeLength = m_viewModel->codeLength();
    // Each box reads as what it asks for and where it stands: "Enter the code we sent to 2/6".
    const QString asked = phraseText(QStringLiteral("1196"));
    for (int k = 1; k <= BoxCount; ++k) {
        m_fieldViews.at(k - 1)->setVisible(k <= m_codeLength);
        m_fields.at(k - 1)->setAccessibleName(QStringLiteral("%1 %2/%3").arg(asked).arg(k).arg(m_codeLength));
    }
    // The second row starts with box 7: a length of 6 leaves it hidden, a length of 8 shows it
    // with boxes 7 and 8.
    m_bottomCodesView->setVisible(m_codeLength >= 7);
}

void VerifyCodeViewController::resetBoxBorders()
{
    // The selector names the box view itself, so the border is not inherited by the field inside
    // it.
    const QString stroke = strokeColor.value_or(QColor(0xD0, 0xD0, 0xD0)).name();
    for (QWidget *view : std::as_const(m_fieldViews))
        view->setStyleSheet(
            QStringLiteral("#%1 { border: 0.6px solid %2; border-radius: 5px; }").arg(view->objectName(), stroke));
}

void VerifyCodeViewController::highlightBox(int k)
{
    // All borders are reset first so that one box at most is highlighted. A k without a box
    // therefore clears the highlight and leaves the focus where it is.
    resetBoxBorders();
    QWidget *view = boxView(k);
    CodeField *field = box(k);
    if (!view || !field)
        return;
    const QString theme = themeColor.value_or(QColor(0x1E, 0x6F, 0xFF)).name();
    view->setStyleSheet(
        QStringLiteral("#%1 { border: 0.6px solid %2; border-radius: 5px; }").arg(view->objectName(), theme));
    field->becomeFirstResponder();
}

// The code is captured as it stands now, and each change queues its own check. Typing 1, 2, 3, 4
// into four boxes queues four checks, of which the first three are too short and merely disable
// the button. Empty boxes add nothing, so a gap in the middle also leaves the code too short.
void VerifyCodeViewController::collectCode()
{
    QString code;
    for (int k = 1; k <= m_codeLength; ++k)
        code += m_fields.at(k - 1)->text();
    MainQueue::asyncAfter(0.1, this, [this, code] { checkCodeAndVerify(code); });
}

void VerifyCodeViewController::checkCodeAndVerify(const QString &code)
{
    // Only a code of exactly the expected length, with a service to check it, gets past this
    // point.
    if (!ServicesConfiguration::shared().currentService || code.size() != m_codeLength) {
        m_verifyButton->disableButton();
        return;
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // The whole screen is locked while the code is being verified, so the boxes cannot change
    // under the request. resetCodeEntry() unlocks it.
    setEnabled(false);
    m_verifyButton->showLoading();
    m_verifyButton->enableButton();
    m_warningView->hide();
    m_viewModel->verifyCode(code);
}

// The boxes are emptied without calling collectCode(), so clearing them queues no check.
void VerifyCodeViewController::resetCodeEntry()
{
    resetBoxBorders();
    for (int k = 1; k <= m_codeLength; ++k)
        m_fields.at(k - 1)->setText(QString());
    // Must come before highlightBox(): a disabled widget cannot take the keyboard focus.
    setEnabled(true);
    highlightBox(1);
    m_verifyButton->hideLoading();
    m_verifyButton->disableButton();
}

void VerifyCodeViewController::setResendTappable(bool tappable)
{
    // The flag is what tapCodeSend() tests; the label's enabled state follows it, so the two
    // should be changed only here.
    m_resendTappable = tappable;
    m_resendLabel->setEnabled(tappable);
}

void VerifyCodeViewController::startCountdown()
{
    // The link is armed at once, although the ticks keep its row hidden while the countdown runs.
    setResendTappable(true);
    m_countdown.start();
}

void VerifyCodeViewController::updateCountdownLabel(int seconds)
{
    m_countDownLabel->setText(phraseText(QStringLiteral("1467")) + QLatin1Char(' ') + QString::number(seconds)
        + QLatin1Char(' ') + phraseText(QStringLiteral("1332")));
}

// Both labels of this row are empty until this runs for the first time; texts and colours are set
// on every call.
void VerifyCodeViewController::showNotReceivedSection()
{
    m_countDownView->hide();
    m_notReceivedView->show();
    m_notReceivedLabel->setText(phraseText(QStringLiteral("2338")));
    setTextColour(m_notReceivedLabel, secondaryHeadingColor);
    m_resendLabel->setTextFormat(Qt::RichText);
    m_resendLabel->setText(underlined(phraseText(QStringLiteral("267"))));
    setTextColour(m_resendLabel, themeColor);
}

void VerifyCodeViewController::tapCodeSend()
{
    if (!m_resendTappable)
        return;
    // Blocks a second request while one is under way. A new countdown, a failed send or a wrong
    // code makes the link tappable again.
    setResendTappable(false);
    m_warningView->hide();
    m_viewModel->resendCode();
}

// The banner stays up while the user types again; the next complete code or a tap on the resend
// link hides it. The picture is asked for at 18 by 18, the fixed size of the icon.
void VerifyCodeViewController::showWarning(const QString &phraseId)
{
    m_warningIcon->setImage(infoWarningImage.at(QSizeF(18, 18)));
    m_warningLabel->setText(phraseText(phraseId));
    m_warningView->show();
}

void VerifyCodeViewController::showSendFailure()
{
    // The row swap is queued on the main queue, whereas the link and the warning below change at
    // once.
    MainQueue::async(this, [this] { showNotReceivedSection(); });
    setResendTappable(true);
    showWarning(QStringLiteral("2229"));
}

void VerifyCodeViewController::showWrongCode()
{
    if (m_countdown.nextValue() == 10)
        MainQueue::async(this, [this] { showNotReceivedSection(); });
    setResendTappable(true);
    showWarning(QStringLiteral("3044"));
    // Clears the rejected code, unlocks the screen and puts the user back in box 1. The warning
    // set just before is not affected.
    resetCodeEntry();
}

void VerifyCodeViewController::updateInfoLabels()
{
    m_infoLabel->setText(phraseText(QStringLiteral("1196")));
    setTextColour(m_infoLabel, normalTextColor);
    // Read from the view model on every call, so the label follows the contact when the screen
    // moves on to another service.
    m_phoneEmailLabel->setText(m_viewModel->maskedContact());
    setTextColour(m_phoneEmailLabel, secondaryHeadingColor);
}

void VerifyCodeViewController::showLoader(bool on)
{
    // The width changes together with the visibility. Stopping the animation does not hide the
    // loader, hence the explicit hide().
    m_loaderView->setFixedWidth(on ? LoaderSize : 0);
    if (on) {
        m_loaderView->show();
        m_loaderView->startAnimating();
    } else {
        m_loaderView->stopAnimating();
        m_loaderView->hide();
    }
}

// Sets text and style only; the button stays hidden until showChangeNumberButton() shows it.
void VerifyCodeViewController::setupCancelButton()
{
    m_cancelButton->setText(phraseText(QStringLiteral("2519")));
    applySecondaryButtonStyle(m_cancelButton, false);
}

void VerifyCodeViewController::showChangeNumberButton()
{
    // cancelButtonAction() sets this shared flag, so once the user has gone back to change the
    // contact the button is not offered again while the flag stands.
    if (changeNumberUsed)
        return;
    if (QLayout *screenLayout = layout())
        screenLayout->activate();
    m_verifyButton->disableButton();
    setupCancelButton();
    m_cancelButton->show();
}

// The same screen is reused for the following service: the boxes take its code length, the entry
// starts afresh and the stepper and contact label are brought up to date.
void VerifyCodeViewController::updateViewForNextService()
{
    showCodeBoxes();
    resetCodeEntry();
    if (StepperView *stepper = m_frame->stepper()) {
        const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
        const auto &all = ServicesConfiguration::shared().allServices;
        // The step is the number of completed services plus the current one, which counts once
        // even if it is complete. With three services, the first complete and the second current,
        // the stepper shows step 2 of 3.
        int step = 0;
        for (const ServiceModelPtr &service : all) {
            if (service->isVerificationComplete || (current && service->key == current->key))
                ++step;
        }
        stepper->setStep(step, int(all.size()));
        stepper->updateServiceTitle();
    }
    updateInfoLabels();
}

void VerifyCodeViewController::updateServiceIcon()
{
    // Without a configured picture an empty image is set. The picture is drawn as a tinted
    // template only when an icon colour exists.
    m_serviceIcon->setImage(otpIconImage.value_or(QImage()));
    m_serviceIcon->setTemplate(iconColor.has_value());
    if (iconColor)
        m_serviceIcon->setTintColor(*iconColor);
}

// The single way in for the view model's outputs. Most cases only pass on to one method; phone and
// e-mail share a step, as the same icon serves both.
void VerifyCodeViewController::handleOutput(VerifyCodeOutput output)
{
    switch (output) {
    case VerifyCodeOutput::showLoader:
        showLoader(true);
        break;
    case VerifyCodeOutput::hideLoader:
        showLoader(false);
        break;
    case VerifyCodeOutput::phoneServiceUI:
    case VerifyCodeOutput::emailServiceUI:
        updateServiceIcon();
        break;
    case VerifyCodeOutput::unableSendCode:
        showSendFailure();
        break;
    case VerifyCodeOutput::wrongOTP:
        showWrongCode();
        break;
    case VerifyCodeOutput::startTimerCode:
        startCountdown();
        break;
    case VerifyCodeOutput::showChangePhone:
        showChangeNumberButton();
        break;
    case VerifyCodeOutput::updateViewForPhone:
        updateViewForNextService();
        break;
    case VerifyCodeOutput::disableViews:
        break;
    }
}

void VerifyCodeViewController::showHelp()
{
    ViewController *sheet = MFAHelpBuilder::build(navigationController(), m_viewModel->inputData(), true);
    // The sheet is presented from the navigation controller when there is one, else from this
    // screen. The cast gives both branches of the choice one pointer type.
    presentAfterDismissingAlert(
        navigationController() ? static_cast<ViewController *>(navigationController()) : this, sheet, false);
}

void VerifyCodeViewController::cancelButtonAction()
{
    // Set before leaving, so showChangeNumberButton() already sees it when another code screen
    // opens.
    changeNumberUsed = true;
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(false);
}

void VerifyCodeViewController::consentAccepted()
{
    // The base class handles the consent first, then the view model is told, and only then does
    // box 1 take the keyboard that viewDidLoad() withheld.
    ServiceScreenViewController::consentAccepted();
    m_viewModel->consentGiven();
    highlightBox(1);
}

} // namespace NimbraPro
