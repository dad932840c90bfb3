/*
 * Shows the camera instructions as a bottom sheet over a darkened backdrop. All four panels are
 * built hidden at load; the current service then decides which title, grabber and pan gesture are
 * set up, and the view model's output decides which panel is shown and filled. Those two choices
 * are made separately and must land on the same panel. Views have to exist before setUp runs, and
 * the output has to be bound before the view model is asked for instructions. The sheet closes by
 * a drag, a downward swipe or the view model's dismissSelf output, and appearing and disappearing
 * swap the shared screen id and open time used around the screen log.
 */
#include "CameraInstructionViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/PanGestureRecognizer.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>
#include <cmath>

namespace NimbraPro {

namespace {

QString phrase(const char *id)
{
    return phraseText(QString::fromLatin1(id));
}

// What the instructions are for, then the word for instructions, in the language's order.
QString titled(const QString &subject, const QString &instructions)
{
    // Both values go in with one arg call, so a percent marker that happens to be inside the
    // subject is not replaced by the second value.
    return QCoreApplication::translate("Nimbra", "%1 %2",
        "camera instructions' title: %1 what they are for (the document, the selfie), %2 the word for instructions")
        .arg(subject, instructions);
}

QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

ImageView *makeImage(QWidget *parent, const char *name)
{
    auto *image = new ImageView(parent);
    image->setObjectName(QLatin1String(name));
    image->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    // The box is fixed and the picture is fitted inside it with its proportions kept: a 96 by 48
    // picture is drawn 48 by 24.
    image->setFixedSize(48, 48);
    return image;
}

QWidget *makeView(QWidget *parent, const char *name)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QLatin1String(name));
    return view;
}

// Chooses between the two address panels. setTitleAndGestures and handleOutput both ask it, which
// keeps the title and gesture on the panel that is shown.
bool isIdentityDocument(DocumentType type)
{
    return type == DocumentType::idCard || type == DocumentType::passport || type == DocumentType::drivingLicense;
}

// May be null when no service is running, so callers test the result before reading the document
// type or the service type from it.
ServiceModelPtr currentService()
{
    return ServicesConfiguration::shared().currentService;
}

// A panel: grabber and swipe area at the top, title, then a row (picture, line) per entry and
// an optional warning box and extra lines.
struct PanelParts
{
    QWidget *panel;
    QVBoxLayout *layout;
};

// Creates the parts common to the four panels. The swipe area, grabber and title are handed back
// through the reference parameters, which are the controller's own members; the panel and its
// layout come back as the result for the caller to fill.
PanelParts makePanel(QWidget *parent, const char *name, QPointer<QWidget> &swipeArea, QPointer<QWidget> &grabber,
    QPointer<QLabel> &title, const char *swipeName, const char *grabberName, const char *titleName)
{
    QWidget *panel = makeView(parent, name);
    // Panels start hidden, and shownPanel relies on this: it takes the first panel that is not
    // hidden as the one in use.
    panel->hide();
    auto *layout = new QVBoxLayout(panel);
    // The top margin is zero because the swipe area itself forms the top 24 pixels of the card.
    layout->setContentsMargins(20, 0, 20, 30);
    layout->setSpacing(12);
    swipeArea = makeView(panel, swipeName);
    swipeArea->setFixedHeight(24);
    grabber = makeView(swipeArea, grabberName);
    // The grabber is in no layout, so it is placed by hand: 10 pixels from the top and 5 high in
    // an area of 24. The x of 0 is provisional, since placePanels centres it.
    grabber->setGeometry(0, 10, 40, 5);
    ViewLayer::of(grabber)->setBackgroundColor(QColor(200, 200, 200));
    layout->addWidget(swipeArea);
    title = makeLabel(panel, titleName);
    layout->addWidget(title);
    return { panel, layout };
}

