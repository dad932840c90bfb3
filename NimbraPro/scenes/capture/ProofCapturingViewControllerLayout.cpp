// The capture screen's views and their look: instruction text per service and language, the
// footer, the auto-capturing indicator, the countdown label and the back-side hint.

#include "CaptureOverlayView.h"
#include "ProofCapturingViewController.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/BracketsBorderView.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/ControlNames.h"
#include "NimbraPro/uikit/KitImages.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

namespace NimbraPro {

namespace {

// These heights are stacked by layoutViews from both ends of the screen: the bar and then the
// instructions go down from the top inset, the buttons go up from the bottom inset.
// InstructionsHeight also sizes the two labels inside the instructions view, so they follow when
// it changes.
constexpr int TopBarHeight = 50;
constexpr int ButtonsHeight = 90;
constexpr int InstructionsHeight = 84;

// The picture wins when the kit has one; otherwise the fallback text is set, so a missing image
// still leaves something to see and press. Callers that pass an empty fallback supply the content
// themselves, such as the separate arrow label over the back button.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &imageName, const QString &fallback)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    const QImage image = kitImage(imageName);
    if (image.isNull())
        button->setText(fallback);
    else
        button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Right to left the bar's controls swap ends, as the rest of the kit's layouts do.
void mirrorInBar(std::initializer_list<QWidget *> views, int width)
{
    for (QWidget *view : views)
        view->move(width - view->x() - view->width(), view->y());
}

// Help is as wide as its title (longer in some languages); the instructions button stays beside it.
void placeHelpButtons(QPushButton *help, QPushButton *instructions, int width, bool rightToLeft)
{
    const int helpWidth = std::max(52, help->fontMetrics().horizontalAdvance(help->text()) + 8);
    help->setGeometry(width - 4 - helpWidth, 5, helpWidth, 40);
    instructions->setGeometry(help->x() - 40, 5, 40, 40);
    if (rightToLeft)
        mirrorInBar({ help, instructions }, width);
}

// Decides two things below: whether the instructions lie directly over the camera or on a white
// card, and whether the back-side hint is placed by the captured rectangle.
bool isIdentityKind(DocumentType type)
{
    return type == DocumentType::idCard || type == DocumentType::passport || type == DocumentType::drivingLicense
        || type == DocumentType::creditOrDebitCard;
}

// With no language selected the layout stays left to right.
bool rightToLeft()
{
    return selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
}

// Lowercased so that callers can compare with a plain "ar"; with no language selected the answer
// is "en".
QString languageIso()
{
    return selectedLanguage ? selectedLanguage->isoCode.toLower() : QStringLiteral("en");
}

QColor whiteText()
{
    return plainWhiteColor.value_or(QColor(Qt::white));
}

} // namespace

// Creates the whole view tree once, with the geometry left to layoutViews at the end, which
// touches nearly all of these members and so must come after them. Phrases, bundle fonts and
// accessible names come later from setupCaptureScreenUI, which expects these views to exist.
void ProofCapturingViewController::buildViews()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    // Siblings stack in the order they are created, so the camera picture lies at the bottom, the
    // overlay above it and the controls above both.
    cameraLayerView = new CameraPreviewView(this);
    cameraLayerView->setObjectName(QStringLiteral("cameraLayeView"));
    cameraOverlayView = new CaptureOverlayView(this);
    cameraOverlayView->setObjectName(QStringLiteral("cameraOverlayView"));

