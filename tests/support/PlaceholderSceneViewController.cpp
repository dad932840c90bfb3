/*
 * Builds a plain screen of title, note and cancel button, and hands its lifecycle calls and the
 * consent and language answers to a ServiceScreenFrame when it has one. The frame is made only by
 * forCurrentService(), straight after construction and before the view loads, so a null m_frame is
 * what marks a bare placeholder. The frame reaches back into the controller through four hooks set
 * in makeServiceStep(). Button and host window share one way out: cancelTapped() shows the alert,
 * and its confirmation calls confirmCancellation().
 */
#include "PlaceholderSceneViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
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
    // Must be set before makeServiceStep(), which passes objectName() to the frame: "Result" gives
    // "ResultViewController".
    setObjectName(sceneName + QStringLiteral("ViewController"));
    setTitle(sceneName);
}

PlaceholderSceneViewController::~PlaceholderSceneViewController() = default;

PlaceholderSceneViewController *PlaceholderSceneViewController::forCurrentService(
    const QString &sceneName, const QString &extraDetails, LanguageSelectionDelegate *delegate)
{
    QStringList lines;
    // With no current service the line is left out. If extraDetails is empty too, the join yields
    // an empty string and viewDidLoad() shows the note alone. A key "id" with "attempt 2" gives
    // "Service: id", then "attempt 2" on its own line.
    if (const ServiceModelPtr &service = ServicesConfiguration::shared().currentService)
        lines << QStringLiteral("Service: %1").arg(service->key);
    if (!extraDetails.isEmpty())
        lines << extraDetails;
    auto *controller = new PlaceholderSceneViewController(sceneName, lines.join(QLatin1Char('\n')));
    controller->makeServiceStep(delegate);
    return controller;
}

void PlaceholderSceneViewController::makeServiceStep(LanguageSelectionDelegate *delegate)
{
    m_delegate = delegate;

    ServiceScreenFrame::Hooks hooks;
    // navigationController() is asked for when the hook runs, not here: the controller has only
    // just been constructed and is not on a stack yet. The screen presentIfDue() returns becomes a
    // plain yes or no.
    hooks.presentConsentIfDue
        = [this] { return UserConsentTakingBuilder::presentIfDue(navigationController(), this) != nullptr; };
    hooks.buildLanguageScene = [this] { return SelectLanguageScreenBuilder::build(navigationController(), this); };
    // The delegate is looked up at each call, and without one the chosen language goes no further.
    hooks.passLanguageOn = [this](const LanguageModelPtr &language) {
        if (LanguageSelectionDelegate *next = m_delegate.get())
            next->languageSelected(language);
    };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this); };
    m_frame = new ServiceScreenFrame(this, objectName(), std::move(hooks));
}

void PlaceholderSceneViewController::viewDidLoad()
{
    currentViewController = this;
    auto *layout = new QVBoxLayout(this);
    // Insets are read once, while loading; a top inset of 44 gives a margin of 68.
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

    // Spare height is split one to two around the labels, so 300 spare pixels put 100 above them
    // and 200 below, with the button at the bottom edge.
    layout->addStretch(1);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_detailsLabel);
    layout->addStretch(2);
    layout->addWidget(m_cancelButton);

    // Without this the widget would not paint the palette's Window colour itself. The labels
    // inherit WindowText from the palette set here.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    if (primaryHeadingColor)
        palette.setColor(QPalette::WindowText, *primaryHeadingColor);
    setPalette(palette);

    if (m_frame) {
        m_frame->viewDidLoad();
        // Once on the navigation stack, the step asks for consent like any service screen.
        MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
    }
}

void PlaceholderSceneViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (m_frame)
        m_frame->viewWillAppear();
}

void PlaceholderSceneViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (m_frame)
        m_frame->viewWillDisappear();
}

void PlaceholderSceneViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    if (m_frame)
        m_frame->viewDidLayoutSubviews();
}

void PlaceholderSceneViewController::languageButtonClicked()
{
    if (m_frame)
        m_frame->languageButtonClicked();
}

// A bare placeholder leaves at once, without the cancel alert; the other consent and language
// answers do nothing there.
void PlaceholderSceneViewController::consentCancelled()
{
    if (m_frame)
        m_frame->consentCancelled();
    else
        leaveVerificationFrom(this);
}

void PlaceholderSceneViewController::consentAccepted()
{
    if (m_frame)
        m_frame->consentAccepted();
}

void PlaceholderSceneViewController::languageSelected(const LanguageModelPtr &language)
{
    if (m_frame)
        m_frame->languageSelected(language);
}

void PlaceholderSceneViewController::languageScreenClosed()
{
    if (m_frame)
        m_frame->languageScreenClosed();
}

void PlaceholderSceneViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (!m_frame)
        return; // not a service step: it routes nothing
    // Checked before the routes are built, so a status handed over again neither replaces them nor
    // navigates twice.
    if (m_statusRouting.hasRouted(status))
        return;
    // Routes are rebuilt for each new status from the navigation controller of that moment, and
    // must be in place before route().
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

void PlaceholderSceneViewController::cancelTapped()
{
    // The alert's answer comes later, when this controller may already be deleted; the guarded
    // pointer is then null and the confirmation does nothing.
    QPointer<PlaceholderSceneViewController> self = this;
    showCancelVerificationAlert(this, {}, [self] {
        if (self)
            self->confirmCancellation();
    });
}

// Asks nothing itself, so a direct call cancels without the alert.
void PlaceholderSceneViewController::confirmCancellation()
{
    cancelVerificationFrom(this);
}

// A close request only opens the alert; the step stays until the user confirms.
void PlaceholderSceneViewController::hostWindowCloseRequested()
{
    cancelTapped();
}

} // namespace NimbraPro
