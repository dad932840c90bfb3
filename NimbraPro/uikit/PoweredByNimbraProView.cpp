/*
 * Builds a footer strip with an optional custom logo beside the maker's label and logo, and
 * attaches it to a host view. addPoweredByFooter decides from the shared configuration whether a
 * footer is wanted, then creates, positions and pins it. The constructor builds the widget tree
 * first and fills it from the same configuration second, so colours and logos must be set before
 * the footer is made. Later resizes only move and size what is there.
 */
#include "PoweredByNimbraProView.h"

#include "NimbraPro/platform/Base64.h"

#include "StackViewOrder.h"
#include "SvgLogoView.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/StackView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>

namespace NimbraPro {

FooterState footerState;

namespace {

constexpr int customLogoSide = 40; // the custom logo's frame before any image is set
constexpr int makerLogoWidth = 64;
constexpr int makerLogoHeight = 24;
constexpr int svgLogoWidth = 100;
constexpr int svgLogoHeight = 40;

// Keeps a footer across the full width of its view, at the top it was given.
class FooterPin : public QObject
{
public:
    // The pin is a child of the footer, so it dies with it, and Qt then drops the event filter
    // from the view.
    FooterPin(QWidget *view, QWidget *footer)
        : QObject(footer)
        , m_footer(footer)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_footer) {
            // The filter is installed on a QWidget only, so the cast holds.
            const QWidget *view = static_cast<QWidget *>(watched);
            // Only the width follows the view: if it grows from 320 to 480, the footer becomes 480
            // wide at the same y.
            m_footer->setGeometry(0, m_footer->y(), view->width(), PoweredByNimbraProView::footerHeight);
        }
        // The base returns false, so the view still receives its own resize event.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_footer;
};

} // namespace

// Strips whatever lies outside the Base64 alphabet before decoding, so line breaks and spaces do
// no harm: "QU JD" becomes "QUJD", which decodes to "ABC".
std::optional<QByteArray> decodeBase64IgnoringUnknownCharacters(const QString &text)
{
    static const QRegularExpression unknown(QStringLiteral("[^A-Za-z0-9+/=]"));
    QString kept = text;
    kept.remove(unknown);
    return Base64::decode(kept);
}

PoweredByNimbraProView::PoweredByNimbraProView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setObjectName(QStringLiteral("poweredByFooter"));
    m_contentView = loadViewFromNib();
    m_contentView->setParent(this);
    m_contentView->setGeometry(geometry());
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    m_contentView->show();
    // Needs the views that loadViewFromNib stored in the members.
    setupUI();
}

// Returns the content without a parent, for the caller to adopt; the views inside belong to it,
// and the members merely point at them.
QWidget *PoweredByNimbraProView::loadViewFromNib()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("poweredByContentView"));

    poweredByLabel = new QLabel(QCoreApplication::translate("Nimbra", "© Powered by"), content);
    poweredByLabel->setObjectName(QStringLiteral("poweredByLabel"));
    poweredByLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
    if (secondaryHeadingColor) {
        QPalette palette = poweredByLabel->palette();
        palette.setColor(QPalette::WindowText, *secondaryHeadingColor);
        poweredByLabel->setPalette(palette);
    }

    nimbraProLogo = new ImageView(content);
    nimbraProLogo->setObjectName(QStringLiteral("nimbraProLogo"));
    nimbraProLogo->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    nimbraProLogo->setFixedSize(makerLogoWidth, makerLogoHeight);

    poweredByStack = new StackView(StackView::Axis::Horizontal, content);
    poweredByStack->setObjectName(QStringLiteral("poweredBystack"));
    poweredByStack->setSpacing(6);
    poweredByStack->setAlignment(StackView::Alignment::Center);
    poweredByStack->addArrangedSubview(poweredByLabel);
    poweredByStack->addArrangedSubview(nimbraProLogo);

    mainStackForNimbraLogo = new StackView(StackView::Axis::Horizontal, content);
    mainStackForNimbraLogo->setObjectName(QStringLiteral("mainStackForNimbraLogo"));
    mainStackForNimbraLogo->addArrangedSubview(poweredByStack);
    // The leading constraint is carried out as the stack's left margin, cut to whole units: a
    // constant of 12.9 gives a margin of 12.
    leadingForStackView = LayoutConstraint::generic(
        mainStackForNimbraLogo, 0, QStringLiteral("leadingForStackView"), [this](double constant) {
            if (mainStackForNimbraLogo)
                mainStackForNimbraLogo->setContentsMargins(int(constant), 0, 0, 0);
        });
    // The callback captures this, so the constraint is tied to the footer's lifetime.
    leadingForStackView->setParent(this);

    customLogo = new ImageView(content);
    customLogo->setObjectName(QStringLiteral("customLogo"));
    customLogo->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    customLogo->resize(customLogoSide, customLogoSide);
    widthForLogo = LayoutConstraint::width(customLogo, customLogoSide, QStringLiteral("widthForLogo"));
    heightForLogo = LayoutConstraint::height(customLogo, customLogoSide, QStringLiteral("heightForLogo"));
    widthForLogo->setParent(this);
    heightForLogo->setParent(this);

    svgWebView = new SvgLogoView(content);
    svgWebView->setObjectName(QStringLiteral("svgWebView"));
    svgWebView->setFixedSize(svgLogoWidth, svgLogoHeight);

    centralView = new QWidget(content);
    centralView->setObjectName(QStringLiteral("centralView"));
    // With the row's spacing of 8 on both sides, this spacer sets the maker's block 8 + 4 + 8 = 20
    // away from the logo before it.
    centralView->setFixedWidth(4);

    logosStackView = new StackView(StackView::Axis::Horizontal, content);
    logosStackView->setObjectName(QStringLiteral("logogsStackView"));
    logosStackView->setSpacing(8);
    logosStackView->setAlignment(StackView::Alignment::Center);
    logosStackView->addArrangedSubview(customLogo);
    logosStackView->addArrangedSubview(svgWebView);
    logosStackView->addArrangedSubview(centralView);
    logosStackView->addArrangedSubview(mainStackForNimbraLogo);
    return content;
}