    backButtonTopView = new QWidget(this);
    backButtonTopView->setObjectName(QStringLiteral("backButtonTopView"));
    backButton = makeButton(backButtonTopView, QStringLiteral("backButton"), QString(), QString());
    backButtonImage = new QLabel(backButtonTopView);
    backButtonImage->setObjectName(QStringLiteral("backButtonImage"));
    // White: the arrow sits on the camera's black surround, where the dark artwork vanishes.
    QImage chevron = kitImage(QStringLiteral("backChevron"));
    if (!chevron.isNull()) {
        // The format needs an alpha channel, because the recolouring below works from the alpha of
        // the artwork.
        chevron = chevron.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&chevron);
        // SourceIn keeps the alpha of the arrow and replaces its colour, so the white fill lands
        // on the drawn shape alone and the smooth edges survive. With the default mode the fill
        // would give a solid white square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(chevron.rect(), Qt::white);
        painter.end();
        backButtonImage->setPixmap(QPixmap::fromImage(chevron));
    } else {
        backButtonImage->setText(QStringLiteral("‹"));
    }
    // The arrow label is created after the back button and lies over it, so without this attribute
    // it would take the presses on the middle of the button.
    backButtonImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    instructionsButton = makeButton(
        backButtonTopView, QStringLiteral("instructionsButton"), QStringLiteral("hint"), QStringLiteral("?"));
    instructionsButton->setIconSize(QSize(22, 22));
    feedBackIcon = makeButton(backButtonTopView, QStringLiteral("feedBackIcon"), QString(), QString());
    for (QPushButton *button : { backButton.data(), instructionsButton.data(), feedBackIcon.data() }) {
        QPalette buttonPalette = button->palette();
        buttonPalette.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(buttonPalette);
    }

    instructionsTopView = new QWidget(this);
    instructionsTopView->setObjectName(QStringLiteral("instructionsTopView"));
    instructionsTopView->setAutoFillBackground(true);
    documentInstructionLabel = new QLabel(instructionsTopView);
    documentInstructionLabel->setObjectName(QStringLiteral("documentInstructionLabel"));
    documentInstructionLabel->setWordWrap(true);
    documentInstructionLabel->setAlignment(Qt::AlignCenter);
    documentInstructionLabel->setTextFormat(Qt::RichText);
    demoAppDocTypesLabel = new QLabel(instructionsTopView);
    demoAppDocTypesLabel->setObjectName(QStringLiteral("demoAppDocTypesLabel"));

    autoCaptureCountdownLabel = new QLabel(this);
    autoCaptureCountdownLabel->setObjectName(QStringLiteral("autoCaptureCountdownLabel"));
    autoCaptureCountdownLabel->setAlignment(Qt::AlignCenter);
    autoCaptureCountdownLabel->hide();

    buttonsStackView = new QWidget(this);
    buttonsStackView->setObjectName(QStringLiteral("buttonsStachView"));
    captureButton = makeButton(
        buttonsStackView, QStringLiteral("capturButton"), QStringLiteral("cameraIcon"), QStringLiteral("●"));
    recordVideoButton = makeButton(
        buttonsStackView, QStringLiteral("recordVideoButton"), QStringLiteral("recordVideoICon"), QStringLiteral("●"));
    pauseRecording = makeButton(buttonsStackView, QStringLiteral("pauseRecording"), QString(), QStringLiteral("■"));
    flashButton = makeButton(
        buttonsStackView, QStringLiteral("flashButton"), QStringLiteral("flashDisable"), QStringLiteral("⚡"));
    // layoutViews gives these three buttons the same rectangle, so they start hidden and should be
    // shown one at a time; otherwise the one on top covers the others.
    captureButton->hide();
    recordVideoButton->hide();
    pauseRecording->hide();
    connect(captureButton, &QPushButton::clicked, this, [this] { capturePhoto(); });
    connect(recordVideoButton, &QPushButton::clicked, this, [this] { startRecording(); });
    // A press stops the recording just while counterForVideo is 1, 2 or 3; at 0 or from 4 upwards
    // it does nothing.
    connect(pauseRecording, &QPushButton::clicked, this, [this] {
        if (counterForVideo >= 1 && counterForVideo <= 3)
            stopRecording();
    });
    connect(flashButton, &QPushButton::clicked, this, [this] { toggleTorch(); });
    connect(feedBackIcon, &QPushButton::clicked, this, [this] { presentFeedbackScreen(); });
    connect(instructionsButton, &QPushButton::clicked, this, [this] { presentCameraInstructions(); });
    // The flag is raised before handleBackAction runs, so a quick second press finds it set and
    // doesn't go back twice. The back swipe checks the same flag.
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (isUserClickOnAnyAction)
            return;
        isUserClickOnAnyAction = true;
        handleBackAction();
    });

    videoTimerTopView = new QWidget(this);
    videoTimerTopView->setObjectName(QStringLiteral("videoTimerTopView"));
    QPalette timerPalette = videoTimerTopView->palette();
    timerPalette.setColor(QPalette::WindowText, Qt::white);
    videoTimerTopView->setPalette(timerPalette);
    // The red comes from the view's layer, while the palette above carries just the white text
    // colour, which the timer label inherits from its parent.
    ViewLayer::of(videoTimerTopView)->setBackgroundColor(Qt::red);
    videoTimerLabel = new QLabel(videoTimerTopView);
    videoTimerLabel->setObjectName(QStringLiteral("videoTimerLabel"));
    videoTimerLabel->setAlignment(Qt::AlignCenter);
    videoTimerTopView->hide();

    poweredByView = new QWidget(this);
    poweredByView->setObjectName(QStringLiteral("poweredByView"));
    poweredByLabel = new QLabel(poweredByView);
    poweredByLabel->setObjectName(QStringLiteral("poweredByLabel"));
    poweredByLabel->setAlignment(Qt::AlignCenter);
    // Under the camera the strip lies on black: the text is white to be read there.
    QPalette poweredByPalette = poweredByLabel->palette();
    poweredByPalette.setColor(QPalette::WindowText, Qt::white);
    poweredByLabel->setPalette(poweredByPalette);
    // The maker's wordmark beside the text, white on the black surround.
    poweredByLogo = new ImageView(logoWhiteImage.value_or(QImage()), poweredByView);
    poweredByLogo->setObjectName(QStringLiteral("poweredByLogo"));
    poweredByLogo->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    poweredByView->hide();

    autoCapturingView = new QWidget(this);
    autoCapturingView->setObjectName(QStringLiteral("autoCapturingView"));
    labelAutoCapturing = new QLabel(autoCapturingView);
    labelAutoCapturing->setObjectName(QStringLiteral("labelAutoCapturing"));
    labelAutoCapturing->setAlignment(Qt::AlignCenter);
    autoCapturingView->hide();

    layoutViews();
}

