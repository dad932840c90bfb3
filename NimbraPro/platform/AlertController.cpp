/*
 * Shows an alert or an action sheet as a view controller over a dimmed background. Adding an
 * action, changing the tint or setting the source view rebuilds the buttons from the list of
 * actions. Button clicks, Escape, triggerAction() and a press outside a sheet end in tap(), which
 * accepts one answer, starts the dismissal and leaves the handler to its completion. On a tablet a
 * sheet becomes a popover that is placed by hand beside its source view. Alerts enter a list
 * shared by the whole file when they are about to appear and leave it when they are about to
 * disappear; topmost() searches that list.
 */
#include "AlertController.h"
#include "KeyboardCover.h"

#include "DeviceProfile.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace NimbraPro {

namespace {

// In order of appearance, the latest last. An entry turns null when its alert is destroyed, so
// readers test it first.
QList<QPointer<AlertController>> &shownAlerts()
{
    static QList<QPointer<AlertController>> alerts;
    return alerts;
}

const QColor defaultTint(0, 122, 255);
const QColor destructiveColor(255, 59, 48);
const QColor separatorColor(0xC8, 0xC7, 0xCC);
// updateTexts() measures wrapped texts at this width less a margin on both sides, 270 - 2 * 16 =
// 238, so a change here changes their reserved heights too.
constexpr int cardWidth = 270;
constexpr int popoverWidth = 320;
constexpr int sheetMargin = 8;
constexpr int textMargin = 16;

// Dismissed by the kit (the no-internet alert once the network is back): on its way out, a
// tap would be lost with the dismissal already running.
bool isClosing(const AlertController &alert)
{
    const auto state = alert.appearanceState();
    return state == ViewController::AppearanceState::Disappearing
        || state == ViewController::AppearanceState::Disappeared;
}

} // namespace

AlertController::AlertController(const QString &title, const QString &message, QWidget *parent)
    : AlertController(title, message, Style::Alert, parent)
{ }

AlertController::AlertController(const QString &title, const QString &message, Style preferredStyle, QWidget *parent)
    : ViewController(parent)
    , m_message(message)
    , m_tintColor(defaultTint)
    , m_style(preferredStyle)
    , m_card(new QWidget(this))
    , m_titleLabel(new QLabel(m_card))
    , m_messageLabel(new QLabel(m_card))
    , m_buttonBox(new QWidget(m_card))
{
    // Set before build() connects titleChanged, which is why build() fills the labels itself at
    // its end.
    setTitle(title);
    build();
}

void AlertController::build()
{
    setModalPresentationStyle(ModalPresentationStyle::OverCurrentContext);
    layer()->setBackgroundColor(QColor(0, 0, 0, 51)); // the dimmed context behind the dialog
    // The index is looked up at the key press because actions are added after construction. With
    // nothing to choose it is -1, which tap() ignores.
    KeyboardCover::setEscapeAction(this, [this] { tap(escapeIndex()); });

    m_card->setObjectName(QStringLiteral("alertContentView"));
    m_titleLabel->setObjectName(QStringLiteral("alertTitle"));
    m_messageLabel->setObjectName(QStringLiteral("alertMessage"));
    const bool sheet = m_style == Style::ActionSheet;
    // A sheet stretches between the screen margins instead, and a popover gets its width in
    // placePopover().
    if (!sheet)
        m_card->setFixedWidth(cardWidth);
    ViewLayer *cardLayer = ViewLayer::of(m_card);
    cardLayer->setCornerRadius(14);
    cardLayer->setMasksToBounds(true);
    cardLayer->setBackgroundColor(QColor(0xF2, 0xF2, 0xF7));

    for (QLabel *label : { m_titleLabel, m_messageLabel }) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // With plain text a title holding "<b>" shows it as typed instead of reading it as markup.
        label->setTextFormat(Qt::PlainText);
    }

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(textMargin, sheet ? 14 : 20, textMargin, sheet ? 14 : 20);
    texts->setSpacing(4);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_messageLabel);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addLayout(texts);
    cardLayout->addWidget(m_buttonBox);

    auto *outer = new QVBoxLayout(this);
    if (sheet) {
        m_cancelCard = new QWidget(this);
        m_cancelCard->setObjectName(QStringLiteral("alertCancelView"));
        ViewLayer *cancelLayer = ViewLayer::of(m_cancelCard);
        cancelLayer->setCornerRadius(14);
        cancelLayer->setMasksToBounds(true);
        cancelLayer->setBackgroundColor(Qt::white);
        auto *cancelLayout = new QVBoxLayout(m_cancelCard);
        cancelLayout->setContentsMargins(0, 0, 0, 0);
        cancelLayout->setSpacing(0);
        // The device's inset is added to the normal margin: an inset of 34 gives 34 + 8 = 42.
        const int bottom = DeviceProfile::current().bottomInset + sheetMargin;
        outer->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, bottom);
        outer->setSpacing(sheetMargin);
        // One stretch above pushes both cards to the bottom; the alert below has a stretch on
        // either side, which centres it.
        outer->addStretch(1);
        outer->addWidget(m_card);
        outer->addWidget(m_cancelCard);
    } else {
        outer->addStretch(1);
        outer->addWidget(m_card, 0, Qt::AlignHCenter);
        outer->addStretch(1);
    }

    connect(this, &ViewController::titleChanged, this, [this] { updateTexts(); });
    updateTexts();
    // With no actions yet this hides the button box and the cancel card and leaves Return without
    // a button.
    rebuildButtons();
}

