/*
 * Runs the screen where the user types a phone number or an e-mail address and asks for a code.
 * viewDidLoad builds the widgets for both variants, binds the view model's outputs to handleOutput
 * and then starts the view model. Each edit is checked by ContactRules and switches Continue;
 * Continue locks the screen and submits the string to the view model. The lock ends when the
 * screen is about to appear again or when an output reports that the message was not sent.
 * Verification statuses arrive separately and are routed at most once each.
 */
#include "PhoneEmailInputViewController.h"

#include "ContactRules.h"
#include "MFAHelpBuilder.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StackViewOrder.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// Sets both palette roles because Qt draws labels with WindowText and input fields with Text.
// Without a colour the widget keeps the palette it has.
void setTextColour(QWidget *widget, const std::optional<QColor> &color)
{
    if (!color)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, *color);
    palette.setColor(QPalette::Text, *color);
    widget->setPalette(palette);
}

} // namespace

PhoneEmailInputViewController::PhoneEmailInputViewController(
    std::unique_ptr<PhoneEmailInputViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("PhoneEmailInputViewController"));

    // The hooks capture this and look up the navigation controller only when help is opened,
    // because the screen cannot belong to one while its constructor still runs.
    ServiceScreenFrame::Hooks hooks;
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this); };
    installFrame(objectName(), std::move(hooks));
}

PhoneEmailInputViewController::~PhoneEmailInputViewController() = default;

