/*
 * Runs the upload step: it shows the instructions for the current service, lets the person pick a
 * file and hands it to the view model. A pick goes from the action sheet to the file picker, then
 * to a check off the main thread under a busy overlay, and on to the view model's checkFileSize.
 * The view model answers through handleOutput, which shows the size alert, the tags or the
 * preview. The views must exist and the output be bound before the view model starts. The pick
 * flags, the cancel flag and the PDF helper started ahead are shared between picks and the
 * destructor.
 */
#include "UploadProofViewController.h"

#include "ProofConversion.h"
#include "UploadProofFiles.h"
#include "UploadProofLayout.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/HeifImage.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/NimbraExtendedUILabel.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>
#include <utility>

namespace NimbraPro {

namespace {

// Stored under "screenName" in the user defaults each time prepareToAppear runs.
constexpr const char *ScreenName = "UploadProof Screen";

QLabel *label(QWidget *parent, const QString &name, const QString &text, const char *font, double size)
{
    auto *result = new QLabel(text, parent);
    // The name is more than a tag: applyProofKindLayout looks up the instruction lines by it, so
    // renaming a label leaves its line empty.
    result->setObjectName(name);
    result->setFont(bundleFont(QLatin1String(font), size));
    result->setWordWrap(true);
    return result;
}

// The tag of an accepted kind, a pill with its icon; shown only when the view model names it.
QWidget *tagView(
    QWidget *parent, const QString &name, const QString &labelName, const QString &iconName, const QString &text)
{
    constexpr int Height = 28;
    auto *view = new QWidget(parent);
    view->setObjectName(name);
    view->setFixedHeight(Height);
    ViewLayer *layer = ViewLayer::of(view);
    // Half of the height of 28 gives a radius of 14, which rounds the ends fully into a pill.
    layer->setCornerRadius(Height / 2.0);
    layer->setBorderWidth(0.8);
    layer->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    layer->setBackgroundColor(cardBackgroundColor.value_or(QColor(Qt::white)));
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    auto *icon
        = new ImageView(BundleImages::image(iconName, QSizeF(16, 16), AppAssetsConfiguration::renderScale()), view);
    // buildTags finds the icon again by this name, so it has to stay the same as the image name.
    icon->setObjectName(iconName);
    icon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    icon->setFixedSize(16, 16);
    layout->addWidget(icon);
    QLabel *tagLabel = label(view, labelName, text, "Exo-Regular", 12);
    tagLabel->setWordWrap(false);
    setWindowTextColour(tagLabel, secondaryHeadingColor);
    layout->addWidget(tagLabel);
    // Hidden until handleOutput gets the matching pdfShow, photoShow or videoShow.
    view->hide();
    return view;
}

} // namespace

UploadProofViewController::UploadProofViewController(
    std::unique_ptr<UploadProofViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("UploadProofViewController"));
    // The hooks let the shared frame call back into this screen. They capture `this`, so they may
    // only be called while the screen lives.
    ServiceScreenFrame::Hooks hooks;
    hooks.help = [this] { helpAction(); };
    hooks.goBack = [this] { return backAction(); };
    hooks.isFirstStepOfService = [this] { return isFirstStepOfService(); };
    // The view model itself takes the status calls; the cast picks its VerificationStatusDelegate
    // base.
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(m_viewModel.get()); };
    installFrame(objectName(), std::move(hooks));
}

UploadProofViewController::~UploadProofViewController()
{
    // The flag is shared with the check that may still be running on a worker; setting it tells
    // that check to stop and its answer to do nothing.
    if (m_pickGone)
        *m_pickGone = true;
    // Neither the picker's answer nor its check comes now: the helper started ahead for them goes.
    if (m_spareAhead)
        PdfHelper::dropSpare();
    // The view model is a member and outlives this body, so it is cut off here from a screen that
    // is already going.
    m_viewModel->output = nullptr;
}