// Without a picture the row holds just the line. The stretch of 1 gives the text all the width the
// picture leaves.
void addRow(QVBoxLayout *layout, QWidget *panel, ImageView *image, QLabel *line)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    if (image)
        row->addWidget(image, 0, Qt::AlignTop);
    row->addWidget(line, 1);
    layout->addLayout(row);
    Q_UNUSED(panel);
}

} // namespace

CameraInstructionViewController::CameraInstructionViewController(
    std::unique_ptr<CameraInstructionViewModel> viewModel, QWidget *parent)
    : ViewController(parent)
    , viewModel(std::move(viewModel))
{
    // Views are not created here but in viewDidLoad, so the view members are still null after
    // construction.
    setObjectName(QLatin1String(ScreenId));
}

CameraInstructionViewController::~CameraInstructionViewController() = default;

void CameraInstructionViewController::buildViews()
{
    // Created before the panels because later siblings are stacked on top in Qt, which keeps the
    // backdrop behind the cards. Its alpha of 0.83 times 255 is 211.65, rounded to 212.
    blurView = makeView(this, "blurrView");
    // No blur on the desktop: the backdrop darkens the capture screen at the same alpha.
    ViewLayer::of(blurView)->setBackgroundColor(QColor(0, 0, 0, int(std::lround(0.83 * 255))));

    // Document panel.
    {
        PanelParts parts = makePanel(this, "documentView", swipeDownView, gestureLineView, titleForInstructions,
            "swipeDownView", "gestureLineView", "titleForInstructions");
        documentView = parts.panel;
        // These arrays hold the addresses of the members, so the loop below assigns the members
        // themselves. Labels, pictures and both name lists share one index and must keep the same
        // order and length.
        QPointer<QLabel> *lines[] = { &docLabel1, &docLabel2, &docLabel3, &docLabel4, &docLabel5 };
        QPointer<ImageView> *images[]
            = { &doctInstImage1, &doctInstImage2, &doctInstImage3, &doctInstImage4, &doctInstImage5 };
        const char *lineNames[] = { "docLabel1", "docLabel2", "docLabel3", "docLabel4", "docLabel5" };
        const char *imageNames[]
            = { "doctInstImage1", "doctInstImage2", "doctInstImage3", "doctInstImage4", "doctInstImage5" };
        for (int i = 0; i < 5; ++i) {
            *lines[i] = makeLabel(documentView, lineNames[i]);
            *images[i] = makeImage(documentView, imageNames[i]);
            addRow(parts.layout, documentView, *images[i], *lines[i]);
        }
        docInstWarnView = makeView(documentView, "docInstWarnView");
        auto *warn = new QVBoxLayout(docInstWarnView);
        docInstWarnLabel = makeLabel(docInstWarnView, "docInstWarnLabel");
        warn->addWidget(docInstWarnLabel);
        parts.layout->addWidget(docInstWarnView);
        expiryPeriodLabel = makeLabel(documentView, "expiryPeriodLabel");
        // Set explicitly because setPeriodLine writes span markup with two colours into this
        // label.
        expiryPeriodLabel->setTextFormat(Qt::RichText);
        parts.layout->addWidget(expiryPeriodLabel);
    }
    // Common panel (face, consent).
    {
        PanelParts parts = makePanel(this, "commonInstructionView", commonSwipeDownView, commonGestureLineView,
            commonInstructionTopLabel, "commonSwipeDownView", "commonGestureLineView", "commonInstructionTopLabel");
        commonInstructionView = parts.panel;
        // Unlike the other panels, this one puts its three pictures side by side in a stack, with
        // the three lines of text below them instead of a row per picture.
        commonStack = new StackView(StackView::Axis::Horizontal, commonInstructionView);
        commonStack->setObjectName(QStringLiteral("commonStck"));
        QPointer<ImageView> *images[] = { &commonImage1, &commonImage2, &commonImage3 };
        const char *imageNames[] = { "commonImage1", "commonImage2", "commonImage3" };
        for (int i = 0; i < 3; ++i) {
            *images[i] = makeImage(commonStack, imageNames[i]);
            commonStack->addArrangedSubview(*images[i]);
        }
        parts.layout->addWidget(commonStack);
        QPointer<QLabel> *lines[] = { &commonLabel1, &commonLabel2, &commonLabel3 };
        const char *lineNames[] = { "commonLabel1", "commonLabel2", "commonLabel3" };
        for (int i = 0; i < 3; ++i) {
            *lines[i] = makeLabel(commonInstructionView, lineNames[i]);
            parts.layout->addWidget(*lines[i]);
        }
    }
    // Address panel (identity documents).
    {
        PanelParts parts = makePanel(this, "addressView", addressSwipeDownView, addressGestureLineView,
            addressInstructionTopLabel, "addressSwipeDownView", "addressGestureLineView", "addressInstructionTopLabel");
        addressView = parts.panel;
        // Four entries here against five on the document panel, so the loop bound differs and must
        // follow the arrays.
        QPointer<QLabel> *lines[] = { &addressLabel1, &addressLabel2, &addressLabel3, &addressLabel4 };
        QPointer<ImageView> *images[] = { &addressImage1, &addressImage2, &addressImage3, &addressImage4 };
        const char *lineNames[] = { "addressLabel1", "addressLabel2", "addressLabel3", "addressLabel4" };
        const char *imageNames[] = { "addressImage1", "addressImage2", "addressImage3", "addressImage4" };
        for (int i = 0; i < 4; ++i) {
            *lines[i] = makeLabel(addressView, lineNames[i]);
            *images[i] = makeImage(addressView, imageNames[i]);
            addRow(parts.layout, addressView, *images[i], *lines[i]);
        }
        addressInstWarnView = makeView(addressView, "addressInstWarnView");
        auto *warn = new QVBoxLayout(addressInstWarnView);
        addressInstWarnLabel = makeLabel(addressInstWarnView, "addressInstWarnLabel");
        warn->addWidget(addressInstWarnLabel);
        parts.layout->addWidget(addressInstWarnView);
        addressTextView = makeView(addressView, "addressTextView");
        auto *text = new QVBoxLayout(addressTextView);
        addressTextLabel = makeLabel(addressTextView, "addressTextLabel");
        text->addWidget(addressTextLabel);
        parts.layout->addWidget(addressTextView);
    }
    // Address panel (any other proof of address).
    {
        PanelParts parts = makePanel(this, "addressAnyView", addressAnySwipeDownView, addressAnyGestureLineView,
            addressAnyInstructionTopLabel, "addressAnySwipeDownView", "addressAnyGestureLineView",
            "addressAnyInstructionTopLabel");
        addressAnyView = parts.panel;
        // With two entries the rows are written out singly; handleOutput fills these same labels
        // and pictures by name.
        addressAnyLabel1 = makeLabel(addressAnyView, "addressAnyLabel1");
        addressAnyLabel2 = makeLabel(addressAnyView, "addressAnyLabel2");
        addressAnyImage1 = makeImage(addressAnyView, "addressAnyImage1");
        addressAnyImage2 = makeImage(addressAnyView, "addressAnyImage2");
        addRow(parts.layout, addressAnyView, addressAnyImage1, addressAnyLabel1);
        addRow(parts.layout, addressAnyView, addressAnyImage2, addressAnyLabel2);
        addressAnyInstWarnView = makeView(addressAnyView, "addressAnyInstWarnView");
        auto *warn = new QVBoxLayout(addressAnyInstWarnView);
        addressAnyInstWarnLabel = makeLabel(addressAnyInstWarnView, "addressAnyInstWarnLabel");
        warn->addWidget(addressAnyInstWarnLabel);
        parts.layout->addWidget(addressAnyInstWarnView);
        addressAnyTextView = makeView(addressAnyView, "addressAnyTextView");
        auto *text = new QVBoxLayout(addressAnyTextView);
        addressAnyTextLabel = makeLabel(addressAnyTextView, "addressAnyTextLabel");
        text->addWidget(addressAnyTextLabel);
        parts.layout->addWidget(addressAnyTextView);
    }

    // A downward swipe anywhere on the sheet closes it.
    swipeGesture = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Direction::Down,
        [this](GestureRecognizer &recognizer) { respondToSwipeGesture(recognizer); });
    // Gives the panels a first geometry while they are still hidden; it is repeated on show, on
    // resize and when the sheet appears.
    placePanels();
}

void CameraInstructionViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    buildViews();
    // Needs the views from buildViews, since it uses the labels and panels without null checks.
    setUp();
    // Bound before showInstructions is called, so an output sent during that call already finds
    // its handler.
    bindSceneOutput(*viewModel, this,
        [](CameraInstructionViewController &screen, CameraInstructionOutput output) { screen.handleOutput(output); });
    viewModel->showInstructions();
    viewModel->startAutoDismissTimer();
}

// Sets what does not depend on the output: warnings, fonts, colours, corners. The lines of each
// panel are filled later in handleOutput.
void CameraInstructionViewController::setUp()
{
    for (QLabel *label : { docInstWarnLabel.data(), addressInstWarnLabel.data(), addressAnyInstWarnLabel.data() })
        alignTextToLanguageDirection(label);
    addressTextView->hide();
    addressAnyTextView->hide();
    for (QWidget *box : { addressInstWarnView.data(), addressAnyInstWarnView.data(), docInstWarnView.data() })
        ViewLayer::of(box)->setCornerRadius(4);
    // One phrase serves the warning boxes of all three panels that have one; the common panel has
    // none.
    const QString warning = phrase("7618");
    for (QLabel *label : { docInstWarnLabel.data(), addressInstWarnLabel.data(), addressAnyInstWarnLabel.data() })
        label->setText(warning);
    const QString city = currentService() ? QCoreApplication::translate("Nimbra", "Los Angeles") : QString();
    addressTextLabel->setText(city);
    addressAnyTextLabel->setText(city);
    setPeriodLine();
    setWindowTextColour(titleForInstructions, primaryHeadingColor.value_or(QColor(Qt::black)));
    setTitleAndGestures();

    // Queued, so it runs after the current load step. Placement comes last, once colour and
    // corners are set on every panel.
    MainQueue::async(this, [this] {
        for (QWidget *panel :
            { documentView.data(), commonInstructionView.data(), addressView.data(), addressAnyView.data() }) {
            ViewLayer::of(panel)->setBackgroundColor(baseBackgroundColor.value_or(QColor(Qt::white)));
            roundCornersOnMain(panel, RectCorners(RectCorner::TopLeft) | RectCorner::TopRight, 15);
        }
        placePanels();
    });

    // The configured colours are optional; without one, lines fall back to gray, headings to black
    // and backgrounds to white.
    const QColor secondary = secondaryHeadingColor.value_or(QColor(Qt::gray));
    for (QLabel *label : { docLabel1.data(), docLabel2.data(), docLabel3.data(), docLabel4.data(), docLabel5.data(),
             commonLabel1.data(), commonLabel2.data(), commonLabel3.data(), addressLabel1.data(), addressLabel2.data(),
             addressLabel3.data(), addressLabel4.data(), addressAnyLabel1.data(), addressAnyLabel2.data() }) {
        setWindowTextColour(label, secondary);
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    }
    // One tenth of the sheet's width at this moment goes between the pictures: a width of 400
    // gives 40.
    commonStack->setSpacing(width() * 0.1);
    for (QLabel *label : { titleForInstructions.data(), commonInstructionTopLabel.data(),
             addressInstructionTopLabel.data(), addressAnyInstructionTopLabel.data() })
        label->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    for (QLabel *label : { docInstWarnLabel.data(), addressInstWarnLabel.data() })
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
    for (QLabel *label : { addressTextLabel.data(), addressAnyTextLabel.data(), expiryPeriodLabel.data() })
        label->setFont(bundleFont(QStringLiteral("Exo-Medium"), 12));
}

