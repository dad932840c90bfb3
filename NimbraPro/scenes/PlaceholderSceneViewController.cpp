/*
 * Shows a named step with a note and a cancel button, and handles consent, language and
 * cancellation from there. For a screen made by forCurrentService(), viewDidLoad() queues a
 * consent check; if a consent screen comes up, this screen stays disabled until consentAccepted().
 * consentCancelled() and confirmCancellation() end the flow by setting the shared
 * isVerificationFinished flag and returning to the data-loading screen. A chosen language goes
 * into the shared selectedLanguage and languageCode before the next delegate hears of it.
 */
#include "PlaceholderSceneViewController.h"

#include "NimbraPro/core/AppConfigAppearence.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

PlaceholderSceneViewController::PlaceholderSceneViewController(
    const QString &sceneName, const QString &details, QWidget *parent)
    : ViewController(parent)
    , m_sceneName(sceneName)
    , m_details(details)
{
    setObjectName(sceneName + QStringLiteral("ViewController"));
    setTitle(sceneName);
}

// The service key and the extra text take a line each; a missing service or an empty extra leaves
// its line out, and with neither the details are empty. The controller is created without a
// parent, so the caller has to give it an owner.
PlaceholderSceneViewController *PlaceholderSceneViewController::forCurrentService(
    const QString &sceneName, const QString &extraDetails, LanguageSelectionDelegate *delegate)
{
    QStringList lines;
    if (const ServiceModelPtr &service = ServicesConfiguration::shared().currentService)
        lines << QStringLiteral("Service: %1").arg(service->key);
    if (!extraDetails.isEmpty())
        lines << extraDetails;
    auto *controller = new PlaceholderSceneViewController(sceneName, lines.join(QLatin1Char('\n')));
    // Has to be set before the view loads, because viewDidLoad() reads it to decide whether to
    // queue the consent check.
    controller->m_takesPartInConsent = true;
    controller->m_delegate = delegate;
    return controller;
}

void PlaceholderSceneViewController::viewDidLoad()
{
    currentViewController = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, safeAreaInsets().top() + 24, 24, safeAreaInsets().bottom() + 24);
    layout->setSpacing(12);

    m_titleLabel = new QLabel(m_sceneName, this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 20));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);

    const QString note = QStringLiteral("This step is not available in this version of the kit.");
    m_detailsLabel = new QLabel(m_details.isEmpty() ? note : note + QStringLiteral("\n\n") + m_details, this);
    m_detailsLabel->setObjectName(QStringLiteral("detailsLabel"));
    m_detailsLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    m_detailsLabel->setAlignment(Qt::AlignCenter);
    m_detailsLabel->setWordWrap(true);

    m_cancelButton = new QPushButton(phraseText(QStringLiteral("3160"), QStringLiteral("Cancel Verification")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFont(bundleFont(QStringLiteral("Exo-Medium"), 16));
    m_cancelButton->setMinimumHeight(48);
    connect(m_cancelButton, &QPushButton::clicked, this, &PlaceholderSceneViewController::cancelTapped);

    // The stretches share the spare height 1 to 2: with 300 pixels left over, 100 go above the
    // texts and 200 between them and the button.
    layout->addStretch(1);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_detailsLabel);
    layout->addStretch(2);
    layout->addWidget(m_cancelButton);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    // The labels inherit WindowText from this palette, so one entry colours both; without a
    // configured colour they keep the inherited one.
    if (primaryHeadingColor)
        palette.setColor(QPalette::WindowText, *primaryHeadingColor);
    setPalette(palette);

    // Once on the navigation stack, the step asks for consent like any service screen.
    if (m_takesPartInConsent)
        MainQueue::async(this, [this] { presentConsentIfDue(); });
}

// Input is blocked only if a consent screen was really presented. Blocking it in the other case
// would leave the step stuck, since consentAccepted() is what turns input back on.
void PlaceholderSceneViewController::presentConsentIfDue()
{
    if (UserConsentTakingBuilder::presentIfDue(navigationController(), this))
        NimbraPro::setUserInteractionEnabled(this, false);
}

void PlaceholderSceneViewController::languageButtonClicked()
{
    MainQueue::asyncAfter(0.05, this, [this] {
        ViewController *language = SelectLanguageScreenBuilder::build(navigationController(), this);
        presentAfterDismissingAlert(navigationController(), language, true);
    });
}

void PlaceholderSceneViewController::consentCancelled()
{
    // The consent screen stored the cancelled payload when it opened.
    isVerificationFinished = true;
    NavigationManager::shared().returnToDataLoadingScreen();
}

void PlaceholderSceneViewController::consentAccepted()
{
    NimbraPro::setUserInteractionEnabled(this, true);
}

// A null language leaves the shared language as it was, but is still passed on and still pops the
// stack. The delegate is told before the pop, so it runs while the stack is unchanged.
void PlaceholderSceneViewController::languageSelected(const LanguageModelPtr &language)
{
    if (language) {
        selectedLanguage = language;
        languageCode = language->isoCode;
    }
    if (LanguageSelectionDelegate *next = m_delegate.get())
        next->languageSelected(language);
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(false);
}

// Closing the language screen may leave consent still unanswered, so the check runs again.
void PlaceholderSceneViewController::languageScreenClosed()
{
    presentConsentIfDue();
}

void PlaceholderSceneViewController::cancelTapped()
{
    // The alert's callback can run after this screen is destroyed; the QPointer is null by then
    // and the confirmation is dropped.
    QPointer<PlaceholderSceneViewController> self = this;
    showCancelVerificationAlert(this, {}, [self] {
        if (self)
            self->confirmCancellation();
    });
}

void PlaceholderSceneViewController::confirmCancellation()
{
    CompletionConfiguration::shared().setCancelled();
    isVerificationFinished = true;
    // A presented step (the result) goes first, so that the navigation stack shows again.
    if (!navigationController() && presentingViewController()) {
        // The callback captures nothing, so it does not depend on this screen outliving its
        // dismissal. The return below keeps the data-loading screen from being requested a second
        // time, before the dismissal is done.
        dismiss(false, [] { NavigationManager::shared().returnToDataLoadingScreen(); });
        return;
    }
    NavigationManager::shared().returnToDataLoadingScreen();
}

void PlaceholderSceneViewController::hostWindowCloseRequested()
{
    cancelTapped();
}

} // namespace NimbraPro