// Places everything from the current size, or from the device profile where a dimension is still
// zero. Each position is computed left to right first and mirrored afterwards, so the method can
// run again without the controls swapping back.
void ProofCapturingViewController::layoutViews()
{
    const DeviceProfile &profile = DeviceProfile::current();
    const int w = width() > 0 ? width() : profile.width;
    const int h = height() > 0 ? height() : profile.height;
    resize(w, h);
    cameraLayerView->setGeometry(0, 0, w, h);
    cameraOverlayView->setGeometry(0, 0, w, h);
    backButtonTopView->setGeometry(0, profile.topInset, w, TopBarHeight);
    backButton->setGeometry(8, 5, 40, 40);
    // Centred in the back button: 8 pixels in from each side of the 40 pixel square leaves the 24
    // pixel arrow.
    backButtonImage->setGeometry(16, 13, 24, 24);
    if (rightToLeft())
        mirrorInBar({ backButton, backButtonImage }, w);
    placeHelpButtons(feedBackIcon, instructionsButton, w, rightToLeft());
    // QRect's bottom() is the last row inside the rectangle, not the one after it. With a top
    // inset of 47 the bar covers rows 47 to 96, so the instructions start at 102 and five rows
    // stay free between them.
    instructionsTopView->setGeometry(16, backButtonTopView->geometry().bottom() + 6, w - 32, InstructionsHeight);
    // The parent is w - 32 wide, and a margin of 8 on either side leaves w - 48.
    documentInstructionLabel->setGeometry(8, 4, w - 48, InstructionsHeight - 8);
    demoAppDocTypesLabel->setGeometry(8, InstructionsHeight - 20, w - 48, 16);
    autoCaptureCountdownLabel->setGeometry(0, h / 2 - 30, w, 60);
    // The 24 leaves room for the powered-by strip, 20 high, and a gap of 4. On a screen 844 high
    // with a bottom inset of 34, the buttons cover 696 to 786 and the strip starts at 790.
    buttonsStackView->setGeometry(0, h - profile.bottomInset - ButtonsHeight - 24, w, ButtonsHeight);
    for (QPushButton *button : { captureButton.data(), recordVideoButton.data(), pauseRecording.data() })
        button->setGeometry(w / 2 - 35, 10, 70, 70);
    flashButton->setGeometry(w - 80, 20, 50, 50);
    if (rightToLeft())
        mirrorInBar({ flashButton }, w);
    // This starts one pixel above the instructions view and overlaps its top, so the timer has to
    // be raised after the instructions in the list below.
    videoTimerTopView->setGeometry(w / 2 - 45, profile.topInset + TopBarHeight + 4, 90, 28);
    videoTimerLabel->setGeometry(0, 0, 90, 28);
    poweredByView->setGeometry(0, h - profile.bottomInset - 20, w, 20);
    placePoweredBy(w);
    // Each raise puts a view above its siblings, so the list runs from lowest to highest and the
    // countdown ends on top. The camera and the overlay are left out on purpose of the order: they
    // must stay underneath.
    for (QWidget *view :
        std::initializer_list<QWidget *> { backButtonTopView.data(), instructionsTopView.data(),
            buttonsStackView.data(), videoTimerTopView.data(), poweredByView.data(), autoCaptureCountdownLabel.data() })
        view->raise();
}