void PhoneEmailInputViewController::viewDidLoad()
{
    currentViewController = this;
    // The order matters: handleOutput writes to the widgets, so they must exist before the
    // binding, and the binding must exist before start() so that no output sent from there is
    // lost.
    buildViews();
    bindSceneOutput(*m_viewModel, this,
        [](PhoneEmailInputViewController &screen, PhoneEmailInputOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
    addPoweredByFooter(this, 55);
    // The field starts empty and is checked only when its text changes, so the first disabled
    // state is set by hand. It takes the same two calls as textFieldDidChange: setEnabled for the
    // behaviour and disableButton for the button's own state.
    m_continueButton->setEnabled(false);
    m_continueButton->disableButton();
    m_frame->viewDidLoad();
    // Queued instead of called directly, so viewDidLoad has finished before a consent sheet can be
    // presented over this screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void PhoneEmailInputViewController::buildViews()
{
    // The kind of input only sets visibility, the keyboard and the length limit here. Widgets of
    // both variants are created either way, so handleOutput can show or hide them without null
    // checks.
    const bool phone = m_viewModel->isPhone();
    setProperty("accessibilityIdentifier", QStringLiteral("phoneemailmainView"));
    setAccessibilityIdentifier(QStringLiteral("phoneemailmainView"));
    QVBoxLayout *layout = addStepContentColumn(this);

    m_serviceIcon = new ImageView(this);
    m_serviceIcon->setObjectName(QStringLiteral("serviceIcon"));
    m_serviceIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_serviceIcon->setFixedSize(56, 56);
    layout->addWidget(m_serviceIcon);
    m_headingLabel = new QLabel(this);
    m_headingLabel->setObjectName(QStringLiteral("headingLabel"));
    m_headingLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    m_headingLabel->setWordWrap(true);
    setTextColour(m_headingLabel, primaryHeadingColor);
    m_subHeadingLabel = new QLabel(this);
    m_subHeadingLabel->setObjectName(QStringLiteral("subHeadingLabel"));
    m_subHeadingLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    m_subHeadingLabel->setWordWrap(true);
    setTextColour(m_subHeadingLabel, normalTextColor);
    layout->addWidget(m_headingLabel);
    layout->addWidget(m_subHeadingLabel);

    // The bordered row: the dialling-code box and a separator (phone), then the e-mail icon
    // (e-mail) and the field.
    m_fieldStackView = new StackView(StackView::Axis::Horizontal, this);
    m_fieldStackView->setObjectName(QStringLiteral("fieldStackView"));
    m_fieldStackView->setMinimumHeight(50);
    ViewLayer *fieldLayer = ViewLayer::of(m_fieldStackView);
    // Without a configured stroke colour the border falls back to light grey, as does the
    // separator below, so the two match.
    fieldLayer->setBorderColor(strokeColor.value_or(QColor(Qt::lightGray)));
    fieldLayer->setBorderWidth(0.8);

    m_countryCodeView = new QWidget(m_fieldStackView);
    m_countryCodeView->setObjectName(QStringLiteral("countryCodeView"));
    auto *codeLayout = new QHBoxLayout(m_countryCodeView);
    codeLayout->setContentsMargins(8, 0, 8, 0);
    m_countryCodeStackView = new StackView(StackView::Axis::Horizontal, m_countryCodeView);
    m_countryCodeStackView->setObjectName(QStringLiteral("countryCodeStackView"));
    m_countryCodeStackView->setSpacing(4);
    m_countryFlag = new QLabel(m_countryCodeStackView);
    m_countryFlag->setObjectName(QStringLiteral("countryFlag"));
    m_countryCode = new QLabel(m_countryCodeStackView);
    m_countryCode->setObjectName(QStringLiteral("countryCode"));
    // Until a country code is known the box shows only its arrow.
    m_countryFlag->hide();
    m_countryCode->hide();
    m_countryCode->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    m_downArrowIcon = new ImageView(dropDownLanguageImage.value_or(QImage()), m_countryCodeStackView);
    m_downArrowIcon->setObjectName(QStringLiteral("downArrowIcon"));
    m_downArrowIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_downArrowIcon->setFixedSize(10, 10);
    m_countryCodeStackView->addArrangedSubview(m_countryFlag);
    m_countryCodeStackView->addArrangedSubview(m_countryCode);
    m_countryCodeStackView->addArrangedSubview(m_downArrowIcon);
    codeLayout->addWidget(m_countryCodeStackView);
    new TapGestureRecognizer(m_countryCodeView, [this](GestureRecognizer &) { countrySelectButtonAction(); });
    // The box is a plain widget with a tap recogniser, so assistive tools would not know that it
    // opens a choice unless the role says so.
    Accessibility::setRole(m_countryCodeView, QAccessible::ComboBox);
    m_countryCodeView->setVisible(phone);

    m_separatorView = new QWidget(m_fieldStackView);
    m_separatorView->setObjectName(QStringLiteral("separatorView"));
    m_separatorView->setFixedWidth(1);
    ViewLayer::of(m_separatorView)->setBackgroundColor(strokeColor.value_or(QColor(Qt::lightGray)));
    m_separatorView->setVisible(phone);

    m_emailStackView = new StackView(StackView::Axis::Horizontal, m_fieldStackView);
    m_emailStackView->setObjectName(QStringLiteral("emailStackView"));
    m_emailIconTopView = new QWidget(m_emailStackView);
    m_emailIconTopView->setObjectName(QStringLiteral("emailIconTopView"));
    auto *emailIconLayout = new QHBoxLayout(m_emailIconTopView);
    emailIconLayout->setContentsMargins(8, 0, 0, 0);
    m_emailIcon = new ImageView(mailIconImage.value_or(QImage()), m_emailIconTopView);
    m_emailIcon->setObjectName(QStringLiteral("emailIcon"));
    m_emailIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_emailIcon->setFixedSize(20, 20);
    emailIconLayout->addWidget(m_emailIcon);
    m_emailIconTopView->setVisible(!phone);

    m_textFieldView = new QWidget(m_emailStackView);
    m_textFieldView->setObjectName(QStringLiteral("textFieldView"));
    auto *textFieldLayout = new QHBoxLayout(m_textFieldView);
    textFieldLayout->setContentsMargins(8, 0, 8, 0);
    m_inputField = new TextField(m_textFieldView);
    m_inputField->setObjectName(QStringLiteral("phoneEmailInputField"));
    m_inputField->setKeyboardType(
        phone ? TextField::KeyboardType::AsciiCapableNumberPad : TextField::KeyboardType::EmailAddress);
    if (normalTextColor)
        m_inputField->setTextColor(*normalTextColor);
    // Taken once and captured by value, because the filter runs long after this function has
    // returned.
    const int limit = ContactRules::maximumInputLength(phone);
    // The limit counts the text the edit gives, blanks included; the field drops the blanks
    // afterwards.
    m_inputField->setRestrictsWhitespace(true);
    // The filter works out the text as it would be after the edit and compares its length with the
    // limit. Were the limit 10, replacing 3 of 9 characters with 5 new ones would give 11, and the
    // whole edit would be refused, not cut to fit. Replacing them with 4 gives 10, which passes.
    m_inputField->setChangeFilter([limit](TextField &field, const TextRange &range, const QString &replacement) {
        return field.text().replace(range.location, range.length, replacement).size() <= limit;
    });
    connect(m_inputField, &TextField::textChanged, this, &PhoneEmailInputViewController::textFieldDidChange);
    textFieldLayout->addWidget(m_inputField);
    m_emailStackView->addArrangedSubview(m_emailIconTopView);
    m_emailStackView->addArrangedSubview(m_textFieldView);

    // Added in left-to-right reading order; the reversal for right-to-left languages further down
    // relies on all three stacks being filled by then.
    m_fieldStackView->addArrangedSubview(m_countryCodeView);
    m_fieldStackView->addArrangedSubview(m_separatorView);
    m_fieldStackView->addArrangedSubview(m_emailStackView);
    layout->addWidget(m_fieldStackView);

    m_hintButton = new QPushButton(this);
    m_hintButton->setObjectName(QStringLiteral("hintButton"));
    m_hintButton->setFlat(true);
    m_hintButton->setFixedSize(32, 32);
    auto *hintLayout = new QHBoxLayout(m_hintButton);
    hintLayout->setContentsMargins(4, 4, 4, 4);
    m_hintIcon = new ImageView(hintImage.value_or(QImage()), m_hintButton);
    m_hintIcon->setObjectName(QStringLiteral("hintIcon"));
    m_hintIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    // The icon lies on top of the button and would otherwise take the mouse events itself; with
    // this attribute they reach the button.
    m_hintIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only a configured icon colour turns the picture into a tinted template; without one it keeps
    // its own colours.
    if (iconColor) {
        m_hintIcon->setTemplate(true);
        m_hintIcon->setTintColor(*iconColor);
    }
    hintLayout->addWidget(m_hintIcon);
    connect(m_hintButton, &QPushButton::clicked, this, &PhoneEmailInputViewController::buttonHintAction);
    // Named by the help it opens.
    m_hintButton->setAccessibleName(phraseText(QStringLiteral("478")));
    layout->addWidget(m_hintButton, 0, Qt::AlignRight);

    // Right-to-left languages read the row from the other side.
    if (selectedLanguage && selectedLanguage->float_ == QLatin1String("right")) {
        // Each stack is reversed on its own, because turning the outer row round moves only its
        // direct children and leaves the order inside the code box and the e-mail part as it was.
        reverseArrangedSubviews(m_fieldStackView, true);
        reverseArrangedSubviews(m_countryCodeStackView, true);
        reverseArrangedSubviews(m_emailStackView, true);
    }

    m_wrongView = new QWidget(this);
    m_wrongView->setObjectName(QStringLiteral("wrongView"));
    auto *wrongLayout = new QHBoxLayout(m_wrongView);
    m_wrongInputLabel = new QLabel(phraseText(QStringLiteral("2229")), m_wrongView);
    m_wrongInputLabel->setObjectName(QStringLiteral("wrongInputLabel"));
    m_wrongInputLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 16));
    m_wrongInputLabel->setWordWrap(true);
    wrongLayout->addWidget(m_wrongInputLabel);
    // Hidden from the start; the smsNotSend output brings it up.
    m_wrongView->hide();
    layout->addWidget(m_wrongView);

    layout->addStretch(1);
    m_continueButton = new LoadingButton(this);
    m_continueButton->setObjectName(QStringLiteral("continueBtn"));
    m_continueButton->setText(phraseText(QStringLiteral("3868")));
    m_continueButton->setMinimumHeight(48);
    KeyboardCover::setPrimaryButton(this, m_continueButton);
    connect(m_continueButton, &QPushButton::clicked, this, &PhoneEmailInputViewController::sendCode);
    layout->addWidget(m_continueButton);

    // A tap on the screen's background takes the focus from the field and so ends the editing.
    // focusWidget() is null when no child has had the focus, hence the check.
    new TapGestureRecognizer(this, [this](GestureRecognizer &) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    });
}

