#include "UserFeedBackViewController.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/ControlNames.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace NimbraPro {

namespace {

struct Reason
{
    const char *key;
    const char *phraseId;
};
const Reason reasons[4] = {
    { "camera", "3063" },
    { "missing_document", "3064" },
    { "not_show_document", "3065" },
    { "other", "2187" },
};

void setTextColour(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

bool rightToLeft()
{
    return selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
}

} // namespace

UserFeedBackViewController::UserFeedBackViewController(
    std::unique_ptr<UserFeedBackViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("UserFeedBackViewController"));
    setModalPresentationStyle(ModalPresentationStyle::OverCurrentContext);
}

UserFeedBackViewController::~UserFeedBackViewController() = default;

QLabel *UserFeedBackViewController::optionLabel(int reason) const
{
    return reason >= 1 && reason <= 4 ? m_optionLabels[reason - 1] : nullptr;
}

ImageView *UserFeedBackViewController::radioImage(int reason) const
{
    return reason >= 1 && reason <= 4 ? m_radioImages[reason - 1] : nullptr;
}

void UserFeedBackViewController::viewDidLoad()
{
    buildViews();
    setSubmitEnabled(false);
    bindSceneOutput(*m_viewModel, this,
        [](UserFeedBackViewController &screen, UserFeedBackOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
}

void UserFeedBackViewController::buildViews()
{
    m_placeholder = phraseText(QStringLiteral("3353"));
    const QColor secondary = secondaryHeadingColor.value_or(QColor(Qt::darkGray));
    // The side the language reads from, whatever the layout direction makes of "right".
    const Qt::Alignment alignment
        = (rightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // The screen beneath shows through, dimmed as under the consent sheet, around the card.
    setBackgroundColor(QColor(0, 0, 0, 77));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 0, 20, 0);
    outer->addStretch(1);
    m_helpView = new QWidget(this);
    m_helpView->setObjectName(QStringLiteral("helpView"));
    ViewLayer *card = ViewLayer::of(m_helpView);
    card->setBackgroundColor(baseBackgroundColor.value_or(QColor(Qt::white)));
    card->setCornerRadius(8);
    outer->addWidget(m_helpView);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(m_helpView);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *top = new QHBoxLayout;
    m_headerLabel = new QLabel(phraseText(QStringLiteral("3350")), m_helpView);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    m_headerLabel->setWordWrap(true);
    m_headerLabel->setAlignment(alignment);
    setTextColour(m_headerLabel, primaryHeadingColor.value_or(QColor(Qt::black)));
    m_crossButton = new QPushButton(m_helpView);
    m_crossButton->setObjectName(QStringLiteral("crossButton"));
    m_crossButton->setFlat(true);
    m_crossButton->setFixedSize(28, 28);
    auto *crossLayout = new QHBoxLayout(m_crossButton);
    crossLayout->setContentsMargins(6, 6, 6, 6);
    // A set-up without its own close picture still gets a close button one can see.
    const ImageSlot closePicture = removeImage ? removeImage : ImageSlot::named(QStringLiteral("remove"));
    auto *crossImage = new ImageView(closePicture.at(QSizeF(16, 16)), m_crossButton);
    crossImage->setObjectName(QStringLiteral("crossImage"));
    crossImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    crossImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    crossImage->setTemplate(true);
    if (themeColor)
        crossImage->setTintColor(*themeColor);
    crossLayout->addWidget(crossImage);
    connect(m_crossButton, &QPushButton::clicked, this, &UserFeedBackViewController::dismissFeedback);
    m_crossButton->setAccessibleName(ControlNames::close());
    KeyboardCover::setEscapeAction(this, [this] { m_crossButton->click(); });
    top->addWidget(m_headerLabel, 1);
    top->addWidget(m_crossButton);
    layout->addLayout(top);

    m_subHeaderLabel = new QLabel(phraseText(QStringLiteral("3351")), m_helpView);
    m_subHeaderLabel->setObjectName(QStringLiteral("subHeaderLabel"));
    m_subHeaderLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    m_subHeaderLabel->setWordWrap(true);
    m_subHeaderLabel->setAlignment(alignment);
    setTextColour(m_subHeaderLabel, secondary);
    layout->addWidget(m_subHeaderLabel);

    for (int index = 0; index < 4; ++index) {
        auto *row = new QPushButton(m_helpView);
        row->setObjectName(QStringLiteral("optionButton%1").arg(index + 1));
        row->setFlat(true);
        row->setMinimumHeight(36);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto *radio = new ImageView(radioOffImage.value_or(QImage()), row);
        radio->setObjectName(QStringLiteral("radioIMG%1").arg(index + 1));
        radio->setContentMode(ImageView::ContentMode::ScaleAspectFit);
        radio->setFixedSize(20, 20);
        radio->setAttribute(Qt::WA_TransparentForMouseEvents);
        radio->setTemplate(true);
        if (themeColor)
            radio->setTintColor(*themeColor);
        auto *label = new QLabel(phraseText(QLatin1String(reasons[index].phraseId)), row);
        label->setObjectName(QStringLiteral("optionLabel%1").arg(index + 1));
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
        label->setWordWrap(true);
        label->setAlignment(alignment);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextColour(label, secondary);
        rowLayout->addWidget(radio);
        rowLayout->addWidget(label, 1);
        m_radioImages[index] = radio;
        m_optionLabels[index] = label;
        connect(row, &QPushButton::clicked, this, [this, index] { reasonPressed(index + 1); });
        // A reason reads as its text, chosen or not.
        Accessibility::setRole(row, QAccessible::RadioButton);
        m_reasonRows[index] = row;
        layout->addWidget(row);
    }

    m_otherTextView = new QPlainTextEdit(m_helpView);
    m_otherTextView->setObjectName(QStringLiteral("otherTextView"));
    ViewLayer *textLayer = ViewLayer::of(m_otherTextView);
    textLayer->setBorderWidth(1);
    textLayer->setCornerRadius(8);
    textLayer->setBorderColor(QColor(Qt::lightGray));
    m_otherTextView->setLayoutDirection(rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    m_otherTextView->installEventFilter(this);
    // The view shows its hint as its text: it reads as the hint.
    m_otherTextView->setAccessibleName(m_placeholder);
    connect(m_otherTextView, &QPlainTextEdit::textChanged, this, &UserFeedBackViewController::textChanged);
    layout->addWidget(m_otherTextView);
    m_countingLabel = new QLabel(QStringLiteral("0/%1").arg(characterLimit), m_helpView);
    m_countingLabel->setObjectName(QStringLiteral("countingLabel"));
    m_countingLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColour(m_countingLabel, secondary);
    layout->addWidget(m_countingLabel);
    showPlaceholder();
    m_otherTextView->setFixedHeight(0);
    m_otherTextView->hide();
    m_countingLabel->hide();

    m_submitButton = new LoadingButton(m_helpView);
    m_submitButton->setObjectName(QStringLiteral("submitBtn"));
    m_submitButton->setText(phraseText(QStringLiteral("93")));
    m_submitButton->setMinimumHeight(44);
    connect(m_submitButton, &QPushButton::clicked, this, &UserFeedBackViewController::submitPressed);
    // Enter sends the reason once one is chosen (submit is enabled only then).
    KeyboardCover::setPrimaryButton(this, m_submitButton);
    layout->addWidget(m_submitButton);
}

void UserFeedBackViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("UserFeedBackScreen Screen"));
    previousScreenId = currentScreenId;
    sendScreenLog();
    currentScreenId = objectName();
    screenOpenTime = Clock::nowMs();
}

void UserFeedBackViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    sendScreenLog();
    currentScreenId = previousScreenId;
    screenOpenTime = Clock::nowMs();
}

