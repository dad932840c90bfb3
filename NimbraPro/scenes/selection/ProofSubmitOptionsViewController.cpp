/*
 * Draws the screen where the user picks photo, upload or video as proof, and leaves the resulting
 * navigation to the view model. viewDidLoad builds the boxes, styles them, binds the view model's
 * outputs and only then starts it, so the outputs that hide boxes find their views in place. Those
 * outputs arrive in handle, which queues the change on the main queue. The three tap handlers
 * share the oneOfClicked flag, which prepareToAppear clears. Back, help and status go through the
 * hooks given to the frame in the constructor.
 */
#include "ProofSubmitOptionsViewController.h"

#include "SelectCountryViewController.h"
#include "SupportedDocumentsListViewController.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

namespace {

constexpr int optionHeight = 72;
constexpr int iconCircle = 44;
// The icon is centred in its circle with (44 - 24) / 2 = 10 to spare on each side.
constexpr int iconSide = 24;
constexpr int arrowSide = 16;

} // namespace

ProofSubmitOptionsViewController::ProofSubmitOptionsViewController(
    std::unique_ptr<ProofSubmitOptionsViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QLatin1String(ScreenId));

    ServiceScreenFrame::Hooks hooks;
    // Returns true only after popping. False reports that no selection screen lies below, so
    // nothing was popped here.
    hooks.goBack = [this] {
        if (!hasSelectionScreenBelow())
            return false;
        navigationController()->popViewController(true);
        return true;
    };
    // Uses the same test as goBack, so the screen counts as the first step exactly when back has
    // no selection screen to return to.
    hooks.isFirstStepOfService = [this] { return !hasSelectionScreenBelow(); };
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    // Needs this-> because the constructor parameter hides the member of the same name and has
    // already been moved from. The cast picks the delegate base of the view model, which the
    // screen goes on owning.
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this->viewModel.get()); };
    installFrame(QLatin1String(ScreenId), std::move(hooks));
}

ProofSubmitOptionsViewController::~ProofSubmitOptionsViewController() = default;

bool ProofSubmitOptionsViewController::hasSelectionScreenBelow() const
{
    // qobject_cast gives null for a null pointer as well as for another class, so having no
    // controller below needs no test of its own.
    ViewController *below = belowTopNonRootViewController(navigationController());
    return qobject_cast<SupportedDocumentsListViewController *>(below)
        || qobject_cast<SelectCountryViewController *>(below);
}

// Builds one option row: icon circle, title, arrow. The box is returned for the caller to place in
// the layout, while the inner parts come back through the reference parameters so that viewDidLoad
// can style them later. Texts, colours and corner radii are not set here.
QWidget *ProofSubmitOptionsViewController::buildOption(const QString &name, const QString &icon,
    QPointer<ImageView> &image, QPointer<QLabel> &label, QPointer<QWidget> &proceed, QPointer<ImageView> &arrow)
{
    auto *box = new QWidget(this);
    box->setObjectName(name);
    box->setFixedHeight(optionHeight);
    box->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);

    auto *inner = new QWidget(box);
    // The circle's name derives from the box's, so "cameraView" gives "cameraViewInner".
    inner->setObjectName(name + QStringLiteral("Inner"));
    inner->setFixedSize(iconCircle, iconCircle);
    auto *innerLayout = new QHBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    image = new ImageView(AppAssetsConfiguration::bundleImage(icon).at(QSizeF(iconSide, iconSide)), inner);
    image->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    image->setFixedSize(iconSide, iconSide);
    innerLayout->addWidget(image, 0, Qt::AlignCenter);
    // Collected so that viewDidLoad can round and colour the circles of all three options in one
    // loop.
    innerViews.append(inner);

    label = new QLabel(box);
    // Plain text stops Qt from guessing the format, so a phrase containing markup characters is
    // shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    proceed = new QWidget(box);
    auto *proceedLayout = new QHBoxLayout(proceed);
    proceedLayout->setContentsMargins(0, 0, 0, 0);
    arrow = new ImageView(
        AppAssetsConfiguration::bundleImage(QStringLiteral("retry_reason_arrow")).at(QSizeF(arrowSide, arrowSide)),
        proceed);
    arrow->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    arrow->setFixedSize(arrowSide, arrowSide);
    proceedLayout->addWidget(arrow);

    row->addWidget(inner);
    // The stretch of 1 gives the title the spare width, which keeps the arrow at the far edge
    // whatever the length of the text.
    row->addWidget(label, 1);
    row->addWidget(proceed);
    return box;
}