// Centres text and logo as one group. With a width of 390 and a text 80 wide, the label takes 82,
// the total is 82 + 6 + 64 = 152 and the group starts at 119, with the logo at 207. Without a logo
// image the text is centred alone. Run it again after the text changes, as the width is measured
// from it.
void ProofCapturingViewController::placePoweredBy(int width)
{
    constexpr int logoWidth = 64;
    constexpr int spacing = 6;
    const bool logo = poweredByLogo && !poweredByLogo->image().isNull();
    const int textWidth = poweredByLabel->fontMetrics().horizontalAdvance(poweredByLabel->text()) + 2;
    const int total = textWidth + (logo ? spacing + logoWidth : 0);
    const int start = (width - total) / 2;
    poweredByLabel->setGeometry(start, 0, textWidth, 20);
    if (poweredByLogo) {
        poweredByLogo->setGeometry(start + textWidth + spacing, 0, logoWidth, 20);
        poweredByLogo->setVisible(logo);
    }
    // Mirroring swaps the two within the group but keeps the group centred: in the example the
    // logo moves to 119 and the label to 189.
    if (rightToLeft())
        mirrorInBar({ poweredByLabel, poweredByLogo }, width);
}

// Fills the views from buildViews with text, fonts, colours and names. The background must be set
// up before the instruction text, because setInstructionText reads the label's colour from the
// palette and writes it into the rich text, where a later palette change would have no effect.
void ProofCapturingViewController::setupCaptureScreenUI()
{
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    setupAutoCapturingIndicator();
    backSwipe = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Direction::Right, [this](GestureRecognizer &) {
        // The swipe is ignored once a back press is under way, and also early in a recording,
        // while the record timer exists and counterForVideo is below 2.
        if (isUserClickOnAnyAction || (videoRecordTimer && counterForVideo < 2))
            return;
        handleBackAction();
    });
    demoAppDocTypesLabel->hide();
    if (rightToLeft()) {
        backButtonImage->setProperty("rotation", 180.0);
        // The pixmap itself is turned, so a second run of this method would point the arrow the
        // first way again.
        if (!backButtonImage->pixmap().isNull())
            backButtonImage->setPixmap(backButtonImage->pixmap().transformed(QTransform().rotate(180)));
    }
    setupInstructionBackground();
    positionInstructionLabels();
    setInstructionText();
    // Delayed by a second, since the label is placed by the capture frame. If there is still no
    // frame then, this call leaves the label where layoutViews put it.
    MainQueue::asyncAfter(1.0, this, [this] { layoutCountdownLabel(); });
    poweredByLabel->setText(QCoreApplication::translate("Nimbra", "© Powered By"));
    // layoutViews measured the label while it was still empty, so the strip has to be centred
    // again now that the text is known. The help buttons are placed again further down for the
    // same reason.
    placePoweredBy(width() > 0 ? width() : DeviceProfile::current().width);
    feedBackIcon->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));
    feedBackIcon->setText(phraseText(QStringLiteral("3680")));
    // The buttons that show a picture are named by what they do.
    backButton->setAccessibleName(ControlNames::back());
    instructionsButton->setAccessibleName(phraseText(QStringLiteral("3767")));
    captureButton->setAccessibleName(phraseText(QStringLiteral("1276")));
    recordVideoButton->setAccessibleName(phraseText(QStringLiteral("1521")));
    pauseRecording->setAccessibleName(ControlNames::stop());
    flashButton->setAccessibleName(ControlNames::flash());
    placeHelpButtons(
        feedBackIcon, instructionsButton, width() > 0 ? width() : DeviceProfile::current().width, rightToLeft());
}