void CameraInstructionViewController::setPeriodLine()
{
    // Caption in the secondary colour, value in the primary one.
    const QString caption = phrase("3703") + QLatin1Char(':');
    const QString value = phrase("7616");
    const QColor secondary = secondaryHeadingColor.value_or(QColor(Qt::gray));
    const QColor primary = primaryHeadingColor.value_or(QColor(Qt::black));
    // Phrases are escaped so that a character such as < or & shows as text instead of being read
    // as markup. All four values go in with one arg call, so a percent marker inside a phrase
    // stays untouched.
    expiryPeriodLabel->setText(
        QStringLiteral("<span style=\"color:%1\">%2</span> <span style=\"color:%3\">%4</span>")
            .arg(secondary.name(), caption.toHtmlEscaped(), primary.name(), value.toHtmlEscaped()));
    alignTextToLanguageDirection(expiryPeriodLabel);
}

// Picks title label, title text, grabber, panel and swipe area as one set from the current
// service, then applies them. A new kind of service needs all five set together, or the gesture
// and the title end up on different panels.
void CameraInstructionViewController::setTitleAndGestures()
{
    const ServiceModelPtr service = currentService();
    // The ID card default has no effect on the choice below: without a service every is() test
    // fails and the common panel is used.
    const DocumentType kind = service ? service->verificationDocType : DocumentType::idCard;
    const QString instructions = phrase("3767");
    auto is = [&service](ServiceType type) { return service && service->service == type; };
    const bool isDocument = is(ServiceType::document) || is(ServiceType::documentTwo);
    const bool isAddress = is(ServiceType::address);
    const bool isFace = is(ServiceType::face);

    // Defaults for any service not matched below, and for no service: the common panel with the
    // title made from phrase 1547.
    QLabel *title = commonInstructionTopLabel;
    QString text = titled(phrase("1547"), instructions);
    QWidget *grabber = commonGestureLineView;
    QWidget *panel = commonInstructionView;
    QWidget *swipeArea = commonSwipeDownView;
    bool documentPictures = false;
    if (isDocument) {
        title = titleForInstructions;
        text = titled(viewModel->documentName(), instructions);
        grabber = gestureLineView;
        panel = documentView;
        swipeArea = swipeDownView;
        // The document panel's pictures depend on the kind of document and are set at the end of
        // this method; the other panels get theirs in handleOutput.
        documentPictures = true;
    } else if (isAddress && isIdentityDocument(kind)) {
        // Must be tested before the plain address branch, which would otherwise take identity
        // documents too.
        title = addressInstructionTopLabel;
        text = titled(viewModel->documentName(), instructions);
        grabber = addressGestureLineView;
        panel = addressView;
        swipeArea = addressSwipeDownView;
    } else if (isAddress) {
        title = addressAnyInstructionTopLabel;
        text = titled(phrase("12"), instructions);
        grabber = addressAnyGestureLineView;
        panel = addressAnyView;
        swipeArea = addressAnySwipeDownView;
    } else if (isFace) {
        // Only the title text changes, as the face instructions use the common panel already
        // chosen as the default.
        text = titled(phrase("3768"), instructions);
    }
    title->setText(text);
    title->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    setWindowTextColour(title, primaryHeadingColor.value_or(QColor(Qt::black)));

    // The step runs later, so the chosen widgets are captured as QPointers, which turn null if a
    // widget is deleted in the meantime.
    MainQueue::async(this,
        [this, grabber = QPointer<QWidget>(grabber), panel = QPointer<QWidget>(panel),
            swipeArea = QPointer<QWidget>(swipeArea)] {
            if (!grabber || !panel || !swipeArea)
                return;
            // Half of the grabber's height of 5, which makes its ends fully round.
            ViewLayer::of(grabber)->setCornerRadius(2.5);
            // The drag is attached to this one panel only. If handleOutput showed another panel,
            // that panel could still be swiped away but not dragged.
            panGesture = new PanGestureRecognizer(
                panel, [this](GestureRecognizer &recognizer) { handlePanGesture(recognizer); });
            ViewLayer::of(swipeArea)->setBackgroundColor(baseBackgroundColor.value_or(QColor(Qt::white)));
        });

    if (documentPictures) {
        const char *prefix = nullptr;
        switch (kind) {
        case DocumentType::idCard:
            prefix = "docInst";
            break;
        case DocumentType::passport:
            prefix = "passport";
            break;
        case DocumentType::drivingLicense:
            prefix = "drivinglicense";
            break;
        case DocumentType::creditOrDebitCard:
            prefix = "creditcard";
            break;
        default:
            break; // the layout's pictures stay
        }
        // The picture names are the prefix with a number from 1 to 5, so a passport uses passport1
        // to passport5.
        if (prefix) {
            ImageView *images[] = { doctInstImage1, doctInstImage2, doctInstImage3, doctInstImage4, doctInstImage5 };
            for (int i = 0; i < 5; ++i)
                images[i]->setImage(BundleImages::image(QString::fromLatin1(prefix) + QString::number(i + 1)));
        }
    }
}