// Undoes the lock that sendCode sets. After a successful submission no output handled here lifts
// it, so a user coming back from the next scene would otherwise find a disabled screen with a
// loading button.
void PhoneEmailInputViewController::prepareToAppear()
{
    setEnabled(true);
    m_continueButton->hideLoading();
}

void PhoneEmailInputViewController::viewDidLayoutSubviews()
{
    ServiceScreenViewController::viewDidLayoutSubviews();
    // The row's corners follow its size, by the app's corner setting.
    setCornerRadius(m_fieldStackView, appCornerRadius);
}

// Runs on every text change and keeps Continue in step with the rule for the current kind of
// input. For a phone the rule sees only the field's text, without the dialling code, which
// sendCode adds later.
void PhoneEmailInputViewController::textFieldDidChange()
{
    const QString text = m_inputField->text();
    const bool valid = m_viewModel->isPhone() ? ContactRules::isPlausiblePhone(text) : ContactRules::isValidEmail(text);
    m_continueButton->setEnabled(valid);
    if (valid)
        m_continueButton->enableButton();
    else
        m_continueButton->disableButton();
}

void PhoneEmailInputViewController::sendCode()
{
    // The whole screen is disabled before the submission, so a second press cannot submit again
    // while the first is under way. Either prepareToAppear or the smsNotSend output must enable it
    // again.
    setEnabled(false);
    m_continueButton->showLoading();
    // A phone number is joined into one string with a leading plus: a dialling code of 44 and a
    // field text of 7700900123 give +447700900123. An e-mail address goes out exactly as the field
    // holds it.
    m_inputString = m_viewModel->isPhone() ? QStringLiteral("+") + m_viewModel->dialCode() + m_inputField->text()
                                           : m_inputField->text();
    m_viewModel->submitInput(m_inputString);
}