bool AlertController::isPopover() const
{
    return m_style == Style::ActionSheet && DeviceProfile::current().isTablet;
}

// The rectangle is in the coordinates of `view`, and an empty one stands for the whole view. It is
// mapped to this screen each time the popover is placed.
void AlertController::setSourceView(QWidget *view, const QRect &sourceRect)
{
    m_sourceView = view;
    m_sourceRect = sourceRect;
    rebuildButtons();
    placePopover();
}

void AlertController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // Repeated after each layout pass, since a new size moves both the anchor and the limits the
    // card is kept within.
    placePopover();
}

void AlertController::placePopover()
{
    if (!isPopover())
        return;
    // Out of the layout: the card points at its source.
    if (layout() && layout()->indexOf(m_card) >= 0)
        layout()->removeWidget(m_card);
    if (m_cancelCard && layout() && layout()->indexOf(m_cancelCard) >= 0)
        layout()->removeWidget(m_cancelCard);
    // On a screen 300 wide the card gets 300 - 16 = 284 instead of 320.
    m_card->setFixedWidth(std::min(popoverWidth, std::max(0, width() - 2 * sheetMargin)));
    // heightForWidth() gives -1 when the height does not depend on the width; the size hint serves
    // then.
    const int cardHeight = m_card->heightForWidth(m_card->width()) > 0 ? m_card->heightForWidth(m_card->width())
                                                                       : m_card->sizeHint().height();
    QRect anchor;
    // Both views are mapped through their common window, so a source in another window cannot
    // serve as an anchor.
    if (m_sourceView && m_sourceView->window() == window()) {
        const QRect local = m_sourceRect.isEmpty() ? m_sourceView->rect() : m_sourceRect;
        anchor = QRect(mapFrom(window(), m_sourceView->mapTo(window(), local.topLeft())), local.size());
    } else {
        anchor = QRect(rect().center(), QSize(0, 0)); // no anchor: the middle of the screen
    }
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Example: on a screen
    // 800 high, a source 40 high at 700 gives 739 + 1 + 8 = 748; a card of 200 would end at 948,
    // past 792, so it goes above, at 700 - 8 - 200 = 492.
    int top = anchor.bottom() + 1 + sheetMargin;
    if (top + cardHeight > height() - sheetMargin && anchor.top() - sheetMargin - cardHeight >= sheetMargin)
        top = anchor.top() - sheetMargin - cardHeight; // no room below: above the source
    // Without a source to point at, this replaces the position found above and centres the card on
    // the anchor.
    if (anchor.isNull() || anchor.size().isEmpty())
        top = anchor.center().y() - cardHeight / 2;
    // std::clamp needs its upper limit to be no less than its lower one, which the inner max
    // ensures for a card taller than the screen: it then starts at 8 and runs past the bottom.
    top = std::clamp(top, sheetMargin, std::max(sheetMargin, height() - sheetMargin - cardHeight));
    const int left = std::clamp(anchor.center().x() - m_card->width() / 2, sheetMargin,
        std::max(sheetMargin, width() - sheetMargin - m_card->width()));
    m_card->setGeometry(left, top, m_card->width(), cardHeight);
}

