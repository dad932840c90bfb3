#include "PlaceholderSceneViewController.h"

#include "NimbraPro/core/AppConfigAppearence.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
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

PlaceholderSceneViewController *PlaceholderSceneViewController::forCurrentService(
    const QString &sceneName, const QString &extraDetails)
{
    QStringList lines;
    if (const ServiceModelPtr &service = ServicesConfiguration::shared().currentService)
        lines << QStringLiteral("Service: %1").arg(service->key);
    if (!extraDetails.isEmpty())
        lines << extraDetails;
    return new PlaceholderSceneViewController(sceneName, lines.join(QLatin1Char('\n')));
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

    layout->addStretch(1);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_detailsLabel);
    layout->addStretch(2);
    layout->addWidget(m_cancelButton);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    if (primaryHeadingColor)
        palette.setColor(QPalette::WindowText, *primaryHeadingColor);
    setPalette(palette);
}

void PlaceholderSceneViewController::cancelTapped()
{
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