void PhoneEmailInputViewController::buttonHintAction()
{
    // No contact has been submitted for a code at this point, so the sheet gets an empty string
    // and the flag for its form before sending.
    ViewController *sheet = MFAHelpBuilder::build(navigationController(), QString(), false);
    // The navigation controller presents the sheet when there is one, otherwise this screen does.
    // The cast gives both branches of the conditional one common pointer type, which it needs to
    // compile.
    ViewController *presenter = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presentAfterDismissingAlert(presenter, sheet, false);
}

void PhoneEmailInputViewController::countrySelectButtonAction()
{
    m_viewModel->openCountryCodePicker();
}

void PhoneEmailInputViewController::setTheCodeView()
{
    // With no current country the box stays as it was, which at first means only the arrow.
    const std::optional<CountryCodeModel> country = m_viewModel->getCurrentCountry();
    if (!country)
        return;
    m_countryFlag->setText(flagEmoji(country->iso.value_or(QString())).value_or(QString()));
    m_countryCode->setText(QStringLiteral("+") + QString::number(country->phonecode.value_or(0)));
    // A country without a usable flag leaves the label empty, and hiding it keeps the empty label
    // from taking up space beside the code. A phonecode of 44 then shows as +44 alone.
    m_countryFlag->setVisible(!m_countryFlag->text().isEmpty());
    m_countryCode->show();
    m_countryCode->setAlignment(Qt::AlignCenter);
    m_inputField->setPlaceholderText(country->exampleNumber.value_or(QString()));
    if (iconColor) {
        // The arrow's current image is the fallback, so a missing configured image does not blank
        // it.
        m_downArrowIcon->setImage(dropDownLanguageImage.value_or(m_downArrowIcon->image()));
        m_downArrowIcon->setTemplate(true);
        m_downArrowIcon->setTintColor(*iconColor);
    }
}