// A tap beside the card closes the scene; a tap on the card ends editing.
void UserFeedBackViewController::mousePressEvent(QMouseEvent *event)
{
    if (m_helpView && !m_helpView->geometry().contains(event->position().toPoint()))
        dismissFeedback();
    else if (QWidget *focused = focusWidget())
        focused->clearFocus();
    ViewController::mousePressEvent(event);
}

void UserFeedBackViewController::reasonPressed(int reason)
{
    if (reason < 1 || reason > 4)
        return;
    if (reason != 4 && m_otherTextView->hasFocus())
        m_otherTextView->clearFocus();
    selectReason(reason);
    setOtherTextViewHidden(reason != 4);
    const QString text = m_optionLabels[reason - 1]->text();
    m_viewModel->key = QLatin1String(reasons[reason - 1].key);
    m_viewModel->reason = text;
    if (reason == 4) {
        const QString typed = m_otherTextView->toPlainText();
        setSubmitEnabled(!m_showingPlaceholder && !typed.isEmpty() && typed != m_placeholder);
    }
}

void UserFeedBackViewController::selectReason(int reason)
{
    for (int index = 0; index < 4; ++index) {
        m_radioImages[index]->setImage(
            (index + 1 == reason ? radioOnImage : radioOffImage).value_or(m_radioImages[index]->image()));
        Accessibility::setChecked(m_reasonRows[index], index + 1 == reason);
    }
    setSubmitEnabled(reason != 4);
}