// Creates the widgets and their tap handling but no look or text. It must run before the rest of
// viewDidLoad, which uses the outlets without null checks.
void ProofSubmitOptionsViewController::buildViews()
{
    auto *root = new QVBoxLayout(this);
    // The top and bottom margins keep the content clear of the stepper and the footer, which are
    // placed outside this layout.
    root->setContentsMargins(20, safeAreaInsets().top() + StepperView::contentHeight + 24, 20,
        safeAreaInsets().bottom() + PoweredByNimbraProView::footerHeight + 24);
    root->setSpacing(16);

    topStackView = new StackView(StackView::Axis::Vertical, this);
    topStackView->setObjectName(QStringLiteral("topStackView"));
    howToSubmitProof = new QLabel(topStackView);
    howToSubmitProof->setObjectName(QStringLiteral("howToSubmitProof"));
    howToSubmitProof->setWordWrap(true);
    howToSubmitProof->setTextFormat(Qt::PlainText);
    topStackView->addArrangedSubview(howToSubmitProof);
    root->addWidget(topStackView);

    cameraView = buildOption(QStringLiteral("cameraView"), QStringLiteral("cameraIcon"), cameraImg, takeCameraLabel,
        cameraProceedView, cameraArrowImg);
    uploadView = buildOption(QStringLiteral("uploadView"), QStringLiteral("UploadCloudIcon"), uploadImg,
        uploadProofLabel, uploadProceedView, uploadArrowImg);
    recordView = buildOption(QStringLiteral("recordView"), QStringLiteral("recordVideoICon"), recordImg, recordVideoLbl,
        videoProceedView, recordArrowImg);
    // buildOption names only the box and its circle, so the other parts it hands back get their
    // names here.
    takeCameraLabel->setObjectName(QStringLiteral("takeCameraLabel"));
    uploadProofLabel->setObjectName(QStringLiteral("uploadProofLabel"));
    recordVideoLbl->setObjectName(QStringLiteral("recordVideoLbl"));
    cameraProceedView->setObjectName(QStringLiteral("cameraProceedView"));
    uploadProceedView->setObjectName(QStringLiteral("uploadProceedView"));
    videoProceedView->setObjectName(QStringLiteral("videoProceedView"));
    cameraImg->setObjectName(QStringLiteral("cameraImg"));
    uploadImg->setObjectName(QStringLiteral("uploadImg"));
    recordImg->setObjectName(QStringLiteral("recordImg"));
    cameraArrowImg->setObjectName(QStringLiteral("cameraArrowImg"));
    uploadArrowImg->setObjectName(QStringLiteral("uploadArrowImg"));
    recordArrowImg->setObjectName(QStringLiteral("recordArrowImg"));
    root->addWidget(cameraView);
    root->addWidget(uploadView);
    root->addWidget(recordView);
    // Takes up the height left over, so the boxes stay together at the top. A hidden box takes no
    // space in the layout, and the ones after it move up.
    root->addStretch(1);

    m_taps << new TapGestureRecognizer(cameraView, [this](GestureRecognizer &) { takePhotoBtnPressed(); });
    m_taps << new TapGestureRecognizer(uploadView, [this](GestureRecognizer &) { uploadFromGalleryBtnPressed(); });
    m_taps << new TapGestureRecognizer(recordView, [this](GestureRecognizer &) { recordVideoBtnPressed(); });
    // The boxes are plain widgets, so assistive tools learn that they act as buttons only from
    // this role.
    for (QWidget *option : { cameraView, uploadView, recordView })
        Accessibility::setRole(option, QAccessible::Button);
}

void ProofSubmitOptionsViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();

    // The look, in the order the screen has always been set up.
    for (const QPointer<QWidget> &inner : std::as_const(innerViews)) {
        // Half of the 44 side is a radius of 22, which turns the square into a circle.
        ViewLayer::of(inner)->setCornerRadius(iconCircle / 2.0);
        ViewLayer::of(inner)->setBackgroundColor(themeBackgroundColor.value_or(Qt::white));
    }
    for (QWidget *box : { cameraView.data(), uploadView.data(), recordView.data() }) {
        ViewLayer::of(box)->setBackgroundColor(themeLightColor.value_or(QColor(0xF1, 0xF6, 0xFB)));
        // appCornerRadius is read as a percentage of the box height and capped at 50. A value of
        // 20 gives 72 * 20 / 100 = 14.4, while 80 is cut to 50 and gives 36, half the height, for
        // fully rounded ends.
        ViewLayer::of(box)->setCornerRadius(optionHeight * std::min(appCornerRadius, 50.0) / 100.0);
    }
    setBackgroundColor(baseBackgroundColor.value_or(Qt::white));
    addPoweredByFooter(this, 55);
    // Without a configured icon colour the option icons keep the colours of their images. The
    // arrows below differ: they are tinted in every case, with a fallback colour.
    if (iconColor) {
        for (ImageView *icon : { cameraImg.data(), uploadImg.data(), recordImg.data() }) {
            icon->setTemplate(true);
            icon->setTintColor(*iconColor);
        }
    }
    for (ImageView *arrow : { cameraArrowImg.data(), uploadArrowImg.data(), recordArrowImg.data() }) {
        arrow->setTemplate(true);
        arrow->setTintColor(themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    }
    const QColor heading = primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
    for (QLabel *label :
        { takeCameraLabel.data(), uploadProofLabel.data(), recordVideoLbl.data(), howToSubmitProof.data() })
        setWindowTextColour(label, heading);
    howToSubmitProof->setText(phraseText(QStringLiteral("1144")));
    takeCameraLabel->setText(phraseText(QStringLiteral("1276")));
    uploadProofLabel->setText(phraseText(QStringLiteral("2102")));
    recordVideoLbl->setText(phraseText(QStringLiteral("1521")));
    howToSubmitProof->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    for (QLabel *label : { takeCameraLabel.data(), uploadProofLabel.data(), recordVideoLbl.data() })
        label->setFont(bundleFont(QStringLiteral("Exo-Medium"), 16));
    for (QLabel *label :
        { takeCameraLabel.data(), uploadProofLabel.data(), recordVideoLbl.data(), howToSubmitProof.data() })
        alignTextToLanguageDirection(label);
    // A right-to-left language points the arrows the other way.
    if (isRightToLeftLanguageSelected()) {
        // Flips the image horizontally only. The flip starts from the current image, so running it
        // a second time would turn the arrows back.
        for (ImageView *arrow : { cameraArrowImg.data(), uploadArrowImg.data(), recordArrowImg.data() })
            arrow->setImage(arrow->image().mirrored(true, false));
    }

    // The binding has to come before start, which emits the outputs that show or hide the three
    // boxes.
    bindSceneOutput(
        *viewModel, this, [](ProofSubmitOptionsViewController &screen, const ProofSubmitOptionsOutputValue &output) {
            screen.handle(output);
        });
    viewModel->start();
    m_frame->viewDidLoad();
    // Once on the navigation stack, the screen asks for consent like every service screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

// Maps each output to its box and applies the visibility in a queued call. The box and the flag
// are copied into that call, because the output is only borrowed for the length of this method.
void ProofSubmitOptionsViewController::handle(const ProofSubmitOptionsOutputValue &output)
{
    QPointer<QWidget> view;
    bool hidden = false;
    if (const auto *camera = std::get_if<ProofSubmitOptionsOutput::ImageCaptureView>(&output)) {
        view = cameraView;
        hidden = camera->hidden;
    } else if (const auto *upload = std::get_if<ProofSubmitOptionsOutput::UploadFileView>(&output)) {
        view = uploadView;
        hidden = upload->hidden;
    } else if (const auto *record = std::get_if<ProofSubmitOptionsOutput::VideoRecordView>(&output)) {
        view = recordView;
        hidden = record->hidden;
    }
    MainQueue::async(this, [view, hidden] {
        // The QPointer becomes null if the box is destroyed before the queued call runs.
        if (view)
            view->setHidden(hidden);
    });
}

// The flag is set before the view model is called, so a second tap on this or another option while
// the next scene is opening cannot push a second scene. The other two handlers follow the same
// order.
void ProofSubmitOptionsViewController::takePhotoBtnPressed()
{
    if (oneOfClicked)
        return;
    oneOfClicked = true;
    viewModel->takePhoto();
}

void ProofSubmitOptionsViewController::uploadFromGalleryBtnPressed()
{
    if (oneOfClicked)
        return;
    oneOfClicked = true;
    viewModel->uploadProof();
}

void ProofSubmitOptionsViewController::recordVideoBtnPressed()
{
    if (oneOfClicked)
        return;
    oneOfClicked = true;
    viewModel->recordVideo();
}

void ProofSubmitOptionsViewController::prepareToAppear()
{
    // Lets the user choose again, for example after coming back from the capture or upload scene.
    oneOfClicked = false;
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("ProofSubmitOption Screen"));
}

} // namespace NimbraPro
