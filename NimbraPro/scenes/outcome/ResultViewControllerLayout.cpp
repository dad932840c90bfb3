// The result screen's layout, its loaders and the swaps between the loading and result areas.
#include "ResultViewController.h"

#include "DataRightsText.h"
#include "OutcomeArtView.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/LoaderView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// removeStepHeader() finds the header by this tag, so the view to be removed must carry the same
// number.
constexpr int StepHeaderTag = 221;
// Shared by the footer, the strip behind it and the bottom margin of the layout, which have to
// agree or content would run into the footer.
constexpr double FooterOffset = 55;

// The label belongs to `parent`. Word wrap lets a long phrase grow downwards instead of widening
// the screen.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &face, double size)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(bundleFont(face, size));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    // Both roles are set so the colour holds whichever of the two a widget uses for its text.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QColor baseBackground()
{
    return baseBackgroundColor.value_or(QColor(Qt::white));
}

QColor loaderColour()
{
    if (configuredLoaderColor) {
        // A configured text that is not a valid hex colour is passed over, and the loader's
        // default colour is used as if nothing had been configured.
        if (const std::optional<QColor> colour = validHexColor(*configuredLoaderColor))
            return *colour;
    }
    return QColor(QLatin1String(LoaderView::DefaultColorText));
}

void setBackground(QWidget *view, QColor colour, double alpha)
{
    // `colour` is passed by value, so only this copy gets the alpha.
    colour.setAlphaF(alpha);
    // A child widget does not fill its background by default; without this the palette colour
    // below would not be painted.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

} // namespace

void ResultViewController::setupUI()
{
    // Comes first: everything after it uses the layout and the widgets made there.
    buildViews();
    PoweredByNimbraProView *footer = addPoweredByFooter(this, FooterOffset);
    if (whiteLabelSolutionEnabled)
        m_privacyTopView->hide();
    // Without a footer, 40 is added to the bottom margin from buildViews(). With no bottom inset
    // that margin is 55 + 12 = 67, so it becomes 107.
    if (!footer)
        layout()->setContentsMargins(layout()->contentsMargins() + QMargins(0, 0, 0, 40));

    // Chooses which loader stands for the upload. showLoader() makes the same choice for the later
    // waits, so a change here usually belongs there too.
    if (altovelCustomisation) {
        m_uploadLoaderView->hide();
        m_statusLoaderView->hide();
        m_loaderGifImageView->show();
        m_loaderGifImageView->startAnimating();
    } else {
        // Loads a picture while the result area is still hidden; applyDisplay() replaces it with
        // that of the real outcome.
        m_resultArtView->showArt(QLatin1String(OutcomeDisplay::SuccessAnimation));
        m_uploadLoaderView->setColor(loaderColour());
        m_statusLoaderView->hide();
        m_uploadLoaderView->show();
    }
    MainQueue::async(this, [this] { setupTermsText(); });

    const QColor theme = themeColor.value_or(QColor(0x53, 0x9F, 0xF9));
    const QString buttonStyle
        = QStringLiteral("background-color: %1; color: white; border-radius: 8px;").arg(theme.name());
    m_retryButton->setStyleSheet(buttonStyle);
    m_proceedButton->setStyleSheet(buttonStyle);
    const QString proceedTitle = m_viewModel->phraseText(QStringLiteral("420"));
    // An empty phrase would leave a button without a title, so the translated "Proceed" steps in.
    m_proceedButton->setText(proceedTitle.isEmpty() ? QCoreApplication::translate("Nimbra", "Proceed") : proceedTitle);

    applyLabelColours();
    // Slightly see-through for now; applySolidBackground() later raises it to fully opaque.
    setBackground(this, baseBackground(), 0.9);
    m_waitingMessageLabel->setText(m_viewModel->waitingMessageText());
    addSwipeToCancel();

    if (footer) {
        auto *strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("viewTemp"));
        // Placed by hand along the bottom edge, outside the layout: on a screen 800 high it starts
        // at 745 and is 55 high.
        strip->setGeometry(0, height() - int(FooterOffset), width(), int(FooterOffset));
        setBackground(strip, baseBackground(), 0.92);
        // Goes to the bottom of the stacking order, so the footer and the content stay in front of
        // it.
        strip->lower();
        strip->show();
        m_viewTemp = strip;
    }
}