void PhoneEmailInputViewController::showServiceIcon(const QImage &image)
{
    m_serviceIcon->setImage(image);
    // Template mode follows the icon colour on every call, so a picture shown without a colour is
    // drawn as it is.
    m_serviceIcon->setTemplate(iconColor.has_value());
    if (iconColor)
        m_serviceIcon->setTintColor(*iconColor);
}

void PhoneEmailInputViewController::handleOutput(PhoneEmailInputOutput output)
{
    // The two service outputs mirror each other: each shows its own widgets and hides the other's,
    // so the result does not depend on what was visible before. The other two outputs change only
    // the country box or the failure state.
    switch (output) {
    case PhoneEmailInputOutput::phoneServiceUI:
        m_separatorView->show();
        m_countryCodeView->show();
        m_emailIconTopView->hide();
        setTextColour(m_countryCode, normalTextColor);
        // Rounded on the minimum-x side only, in both writing directions; the box widens once
        // it shows the dialling code, and its corners follow.
        roundCornersFollowingSize(m_countryCodeView, RectCorners(RectCorner::TopLeft) | RectCorner::BottomLeft, 4);
        showServiceIcon(phoneServiceIconImage.value_or(QImage()));
        m_headingLabel->setText(phraseText(QStringLiteral("7623")));
        m_subHeadingLabel->setText(phraseText(QStringLiteral("3873")));
        // The field reads as what it asks for; its placeholder is only an example number.
        m_inputField->setAccessibleName(m_headingLabel->text());
        break;
    case PhoneEmailInputOutput::emailServiceUI:
        m_separatorView->hide();
        m_countryCodeView->hide();
        m_emailIconTopView->show();
        showServiceIcon(emailServiceIconImage.value_or(QImage()));
        m_emailIcon->setImage(mailIconImage.value_or(m_emailIcon->image()));
        m_emailIcon->setTemplate(true);
        // The tint is the icon colour, else the theme colour, else the tint already set. Unlike
        // the service icon, this icon is always a template, so it needs a tint in every case.
        m_emailIcon->setTintColor(iconColor.value_or(themeColor.value_or(m_emailIcon->tintColor())));
        m_inputField->setPlaceholderText(QStringLiteral("name@example.com"));
        m_headingLabel->setText(phraseText(QStringLiteral("3590")));
        m_subHeadingLabel->setText(phraseText(QStringLiteral("3893")));
        break;
    case PhoneEmailInputOutput::setTheCodeView:
        setTheCodeView();
        break;
    case PhoneEmailInputOutput::smsNotSend:
        // The counterpart of sendCode for a failed sending: the message appears and the screen is
        // unlocked with the field's text untouched, so the user can correct it and press Continue
        // again.
        m_wrongView->show();
        setEnabled(true);
        m_continueButton->hideLoading();
        break;
    }
}

void PhoneEmailInputViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // A status that has already been routed is dropped before anything else, so a repeated
    // delivery does not open its scene twice.
    if (m_statusRouting.hasRouted(status))
        return;
    // The routes are set afresh for each new status, so they use the navigation controller the
    // screen has now, not one from an earlier moment.
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