// Turns an output of the view model into a shown panel with its texts and pictures, or into
// closing the sheet.
void CameraInstructionViewController::handleOutput(CameraInstructionOutput output)
{
    const ServiceModelPtr service = currentService();
    switch (output) {
    case CameraInstructionOutput::faceInstructions: {
        showPanel(commonInstructionView);
        commonLabel1->setText(phrase("2963"));
        commonLabel2->setText(phrase("2964"));
        commonLabel3->setText(phrase("2965"));
        // The flag swaps the whole set of three pictures; both lists need three names because they
        // are read by fixed index below.
        const QStringList names = faceImageWithoutRealPersonEnabled
            ? QStringList { QStringLiteral("face_instruction_one"), QStringLiteral("face_instruction_two"),
                  QStringLiteral("face_instruction_three") }
            : QStringList { QStringLiteral("faceInst1"), QStringLiteral("faceInst2"), QStringLiteral("faceInst3") };
        commonImage1->setImage(BundleImages::image(names[0]));
        commonImage2->setImage(BundleImages::image(names[1]));
        commonImage3->setImage(BundleImages::image(names[2]));
        break;
    }
    // Both document steps share one panel. Only the lines are set here, since setTitleAndGestures
    // has already chosen the pictures by document kind.
    case CameraInstructionOutput::documentInstructions:
    case CameraInstructionOutput::documentTwoInstructions:
        showPanel(documentView);
        docLabel1->setText(phrase("2797"));
        docLabel2->setText(phrase("7620"));
        docLabel3->setText(phrase("3469"));
        docLabel4->setText(phrase("3468"));
        docLabel5->setText(phrase("3592"));
        break;
    case CameraInstructionOutput::addressInstructions:
        // A missing service falls to the other branch and shows the general address panel.
        if (service && isIdentityDocument(service->verificationDocType)) {
            showPanel(addressView);
            addressLabel1->setText(phrase("2797"));
            addressLabel2->setText(phrase("7620"));
            addressLabel3->setText(phrase("3468"));
            addressLabel4->setText(phrase("3592"));
            // The last case can only be a driving licence, because isIdentityDocument lets through
            // just three kinds. The spellings are part of the picture names and must match the
            // bundle; an ID card gives adressid1 to adressid4.
            const char *prefix = service->verificationDocType == DocumentType::idCard ? "adressid"
                : service->verificationDocType == DocumentType::passport              ? "addresssPassport"
                                                                                      : "addressDrriLic";
            ImageView *images[] = { addressImage1, addressImage2, addressImage3, addressImage4 };
            for (int i = 0; i < 4; ++i)
                images[i]->setImage(BundleImages::image(QString::fromLatin1(prefix) + QString::number(i + 1)));
        } else {
            showPanel(addressAnyView);
            addressAnyLabel1->setText(phrase("7617"));
            addressAnyLabel2->setText(phrase("7622"));
            addressAnyImage1->setImage(BundleImages::image(QStringLiteral("address1")));
            addressAnyImage2->setImage(BundleImages::image(QStringLiteral("address2")));
        }
        break;
    // Reuses the common panel of the face instructions, so all three lines and pictures are set
    // anew.
    case CameraInstructionOutput::consentInstructions:
        showPanel(commonInstructionView);
        commonLabel1->setText(phrase("2499"));
        commonLabel2->setText(phrase("3469"));
        commonLabel3->setText(phrase("7619"));
        commonImage1->setImage(BundleImages::image(QStringLiteral("consent1")));
        commonImage2->setImage(BundleImages::image(QStringLiteral("consent2")));
        commonImage3->setImage(BundleImages::image(QStringLiteral("consent3")));
        break;
    case CameraInstructionOutput::dismissSelf:
        dismiss(true);
        break;
    }
}