void UploadProofViewController::viewDidLoad()
{
    // Set before anything else, so code that reads this global already finds the upload screen.
    currentViewController = this;
    // The order matters: handleOutput touches the labels and tags made here, and once the output
    // is bound, start may report the accepted kinds straight away.
    buildViews();
    bindSceneOutput(*m_viewModel, this,
        [](UploadProofViewController &screen, UploadProofOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
    m_frame->viewDidLoad();
    // Once on the navigation stack, the step asks for consent like any service screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void UploadProofViewController::buildViews()
{
    QVBoxLayout *layout = addStepContentColumn(this);

    m_instructionLabel
        = label(this, QStringLiteral("instructionLabel"), m_viewModel->instructionText(), "Exo-SemiBold", 18);
    setWindowTextColour(m_instructionLabel, primaryHeadingColor);
    layout->addWidget(m_instructionLabel);

    m_consentText = label(this, QStringLiteral("consentText"), QString(), "Exo-Medium", 16);
    // Taken once while building; when there is nothing to consent to, the line is filled with the
    // bare phrase but stays hidden.
    const QString consent = m_viewModel->dataToShow();
    m_consentText->setText(phraseText(QStringLiteral("3061")) + QLatin1Char(' ') + consent);
    m_consentText->setStyleSheet(QStringLiteral("color: #539FF9"));
    m_consentText->setVisible(!consent.isEmpty());
    layout->addWidget(m_consentText);

    buildTags(layout);

    // The four instruction blocks start hidden; the proof kind shows one of them. The
    // pictures are the layout's own until then.
    m_docMainView = buildInstructionBlock(
        "docMainView", "docLabel", "doctInstImage", 5, { "docInst1", "docInst2", "docInst3", "docInst4", "docInst5" });
    m_addressMainView = buildInstructionBlock(
        "addressMainView", "addressLabel", "addressImage", 4, { "adressid1", "adressid2", "adressid3", "adressid4" });
    // This line hangs below the four instruction rows inside the address block, so it shows and
    // hides together with that block.
    auto *addressTextView = new QWidget(m_addressMainView);
    addressTextView->setObjectName(QStringLiteral("addressTextView"));
    auto *addressTextLayout = new QVBoxLayout(addressTextView);
    addressTextLayout->setContentsMargins(0, 0, 0, 0);
    m_addressTextLabel = new NimbraExtendedUILabel(addressTextView);
    m_addressTextLabel->setObjectName(QStringLiteral("addressTextLabel"));
    m_addressTextLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 16));
    setWindowTextColour(m_addressTextLabel, secondaryHeadingColor);
    addressTextLayout->addWidget(m_addressTextLabel);
    m_addressMainView->layout()->addWidget(addressTextView);
    m_addressAnyMainView = buildInstructionBlock(
        "addressAnyMainView", "addressAnyLabel", "addressAnyImage", 2, { "address1", "address2" });
    m_commonMainView = buildInstructionBlock(
        "commonMainView", "commonLabel", "commonImage", 3, { "consent1", "consent2", "consent3" });
    // All four blocks take a place in the column, but a hidden widget uses no room in a Qt layout,
    // so only the one shown later counts.
    for (QWidget *block : { m_docMainView, m_addressMainView, m_addressAnyMainView, m_commonMainView })
        layout->addWidget(block);
    // Kept outside the blocks and hidden; applyProofKindLayout shows it only for the layout that
    // asks for an issue date.
    m_addressIssueDateLabel = new NimbraExtendedUILabel(this);
    m_addressIssueDateLabel->setObjectName(QStringLiteral("addressIssueDateLabel"));
    m_addressIssueDateLabel->setWordWrap(true);
    m_addressIssueDateLabel->hide();
    layout->addWidget(m_addressIssueDateLabel);
    // The stretch takes up the spare height and pushes the warning box and the buttons to the
    // bottom.
    layout->addStretch(1);

    m_infoView = new QWidget(this);
    m_infoView->setObjectName(QStringLiteral("infoView"));
    ViewLayer::of(m_infoView)->setCornerRadius(4);
    auto *infoLayout = new QVBoxLayout(m_infoView);
    infoLayout->setContentsMargins(8, 6, 8, 6);
    m_infoLabel = new NimbraExtendedUILabel(phraseText(QStringLiteral("7618")), m_infoView);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
    m_infoLabel->setWordWrap(true);
    alignTextToLanguageDirection(m_infoLabel);
    infoLayout->addWidget(m_infoLabel);
    layout->addWidget(m_infoView);

    // Both calls fill in views made above, so they have to come after the blocks, the issue-date
    // line and the warning box.
    setAddressText();
    applyProofKindLayout();

    m_uploadButton = new LoadingButton(this);
    m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
    m_uploadButton->setText(phraseText(QStringLiteral("101")));
    m_uploadButton->setFont(bundleFont(QStringLiteral("Exo-Regular"), 18));
    m_uploadButton->setMinimumHeight(48);
    connect(m_uploadButton, &QPushButton::clicked, this, &UploadProofViewController::browseClickAction);
    // The caption follows the accepted kind at the time of building: phrase 23 when only pictures
    // count, phrase 1521 for movies or either. Whether the button shows at all is decided in
    // prepareToAppear.
    m_captureButton
        = new QPushButton(phraseText(UploadProofViewModelImpl::effectiveMode() == VerificationModeType::imageOnly
                                  ? QStringLiteral("23")
                                  : QStringLiteral("1521")),
            this);
    m_captureButton->setObjectName(QStringLiteral("captureButton"));
    m_captureButton->setFont(bundleFont(QStringLiteral("Exo-Regular"), 18));
    m_captureButton->setMinimumHeight(48);
    applySecondaryButtonStyle(m_captureButton, false);
    connect(m_captureButton, &QPushButton::clicked, this, &UploadProofViewController::captureButtonAction);
    layout->addWidget(m_uploadButton);
    layout->addWidget(m_captureButton);
    // Leaves 55 at the bottom, the same figure the footer gets below, or just 30 when the footer
    // is hidden.
    layout->addSpacing(isFooterHidden ? 30 : 55);
    addPoweredByFooter(this, 55);
}

void UploadProofViewController::buildTags(QBoxLayout *layout)
{
    auto *tags = new QHBoxLayout;
    tags->setSpacing(8);
    m_pdfView = tagView(this, QStringLiteral("pdfView"), QStringLiteral("pdfLabel"), QStringLiteral("pdfIcon"),
        phraseText(QStringLiteral("3391")));
    m_videoView = tagView(this, QStringLiteral("videoView"), QStringLiteral("videoLabel"), QStringLiteral("videoIcon"),
        phraseText(QStringLiteral("3564")));
    m_photoView = tagView(this, QStringLiteral("photoView"), QStringLiteral("photoLabel"), QStringLiteral("photoIcon"),
        phraseText(QStringLiteral("3565")));
    // tagView returns only the pill, so its icon is fetched by name; applyIconColour uses these
    // three pointers and therefore has to come after them.
    m_pdfIcon = m_pdfView->findChild<ImageView *>(QStringLiteral("pdfIcon"));
    m_videoIcon = m_videoView->findChild<ImageView *>(QStringLiteral("videoIcon"));
    m_photoIcon = m_photoView->findChild<ImageView *>(QStringLiteral("photoIcon"));
    applyIconColour();
    tags->addWidget(m_pdfView);
    tags->addWidget(m_videoView);
    tags->addWidget(m_photoView);
    tags->addStretch(1);
    layout->addLayout(tags);

    auto *maxSizeView = new QWidget(this);
    maxSizeView->setObjectName(QStringLiteral("maxSizeViewB"));
    auto *maxSizeLayout = new QHBoxLayout(maxSizeView);
    maxSizeLayout->setContentsMargins(0, 0, 0, 0);
    m_maxSizeLabel = label(maxSizeView, QStringLiteral("maxsizeLabelB"), QString(), "Exo-Regular", 12);
    setWindowTextColour(m_maxSizeLabel, secondaryHeadingColor);
    m_maxSizeLabel->setTextFormat(Qt::RichText);
    // The format is set to rich text explicitly, since the text is HTML made from the styled runs
    // of the size line.
    m_maxSizeLabel->setText(UploadProofLayout::runsToHtml(UploadProofLayout::maxSizeRuns(m_viewModel->maxSizeText())));
    maxSizeLayout->addWidget(m_maxSizeLabel);
    layout->addWidget(maxSizeView);
}

QWidget *UploadProofViewController::buildInstructionBlock(
    const char *name, const char *labelPrefix, const char *imagePrefix, int lines, const QStringList &images)
{
    auto *block = new QWidget(this);
    block->setObjectName(QLatin1String(name));
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(10);
    // Rows are numbered from 1: "docLabel" and "doctInstImage" with five lines give "docLabel1" to
    // "docLabel5" and "doctInstImage1" to "doctInstImage5". applyProofKindLayout builds the same
    // names.
    for (int line = 1; line <= lines; ++line) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *image = new ImageView(block);
        image->setObjectName(QLatin1String(imagePrefix) + QString::number(line));
        image->setContentMode(ImageView::ContentMode::ScaleAspectFit);
        image->setFixedSize(40, 40);
        // value() gives an empty name instead of failing when there are fewer pictures than lines.
        image->setImage(UploadProofLayout::illustration(images.value(line - 1)));
        QLabel *text = label(block, QLatin1String(labelPrefix) + QString::number(line), QString(), "Exo-Regular", 14);
        setWindowTextColour(text, secondaryHeadingColor);
        row->addWidget(image, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        blockLayout->addLayout(row);
    }
    // Each block starts hidden, and its labels start without text; both are settled in
    // applyProofKindLayout.
    block->hide();
    return block;
}

void UploadProofViewController::applyProofKindLayout()
{
    // The current service may be null; blockLayout then falls back to the document block with the
    // ID-card pictures.
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    const UploadProofLayout::BlockLayout layout
        = UploadProofLayout::blockLayout(service.get(), faceImageWithoutRealPersonEnabled);
    // Ties a block to the name prefixes it was built with in buildViews; the two places have to
    // agree.
    struct Outlets
    {
        QWidget *view;
        const char *labelPrefix;
        const char *imagePrefix;
    };
    Outlets outlets { m_commonMainView, "commonLabel", "commonImage" };
    switch (layout.block) {
    case UploadProofLayout::Block::document:
        outlets = { m_docMainView, "docLabel", "doctInstImage" };
        break;
    case UploadProofLayout::Block::address:
        outlets = { m_addressMainView, "addressLabel", "addressImage" };
        break;
    case UploadProofLayout::Block::addressAny:
        outlets = { m_addressAnyMainView, "addressAnyLabel", "addressAnyImage" };
        break;
    case UploadProofLayout::Block::common:
        break;
    }
    // Position 0 of the layout goes to the view whose name ends in 1, so phrase "2797" of a
    // document lands in "docLabel1". A phrase without a matching label is skipped.
    for (int index = 0; index < layout.phraseIds.size(); ++index) {
        const QString number = QString::number(index + 1);
        if (auto *line = outlets.view->findChild<QLabel *>(QLatin1String(outlets.labelPrefix) + number))
            line->setText(phraseText(layout.phraseIds.at(index)));
    }
    for (int index = 0; index < layout.imageNames.size(); ++index) {
        const QString number = QString::number(index + 1);
        if (auto *image = outlets.view->findChild<ImageView *>(QLatin1String(outlets.imagePrefix) + number))
            image->setImage(UploadProofLayout::illustration(layout.imageNames.at(index)));
    }
    // Only shows the chosen block and hides none, which is enough because it runs once, while all
    // of them are still hidden.
    outlets.view->show();
    m_infoView->setVisible(layout.showsInfoView);
    if (layout.showsIssueDate) {
        m_addressIssueDateLabel->setTextFormat(Qt::RichText);
        m_addressIssueDateLabel->setText(UploadProofLayout::runsToHtml(UploadProofLayout::issueDateRuns()));
        alignTextToLanguageDirection(m_addressIssueDateLabel);
        m_addressIssueDateLabel->show();
    }
}

void UploadProofViewController::applyIconColour()
{
    if (!iconColor)
        return; // the layout's icons stay
    // Pairs each icon with its setting by address, so the loop reads the configured picture as it
    // is now.
    const std::pair<ImageView *, const ImageSlot *> icons[]
        = { { m_pdfIcon, &pdfIconImage }, { m_videoIcon, &videoIconImage }, { m_photoIcon, &photoIconImage } };
    for (const auto &[view, configured] : icons) {
        if (configured->has_value())
            view->setImage(configured->value());
        // As a template the icon is drawn in the tint colour, whether it is the configured picture
        // or the built-in one.
        view->setTemplate(true);
        view->setTintColor(*iconColor);
    }
}

void UploadProofViewController::setAddressText()
{
    m_addressTextLabel->setText(ServicesConfiguration::shared().currentService
            ? QCoreApplication::translate("Nimbra", "Los Angeles")
            : QString());
}

void UploadProofViewController::prepareToAppear()
{
    UserDefaults::standard().set(QStringLiteral("screenName"), QLatin1String(ScreenName));
    // Asked again on every appearance instead of once while building, so the button follows the
    // view model's current answer.
    m_captureButton->setVisible(m_viewModel->canCaptureAddress());
    // Coming back to the screen, for instance from the preview, opens it for another gallery pick.
    m_pickerPickingDone = false;
}

void UploadProofViewController::handleOutput(UploadProofOutput output)
{
    switch (output) {
    case UploadProofOutput::showAlertMaxSize:
        // Unlocks gallery picking, since a file over the limit has to be replaced by another one.
        m_pickerPickingDone = false;
        m_viewModel->isMaxSizePopUpShow = true;
        showMaxSizeAlert();
        break;
    case UploadProofOutput::moveToNextScreen:
        // The wait is tied to this screen, and the preview opens through the view model, which
        // already holds the selection.
        MainQueue::asyncAfter(previewDelay, this, [this] { m_viewModel->goToPreview(); });
        break;
    // For the back side only the instruction and the address text change; the block chosen in
    // buildViews stays as it is.
    case UploadProofOutput::backSideProofConfiguration:
        m_instructionLabel->setText(m_viewModel->instructionText());
        setAddressText();
        break;
    case UploadProofOutput::pdfShow:
        // The three tag outputs only ever show a tag; nothing here hides one again.
        m_pdfView->show();
        break;
    case UploadProofOutput::photoShow:
        m_photoView->show();
        break;
    case UploadProofOutput::videoShow:
        m_videoView->show();
        break;
    case UploadProofOutput::dismissMaxSizePopup:
        // The alert may already be gone, so it is checked first; the flag is cleared either way.
        if (m_maxSizeAlert)
            m_maxSizeAlert->dismiss(false);
        m_viewModel->isMaxSizePopUpShow = false;
        break;
    }
}

void UploadProofViewController::showMaxSizeAlert()
{
    // Used for the title and the message when no heading colour is configured.
    const QColor unset(Qt::blue);
    auto *alert = new AlertController(m_viewModel->maxSizeText(), QString());
    alert->setObjectName(QStringLiteral("maxSizeAlert"));
    alert->setAttributedTitle({ m_viewModel->maxSizeText(), bundleFont(QStringLiteral("Exo-Medium"), 16),
        primaryHeadingColor.value_or(unset) });
    alert->setAttributedMessage(
        { QString(), bundleFont(QStringLiteral("Exo-Regular"), 14), secondaryHeadingColor.value_or(unset) });
    if (baseBackgroundColor)
        alert->setContentBackgroundColor(*baseBackgroundColor);
    alert->setTintColor(themeColor.value_or(QColor(QStringLiteral("#539FF9"))));
    // The handler may run after the screen is gone, so it holds a guarded pointer and not `this`.
    QPointer<UploadProofViewController> self = this;
    alert->addAction(AlertAction(
        QCoreApplication::translate("Nimbra", "OK"), AlertAction::Style::Cancel, [self](const AlertAction &) {
            if (self)
                self->m_viewModel->isMaxSizePopUpShow = false;
        }));
    // Remembered so that the dismissMaxSizePopup output can close it without the person's tap.
    m_maxSizeAlert = alert;
    present(alert, true);
}

void UploadProofViewController::browseClickAction()
{
    auto *sheet = new AlertController(
        QString(), QCoreApplication::translate("Nimbra", "Choose Option"), AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("sourceOptionsSheet"));
    sheet->setTintColor(themeColor.value_or(QColor(QStringLiteral("#539FF9"))));
    // Anchors the sheet at the button that opened it.
    sheet->setSourceView(m_uploadButton);
    QPointer<UploadProofViewController> self = this;
    sheet->addAction(AlertAction(
        QCoreApplication::translate("Nimbra", "Gallery"), AlertAction::Style::Default, [self](const AlertAction &) {
            if (self)
                MainQueue::async(self, [self] { self->pickFromGallery(); });
        }));
    sheet->addAction(AlertAction(
        QCoreApplication::translate("Nimbra", "Downloads"), AlertAction::Style::Default, [self](const AlertAction &) {
            if (self)
                MainQueue::async(self, [self] { self->pickDocument(); });
        }));
    sheet->addAction(AlertAction(QCoreApplication::translate("Nimbra", "Cancel"), AlertAction::Style::Cancel));
    present(sheet, true);
}

void UploadProofViewController::captureButtonAction()
{
    // Capturing uses the same accepted kind as the pickers, read at the moment of the tap.
    m_viewModel->router->pushProofCapturing(UploadProofViewModelImpl::effectiveMode());
}

void UploadProofViewController::pickFromGallery()
{
    // The picker answers later, possibly after this screen is gone; the guarded pointer then drops
    // the answer.
    QPointer<UploadProofViewController> self = this;
    FilePicker::shared().pick(this, UploadProofFiles::galleryRequest(UploadProofViewModelImpl::effectiveMode()),
        [self](const PickerResult &result) {
            if (self)
                self->galleryPicked(result);
        });
}

void UploadProofViewController::pickDocument()
{
    // While the person chooses, the helper that will check a PDF loads.
    if (UploadProofViewModelImpl::effectiveMode() == VerificationModeType::any) {
        PdfHelper::startSpare();
        // Records that a helper was started ahead, so that documentsPicked or the destructor drops
        // it if no check ends up needing it.
        m_spareAhead = true;
    }
    QPointer<UploadProofViewController> self = this;
    // HEIC files are offered only when the platform can read them, as the pick is decoded
    // afterwards.
    FilePicker::shared().pick(this,
        UploadProofFiles::documentRequest(UploadProofViewModelImpl::effectiveMode(), HeifImage::isAvailable()),
        [self](const PickerResult &result) {
            if (self)
                self->documentsPicked(result);
        });
}

void UploadProofViewController::galleryPicked(const PickerResult &result)
{
    if (m_pickerPickingDone)
        return; // a second delivery of the same pick
    // An empty result without an error is a cancelled pick and passes silently. The flag is still
    // false here, so the next pick is not blocked.
    if (result.isEmpty()) {
        if (!result.error.isEmpty())
            showPictureError();
        return;
    }
    // Set before the work starts, so a second delivery is turned away while the first is still
    // being prepared. The failure paths below clear it again.
    m_pickerPickingDone = true;
    const QString path = result.paths.first();
    const QString mediaType = UploadProofFiles::mediaType(path);
    // The view model learns the media type before it gets a size to judge.
    m_viewModel->setMediaType(mediaType);
    if (mediaType == QLatin1String("public.image"))
        handlePickedPicture(path);
    else
        handlePickedMovie(path);
}

void UploadProofViewController::handlePickedPicture(const QString &path)
{
    // The widget's size is read here on the main thread; the worker only gets copies of the path
    // and the box.
    const QSizeF box(size());
    runOffMain([path, box] { return UploadProofFiles::preparePictureFile(path, box); },
        [this](const UploadProofFiles::PreparedPictureFile &picture) {
            if (picture.failure != PictureDecoder::Failure::none) {
                // A failed pick must not lock every later one.
                m_pickerPickingDone = false;
                if (picture.failure == PictureDecoder::Failure::tooLarge)
                    handleOutput(UploadProofOutput::showAlertMaxSize);
                else
                    showPictureError();
                return;
            }
            // A picture is handed over as an image, so the URL of an earlier pick is cleared and
            // cannot be mistaken for this one.
            m_viewModel->selectedImage = picture.prepared.image;
            m_viewModel->selectedAssetURL.reset();
            // The size passed on is that of the scaled JPEG and not of the picked file, so a large
            // photo can still fit the limit.
            m_viewModel->checkFileSize(picture.prepared.megabytes);
        });
}

void UploadProofViewController::handlePickedMovie(const QString &path)
{
    m_viewModel->selectedAssetURL = QUrl::fromLocalFile(path);
    // The file's size, not its bytes read into memory.
    const QFileInfo file(path);
    // Only a file that lies in the app's private store and still exists goes on; otherwise the
    // pick ends quietly and another one is allowed.
    if (!PrivateFileStore::shared().owns(path) || !file.exists()) {
        m_pickerPickingDone = false;
        return;
    }
    // For a movie the file counts as it is: 26,214,400 bytes are passed on as 25.0.
    m_viewModel->checkFileSize(UploadProofFiles::megabytes(file.size()));
}

void UploadProofViewController::documentsPicked(const PickerResult &result)
{
    // An empty pick is given the picture kind just so that the next condition drops the helper; it
    // returns further down before the kind is used for a check.
    const VerificationModeType kind = result.isEmpty()
        ? VerificationModeType::imageOnly
        : UploadProofFiles::fileKind(QFileInfo(result.paths.first()).suffix());
    // The helper is only worth keeping for a document that will be checked now. This comes before
    // the early returns below, so none of them leaves it waiting.
    if (kind != VerificationModeType::any || !Reachability::shared().isReachable()) {
        m_spareAhead = false;
        PdfHelper::dropSpare(); // no PDF to check
    }
    // Without a connection the pick is refused before its file is even looked at, and the person
    // has to pick again.
    if (!Reachability::shared().isReachable()) {
        showPickInternetIssue(); // nothing of the pick is kept
        return;
    }
    // As with the gallery, only an error is reported; a cancelled pick leaves the screen as it
    // was.
    if (result.isEmpty()) {
        if (!result.error.isEmpty())
            showPictureError();
        return;
    }
    const QString path = result.paths.first();
    // A document goes to the preview once judged; its first page, drawn for that, shows at once
    // there. The wait can be left: Cancel keeps the screen as it was.
    struct Checked
    {
        PictureDecoder::Failure failure = PictureDecoder::Failure::unreadable;
        bool decided = true;
    };
    // The screen going or the person cancelling ends the helper.
    auto pickGone = std::make_shared<std::atomic_bool>(false);
    // Lets the destructor reach the flag of the latest pick.
    m_pickGone = pickGone;
    // The width is in device pixels, rounded up and capped at the helper's page width: 411 points
    // at a ratio of 2.625 are 1078.875, so 1079. It is worked out here, as the worker must not
    // touch the widget.
    const QSize previewBox(qMin(qCeil(width() * devicePixelRatioF()), PdfHelper::PageWidth), 0);
    runOffMain(
        [path, kind, pickGone, previewBox] {
            // Starts as unreadable and decided; checkDocumentFile then writes both.
            Checked checked;
            checked.failure = UploadProofFiles::checkDocumentFile(path, kind, pickGone, previewBox, &checked.decided);
            return checked;
        },
        [this, path, kind, pickGone](const Checked &checked) {
            // The check took the helper started ahead, or needed none (the file's verdict was known).
            if (std::exchange(m_spareAhead, false))
                PdfHelper::dropSpare();
            // A pick that was cancelled ends here without any alert and without touching the
            // selection.
            if (*pickGone)
                return;
            if (!checked.decided) {
                // Not a verdict on the file: it may be picked again.
                showSomethingWentWrongAlert(this);
                return;
            }
            const PictureDecoder::Failure failure = checked.failure;
            // The helper's or the decoder's own limits lead to the same alert as a file that is
            // too big.
            if (failure == PictureDecoder::Failure::tooLarge) {
                handleOutput(UploadProofOutput::showAlertMaxSize);
                return;
            }
            const QFileInfo file(path);
            // A file over the size limit gets the size alert, whatever is in it.
            if (failure != PictureDecoder::Failure::none && kind != VerificationModeType::videoOnly
                && UploadProofFiles::megabytes(file.size()) < UploadProofViewModelImpl::maximumMegabytes) {
                showPictureError();
                return;
            }
            // The check took time, so the file is looked up once more before it is handed over.
            if (!PrivateFileStore::shared().owns(path) || !file.exists())
                return;
            // The selection is written only after every test has passed, so a refused pick leaves
            // the earlier one in place. The kind and the URL come first, as the size check sets
            // off the next step.
            m_viewModel->currentSelectedAssetMode = kind;
            m_viewModel->selectedAssetURL = QUrl::fromLocalFile(path);
            m_viewModel->checkFileSize(UploadProofFiles::megabytes(file.size()));
        });
    // Comes after runOffMain, which creates the overlay. Only the wait for the PDF helper can be
    // cancelled, and the handler holds just the flag, so it does not depend on the screen.
    if (kind == VerificationModeType::any && m_busy)
        m_busy->offerCancel([pickGone] { *pickGone = true; });
}

// Runs `work` on a background thread and passes its result to `done`, with the busy overlay up in
// between. `work` must use only what it captured by value; `done` is the place to touch the
// screen.
template<class Work, class Done> void UploadProofViewController::runOffMain(Work work, Done done)
{
    // Created on first use and kept for later picks.
    if (!m_busy)
        m_busy = new BusyOverlay(this);
    m_busy->begin();
    Background::run(this, std::move(work), [this, done = std::move(done)](auto result) {
        // The overlay goes first, so that an alert or the next screen opened by `done` does not
        // come up beneath it.
        m_busy->end();
        done(result);
    });
}

void UploadProofViewController::showPickInternetIssue()
{
    // One such alert at a time: while it is up, another failed pick adds nothing.
    if (m_pickInternetAlert)
        return;
    // This alert does all the monitor's alert does and more: it takes that one's place.
    if (AlertController *shown = m_frame->internetAlert(); shown && shown->presentingViewController())
        shown->dismiss(false);
    QPointer<UploadProofViewController> self = this;
    m_pickInternetAlert = showInternetIssueAlert(
        this,
        [self] {
            if (!self)
                return;
            // Straight after the data-loading screen the step never got going: start it again.
            NavigationController *navigation = self->navigationController();
            const QList<ViewController *> stack
                = navigation ? navigation->viewControllers() : QList<ViewController *>();
            // indexOf gives -1 when the screen is not on the stack, and 0 has nothing below it, so
            // both skip the restart. With the loading screen at 0 and this one at 1, the view
            // model starts again and consent is asked if due.
            const qsizetype index = stack.indexOf(self.data());
            if (index > 0 && qobject_cast<DataLoadingScreenViewController *>(stack.at(index - 1))) {
                self->m_viewModel->start();
                self->m_frame->presentConsentIfDue();
            }
            // Retry is recorded before the connection popup is allowed again and the monitor
            // restarted, so both find the new value.
            UserDefaults::standard().set(QLatin1String(RetryClickedKey), true);
            requestInternetCheckingPopUp(true);
            startNetworkMonitoring(self);
        },
        [self] {
            // The alert stored the no-internet payload for the host.
            if (self)
                self->m_frame->leaveVerification();
            // Leaving clears the retry mark, even when the screen itself is already gone.
            UserDefaults::standard().set(QLatin1String(RetryClickedKey), false);
        });
    if (m_pickInternetAlert)
        m_pickInternetAlert->setObjectName(QStringLiteral("pickInternetAlert"));
}

void UploadProofViewController::helpAction()
{
    // The feedback scene opens on the navigation controller the router holds.
    presentUserFeedBack(m_viewModel->router->navigationController);
}

void UploadProofViewController::showPictureError()
{
    // The one message for a pick that failed or could not be read, shared by the gallery and the
    // document path.
    showOKAlertOnMain(this, QString(), phraseText(QStringLiteral("3431")));
}

ViewController *UploadProofViewController::selectionScreenBelow() const
{
    ViewController *below = belowTopNonRootViewController(navigationController());
    if (!below)
        return nullptr;
    // Screens are recognised by their object names, so renaming one of them would make this step
    // look like the first and switch off going back.
    static const QStringList selectionScreens { QStringLiteral("SupportedDocumentsListViewController"),
        QStringLiteral("ProofSubmitOptionsViewController"), QStringLiteral("SelectCountryViewController") };
    return selectionScreens.contains(below->objectName()) ? below : nullptr;
}

bool UploadProofViewController::isFirstStepOfService() const
{
    // Once the back side has begun, the step counts as the first one even with a selection screen
    // below it, in line with backAction refusing to leave.
    return m_viewModel->backProofStart || !selectionScreenBelow();
}

bool UploadProofViewController::backAction()
{
    // The result tells the frame whether the step was left: false means nothing was popped.
    if (m_viewModel->backProofStart)
        return false; // the back side is under way: only cancelling leaves
    ViewController *below = selectionScreenBelow();
    if (!below)
        return false;
    // `below` was found through this navigation controller, so it is not null here. Popping to
    // that screen by pointer also takes away whatever lies above it.
    navigationController()->popToViewController(below, true);
    return true;
}

} // namespace NimbraPro