// Chooses the custom logo in a fixed order, SVG, then image, then none, and hides the views not
// chosen, so customLogo and svgWebView do not show together.
void PoweredByNimbraProView::setupUI()
{
    setBackgroundColor(footerBackgroundColor.value_or(QColor()));
    if (whiteLabelSolutionEnabled) {
        poweredByLabel->hide();
        nimbraProLogo->hide();
    }

    if (customLogoSVG) {
        svgWebView->show();
        svgWebView->setAccessibilityIdentifier(QStringLiteral("svgViewFooter"));
        customLogo->hide();
        // The width constraint is brought to 0 along with hiding the view, so it asks for no
        // space.
        widthForLogo->setConstant(0);
        const std::optional<QByteArray> svg = decodeBase64IgnoringUnknownCharacters(*customLogoSVG);
        if (!svg)
            return; // an unreadable logo leaves the rest of the strip as it is
        svgWebView->loadSvg(*svg);
    } else if (customLogoImage) {
        const QSizeF imageSize = customLogoImage->deviceIndependentSize();
        // Height stays at 40 and the width follows the image's proportions: 200 by 100 gives 40 *
        // 2 = 80, and 100 by 200 gives 20. Square images keep 40, and the checks above zero keep
        // an empty image from dividing by zero.
        if (imageSize.width() > 0 && imageSize.height() > 0 && imageSize.width() != imageSize.height())
            widthForLogo->setConstant(customLogo->width() * (imageSize.width() / imageSize.height()));
        customLogo->setImage(*customLogoImage);
        svgWebView->hide();
        customLogo->show();
    } else {
        customLogo->hide();
        widthForLogo->setConstant(0);
        svgWebView->hide();
    }

    const ImageSlot &makerLogo = nimbraProLightIcon ? logoWhiteImage : logoImage;
    nimbraProLogo->setImage(makerLogo.value_or(QImage()));

    // Both levels are mirrored, the label with its logo and the row of logos;
    // mainStackForNimbraLogo holds a single view and needs no reversal.
    if (isRightToLeftLanguageSelected()) {
        reverseArrangedSubviews(poweredByStack, true);
        reverseArrangedSubviews(logosStackView, true);
    }
    placeLogos();
}

// The choice is remembered, so each later resize centres the row again.
void PoweredByNimbraProView::centreLogos()
{
    m_logosCentred = true;
    placeLogos();
}

void PoweredByNimbraProView::resizeEvent(QResizeEvent *event)
{
    LayerBacked<QWidget>::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
    placeLogos();
}

void PoweredByNimbraProView::placeLogos()
{
    if (!logosStackView)
        return;
    // Views hidden while filling change the nested stacks' sizes; tell each parent at once,
    // innermost first, rather than on a later layout pass.
    for (QWidget *stack : { static_cast<QWidget *>(poweredByStack), static_cast<QWidget *>(mainStackForNimbraLogo),
             static_cast<QWidget *>(logosStackView) }) {
        if (stack)
            stack->updateGeometry();
    }
    // Runs after the updateGeometry calls, so the row is sized from the current hints.
    logosStackView->adjustSize();
    if (!m_logosCentred)
        return;
    // The row never exceeds the footer: in a strip 320 wide, a hint of 200 is placed at x = 60,
    // while a hint of 400 is cut to 320 at x = 0.
    const QSize size = logosStackView->sizeHint().boundedTo(this->size().expandedTo(QSize(0, 0)));
    logosStackView->setGeometry(
        (width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

// Returns the new footer, owned by the view, or null when there is no view or no footer is wanted.
// bottomOffset runs from the view's bottom edge up to the footer's top: height 600 and offset 50
// put the top at 550.
PoweredByNimbraProView *addPoweredByFooter(QWidget *view, double bottomOffset)
{
    if (!view)
        return nullptr;
    // Decided by each verification's own set-up: a white-label verification must not leave
    // the next one without the space of its footer.
    isFooterHidden = whiteLabelSolutionEnabled && !customLogoSVG && !customLogoImage;
    // White labelling alone hides the footer; with a custom logo it still appears, without the
    // maker's label and logo.
    if (isFooterHidden)
        return nullptr;
    auto *footer = new PoweredByNimbraProView;
    footer->setTag(PoweredByNimbraProView::footerTag);
    footer->setParent(view);
    // The top is fixed from the view's height now; the width follows the view.
    const int top = qRound(view->height() - bottomOffset);
    footer->setGeometry(0, top, view->width(), PoweredByNimbraProView::footerHeight);
    new FooterPin(view, footer);
    footer->show();
    // Puts the footer above the siblings already in the view.
    footer->raise();
    // Comes after setGeometry, because centring is worked out from the footer's size.
    footer->centreLogos();
    return footer;
}

} // namespace NimbraPro