// Shows the given panel and leaves the others as they are; it relies on them having been hidden
// since makePanel.
void CameraInstructionViewController::showPanel(QWidget *panel)
{
    panel->show();
    // handleOutput sets the texts after this, so their effect on the card's height is taken in by
    // the next placePanels call.
    placePanels();
}

QWidget *CameraInstructionViewController::shownPanel() const
{
    for (QWidget *panel :
        { documentView.data(), commonInstructionView.data(), addressView.data(), addressAnyView.data() }) {
        // isHidden reflects the panel's own show or hide, whereas isVisible would also be false
        // while the sheet itself is not yet on screen.
        if (panel && !panel->isHidden())
            return panel;
    }
    return nullptr;
}

void CameraInstructionViewController::placePanels()
{
    // The null checks here and below let this run from a resize that comes before viewDidLoad has
    // built the views.
    if (blurView)
        blurView->setGeometry(rect());
    // The cards sit at the bottom, full width, as high as their content.
    for (QWidget *panel :
        { documentView.data(), commonInstructionView.data(), addressView.data(), addressAnyView.data() }) {
        if (!panel)
            continue;
        // Capped at the sheet's height so the top never goes above it. In a sheet 800 high, a hint
        // of 350 puts the card at y 450; a hint of 900 is cut to 800 and starts at 0.
        const int height = std::min(this->height(), panel->sizeHint().height());
        panel->setGeometry(0, this->height() - height, width(), height);
    }
    // Grabbers centred in their swipe areas.
    for (QWidget *grabber : { gestureLineView.data(), commonGestureLineView.data(), addressGestureLineView.data(),
             addressAnyGestureLineView.data() }) {
        // Only x changes, y stays as makePanel set it. In an area 300 wide, the grabber of 40
        // moves to x 130.
        if (grabber && grabber->parentWidget())
            grabber->move((grabber->parentWidget()->width() - grabber->width()) / 2, grabber->y());
    }
}

void CameraInstructionViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    placePanels();
}

// Either distance or speed is enough, so a short quick flick closes the sheet as a long slow drag
// does. Both limits are exclusive, and upward values are negative.
bool CameraInstructionViewController::dragCloses(double translationY, double velocityY)
{
    return translationY > dismissThreshold || velocityY > dismissVelocity;
}

// Follows the finger with the panel and decides on release. Start position, last time, last offset
// and velocity are kept in members between calls, so Began must reset them before each drag.
void CameraInstructionViewController::handlePanGesture(GestureRecognizer &recognizer)
{
    auto *pan = qobject_cast<PanGestureRecognizer *>(&recognizer);
    QWidget *panel = recognizer.view();
    if (!pan || !panel)
        return;
    const double translationY = pan->translation().y();
    // A monotonic clock, so a change of the system time during a drag cannot distort the velocity.
    const double now = Clock::monotonicSeconds();
    switch (recognizer.state()) {
    case GestureRecognizer::State::Began:
        // Moves are computed from this position plus the total translation, not step by step, so
        // rounding errors do not add up. It is also where a drag that does not close returns to.
        originalPosition = panel->pos();
        m_lastDragTime = now;
        m_lastDragY = translationY;
        m_dragVelocity = 0;
        break;
    case GestureRecognizer::State::Changed:
        // Skipped when two events carry the same time, which would divide by zero; the earlier
        // velocity then stays. Moving from 100 to 130 in 0.02 seconds gives 1500 pixels per
        // second.
        if (now > m_lastDragTime)
            m_dragVelocity = (translationY - m_lastDragY) / (now - m_lastDragTime);
        m_lastDragTime = now;
        m_lastDragY = translationY;
        // The card follows only downward: from y 450 with a translation of 60 it goes to 510. A
        // translation of zero or less leaves it where it is.
        if (translationY > 0)
            panel->move(panel->x(), int(std::lround(originalPosition.y() + translationY)));
        break;
    case GestureRecognizer::State::Ended: {
        const double startY = panel->y();
        // The animation may outlast the panel, so each step checks this pointer before moving it.
        const QPointer<QWidget> moving(panel);
        // The velocity is the one from the last Changed event; the release itself adds no new
        // sample.
        if (dragCloses(translationY, m_dragVelocity)) {
            // A y equal to the sheet's height puts the card just below the lower edge. The sheet
            // is dismissed once the slide ends, whatever flag the callback receives.
            const double endY = height();
            ViewAnimation::animate(
                0.3, 0, {}, this,
                [moving, startY, endY](double progress) {
                    if (moving)
                        moving->move(moving->x(), int(std::lround(startY + (endY - startY) * progress)));
                },
                [this](bool) { dismiss(true); });
        } else {
            // Slides back to the start of the drag: from 510 to 450, half progress puts the card
            // at 480.
            const double endY = originalPosition.y();
            ViewAnimation::animate(0.3, 0, {}, this, [moving, startY, endY](double progress) {
                if (moving)
                    moving->move(moving->x(), int(std::lround(startY + (endY - startY) * progress)));
            });
        }
        break;
    }
    default:
        break;
    }
}