void AlertController::mousePressEvent(QMouseEvent *event)
{
    ViewController::mousePressEvent(event);
    if (m_style != Style::ActionSheet || m_tapped)
        return;
    const QPoint point = event->position().toPoint();
    if (m_card->geometry().contains(point)
        || (m_cancelCard && m_cancelCard->isVisible() && m_cancelCard->geometry().contains(point)))
        return;
    // A press outside counts as the first enabled cancel action. Without one the sheet stays open,
    // since the fallbacks of escapeIndex() do not apply here.
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).style() == AlertAction::Style::Cancel && m_actions.at(index).isEnabled()) {
            tap(index);
            return;
        }
    }
}

AlertController::~AlertController()
{
    // Covers an alert deleted while still listed. The base class destructors have not run yet, so
    // its entry still compares equal to this.
    shownAlerts().removeAll(this);
}

void AlertController::setMessage(const QString &message)
{
    m_message = message;
    updateTexts();
}

void AlertController::setAttributedTitle(const AttributedText &title)
{
    m_attributedTitle = title;
    updateTexts();
}

void AlertController::setAttributedMessage(const AttributedText &message)
{
    m_attributedMessage = message;
    updateTexts();
}

void AlertController::setTintColor(const QColor &color)
{
    // An invalid colour brings the default back. The buttons are rebuilt because the tint is
    // written into their style sheets.
    m_tintColor = color.isValid() ? color : defaultTint;
    rebuildButtons();
}

QColor AlertController::contentBackgroundColor() const
{
    return ViewLayer::of(m_card)->backgroundColor();
}

void AlertController::setContentBackgroundColor(const QColor &color)
{
    ViewLayer::of(m_card)->setBackgroundColor(color);
}

void AlertController::addAction(const AlertAction &action)
{
    m_actions.append(action);
    rebuildButtons();
}

void AlertController::setEscapeAction(const QString &title)
{
    m_escapeTitle = title;
    updateReturnButton();
}

void AlertController::setPreferredAction(const QString &title)
{
    m_preferredTitle = title;
    updateReturnButton();
}

int AlertController::enabledActionIndex(const QString &title) const
{
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).title() == title && m_actions.at(index).isEnabled())
            return index;
    }
    return -1;
}

// An enabled cancel action comes first, then the title given to setEscapeAction(), then a lone
// enabled button. A title that is set but matches no enabled action gives -1 without trying the
// lone button.
int AlertController::escapeIndex() const
{
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).style() == AlertAction::Style::Cancel && m_actions.at(index).isEnabled())
            return index;
    }
    if (!m_escapeTitle.isEmpty())
        return enabledActionIndex(m_escapeTitle);
    // A lone button is the only way out of the alert, whatever its style.
    if (m_actions.size() == 1 && m_actions.first().isEnabled())
        return 0;
    return -1;
}

int AlertController::returnIndex() const
{
    // A preferred title decides alone: if its action is missing or disabled, Return does nothing
    // rather than pick another.
    if (!m_preferredTitle.isEmpty())
        return enabledActionIndex(m_preferredTitle);
    // Handled apart because escapeIndex() may choose the lone button, and the loop below would
    // then skip it.
    if (m_actions.size() == 1)
        return m_actions.first().isEnabled() ? 0 : -1;
    // With an enabled Cancel and Delete the one left is Delete, so Return picks it; a third
    // enabled action, Archive, leaves two candidates and gives -1.
    const int cancel = escapeIndex();
    int found = -1;
    for (int index = 0; index < m_actions.size(); ++index) {
        if (index == cancel || !m_actions.at(index).isEnabled())
            continue;
        if (found >= 0)
            return -1; // no one answer stands out
        found = index;
    }
    return found;
}