namespace {

// The text with the first occurrence of `part` in `partFont`, the rest in `font`, as rich text.
QString highlighted(const QString &text, const QString &part, const QFont &font, const QFont &partFont,
    const QColor &color, const std::optional<QColor> &partColor)
{
    const auto span = [](const QString &piece, const QFont &pieceFont, const QColor &pieceColor) {
        // The bundle's fonts are sized in pixels; a point size is -1 then.
        const QString size = pieceFont.pointSizeF() > 0 ? QStringLiteral("%1pt").arg(pieceFont.pointSizeF())
                                                        : QStringLiteral("%1px").arg(pieceFont.pixelSize());
        // Escaping comes before the line breaks are turned into tags, or the tags would be escaped
        // too and show as text. The piece goes in with the last arg call, so a "%1" inside it is
        // not taken for a placeholder.
        return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2; font-weight:%3; color:%4\">%5</span>")
            .arg(pieceFont.family(), size)
            .arg(pieceFont.weight())
            .arg(pieceColor.name(), piece.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    };
    // indexOf finds an empty string at 0, so an empty part is ruled out first.
    const qsizetype at = part.isEmpty() ? -1 : text.indexOf(part);
    if (at < 0)
        return span(text, font, color);
    return span(text.left(at), font, color) + span(part, partFont, partColor.value_or(color))
        + span(text.mid(at + part.size()), font, color);
}

} // namespace

// Chooses the text by the current service, and does nothing while no service or label is there.
// The text format is set together with the text, because the label is reused and might otherwise
// read a plain text as markup or show tags as text.
void ProofCapturingViewController::setInstructionText()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service || !service->service || !documentInstructionLabel)
        return;
    QLabel *label = documentInstructionLabel;
    const QColor ownColor = label->palette().color(QPalette::WindowText);
    switch (*service->service) {
    case ServiceType::face:
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 18));
        label->setTextFormat(Qt::PlainText);
        label->setText(m_viewModel->instructionText());
        break;
    case ServiceType::document:
    case ServiceType::documentTwo: {
        // The client's Arabic interface has two fixed sentences, chosen by whether the back side
        // is being captured; they take precedence over the view model's text.
        if (isClientUIEnabled && languageIso() == QLatin1String("ar")) {
            label->setTextFormat(Qt::PlainText);
            label->setText(m_viewModel->backProofStart ? QStringLiteral("قم بعرض الجانب الخلفي للهوية")
                                                       : QStringLiteral("اعرض الجهة الامامية من الهوية الاردنية"));
            break;
        }
        const QString text = m_viewModel->instructionText();
        // The first of these phrases that occurs in the instruction is set in bold, so their order
        // matters when a text contains more than one. Empty phrases are skipped, as contains() is
        // true for an empty string.
        for (const char *id : { "1110", "1111", "3264", "3568" }) {
            const QString phrase = phraseText(QLatin1String(id));
            if (phrase.isEmpty() || !text.contains(phrase))
                continue;
            label->setTextFormat(Qt::RichText);
            label->setText(highlighted(text, phrase, bundleFont(QStringLiteral("Exo-Regular"), 18),
                bundleFont(QStringLiteral("Exo-Bold"), 18), whiteText(), std::nullopt));
            // The label's own text is now HTML, so the readable sentence is kept beside it in this
            // property.
            label->setProperty("plainInstruction", text);
            break;
        }
        break;
    }
    case ServiceType::consent: {
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 18));
        const QString text = m_viewModel->instructionText();
        const QString data
            = service->rawDataObject.value_or(QVariantMap()).value(QStringLiteral("data_to_show")).toString();
        // The highlighted part is the phrase, one space and the data, and it must occur in the
        // instruction exactly like that to be picked out. If it doesn't, the whole text is shown
        // in the label's own colour.
        const QString part = phraseText(QStringLiteral("3061")) + QLatin1Char(' ') + data;
        label->setTextFormat(Qt::RichText);
        label->setText(
            highlighted(text, text.contains(part) ? part : QString(), bundleFont(QStringLiteral("Exo-Regular"), 18),
                bundleFont(QStringLiteral("Exo-Medium"), 16), ownColor, captureAccentColor.value_or(QColor(Qt::blue))));
        label->setProperty("plainInstruction", text);
        break;
    }
    case ServiceType::address:
        label->setTextFormat(Qt::PlainText);
        label->setText(m_viewModel->addressInstructionText());
        break;
    default:
        break;
    }
    layoutIfNeeded();
}