void CameraInstructionViewController::respondToSwipeGesture(GestureRecognizer &recognizer)
{
    // The handler receives the base type, so the cast comes first. The comparison is with the
    // whole set of directions, so a recognizer set for Down and another direction would not pass.
    auto *swipe = qobject_cast<SwipeGestureRecognizer *>(&recognizer);
    if (swipe && swipe->direction() == SwipeGestureRecognizer::Directions(SwipeGestureRecognizer::Direction::Down))
        dismiss(true);
}

void CameraInstructionViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    UserDefaults::standard().set(QStringLiteral("screenName"), QLatin1String(ScreenName));
    MainQueue::async(this, [this] { placePanels(); });
    // Saved so that viewDidDisappear can restore it. The log below is sent while the shared id and
    // open time still hold the earlier screen's values, so the new ones are set only afterwards.
    previousScreenId = currentScreenId;
    sendScreenLog();
    currentScreenId = QLatin1String(ScreenId);
    screenOpenTime = Clock::nowMs();
}

void CameraInstructionViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Placed here, not in the gesture handlers, so the view model hears of the disappearance
    // whether a drag, a swipe or dismissSelf closed the sheet.
    viewModel->screenDidDisappear();
    // Sent before the id is put back, while the shared values still describe this sheet; then the
    // open time restarts for the screen below.
    sendScreenLog();
    currentScreenId = previousScreenId;
    screenOpenTime = Clock::nowMs();
}

} // namespace NimbraPro