// Return clicks the preferred action's button, as for a screen's primary button.
void AlertController::updateReturnButton()
{
    const int index = returnIndex();
    KeyboardCover::setPrimaryButton(this, index < 0 ? nullptr : button(m_actions.at(index).title()));
}

QStringList AlertController::actionTitles() const
{
    QStringList titles;
    for (const AlertAction &action : m_actions)
        titles.append(action.title());
    return titles;
}

// Searches in display order, which can differ from the order of adding, so actions that share a
// title cannot be told apart here.
QPushButton *AlertController::button(const QString &title) const
{
    for (QPushButton *candidate : m_buttons) {
        if (candidate->property("actionTitle").toString() == title)
            return candidate;
    }
    return nullptr;
}

// Answers the alert from code. True means that an enabled action was found and its dismissal
// begun; false, that the alert is not presented, is closing, was answered already or has no such
// enabled action.
bool AlertController::triggerAction(const QString &title)
{
    if (m_tapped || !presentingViewController() || isClosing(*this))
        return false;
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).title() == title && m_actions.at(index).isEnabled()) {
            tap(index);
            return true;
        }
    }
    return false;
}

AlertController *AlertController::topmost()
{
    const auto &alerts = shownAlerts();
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        // An answered alert can still be listed until it starts to disappear, so it is passed over
        // in favour of the one beneath.
        if (*it && !(*it)->m_tapped)
            return it->data();
    }
    return nullptr;
}

// Walks the chain of presented screens from `root`, itself included, and keeps the last alert met,
// so a different screen presented over an alert does not end the search. A null root gives null.
AlertController *AlertController::find(ViewController *root)
{
    AlertController *found = nullptr;
    for (ViewController *controller = root; controller; controller = controller->presentedViewController()) {
        if (auto *alert = qobject_cast<AlertController *>(controller))
            found = alert;
    }
    return found;
}

void AlertController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Removed first, so that an alert appearing again moves to the end instead of being listed
    // twice.
    shownAlerts().removeAll(this);
    shownAlerts().append(this);
}

void AlertController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    shownAlerts().removeAll(this);
}

void AlertController::tap(int index)
{
    if (m_tapped || index < 0 || index >= m_actions.size() || isClosing(*this))
        return;
    // Set before the dismissal starts, so a second click while it runs cannot run another handler.
    m_tapped = true;
    // The completion holds its own copy, so the handler does not depend on this alert or its list
    // of actions still existing.
    const AlertAction action = m_actions.at(index);
    dismiss(true, [action] {
        if (action.handler())
            action.handler()(action);
    });
}

void AlertController::updateTexts()
{
    // An attributed text replaces the plain one together with its font; `bold` and `pointSize`
    // count for plain text alone, and the size is applied in pixels. An attributed text without a
    // valid colour keeps the label's current one.
    auto show = [](QLabel *label, const QString &plain, const std::optional<AttributedText> &attributed, bool bold,
                    int pointSize) {
        QFont font = label->font();
        QPalette palette = label->palette();
        QString text = plain;
        if (attributed) {
            text = attributed->text;
            font = attributed->font;
            if (attributed->color.isValid())
                palette.setColor(QPalette::WindowText, attributed->color);
        } else {
            font.setBold(bold);
            font.setPixelSize(pointSize);
            palette.setColor(QPalette::WindowText, Qt::black);
        }
        label->setFont(font);
        label->setPalette(palette);
        label->setText(text);
        // An empty text hides its label and reserves no height, so an alert with just a title has
        // no gap below it.
        label->setVisible(!text.isEmpty());
        // A wrapped label inside an aligned card gets its size hint, not its height for the
        // card's width; reserve the wrapped height so a long title does not overlap the message.
        label->setMinimumHeight(text.isEmpty() ? 0 : label->heightForWidth(cardWidth - 2 * textMargin));
    };
    show(m_titleLabel, title(), m_attributedTitle, true, 17);
    show(m_messageLabel, m_message, m_attributedMessage, false, 13);
}