// Documents of the identity kinds get white text straight over the camera, the others dark text on
// a card. The label's colour is set in both branches, as setInstructionText picks it up for the
// consent text.
void ProofCapturingViewController::setupInstructionBackground()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    QPalette palette = instructionsTopView->palette();
    if (service && isIdentityKind(service->verificationDocType)) {
        palette.setColor(QPalette::Window, Qt::transparent);
        instructionsTopView->setPalette(palette);
        // A layer that already exists may still hold a card colour and is cleared; where there is
        // none, nothing has to be made transparent.
        if (ViewLayer *layer = ViewLayer::existing(instructionsTopView))
            layer->setBackgroundColor(Qt::transparent);
        QPalette labelPalette = documentInstructionLabel->palette();
        labelPalette.setColor(QPalette::WindowText, whiteText());
        documentInstructionLabel->setPalette(labelPalette);
        return;
    }
    // A rounded white card: the layer paints it, the square palette fill would hide the corners.
    instructionsTopView->setAutoFillBackground(false);
    ViewLayer::of(instructionsTopView)->setBackgroundColor(Qt::white);
    ViewLayer::of(instructionsTopView)->setCornerRadius(10);
    QPalette labelPalette = documentInstructionLabel->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(QStringLiteral("#0D1428")));
    documentInstructionLabel->setPalette(labelPalette);
}

// Sets look and size but neither position nor visibility. The corner radius of 14 is half the
// height of 28, which makes the ends round.
void ProofCapturingViewController::setupAutoCapturingIndicator()
{
    QPalette palette = autoCapturingView->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    autoCapturingView->setPalette(palette);
    ViewLayer::of(autoCapturingView)->setBackgroundColor(QColor(QStringLiteral("#539FF9")));
    ViewLayer::of(autoCapturingView)->setCornerRadius(14);
    const QFont font = bundleFont(QStringLiteral("Exo-Medium"), 14);
    labelAutoCapturing->setFont(font);
    labelAutoCapturing->setText(phraseText(QStringLiteral("3900")));
    // The extra 50 is for the rounded ends and for the space and up to three dots that
    // startAutoCapturingDots appends, so the view need not be resized while they change. A phrase
    // 110 wide gives 160.
    const int width = int(QFontMetricsF(font).horizontalAdvance(phraseText(QStringLiteral("3900")))) + 50;
    autoCapturingView->resize(width, 28);
    labelAutoCapturing->setGeometry(0, 0, width, 28);
}

// Shows one, two, three and then no dots, a new state each half second, so the cycle lasts two
// seconds. The old timer is stopped first; otherwise a second start would leave two timers
// advancing the same count. The weak pointer lets a late tick pass harmlessly once the controller
// is gone.
void ProofCapturingViewController::startAutoCapturingDots()
{
    stopTimer(dotTimer);
    dotCount = 0;
    QPointer<ProofCapturingViewController> self = this;
    dotTimer = Timer::scheduled(0.5, true, [self](Timer &) {
        if (!self || !self->labelAutoCapturing)
            return;
        self->dotCount = (self->dotCount + 1) % 4;
        self->labelAutoCapturing->setText(
            phraseText(QStringLiteral("3900")) + QLatin1Char(' ') + QString(self->dotCount, QLatin1Char('.')));
    });
}

