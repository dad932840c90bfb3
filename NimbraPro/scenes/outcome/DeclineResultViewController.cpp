#include "DeclineResultViewController.h"

#include "ServiceDeclineReasonCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

constexpr const char *privacyLink = "Privacy://PrivacyPolicy";
constexpr const char *supportLink = "support://nimbra";

// A filled disc of `colour` on a transparent square.
QImage disc(int side, const QColor &colour)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, side, side));
    return image;
}

// The decline mark, drawn natively: a white disc with a red cross.
QImage declineMark(int side)
{
    QImage image = disc(side, Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen stroke(QColor(0xef, 0x53, 0x50), side * 28.0 / 357.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(stroke);
    const double inset = side * 0.32;
    painter.drawLine(QPointF(inset, inset), QPointF(side - inset, side - inset));
    painter.drawLine(QPointF(side - inset, inset), QPointF(inset, side - inset));
    return image;
}

// A filled circle, drawn as a template for the backdrop's tint.
QImage declineBackdrop(int side)
{
    return disc(side, Qt::black);
}

QString linked(const QString &part, const char *link, const QColor &underline)
{
    return QStringLiteral(
        "<a href=\"%1\" style=\"color:red; text-decoration: underline; text-decoration-color:%2\">%3</a>")
        .arg(QLatin1String(link), underline.name(), part.toHtmlEscaped());
}

} // namespace

DeclineResultViewController::DeclineResultViewController(
    std::unique_ptr<DeclineResultViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("DeclineResultViewController"));
}

DeclineResultViewController::~DeclineResultViewController() = default;

QString DeclineResultViewController::privacyText()
{
    const QString first = phraseText(QStringLiteral("1346"));
    const QString policy = phraseText(QStringLiteral("510"));
    const QString last = phraseText(QStringLiteral("1348"));
    QString text = first + QLatin1Char(' ') + policy + QLatin1Char(' ') + last;
    if (first.isEmpty() && policy.isEmpty() && last.isEmpty())
        text = QCoreApplication::translate("Nimbra",
            "Nimbra Pro acknowledges your right to request access or erasure of your data. You may "
            "review our Privacy Policyor contact us at");
    return text + QLatin1Char(' ') + ServiceSettings::shared().value(QLatin1String(ServiceSettings::SupportEmail));
}

void DeclineResultViewController::viewDidLoad()
{
    setupUI();
    m_tableView->registerCell<ServiceDeclineReasonCell>(QLatin1String(ServiceDeclineReasonCell::ReuseIdentifier));
    bindSceneOutput(*m_viewModel, this,
        [](DeclineResultViewController &screen, DeclineResultOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
    NimbraPro::setAccessibilityIdentifier(m_loaderView, QStringLiteral("loadingAnimationsView"));
}

void DeclineResultViewController::setupUI()
{
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, safeAreaInsets().top() + 20, 20, safeAreaInsets().bottom() + 55);
    layout->setSpacing(12);
    // The mark sits on a round backdrop in the decline colour.
    auto *loaderContainerView = new QWidget(this);
    loaderContainerView->setObjectName(QStringLiteral("loaderContainerView"));
    loaderContainerView->setFixedSize(96, 96);
    m_loaderBG = new ImageView(declineBackdrop(288), loaderContainerView);
    m_loaderBG->setObjectName(QStringLiteral("loaderBG"));
    m_loaderBG->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_loaderBG->setTemplate(true);
    m_loaderBG->setTintColor(QColor(QStringLiteral("#F95469")));
    m_loaderBG->setGeometry(0, 0, 96, 96);
    m_loaderView = new ImageView(declineMark(240), loaderContainerView);
    m_loaderView->setObjectName(QStringLiteral("loaderView"));
    m_loaderView->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_loaderView->setGeometry(16, 16, 64, 64);
    layout->addWidget(loaderContainerView, 0, Qt::AlignHCenter);
    m_verificationText = new QLabel(this);
    m_verificationText->setObjectName(QStringLiteral("verificationText"));
    m_verificationText->setAlignment(Qt::AlignCenter);
    m_verificationText->setWordWrap(true);
    layout->addWidget(m_verificationText);

    m_tableView = new TableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setRowHeight(TableView::automaticDimension);
    m_tableView->setAllowsSelection(false);
    m_tableView->setDataSource(this);
    layout->addWidget(m_tableView, 1);

    m_privacyTopView = new QWidget(this);
    m_privacyTopView->setObjectName(QStringLiteral("privacyTopView"));
    auto *privacyLayout = new QVBoxLayout(m_privacyTopView);
    privacyLayout->setContentsMargins(0, 0, 0, 0);
    m_termsAndConditionText = new QLabel(m_privacyTopView);
    m_termsAndConditionText->setObjectName(QStringLiteral("termsAndConditionTextView"));
    privacyLayout->addWidget(m_termsAndConditionText);
    layout->addWidget(m_privacyTopView);
    m_privacyTopView->setHidden(whiteLabelSolutionEnabled);

    m_proceedButton = new LoadingButton(this);
    m_proceedButton->setObjectName(QStringLiteral("proceedButton"));
    m_proceedButton->setText(phraseText(QStringLiteral("420")));
    m_proceedButton->setMinimumHeight(48);
    connect(m_proceedButton, &QPushButton::clicked, this, &DeclineResultViewController::proceed);
    layout->addWidget(m_proceedButton);
    if (isFooterHidden)
        layout->setContentsMargins(20, safeAreaInsets().top() + 20, 20, safeAreaInsets().bottom() + 30);
    m_proceedButton->enableButton();
    setupPrivacyText();
    addPoweredByFooter(this, 55);
}

void DeclineResultViewController::setupPrivacyText()
{
    const QString text = privacyText();
    const QString policy = phraseText(QStringLiteral("510"));
    const QString email = ServiceSettings::shared().value(QLatin1String(ServiceSettings::SupportEmail));
    const QColor underline = themeColor.value_or(QColor(Qt::red));
    // The first occurrence of each linked part becomes its link; the rest stays plain text.
    struct Link
    {
        qsizetype at;
        QString part;
        const char *link;
    };
    QList<Link> links;
    if (!policy.isEmpty() && text.indexOf(policy) >= 0)
        links.append({ text.indexOf(policy), policy, privacyLink });
    if (!email.isEmpty() && text.indexOf(email) >= 0)
        links.append({ text.indexOf(email), email, supportLink });
    std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.at < b.at; });
    QString html;
    qsizetype position = 0;
    for (const Link &link : std::as_const(links)) {
        if (link.at < position)
            continue;
        html += text.mid(position, link.at - position).toHtmlEscaped();
        html += linked(link.part, link.link, underline);
        position = link.at + link.part.size();
    }
    html += text.mid(position).toHtmlEscaped();
    m_termsAndConditionText->setTextFormat(Qt::RichText);
    m_termsAndConditionText->setText(html);
    m_termsAndConditionText->setWordWrap(true);
    m_termsAndConditionText->setAlignment(Qt::AlignCenter);
    m_termsAndConditionText->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    m_termsAndConditionText->setOpenExternalLinks(false);
    m_termsAndConditionText->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    QPalette palette = m_termsAndConditionText->palette();
    palette.setColor(QPalette::WindowText, secondaryHeadingColor.value_or(QColor(Qt::white)));
    m_termsAndConditionText->setPalette(palette);
    connect(m_termsAndConditionText, &QLabel::linkActivated, this, &DeclineResultViewController::handleTextLink);
}

void DeclineResultViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    sendScreenLog();
    currentScreenId = objectName();
    screenOpenTime = Clock::nowMs();
}

void DeclineResultViewController::showDeclineHeader()
{
    m_verificationText->setText(phraseText(QStringLiteral("7626")));
    m_verificationText->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    QPalette palette = m_verificationText->palette();
    palette.setColor(QPalette::WindowText, primaryHeadingColor.value_or(QColor(Qt::black)));
    m_verificationText->setPalette(palette);
}

void DeclineResultViewController::handleTextLink(const QString &link)
{
    if (link.startsWith(QLatin1String("Privacy:")))
        openPrivacyPolicy();
    else if (link.startsWith(QLatin1String("support:")))
        openSupportMail();
}

void DeclineResultViewController::openPrivacyPolicy()
{
    if (!CallApi::isConnectedToNetwork()) {
        showOKAlertOnMain(this, QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "No Internet Connection")),
            QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Make sure your device is connected to the internet.")));
        return;
    }
    UrlOpener::shared().openLink(
        QUrl(ServiceSettings::shared().value(QLatin1String(ServiceSettings::PrivacyPolicyUrl))));
}

void DeclineResultViewController::openSupportMail()
{
    const QString email = ServiceSettings::shared().value(QLatin1String(ServiceSettings::SupportEmail));
    UrlOpener::shared().openLink(QUrl(QStringLiteral("mailto:") + email));
}

void DeclineResultViewController::proceed()
{
    m_proceedButton->showLoading();
    if (DeclineResultViewModelImpl::startedWithEncryptedId()) {
        CompletionConfiguration::shared().completionDictionaryData = DeclineResultViewModelImpl::encryptedIdPayload();
        leaveVerificationFrom(this);
        return;
    }
    m_viewModel->callRequestStatus();
}

int DeclineResultViewController::numberOfRows(TableView *, int) const
{
    return m_viewModel->verificationStatus ? int(m_viewModel->verificationStatus->retryServicesWithReason.size()) : 0;
}

TableViewCell *DeclineResultViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<ServiceDeclineReasonCell>(
        QLatin1String(ServiceDeclineReasonCell::ReuseIdentifier), indexPath);
    if (!cell || !m_viewModel->verificationStatus)
        return cell;
    const std::vector<RetryServiceModel> &services = m_viewModel->verificationStatus->retryServicesWithReason;
    if (indexPath.row >= 0 && indexPath.row < int(services.size()))
        cell->configure(services[std::size_t(indexPath.row)], nullptr, false, width() - 40);
    return cell;
}

void DeclineResultViewController::handleOutput(DeclineResultOutput output)
{
    switch (output) {
    case DeclineResultOutput::reloadData:
        showDeclineHeader();
        m_tableView->reloadData();
        break;
    case DeclineResultOutput::proceedAfterDataReceived:
        leaveVerificationFrom(this);
        break;
    case DeclineResultOutput::statusResultReceive:
        m_proceedButton->hideLoading();
        break;
    }
}

} // namespace NimbraPro