void AlertController::rebuildButtons()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    // The old layout has to go first, because a widget that already has a layout does not take a
    // second one.
    delete m_buttonBox->layout();

    if (m_cancelCard) {
        delete m_cancelCard->layout();
        auto *cancelLayout = new QVBoxLayout(m_cancelCard);
        cancelLayout->setContentsMargins(0, 0, 0, 0);
        cancelLayout->setSpacing(0);
    }
    // Two buttons sit side by side, the cancel one on the left; more are stacked with the
    // cancel one at the bottom. A sheet stacks them all and keeps the cancel one apart.
    const bool sheet = m_style == Style::ActionSheet;
    const bool sideBySide = !sheet && m_actions.size() == 2;
    // Holds indexes into m_actions in display order. Save, Cancel side by side gives 1, 0; Cancel,
    // Save, Delete stacked gives 1, 2, 0.
    QList<int> order;
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).style() != AlertAction::Style::Cancel)
            order.append(index);
    }
    for (int index = 0; index < m_actions.size(); ++index) {
        if (m_actions.at(index).style() == AlertAction::Style::Cancel) {
            if (sideBySide)
                order.prepend(index);
            else
                order.append(index);
        }
    }

    QBoxLayout *layout = sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(m_buttonBox))
                                    : static_cast<QBoxLayout *>(new QVBoxLayout(m_buttonBox));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool cancelShown = false;
    for (int index : order) {
        const AlertAction &action = m_actions.at(index);
        const bool apart = sheet && action.style() == AlertAction::Style::Cancel;
        // The skipped action still answers Escape and triggerAction(), though button() finds
        // nothing for its title.
        if (apart && isPopover())
            continue; // a popover is cancelled by a tap outside
        auto *button = new QPushButton(action.title(), apart ? m_cancelCard : m_buttonBox);
        button->setProperty("actionTitle", action.title());
        button->setObjectName(QStringLiteral("alertAction"));
        button->setEnabled(action.isEnabled());
        styleButton(button, action);
        // The index stays right because addAction() appends at the end and then rebuilds the
        // buttons.
        connect(button, &QPushButton::clicked, this, [this, index] { tap(index); });
        if (apart) {
            // The cancel button stands alone in its card and needs no line above it. The replaced
            // text must match the wording in styleButton() exactly, or the line stays.
            button->setStyleSheet(button->styleSheet().replace(
                QStringLiteral("border-top: 1px solid"), QStringLiteral("border-top: 0px solid")));
            m_cancelCard->layout()->addWidget(button);
            cancelShown = true;
        } else {
            // The equal stretch gives two buttons side by side the same share of the width.
            layout->addWidget(button, 1);
        }
        m_buttons.append(button);
    }
    m_buttonBox->setVisible(layout->count() > 0);
    if (m_cancelCard)
        m_cancelCard->setVisible(cancelShown);
    // Has to come after the rebuild, since the button that Return clicked before has been deleted.
    updateReturnButton();
}

void AlertController::styleButton(QPushButton *button, const AlertAction &action) const
{
    const QColor color = action.style() == AlertAction::Style::Destructive ? destructiveColor : m_tintColor;
    // The text colour is written as rgba() to keep its alpha, which QColor::name() would drop by
    // default; the default tint becomes rgba(0, 122, 255, 255).
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-top: 1px solid %1; background: transparent;"
                       " color: %2; padding: 11px; font-weight: %3; }")
            .arg(separatorColor.name(),
                QStringLiteral("rgba(%1, %2, %3, %4)")
                    .arg(color.red())
                    .arg(color.green())
                    .arg(color.blue())
                    .arg(color.alpha()),
                action.style() == AlertAction::Style::Cancel ? QStringLiteral("bold") : QStringLiteral("normal")));
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace NimbraPro