// Puts the label's top 75 above the middle of the capture frame: with the middle at 400 it starts
// at 325 and, at its first height of 60, ends at 385. It keeps x at 0 because the label spans the
// screen and centres its own text.
void ProofCapturingViewController::layoutCountdownLabel()
{
    const std::optional<QRectF> window = captureFrameRect();
    if (!window || !autoCaptureCountdownLabel)
        return;
    autoCaptureCountdownLabel->setFont(bundleFont(QStringLiteral("Exo-Bold"), 40));
    QPalette palette = autoCaptureCountdownLabel->palette();
    palette.setColor(QPalette::WindowText, whiteText());
    autoCaptureCountdownLabel->setPalette(palette);
    autoCaptureCountdownLabel->setAlignment(Qt::AlignCenter);
    autoCaptureCountdownLabel->move(0, int(window->center().y() - 75));
}

// Switches between a pill fitted to the text and a full-width label with no background. Set font
// and text before turning it on, and call it again when the text changes, as the pill is measured
// from them: at a width of 390, a number 30 wide gives a pill of 70 starting at 160. Turning it
// off keeps the label's y and height.
void ProofCapturingViewController::setCountdownBackdrop(bool on)
{
    QLabel *label = autoCaptureCountdownLabel;
    if (!label)
        return;
    ViewLayer *layer = ViewLayer::of(label);
    if (!on) {
        layer->setBackgroundColor(Qt::transparent);
        label->setGeometry(0, label->y(), width(), label->height());
        return;
    }
    // About 5:1 for white over the palest card the camera can show.
    layer->setBackgroundColor(QColor(13, 20, 40, 160));
    const QFontMetrics metrics(label->font());
    const int textWidth = metrics.horizontalAdvance(label->text()) + 40;
    const int textHeight = std::max(label->height(), metrics.height() + 12);
    label->setGeometry((width() - textWidth) / 2, label->y(), std::min(textWidth, width()), textHeight);
    // Half the height gives fully round ends, also when a tall font has made the label higher.
    layer->setCornerRadius(textHeight / 2.0);
}

// Borrows the countdown label for a prompt that grows for 1.5 seconds, stays for 2 and fades for
// 0.5, about four seconds in all. The font set here replaces the countdown's; layoutCountdownLabel
// sets that one again. The callbacks hold a weak pointer, since the label may be deleted in the
// meantime.
void ProofCapturingViewController::showOvalGrowthPrompt()
{
    QPointer<QLabel> label = autoCaptureCountdownLabel;
    if (!label)
        return;
    const QFont font = bundleFont(QStringLiteral("Exo-Bold"), 30);
    label->setFont(font);
    // Back to full width, so the prompt is centred on the screen and not squeezed into a pill made
    // for a short number.
    setCountdownBackdrop(false);
    label->setText(phraseText(QStringLiteral("3294")));
    label->show();
    label->raise();
    setViewAlpha(label, 0);
    // Grows from a tenth of its size while it fades in; the text is drawn at the size it has,
    // so it stays sharp.
    ViewAnimation::animate(
        1.5, 0, {}, label,
        [label, font](double progress) {
            if (!label)
                return;
            QFont scaled = font;
            // The size runs from 3 to 30 for a font of 30 pixels. The lower limit of 1 is there
            // because setPixelSize needs a value above zero.
            scaled.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * (0.1 + 0.9 * progress)))));
            label->setFont(scaled);
            setViewAlpha(label, progress);
        },
        [label](bool) {
            MainQueue::asyncAfter(2.0, label, [label] {
                ViewAnimation::animate(
                    0.5, 0, {}, label, [label](double progress) { setViewAlpha(label, 1 - progress); },
                    [label](bool) {
                        if (label)
                            label->hide();
                    });
            });
        });
}

