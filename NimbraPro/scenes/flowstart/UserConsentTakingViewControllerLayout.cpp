// The layout of the consent screen, built in code: the backdrop, and the card at the bottom
// of the screen with its heading row, declaration, cancel warning and buttons.

#include "UserConsentTakingViewController.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/CustomVisualEffectView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

namespace NimbraPro {

namespace {

// Left, top and right margin of the card. The bottom margin is separate, because
// bottomSpaceForButtons changes it at run time.
constexpr int cardMargin = 24;
constexpr int checkBoxSide = 20;
// The tap area is larger than the 20-wide picture, which buildDeclaration centres inside it.
constexpr int checkBoxArea = 28;
constexpr int buttonHeight = 48;
// This gap above the cancel warning is a fixed part of the card's layout, so it stays even while
// the warning has no height.
constexpr double warningTopSpace = 16;

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template<typename Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *makeLabel(QWidget *parent, const char *name, bool wrap)
{
    auto *label = named(new QLabel(parent), name);
    label->setWordWrap(wrap);
    // Plain text shows any markup characters literally. A label that needs markup has to switch
    // the format itself, as zumqLabel does.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A transparent button over a tap area.
QPushButton *makeTapArea(QWidget *parent, const char *name)
{
    auto *button = named(new QPushButton(parent), name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    return button;
}

// The kit's picture drawn at the size its view shows it.
QImage bundleImageAt(const QString &name, int side)
{
    return AppAssetsConfiguration::bundleImage(name).at(QSizeF(side, side));
}

} // namespace

QWidget *UserConsentTakingViewController::blurredView()
{
    // Built on first use and then reused. The QPointer turns null if the widget is destroyed, so a
    // later call builds a new one.
    if (m_blurredView)
        return m_blurredView;
    m_blurredView = named(new QWidget(this), "blurredView");
    // Nothing of its own to show.
    QPalette clear = m_blurredView->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    m_blurredView->setPalette(clear);
    m_blurredView->setGeometry(rect());
    // A still of the screen behind, under the effect view, which blurs what lies below it.
    m_backdropSnapshot = named(new ImageView(m_blurredView), "blurredViewSnapshot");
    m_backdropSnapshot->setGeometry(rect());
    // Sibling widgets stack in creation order, so the order here matters: snapshot at the bottom,
    // blur above it, dimming layer on top.
    auto *blur = named(
        new CustomVisualEffectView(BlurEffect { BlurEffect::Style::light }, 0.2, m_blurredView), "blurredViewEffect");
    // The backdrop has no layout. Each layer gets its size by hand here, and again in
    // viewDidLayoutSubviews when the screen changes size.
    blur->setGeometry(rect());
    auto *dim = named(new QWidget(m_blurredView), "blurredViewDim");
    ViewLayer::of(dim)->setBackgroundColor(QColor(0, 0, 0));
    setViewAlpha(dim, 0.3);
    dim->setGeometry(rect());
    return m_blurredView;
}

void UserConsentTakingViewController::refreshBackdrop()
{
    // A still is taken only when this screen's parent is a direct child of the presenter, because
    // the loop below leaves that parent out by comparing it with the presenter's direct children.
    // In any other case the previous picture stays.
    ViewController *presenter = presentingViewController();
    QWidget *container = parentWidget();
    if (!m_backdropSnapshot || !presenter || !container || container->parentWidget() != presenter)
        return;
    // The still is sized in device pixels to stay sharp on scaled displays, and rounded up so that
    // a fraction does not cut off the edge. A presenter 401 wide at scale 1.25 needs 501.25 pixels
    // and gets 502.
    const double scale = devicePixelRatioF();
    QImage still = MappedImage::create(
        QSize(int(std::ceil(presenter->width() * scale)), int(std::ceil(presenter->height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    // Set before rendering, so that the painting below can use the presenter's logical
    // coordinates.
    still.setDevicePixelRatio(scale);
    // Gives a known starting state: places that no widget paints stay transparent.
    still.fill(Qt::transparent);
    // The presenter and what it shows, without this screen's own container.
    presenter->render(&still, QPoint(), QRegion(presenter->rect()), QWidget::DrawWindowBackground);
    // The presenter was drawn without its children, so they are added one by one and this screen's
    // container can be skipped; otherwise the backdrop would contain the screen itself. Qt keeps
    // child widgets in stacking order, so drawing them in list order puts the upper ones on top.
    for (QObject *child : presenter->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        // Separate windows can be children of the presenter without being drawn inside it, so they
        // are skipped along with hidden views.
        if (!view || view == container || view->isWindow() || view->isHidden())
            continue;
        // The view's position in the presenter is the target offset, which puts it in the still
        // where it appears on screen.
        view->render(&still, view->pos(), QRegion(view->rect()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    m_backdropSnapshot->setImage(still);
    m_backdropSnapshot->setGeometry(rect());
}

void UserConsentTakingViewController::buildViews()
{
    setObjectName(QLatin1String(ScreenId));
    // Laid over the screen that asked for consent, which shows through the backdrop.
    setBackgroundColor(QColor());

    // These views are created from back to front. The shield has to come before mainView so that
    // it lies under the card.
    backBlurView = named(new QWidget(this), "backBlurrview");
    blurImage = named(new ImageView(backBlurView), "blurrImage");
    blurImage->hide(); // the backdrop is drawn by the snapshot; nothing gives this view a picture
    UIBlurEffectView = named(new QWidget(this), "UIBlurrEffectView");

    // An opaque area under the card, below its rounded corners, beside the backdrop: repaints
    // inside the card (the spinner's frames) stop here instead of blurring the backdrop again.
    m_cardShield = named(new QWidget(this), "cardShield");
    QPalette shieldPalette = m_cardShield->palette();
    // Falls back to white when no base background colour is configured.
    shieldPalette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    m_cardShield->setPalette(shieldPalette);
    m_cardShield->setAutoFillBackground(true);

    mainView = named(new QWidget(this), "mainView");
    // The filter keeps the shield aligned with the card whenever mainView moves or changes size.
    mainView->installEventFilter(this);
    auto *rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    // The stretch takes all spare height above the card, which holds mainView at the bottom edge.
    rootLayout->addStretch(1);
    rootLayout->addWidget(mainView);
    // Starts at 0; fitCard sets the real height once the content can be measured.
    mainViewHeight = LayoutConstraint::height(mainView, 0, QStringLiteral("mainViewHeight"));

    auto *card = named(new NimbraExtendedUIView(mainView), "topContentView");
    topContentView = card;
    auto *mainLayout = new QVBoxLayout(mainView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(card);

    m_cardLayout = new QVBoxLayout(card);
    m_cardLayout->setContentsMargins(cardMargin, cardMargin, cardMargin, int(ButtonsBottomSpace));
    // With no automatic spacing, each vertical gap comes from an explicit spacer or margin, and a
    // hidden item leaves no gap behind.
    m_cardLayout->setSpacing(0);
    m_cardLayout->addWidget(buildHeader());
    m_cardLayout->addSpacing(18);
    m_cardLayout->addWidget(buildDeclaration());

    policyTextLabel = makeLabel(card, "policyTextLabel", true);
    policyTextLabel->hide();
    m_cardLayout->addWidget(policyTextLabel);

    // The layout owns the spacer once it is added. The member pointer is kept only so that
    // zumqTopSpace can resize it.
    m_zumqTopSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_cardLayout->addSpacerItem(m_zumqTopSpacer);
    zumqLabel = makeLabel(card, "zumqLabel", true);
    // Overrides the plain text format set by makeLabel, so this declaration can contain markup.
    zumqLabel->setTextFormat(Qt::RichText);
    m_cardLayout->addWidget(zumqLabel);
    zumqTopSpace = LayoutConstraint::generic(card, 0, QStringLiteral("zumqTopSpace"), [this](double constant) {
        m_zumqTopSpacer->changeSize(0, int(constant), QSizePolicy::Minimum, QSizePolicy::Fixed);
    });
    // Starts with no height. While the label is not hidden, fitCard replaces this with the height
    // its text needs.
    heightForTheZUMQLabel = LayoutConstraint::height(zumqLabel, 0, QStringLiteral("heightFortheZUMQLabel"));

    m_cardLayout->addSpacing(int(warningTopSpace));
    m_cardLayout->addWidget(buildCancelWarning());
    // Spacer and warning box both start at height 0, so a closed warning adds nothing to the card
    // beyond the fixed gap above it.
    m_warningBottomSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_cardLayout->addSpacerItem(m_warningBottomSpacer);
    bottomSpaceCancel
        = LayoutConstraint::generic(card, 0, QStringLiteral("bottomSpaceCancel"), [this](double constant) {
              m_warningBottomSpacer->changeSize(0, int(constant), QSizePolicy::Minimum, QSizePolicy::Fixed);
          });

    m_cardLayout->addWidget(buildButtons());

    secretKeyLabel = makeLabel(card, "secretKeyLabel", false);
    secretKeyLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 10));
    secretKeyLabel->hide(); // carries the verification reference; not shown to the user
    m_cardLayout->addWidget(secretKeyLabel);

    // Setting the margins replaces all four values, so the callback repeats cardMargin for the
    // other three sides. Going from 75 to 30 makes the card need 45 less height.
    bottomSpaceForButtons = LayoutConstraint::generic(
        card, ButtonsBottomSpace, QStringLiteral("bottomSpaceForButtons"), [this](double constant) {
            m_cardLayout->setContentsMargins(cardMargin, cardMargin, cardMargin, int(constant));
        });
}

// Uses topContentView as the parent, so buildViews must assign that member before calling this.
// The same holds for the other row builders.
QWidget *UserConsentTakingViewController::buildHeader()
{
    auto *header = named(new QWidget(topContentView), "consentHeaderRow");
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    consentHeadingLabel = makeLabel(header, "consentHeadingLabel", true);
    // The heading takes the width the switcher leaves and wraps within it.
    row->addWidget(consentHeadingLabel, 1, Qt::AlignVCenter);

    auto *switcher = named(new NimbraExtendedUIView(header), "languageChangeView");
    languageChangeView = switcher;
    switcher->setCursor(Qt::PointingHandCursor);
    auto *switcherRow = new QHBoxLayout(switcher);
    switcherRow->setContentsMargins(10, 6, 10, 6);
    switcherRow->setSpacing(6);
    langIcon = named(new ImageView(bundleImageAt(QStringLiteral("languageWorldIcon"), 16), switcher), "langIcon");
    langIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    langIcon->setFixedSize(16, 16);
    langNameLabel = makeLabel(switcher, "langNameLabel", false);
    langNameLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 13));
    downArrow = named(new ImageView(bundleImageAt(QStringLiteral("dropDownLanguage"), 10), switcher), "downArrow");
    downArrow->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    downArrow->setFixedSize(10, 10);
    switcherRow->addWidget(langIcon);
    switcherRow->addWidget(langNameLabel);
    switcherRow->addWidget(downArrow);
    switcher->setFixedHeight(34);
    // Top alignment keeps the switcher level with the first lines when the heading wraps over
    // several.
    row->addWidget(switcher, 0, Qt::AlignTop);
    return header;
}

QWidget *UserConsentTakingViewController::buildDeclaration()
{
    auto *declaration = named(new QWidget(topContentView), "consentDeclarationRow");
    auto *row = new QHBoxLayout(declaration);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *box = named(new QWidget(declaration), "checkBoxArea");
    box->setFixedSize(checkBoxArea, checkBoxArea);
    policyCheckBoxImg = named(new ImageView(box), "policyCheckBoxImg");
    policyCheckBoxImg->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    // Centres the picture: (28 - 20) / 2 leaves 4 on each side.
    const int inset = (checkBoxArea - checkBoxSide) / 2;
    policyCheckBoxImg->setGeometry(inset, inset, checkBoxSide, checkBoxSide);
    // Created after the picture, so it lies above it and takes clicks over the whole 28 by 28
    // area, while its transparent style lets the box show through.
    privacyPolicyClickButton = makeTapArea(box, "privacyPolicyClickButton");
    privacyPolicyClickButton->setGeometry(0, 0, checkBoxArea, checkBoxArea);
    NimbraPro::setAccessibilityIdentifier(privacyPolicyClickButton, QStringLiteral("consentCheckBox"));
    row->addWidget(box, 0, Qt::AlignTop);

    auto *text = named(new NimbraExtendedUITextView(declaration), "termsAndConditionTextView");
    termsAndConditionTextView = text;
    text->setFrameShape(QFrame::NoFrame);
    // Without scroll bars, text beyond the view's height would be cut off from the user.
    // fitTextViewHeight therefore keeps the view as tall as its document.
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Turns off the text view's own selection and link handling; taps on the text go through
    // handleTapOnTextView instead.
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->viewport()->setAutoFillBackground(false);
    text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    text->viewport()->setCursor(Qt::PointingHandCursor);
    // A new width changes the line breaks, so the filter measures the height again on each resize.
    text->installEventFilter(this);
    row->addWidget(text, 1);
    return declaration;
}

QWidget *UserConsentTakingViewController::buildCancelWarning()
{
    auto *box = named(new NimbraExtendedUIView(topContentView), "cancelwarningTopView");
    cancelWarningTopView = box;
    auto *row = new QHBoxLayout(box);
    // No top or bottom margin, so the height of the box is left to heightConstraintCancel.
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    cancelIcon = named(new ImageView(bundleImageAt(QStringLiteral("infoWarning"), 16), box), "cancelIcon");
    cancelIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    cancelIcon->setFixedSize(16, 16);
    cancelWarningLabel = makeLabel(box, "cancelWarningLabel", true);
    row->addWidget(cancelIcon, 0, Qt::AlignVCenter);
    row->addWidget(cancelWarningLabel, 1, Qt::AlignVCenter);
    // Starts collapsed at 0, so the warning takes no room until this constant is raised.
    heightConstraintCancel = LayoutConstraint::height(box, 0, QStringLiteral("heightConstraintCancel"));
    return box;
}

QWidget *UserConsentTakingViewController::buildButtons()
{
    auto *buttons = named(new QWidget(topContentView), "consentButtonsRow");
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    cancelBtn = named(new QPushButton(buttons), "cancelBtn");
    cancelBtn->setFixedHeight(buttonHeight);
    cancelBtn->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    cancelBtn->setCursor(Qt::PointingHandCursor);
    continueBtn = named(new LoadingButton(buttons), "continueBtn");
    continueBtn->setFixedHeight(buttonHeight);
    continueBtn->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    continueBtn->setCursor(Qt::PointingHandCursor);
    // The corner styling depends on the buttons' final size, which is not known yet, so the filter
    // applies it when each button is resized.
    cancelBtn->installEventFilter(this);
    continueBtn->installEventFilter(this);
    // Equal stretch shares the row evenly. On a screen 348 wide, the margins leave 300, and after
    // the gap of 12 each button gets 144.
    row->addWidget(cancelBtn, 1);
    row->addWidget(continueBtn, 1);
    // Enter consents once the box is ticked (continue is enabled only then).
    KeyboardCover::setPrimaryButton(this, continueBtn);
    return buttons;
}

// --- Fitting the card to its content ---------------------------------------------

void UserConsentTakingViewController::updateMainViewHeight()
{
    // Copies the card's current laid-out height. Unlike fitCard, it neither measures the content
    // nor limits the result to the screen height.
    mainViewHeight->setConstant(topContentView->height());
}

void UserConsentTakingViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // A layout pass can arrive before the views are built, and then there is nothing to fit.
    if (!isViewLoaded() || !topContentView)
        return;
    for (QWidget *backdrop : { m_blurredView.data(), backBlurView.data(), UIBlurEffectView.data() }) {
        if (!backdrop)
            continue;
        // Backdrops and their layers all start at the screen's origin, so the same rectangle fits
        // every level.
        backdrop->setGeometry(rect());
        for (QObject *child : backdrop->children()) {
            if (auto *subview = qobject_cast<QWidget *>(child))
                subview->setGeometry(rect());
        }
    }
    // A new still is taken only once the screen has fully appeared, not on layout passes during a
    // transition.
    if (appearanceState() == AppearanceState::Appeared)
        refreshBackdrop();
    fitCard();
}

bool UserConsentTakingViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees a resize after the widget has its new size but before the widget handles the
    // event. Nothing is consumed here; the base class decides what is passed on.
    if (watched == termsAndConditionTextView && event->type() == QEvent::Resize)
        fitTextViewHeight();
    // Corners follow the app's corner rule at the buttons' laid-out size.
    if (event->type() == QEvent::Resize && watched == cancelBtn)
        applySecondaryButtonStyle(cancelBtn, false);
    if (event->type() == QEvent::Resize && watched == continueBtn)
        NimbraPro::setCornerRadius(continueBtn, appCornerRadius);
    // The top edge is lowered by the corner radius so the shield does not show through the rounded
    // corners. With mainView at y 500 and 300 high, the shield starts at 524 and is 276 high. Both
    // share the same parent, so the geometry needs no conversion.
    if (watched == mainView && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && m_cardShield)
        m_cardShield->setGeometry(mainView->geometry().adjusted(0, int(CardCornerRadius), 0, 0));
    return ViewController::eventFilter(watched, event);
}

void UserConsentTakingViewController::fitTextViewHeight()
{
    QTextEdit *textView = termsAndConditionTextView;
    if (!textView)
        return;
    QTextDocument *document = textView->document();
    // The text view's own width: its viewport follows only after this resize is handled.
    document->setTextWidth(std::max(1, textView->width() - 2 * textView->frameWidth()));
    // Rounded up so the last line is not clipped: a document 83.2 high gives 84, plus the frame,
    // which is 0 with NoFrame.
    const int height = int(std::ceil(document->size().height())) + 2 * textView->frameWidth();
    // Setting the height below causes another resize and so another call. This check ends that
    // cycle once the height is right, and the minimum height shows that it was actually fixed, not
    // just reached by chance.
    if (textView->height() == height && textView->minimumHeight() == height)
        return;
    textView->setFixedHeight(height);
    // The card follows once the text view's new height is in its layout.
    MainQueue::async(this, [this] { fitCard(); });
}

void UserConsentTakingViewController::fitCard()
{
    if (!topContentView || !mainViewHeight)
        return;
    // The declaration is measured first because its height is part of the card height computed
    // below. isHidden reports only an explicit hide, so this also works before the screen is on
    // display.
    if (!zumqLabel->isHidden()) {
        const int declarationHeight = zumqLabel->heightForWidth(std::max(1, zumqLabel->width()));
        if (declarationHeight > 0)
            heightForTheZUMQLabel->setConstant(declarationHeight);
    }
    // The root layout has no side margins, so the card is as wide as the screen. The lower limit
    // of 1 keeps the measurement valid before the first layout.
    const int width = std::max(1, this->width());
    // Wrapped text makes the needed height depend on the width; the size hint is used only when
    // the layout reports no such dependence.
    const int cardHeight = topContentView->hasHeightForWidth() ? topContentView->heightForWidth(width)
                                                               : topContentView->sizeHint().height();
    // The card never gets taller than the screen: on a height of 812, a card needing 900 gets 812
    // and one needing 420 gets 420. While the screen still has no height, the limit is skipped so
    // the card does not collapse to 0.
    if (cardHeight > 0)
        mainViewHeight->setConstant(height() > 0 ? std::min(cardHeight, height()) : cardHeight);
}

} // namespace NimbraPro