void ResultViewController::buildViews()
{
    auto *layout = new QVBoxLayout(this);
    // The bottom margin adds the footer's height and 12 of spacing to the inset, which keeps the
    // buttons above the footer.
    layout->setContentsMargins(24, safeAreaInsets().top() + 24, 24, safeAreaInsets().bottom() + int(FooterOffset) + 12);
    layout->setSpacing(12);

    m_loadingView = new QWidget(this);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    auto *loading = new QVBoxLayout(m_loadingView);
    loading->addStretch();
    m_uploadLoaderView = new UploadLoaderView(m_loadingView);
    m_uploadLoaderView->setObjectName(QStringLiteral("uploadLoaderView"));
    m_uploadLoaderView->setFixedSize(180, 180);
    m_uploadLoaderView->hide();
    m_statusLoaderView = new LoaderView(m_loadingView);
    m_statusLoaderView->setObjectName(QStringLiteral("loadingIndicatorImageView"));
    m_statusLoaderView->setFixedSize(180, 180);
    m_statusLoaderView->setColorText(configuredLoaderColor);
    m_statusLoaderView->hide();
    m_loaderGifImageView = new ActivityIndicatorView(m_loadingView);
    m_loaderGifImageView->setObjectName(QStringLiteral("loaderGifImageView"));
    m_loaderGifImageView->setFixedSize(120, 120);
    m_loaderGifImageView->setColor(loaderColour());
    m_loaderGifImageView->hide();
    // All three loaders start hidden; setupUI() and showLoader() then decide which one is seen.
    for (QWidget *loader : { static_cast<QWidget *>(m_uploadLoaderView), static_cast<QWidget *>(m_statusLoaderView),
             static_cast<QWidget *>(m_loaderGifImageView) }) {
        // The qualified name is needed: inside this class the plain name finds the screen's own
        // member function, which hides the free function taking a widget.
        NimbraPro::setUserInteractionEnabled(loader, false);
        loading->addWidget(loader, 0, Qt::AlignHCenter);
    }
    m_waitingMessageLabel
        = makeLabel(m_loadingView, QStringLiteral("waitingMessageLabel"), QStringLiteral("Exo-SemiBold"), 18);
    m_pleaseWaitLbl = makeLabel(m_loadingView, QStringLiteral("pleaseWaitLbl"), QStringLiteral("Exo-Bold"), 18);
    // No text is given to this line: an empty line would only leave a gap under the message.
    m_pleaseWaitLbl->hide();
    m_uploadPercentageLbl
        = makeLabel(m_loadingView, QStringLiteral("uploadPercentageLbl"), QStringLiteral("Exo-Regular"), 18);
    loading->addWidget(m_waitingMessageLabel);
    loading->addWidget(m_pleaseWaitLbl);
    loading->addWidget(m_uploadPercentageLbl);
    m_uploadPercentageLbl->hide(); // shown with the upload's first figure
    loading->addStretch();
    // Both areas are added with stretch 1, and a hidden widget takes no room, so the visible one
    // gets the full height. If both were visible they would split it, which is why the swaps hide
    // one before showing the other.
    layout->addWidget(m_loadingView, 1);

    m_showResultView = new QWidget(this);
    m_showResultView->setObjectName(QStringLiteral("showResultView"));
    auto *result = new QVBoxLayout(m_showResultView);
    result->addStretch();
    m_loaderBackground = new QWidget(m_showResultView);
    m_loaderBackground->setObjectName(QStringLiteral("loaderBackground"));
    // Lets this plain widget paint the style-sheet tint that applyDisplay() gives it.
    m_loaderBackground->setAttribute(Qt::WA_StyledBackground);
    m_loaderBackground->setFixedSize(120, 120);
    auto *picture = new QVBoxLayout(m_loaderBackground);
    // Margins of 10 on each side leave 100 by 100 of the 120 square for the picture.
    picture->setContentsMargins(10, 10, 10, 10);
    m_resultArtView = new OutcomeArtView(m_loaderBackground);
    m_resultArtView->setObjectName(QStringLiteral("resultWebView"));
    m_resultArtView->setUserInteractionEnabled(false);
    m_pendingImageView = new OutcomeArtView(m_loaderBackground);
    m_pendingImageView->setObjectName(QStringLiteral("pendingImageView"));
    m_pendingImageView->hide();
    // The two pictures share one place; applyDisplay() sets the visibility of each from the
    // outcome.
    picture->addWidget(m_resultArtView);
    picture->addWidget(m_pendingImageView);
    result->addWidget(m_loaderBackground, 0, Qt::AlignHCenter);
    m_resultTitleLabel
        = makeLabel(m_showResultView, QStringLiteral("resultTitleLabel"), QStringLiteral("Exo-SemiBold"), 16);
    m_resultNoteLabel = makeLabel(m_showResultView, QStringLiteral("resultNoteLabel"), QStringLiteral("Exo-Bold"), 18);
    result->addWidget(m_resultTitleLabel);
    result->addWidget(m_resultNoteLabel);
    result->addStretch();

    m_privacyTopView = new QWidget(m_showResultView);
    m_privacyTopView->setObjectName(QStringLiteral("privacyTopView"));
    auto *privacy = new QVBoxLayout(m_privacyTopView);
    m_termsAndConditionTextView
        = makeLabel(m_privacyTopView, QStringLiteral("termsAndConditionTextView"), QStringLiteral("Exo-Regular"), 14);
    m_termsAndConditionTextView->setTextFormat(Qt::RichText);
    // With external opening off, the label emits linkActivated instead, and openLink() decides
    // what happens to the link.
    m_termsAndConditionTextView->setOpenExternalLinks(false);
    m_termsAndConditionTextView->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(m_termsAndConditionTextView, &QLabel::linkActivated, this, [this](const QString &href) { openLink(href); });
    privacy->addWidget(m_termsAndConditionTextView);
    m_privacyPolicyTextLabel
        = makeLabel(m_privacyTopView, QStringLiteral("privacyPolicyTextLabel"), QStringLiteral("Exo-Regular"), 14);
    privacy->addWidget(m_privacyPolicyTextLabel);
    result->addWidget(m_privacyTopView);

    m_proceedButton = new LoadingButton(m_showResultView);
    m_proceedButton->setObjectName(QStringLiteral("proceedButton"));
    m_proceedButton->setMinimumHeight(48);
    connect(m_proceedButton, &QPushButton::clicked, this, [this] { proceedTapped(); });
    KeyboardCover::setPrimaryButton(this, m_proceedButton);
    m_retryButton = new QPushButton(m_showResultView);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    m_retryButton->setMinimumHeight(48);
    m_retryButton->setFixedWidth(56);
    m_retryButton->setText(QStringLiteral("\u21BB"));
    m_retryButton->hide(); // only the outcomes that can be sent again offer it
    connect(m_retryButton, &QPushButton::clicked, this, [this] { retryTapped(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_retryButton);
    // Proceed takes the width the 56-wide retry button leaves, or the whole row while retry is
    // hidden.
    buttons->addWidget(m_proceedButton, 1);
    result->addLayout(buttons);
    // Starts hidden so the loading area has the screen to itself until an outcome is revealed.
    m_showResultView->hide();
    layout->addWidget(m_showResultView, 1);
}

void ResultViewController::applyLabelColours()
{
    const QColor loaderText = loaderTextColor.value_or(QColor(0x0D, 0x14, 0x28));
    for (QLabel *label : { m_waitingMessageLabel, m_uploadPercentageLbl, m_pleaseWaitLbl })
        setTextColour(label, loaderText);
    // The note keeps its default colour when none is configured. The title is left out here
    // because applyDisplay() colours it with each outcome.
    if (secondaryHeadingColor)
        setTextColour(m_resultNoteLabel, *secondaryHeadingColor);
}

void ResultViewController::setupTermsText()
{
    const QString support = ServiceSettings::shared().value(QLatin1String(ServiceSettings::SupportEmail));
    const DataRightsText::Text text
        = DataRightsText::build([this](const QString &id) { return m_viewModel->phraseText(id); }, support);
    setTextColour(m_termsAndConditionTextView, normalTextColor.value_or(QColor(Qt::black)));
    m_termsAndConditionTextView->setText(DataRightsText::html(text, QColor(Qt::red)));
    // Takes up room without showing text: hidden with its room kept, so nothing reports it as
    // shown either (the support address is in the paragraph above).
    const QString writeToUs = m_viewModel->phraseText(QStringLiteral("543"));
    // Without a phrase the address stands alone, with no leading space.
    m_privacyPolicyTextLabel->setText(writeToUs.isEmpty() ? support : writeToUs + QLatin1Char(' ') + support);
    setTextColour(m_privacyPolicyTextLabel, QColor(Qt::transparent));
    QSizePolicy room = m_privacyPolicyTextLabel->sizePolicy();
    room.setRetainSizeWhenHidden(true);
    m_privacyPolicyTextLabel->setSizePolicy(room);
    m_privacyPolicyTextLabel->hide();
}

// --- Loaders -------------------------------------------------------------------------------

void ResultViewController::showLoader(const QString &waitingText)
{
    // A percentage left over from the upload would be wrong beside a wait that has no figure.
    m_uploadPercentageLbl->hide();
    m_waitingMessageLabel->setText(waitingText);
    if (altovelCustomisation) {
        m_statusLoaderView->hide();
        m_uploadLoaderView->hide();
        m_loaderGifImageView->show();
        m_loaderGifImageView->startAnimating();
        return;
    }
    // Hides the other two loaders first, since they sit one above the other and would otherwise
    // show together.
    m_uploadLoaderView->hide();
    m_loaderGifImageView->hide();
    m_statusLoaderView->setColorText(configuredLoaderColor);
    m_statusLoaderView->show();
}

void ResultViewController::showStatusLoader()
{
    // The text is read when the block runs, not when it is queued, so the label gets the wording
    // in force at that moment.
    MainQueue::async(this, [this] { showLoader(m_viewModel->waitingMessageText()); });
}

// Changes widgets directly, unlike showStatusLoader(), so it has to be called on the main thread.
void ResultViewController::showUploadFinishedLoader()
{
    removeStepHeader();
    showLoader(m_viewModel->phraseText(QStringLiteral("1118")));
}

void ResultViewController::setWaitingText(const QString &text)
{
    m_waitingMessageLabel->setText(text);
}

void ResultViewController::applySolidBackground()
{
    // Deleting the strip clears the QPointer, so a further call finds nothing to delete and just
    // sets the background again.
    if (m_viewTemp)
        delete m_viewTemp.data();
    setBackground(this, baseBackground(), 1.0);
}

void ResultViewController::removeStepHeader()
{
    // Looks at direct children only, so a widget deeper down with the same tag is left alone. The
    // removal is deferred to the event loop, which means the header still exists when this
    // returns.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (viewTag(child) == StepHeaderTag)
            child->deleteLater();
    }
}

void ResultViewController::addSwipeToCancel()
{
    m_swipeLeftToRight = new SwipeGestureRecognizer(
        this, SwipeGestureRecognizer::Direction::Right, [this](GestureRecognizer &) { swipeRightGesture(); });
}

void ResultViewController::removeSwipeToCancel()
{
    // Deleting turns the QPointer null, which is what swipeRightGesture() tests.
    if (m_swipeLeftToRight)
        delete m_swipeLeftToRight.data();
}

// --- Swaps ---------------------------------------------------------------------------------

void ResultViewController::crossDissolve(QWidget *view, double duration, bool show, std::function<void()> completion)
{
    // One swap runs at a time: the one in progress is stopped before its handle is replaced, or
    // two animations could pull at the opacity together.
    stopAnimation(m_swap);
    if (show) {
        // Made fully transparent before show(), otherwise the view would flash at full strength
        // before the first step.
        setViewAlpha(view, 0);
        view->show();
    }
    // The animation may outlast the view, so the blocks check a guarded pointer.
    QPointer<QWidget> target = view;
    m_swap = ViewAnimation::animate(
        duration, 0, {}, this,
        [target, show](double progress) {
            if (target)
                setViewAlpha(target, show ? progress : 1 - progress);
        },
        [target, show, completion = std::move(completion)](bool) {
            if (target && !show) {
                target->hide();
                // Put back to opaque once hidden, so a later plain show() does not bring up an
                // invisible view.
                setViewAlpha(target, 1);
            }
            // The animation's flag is not looked at, so the follow-up step runs however the
            // animation reports its end.
            if (completion)
                completion();
        });
}

// Moves from loading to result in steps: 1.0 s delay, 0.5 s fade out, 0.3 s pause, 0.7 s fade in.
// The outcome starts to appear after about 1.8 s and is fully visible after about 2.5 s.
void ResultViewController::revealResultView()
{
    MainQueue::asyncAfter(RevealDelaySeconds, this, [this] {
        crossDissolve(m_loadingView, FadeOutSeconds, false, [this] {
            MainQueue::asyncAfter(FadePauseSeconds, this, [this] {
                // From here an outcome is coming into view, so a swipe must no longer offer to
                // cancel.
                removeSwipeToCancel();
                // Hidden once more in case the area was shown again during the pause; otherwise
                // the two areas would share the height.
                m_loadingView->hide();
                crossDissolve(m_showResultView, FadeInSeconds, true, {});
            });
        });
    });
}

// Runs the same steps as revealResultView() the other way round for a retry; retryTapped() relies
// on the equal first delay to start the upload alongside it.
void ResultViewController::returnToLoadingView()
{
    MainQueue::asyncAfter(RevealDelaySeconds, this, [this] {
        crossDissolve(m_showResultView, FadeOutSeconds, false, [this] {
            MainQueue::asyncAfter(FadePauseSeconds, this, [this] {
                m_showResultView->hide();
                crossDissolve(m_loadingView, FadeInSeconds, true, {});
            });
        });
    });
}

void ResultViewController::showResultViewNow()
{
    MainQueue::async(this, [this] {
        // A swap still running would go on changing the opacity after the lines below have set it.
        stopAnimation(m_swap);
        removeSwipeToCancel();
        m_loadingView->hide();
        // The stopped swap may have left the area partly or fully transparent, so showing it is
        // not enough.
        setViewAlpha(m_showResultView, 1);
        m_showResultView->show();
    });
}

} // namespace NimbraPro