// Replaces a hint already on screen by a new one that goes away by itself. The removal and the
// creation both go through the main queue, in that order, so the old view is taken out before the
// new one gets the same tag.
void ProofCapturingViewController::showBackSideHint()
{
    removeBackSideHint();
    QPointer<ProofCapturingViewController> self = this;
    flipImageTimer = Timer::scheduled(3.0, true, [self](Timer &) {
        if (!self)
            return;
        // The count starts at 1 and rises with each tick, so it is 4 after the third and the
        // fourth tick removes the hint: four ticks of 3 seconds, about 12 seconds.
        if (self->flipImageCounter > 3)
            self->removeBackSideHint();
        self->flipImageCounter += 1;
    });
    flipImageCounter = 1;
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    QPointF origin;
    if (service && isIdentityKind(service->verificationDocType) && capturedRect) {
        const QRectF r = ScreenDimension::notchAdjustedRect(*capturedRect);
        // With the offsets added below, the view starts at half the frame's width minus 120 and is
        // 280 wide. For a frame at x 20 and 350 wide that is 55 to 335, centred on the frame's
        // middle at 195. Vertically its centre lies 20 above that of the frame.
        origin = QPointF(r.width() * 0.5 - 180, r.center().y() - 150);
    } else {
        // Horizontally this comes out centred: half the width - 200 + 60 leaves 140, half of 280,
        // on either side of the middle.
        origin = QPointF(width() * 0.5 - 200, height() * 0.5 - 150);
    }
    MainQueue::async(this, [this, origin] {
        auto *hint = new ImageView(this);
        hint->setGeometry(QRectF(origin.x() + 60, origin.y() + 30, 280, 200).toRect());
        hint->setContentMode(ImageView::ContentMode::ScaleAspectFill);
        const ImageTools::GifAnimation flip = ImageTools::loadGif(QLatin1String(BackSideHintResource));
        if (!flip.isEmpty())
            hint->setImage(flip.frames.first().image);
        // An earlier queued call may have started a frame timer after the last stop, so it is
        // stopped here before the member is overwritten.
        stopTimer(flipFrameTimer);
        if (flip.frames.size() > 1) {
            // One tick is the shortest pause; a frame with a longer pause holds for more ticks.
            int tickMs = 1000;
            for (const ImageTools::GifFrame &frame : flip.frames)
                tickMs = std::min(tickMs, std::max(frame.delayMs, 20));
            QPointer<ImageView> view = hint;
            // Shared state, so the position carries over from one tick to the next.
            auto position = std::make_shared<std::pair<int, int>>(0, 0); // frame, ticks shown
            flipFrameTimer
                = Timer::scheduled(tickMs / 1000.0, true, [view, position, tickMs, frames = flip.frames](Timer &timer) {
                      // removeBackSideHint may run before this queued block does, and its stop
                      // then comes too early for this timer. The timer therefore ends itself once
                      // the view is gone.
                      if (!view) {
                          timer.invalidate();
                          return;
                      }
                      auto &[frame, ticks] = *position;
                      // A frame is held until its ticks cover its delay, which rounds up to whole
                      // ticks. With delays of 100 and 250 the tick is 100: the first frame lasts
                      // one tick, the second three, so 300 ms.
                      if (++ticks * tickMs < frames.at(frame).delayMs)
                          return;
                      ticks = 0;
                      frame = (frame + 1) % int(frames.size());
                      view->setImage(frames.at(frame).image);
                  });
        }
        // The tag is how removeBackSideHint finds the view, so both places must use the same
        // number.
        setViewTag(hint, 221);
        NimbraPro::setAccessibilityIdentifier(hint, QStringLiteral("backSideFlipImage"));
        hint->show();
        hint->raise();
        flipImageView = hint;
    });
}

// The view is removed through the queue, but the timers are stopped at once. showBackSideHint
// depends on this: it calls here first and then starts its own timer, which a queued stop would
// end again. With no hint on screen the search finds nothing and the call does no harm.
void ProofCapturingViewController::removeBackSideHint()
{
    MainQueue::async(this, [this] {
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (viewTag(child) == 221) {
                // deleteLater leaves the view among the children until the event loop gets to it;
                // without its tag, another removal before then can't pick it instead of a newer
                // hint.
                setViewTag(child, 0);
                child->hide();
                child->deleteLater();
                break;
            }
        }
    });
    stopTimer(flipImageTimer);
    stopTimer(flipFrameTimer);
    flipImageCounter = 0;
}

} // namespace NimbraPro