void UserFeedBackViewController::setOtherTextViewHidden(bool hidden)
{
    // The card grows or shrinks over 0.6 s; the text view fades over 0.3 s after 0.2 s.
    for (const std::shared_ptr<ViewAnimation> &running : { m_textViewHeightAnimation, m_textViewFadeAnimation }) {
        if (running)
            running->stop(false);
    }
    QPointer<QPlainTextEdit> view = m_otherTextView;
    QPointer<QLabel> counter = m_countingLabel;
    const int from = view->isHidden() ? 0 : view->height();
    const int to = hidden ? 0 : textViewHeight;
    if (!hidden && view->isHidden()) {
        setViewAlpha(view, 0);
        view->show();
    }
    m_textViewHeightAnimation = ViewAnimation::animate(
        0.6, 0, {}, this,
        [view, from, to](double progress) {
            if (view)
                view->setFixedHeight(int(std::lround(interpolate(from, to, progress))));
        },
        [view, hidden](bool finished) {
            if (view && finished && hidden)
                view->hide();
        });
    const double alphaFrom = viewAlpha(view);
    m_textViewFadeAnimation
        = ViewAnimation::animate(0.3, 0.2, {}, this, [view, counter, alphaFrom, hidden](double progress) {
              if (view)
                  setViewAlpha(view, interpolate(alphaFrom, hidden ? 0.0 : 1.0, progress));
              if (counter && progress >= 1.0)
                  counter->setVisible(!hidden);
          });
}

void UserFeedBackViewController::setSubmitEnabled(bool enabled)
{
    m_submitButton->setEnabled(enabled);
    if (enabled)
        m_submitButton->enableButton();
    else
        m_submitButton->disableButton();
}

void UserFeedBackViewController::showPlaceholder()
{
    m_showingPlaceholder = true;
    const QSignalBlocker blocker(m_otherTextView);
    m_otherTextView->setPlainText(m_placeholder);
    setTextColour(m_otherTextView, QColor(Qt::lightGray));
    m_lastText.clear();
}

bool UserFeedBackViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_otherTextView) {
        if (event->type() == QEvent::FocusIn && m_showingPlaceholder) {
            m_showingPlaceholder = false;
            const QSignalBlocker blocker(m_otherTextView);
            m_otherTextView->clear();
            setTextColour(m_otherTextView, secondaryHeadingColor.value_or(QColor(Qt::darkGray)));
            setSubmitEnabled(false);
        } else if (event->type() == QEvent::FocusOut && m_otherTextView->toPlainText().isEmpty()) {
            showPlaceholder();
            setSubmitEnabled(false);
        }
    }
    return ViewController::eventFilter(watched, event);
}

// A change that would pass the limit is refused whole.
void UserFeedBackViewController::textChanged()
{
    if (m_showingPlaceholder)
        return;
    const QString text = m_otherTextView->toPlainText();
    if (text.size() > characterLimit) {
        const QSignalBlocker blocker(m_otherTextView);
        m_otherTextView->setPlainText(m_lastText);
        m_otherTextView->moveCursor(QTextCursor::End);
        return;
    }
    m_lastText = text;
    m_countingLabel->setText(QStringLiteral("%1/%2").arg(text.size()).arg(characterLimit));
    setSubmitEnabled(text.size() >= 2);
}

void UserFeedBackViewController::submitPressed()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const QString text = m_otherTextView->toPlainText();
    m_viewModel->detail = m_showingPlaceholder || text == m_placeholder ? QString() : text;
    m_viewModel->submitFeedback();
}

void UserFeedBackViewController::dismissFeedback()
{
    MainQueue::async(this, [this] {
        // The presenter closes the card, with an alert it may still show.
        if (ViewController *presenter = presentingViewController())
            presenter->dismiss(false);
        else
            dismiss(false);
    });
}

void UserFeedBackViewController::handleOutput(UserFeedBackOutput output)
{
    switch (output) {
    case UserFeedBackOutput::loadingActivityOn:
        m_submitButton->showLoading();
        break;
    case UserFeedBackOutput::loadingActivityOff:
        m_submitButton->hideLoading();
        break;
    case UserFeedBackOutput::showAlert: {
        QPointer<UserFeedBackViewController> self = this;
        showOKAlert(this, QString(), m_viewModel->popUpMessage, [self](const AlertAction &) {
            if (self && !self->m_viewModel->errorValue)
                self->dismissFeedback();
        });
        break;
    }
    }
}

} // namespace NimbraPro
