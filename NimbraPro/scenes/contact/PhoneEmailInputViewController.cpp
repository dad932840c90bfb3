#include "PhoneEmailInputViewController.h"

#include "ContactRules.h"
#include "MFAHelpBuilder.h"

#include "NimbraPro/core/AppConfigAppearence.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/scenes/PlaceholderSceneViewController.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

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
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("PhoneEmailInputViewController"));
    m_delegate = delegate;

    ServiceScreenFrame::Hooks hooks;
    hooks.presentConsentIfDue
        = [this] { return UserConsentTakingBuilder::presentIfDue(navigationController(), this) != nullptr; };
    hooks.buildLanguageScene = [this] { return SelectLanguageScreenBuilder::build(navigationController(), this); };
    hooks.passLanguageOn = [this](const LanguageModelPtr &language) {
        if (LanguageSelectionDelegate *next = m_delegate.get())
            next->languageSelected(language);
    };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this); };
    m_frame = new ServiceScreenFrame(this, objectName(), std::move(hooks));
}

PhoneEmailInputViewController::~PhoneEmailInputViewController() = default;

void PhoneEmailInputViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();
    bindSceneOutput(*m_viewModel, this,
        [](PhoneEmailInputViewController &screen, PhoneEmailInputOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
    m_continueButton->setEnabled(false);
    m_continueButton->disableButton();
    m_frame->viewDidLoad();
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void PhoneEmailInputViewController::buildViews()
{
    const bool phone = m_viewModel->isPhone();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    setPalette(palette);
    setProperty("accessibilityIdentifier", QStringLiteral("phoneemailmainView"));
    setAccessibleName(QStringLiteral("phoneemailmainView"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, safeAreaInsets().top() + 70, 24, safeAreaInsets().bottom() + 24);
    layout->setSpacing(12);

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

    auto *fieldRow = new QHBoxLayout;
    m_countryCodeView = new QWidget(this);
    m_countryCodeView->setObjectName(QStringLiteral("countryCodeView"));
    auto *codeLayout = new QHBoxLayout(m_countryCodeView);
    m_countryFlag = new QLabel(m_countryCodeView);
    m_countryFlag->setObjectName(QStringLiteral("countryFlag"));
    m_countryCode = new QLabel(m_countryCodeView);
    m_countryCode->setObjectName(QStringLiteral("countryCode"));
    m_countryCode->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    codeLayout->addWidget(m_countryFlag);
    codeLayout->addWidget(m_countryCode);
    new TapGestureRecognizer(m_countryCodeView, [this](GestureRecognizer &) { countrySelectButtonAction(); });
    m_countryCodeView->setVisible(phone);

    m_inputField = new TextField(this);
    m_inputField->setObjectName(QStringLiteral("phoneEmailInputField"));
    m_inputField->setKeyboardType(
        phone ? TextField::KeyboardType::AsciiCapableNumberPad : TextField::KeyboardType::EmailAddress);
    if (normalTextColor)
        m_inputField->setTextColor(*normalTextColor);
    const int limit = ContactRules::maximumInputLength(phone);
    // Blanks never reach the field; the limit counts the text after the edit.
    m_inputField->setChangeFilter([limit](TextField &field, const TextRange &range, const QString &replacement) {
        const QString after = field.text().replace(range.location, range.length, replacement);
        if (after.size() > limit)
            return false;
        const QString cleaned = ContactRules::withoutBlanks(after);
        if (cleaned == after)
            return true;
        field.setText(cleaned);
        return false;
    });
    connect(m_inputField, &TextField::textChanged, this, &PhoneEmailInputViewController::textFieldDidChange);
    fieldRow->addWidget(m_countryCodeView);
    fieldRow->addWidget(m_inputField, 1);
    layout->addLayout(fieldRow);

    m_hintButton = new QPushButton(QStringLiteral("?"), this);
    m_hintButton->setObjectName(QStringLiteral("hintButton"));
    m_hintButton->setFlat(true);
    connect(m_hintButton, &QPushButton::clicked, this, &PhoneEmailInputViewController::buttonHintAction);
    layout->addWidget(m_hintButton, 0, Qt::AlignRight);

    m_wrongView = new QWidget(this);
    m_wrongView->setObjectName(QStringLiteral("wrongView"));
    auto *wrongLayout = new QHBoxLayout(m_wrongView);
    m_wrongInputLabel = new QLabel(phraseText(QStringLiteral("2229")), m_wrongView);
    m_wrongInputLabel->setObjectName(QStringLiteral("wrongInputLabel"));
    m_wrongInputLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 16));
    m_wrongInputLabel->setWordWrap(true);
    wrongLayout->addWidget(m_wrongInputLabel);
    m_wrongView->hide();
    layout->addWidget(m_wrongView);

    layout->addStretch(1);
    m_continueButton = new LoadingButton(this);
    m_continueButton->setObjectName(QStringLiteral("continueBtn"));
    m_continueButton->setText(phraseText(QStringLiteral("3868")));
    m_continueButton->setMinimumHeight(48);
    connect(m_continueButton, &QPushButton::clicked, this, &PhoneEmailInputViewController::sendCode);
    layout->addWidget(m_continueButton);

    new TapGestureRecognizer(this, [this](GestureRecognizer &) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    });
}

void PhoneEmailInputViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    setEnabled(true);
    m_continueButton->hideLoading();
    m_frame->viewWillAppear();
}

void PhoneEmailInputViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    m_frame->viewWillDisappear();
}

void PhoneEmailInputViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    m_frame->viewDidLayoutSubviews();
}

void PhoneEmailInputViewController::hostWindowCloseRequested()
{
    m_frame->backAction();
}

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
    setEnabled(false);
    m_continueButton->showLoading();
    m_inputString = m_viewModel->isPhone() ? QStringLiteral("+") + m_viewModel->dialCode() + m_inputField->text()
                                           : m_inputField->text();
    m_viewModel->submitInput(m_inputString);
}

void PhoneEmailInputViewController::buttonHintAction()
{
    ViewController *sheet = MFAHelpBuilder::build(navigationController(), QString(), false);
    ViewController *presenter = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presentAfterDismissingAlert(presenter, sheet, false);
}

// The dialling-code picker is not part of this kit yet: its step shows as a placeholder.
void PhoneEmailInputViewController::countrySelectButtonAction()
{
    auto *picker = new PlaceholderSceneViewController(QStringLiteral("SelectCountryWithCode"));
    ViewController *presenter = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presentAfterDismissingAlert(presenter, picker, true);
}

void PhoneEmailInputViewController::setTheCodeView()
{
    const std::optional<CountryCodeModel> country = m_viewModel->getCurrentCountry();
    if (!country)
        return;
    m_countryFlag->setText(flagEmoji(country->iso.value_or(QString())).value_or(QString()));
    m_countryCode->setText(QStringLiteral("+") + QString::number(country->phonecode.value_or(0)));
    m_countryCode->setAlignment(Qt::AlignCenter);
    m_inputField->setPlaceholderText(country->exampleNumber.value_or(QString()));
}

void PhoneEmailInputViewController::handleOutput(PhoneEmailInputOutput output)
{
    switch (output) {
    case PhoneEmailInputOutput::phoneServiceUI:
        m_countryCodeView->show();
        m_headingLabel->setText(phraseText(QStringLiteral("7623")));
        m_subHeadingLabel->setText(phraseText(QStringLiteral("3873")));
        break;
    case PhoneEmailInputOutput::emailServiceUI:
        m_countryCodeView->hide();
        m_inputField->setPlaceholderText(QStringLiteral("name@example.com"));
        m_headingLabel->setText(phraseText(QStringLiteral("3590")));
        m_subHeadingLabel->setText(phraseText(QStringLiteral("3893")));
        break;
    case PhoneEmailInputOutput::setTheCodeView:
        setTheCodeView();
        break;
    case PhoneEmailInputOutput::smsNotSend:
        m_wrongView->show();
        setEnabled(true);
        m_continueButton->hideLoading();
        break;
    }
}

void PhoneEmailInputViewController::languageButtonClicked()
{
    m_frame->languageButtonClicked();
}

void PhoneEmailInputViewController::consentCancelled()
{
    m_frame->consentCancelled();
}

void PhoneEmailInputViewController::consentAccepted()
{
    m_frame->consentAccepted();
}

void PhoneEmailInputViewController::languageSelected(const LanguageModelPtr &language)
{
    m_frame->languageSelected(language);
}

void PhoneEmailInputViewController::languageScreenClosed()
{
    m_frame->languageScreenClosed();
}

void PhoneEmailInputViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (m_statusRouting.hasRouted(status))
        return;
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
