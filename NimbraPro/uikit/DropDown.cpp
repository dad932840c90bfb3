/*
 * Builds, shows and fades out the drop-down list. Construction fills the members in layers: the
 * fixed defaults, then the class-wide appearance, then the arguments of the longer constructor.
 * show() closes the list held in visibleList, attaches this one to a window, computes its
 * placement and starts the entrance; hide() fades it out and, once that ends, gives it back to its
 * owner. Both share m_animation, so each stops the running animation before starting its own. The
 * animation closures reach the list through a QPointer, because it may be deleted before they run.
 */
#include "DropDown.h"

#include "DropDownCell.h"
#include "KeyboardListener.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>

namespace NimbraPro {

namespace {

// A QPointer, so it turns null by itself when the list is deleted. hide() clears it at the start
// of the exit animation, while the widget is still on screen.
QPointer<DropDown> visibleList;

// Blends the six affine entries one by one and drops any perspective part. From a scale of 0.9 to
// the identity, progress 0.5 gives m11 = 0.9 + 0.1 * 0.5 = 0.95.
QTransform interpolate(const QTransform &from, const QTransform &to, double progress)
{
    auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return QTransform(mix(from.m11(), to.m11()), mix(from.m12(), to.m12()), mix(from.m21(), to.m21()),
        mix(from.m22(), to.m22()), mix(from.dx(), to.dx()), mix(from.dy(), to.dy()));
}

void postScreenChanged(QObject *subject, bool opened)
{
    if (!QAccessible::isActive() || !subject)
        return;
    QAccessibleEvent event(subject, opened ? QAccessible::PopupMenuStart : QAccessible::PopupMenuEnd);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// --- Defaults and class-wide values ----------------------------------------------------

const DropDownDefaults &DropDownDefaults::shared()
{
    // Built on the first call and then kept, so a later change of the application font does not
    // reach it. The font takes over the application's family but has a fixed size of 15 pixels.
    static const DropDownDefaults defaults = [] {
        DropDownDefaults values;
        values.textColor = Qt::black;
        values.selectedTextColor = Qt::black;
        QFont font = QApplication::font();
        font.setPixelSize(15);
        values.textFont = font;
        values.tableBackgroundColor = QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1);
        values.selectionBackgroundColor = QColor::fromRgbF(0.89f, 0.89f, 0.89f, 1);
        values.separatorColor = Qt::transparent;
        values.cornerRadius = 2;
        values.rowHeight = 44;
        values.edgeMargin = dropDownEdgeMargin;
        values.shadowColor = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1); // the platform's dark grey
        values.shadowOffset = QSizeF(0, 0);
        values.shadowOpacity = 0.4f;
        values.shadowRadius = 8;
        values.animationDuration = 0.15;
        values.downScaleTransform = QTransform::fromScale(0.9, 0.9);
        return values;
    }();
    return defaults;
}

DropDown *DropDown::visibleDropDown()
{
    return visibleList;
}

AnimationOptions &DropDown::defaultAnimationEntranceOptions()
{
    static AnimationOptions options { true, AnimationCurve::easeOut };
    return options;
}

AnimationOptions &DropDown::defaultAnimationExitOptions()
{
    static AnimationOptions options { true, AnimationCurve::easeIn };
    return options;
}

// Every optional starts empty, and an empty one makes takeAppearance() leave the list's default in
// place.
DropDownAppearance &DropDown::appearance()
{
    static DropDownAppearance values;
    return values;
}

// Fills every field of the shared appearance, overwriting whatever was set there before.
void DropDown::setupDefaultAppearance()
{
    const DropDownDefaults &defaults = DropDownDefaults::shared();
    DropDownAppearance &proxy = appearance();
    proxy.cellHeight = defaults.rowHeight;
    proxy.tableViewBackgroundColor = defaults.tableBackgroundColor;
    proxy.selectionBackgroundColor = defaults.selectionBackgroundColor;
    proxy.separatorColor = defaults.separatorColor;
    proxy.cornerRadius = defaults.cornerRadius;
    proxy.shadowColor = defaults.shadowColor;
    proxy.shadowOffset = defaults.shadowOffset;
    proxy.shadowOpacity = defaults.shadowOpacity;
    proxy.shadowRadius = defaults.shadowRadius;
    proxy.animationduration = defaults.animationDuration;
    proxy.textColor = defaults.textColor;
    proxy.selectedTextColor = defaults.selectedTextColor;
    proxy.textFont = defaults.textFont;
}

void DropDown::startListeningToKeyboard()
{
    KeyboardListener::shared().startListening();
}

DropDown::CellNib DropDown::defaultCellNib()
{
    return [] { return new DropDownCell; };
}

// --- Creation ---------------------------------------------------------------------

DropDown::DropDown(QWidget *owner)
    : NimbraExtendedUIView(owner)
    , m_owner(owner)
{
    // The order matters: commonSetup() reads m_cellHeight and works on m_tableView, so the
    // defaults and the children come before it. The appearance comes last because its values must
    // win over the defaults.
    takeDefaults();
    createBackdrop();
    m_tableViewContainer = new NimbraExtendedUIView(this);
    m_tableViewContainer->setObjectName(QStringLiteral("tableViewContainer"));
    m_tableView = new TableView(m_tableViewContainer);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    auto *containerLayout = new QHBoxLayout(m_tableViewContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_tableView);
    // While shown, the list is a child of its window, so Qt's parent-child deletion would not
    // remove it with the owner; this connection does.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    commonSetup();
    takeAppearance();
}

DropDown::DropDown(const AnchorView &anchorView, SelectionClosure selectionAction, const QStringList &dataSource,
    std::optional<QPointF> topOffset, std::optional<QPointF> bottomOffset, ConfigurationClosure cellConfiguration,
    Closure cancelAction, QWidget *owner)
    : DropDown(owner)
{
    // The delegated constructor has finished by now, but the style pass it queued has not run yet
    // and will see these values. Missing offsets become (0, 0). A parameter hides the member of
    // the same name, hence this->.
    m_anchorView = anchorView;
    this->selectionAction = std::move(selectionAction);
    m_dataSource = dataSource;
    m_topOffset = topOffset.value_or(QPointF());
    m_bottomOffset = bottomOffset.value_or(QPointF());
    m_cellConfiguration = std::move(cellConfiguration);
    this->cancelAction = std::move(cancelAction);
}

DropDown::~DropDown()
{
    // The observer closures hold the bare this pointer, so they have to go before the list does.
    // m_window is null here if the window was destroyed first.
    NotificationCenter::defaultCenter().removeObservers(this);
    stopAnimation(m_animation);
    if (m_window)
        m_window->removeEventFilter(this);
}

void DropDown::takeDefaults()
{
    const DropDownDefaults &defaults = DropDownDefaults::shared();
    m_cellHeight = defaults.rowHeight;
    m_tableViewBackgroundColor = defaults.tableBackgroundColor;
    m_selectionBackgroundColor = defaults.selectionBackgroundColor;
    m_separatorColor = defaults.separatorColor;
    m_cornerRadius = defaults.cornerRadius;
    m_shadowColor = defaults.shadowColor;
    m_shadowOffset = defaults.shadowOffset;
    m_shadowOpacity = defaults.shadowOpacity;
    m_shadowRadius = defaults.shadowRadius;
    m_animationduration = defaults.animationDuration;
    m_animationEntranceOptions = defaultAnimationEntranceOptions();
    m_animationExitOptions = defaultAnimationExitOptions();
    m_downScaleTransform = defaults.downScaleTransform;
    m_textColor = defaults.textColor;
    m_selectedTextColor = defaults.selectedTextColor;
    m_textFont = defaults.textFont;
    m_cellNib = defaultCellNib();
}

// Only fields that hold a value reach a setter. With cellHeight set to 30, setCellHeight() gets 30
// in place of the default 44; left empty, the 44 from takeDefaults() stays.
void DropDown::takeAppearance()
{
    const DropDownAppearance &proxy = appearance();
    if (proxy.cellHeight)
        setCellHeight(*proxy.cellHeight);
    if (proxy.tableViewBackgroundColor)
        setTableViewBackgroundColor(*proxy.tableViewBackgroundColor);
    if (proxy.selectionBackgroundColor)
        setSelectionBackgroundColor(*proxy.selectionBackgroundColor);
    if (proxy.separatorColor)
        setSeparatorColor(*proxy.separatorColor);
    if (proxy.cornerRadius)
        setCornerRadius(*proxy.cornerRadius);
    if (proxy.shadowColor)
        setShadowColor(*proxy.shadowColor);
    if (proxy.shadowOffset)
        setShadowOffset(*proxy.shadowOffset);
    if (proxy.shadowOpacity)
        setShadowOpacity(*proxy.shadowOpacity);
    if (proxy.shadowRadius)
        setShadowRadius(*proxy.shadowRadius);
    if (proxy.animationduration)
        setAnimationduration(*proxy.animationduration);
    if (proxy.textColor)
        setTextColor(*proxy.textColor);
    if (proxy.selectedTextColor)
        setSelectedTextColor(*proxy.selectedTextColor);
    if (proxy.textFont)
        setTextFont(*proxy.textFont);
}

void DropDown::commonSetup()
{
    // The closure reads m_cellNib when it makes a cell, not now, so it follows a nib set later.
    m_tableView->registerCell(
        reuseIdentifier, [this]() -> TableViewCell * { return m_cellNib ? m_cellNib() : nullptr; });
    // The first style and constraints pass comes after the creator has set the list up.
    MainQueue::async(this, [this] {
        updateConstraintsIfNeeded();
        applyListStyle();
    });
    m_tableView->setRowHeight(m_cellHeight);
    // show() fades in from the current alpha, so the first entrance runs from 0.
    setAlpha(0);
    QWidget::setVisible(false);
    setDismissMode(DismissMode::onTap);
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    startListeningToKeyboard();
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(keyboardWillShowNotification, this, [this](const Notification &) { keyboardUpdate(); });
    center.addObserver(keyboardWillHideNotification, this, [this](const Notification &) { keyboardUpdate(); });
    setAccessibilityIdentifier(QStringLiteral("drop_down"));
    KeyboardCover::setCoversWhileShown(this);
}

void DropDown::applyListStyle()
{
    // The qualified call colours the list's own area around the table; the list's
    // setBackgroundColor() is an alias for the table's colour.
    NimbraExtendedUIView::setBackgroundColor(m_dimmedBackgroundColor);
    ViewLayer *container = m_tableViewContainer->layer();
    // The container must not clip, since its shadow falls outside its bounds. The table inside
    // does clip, so that rows do not stick out of the rounded corners.
    container->setMasksToBounds(false);
    container->setCornerRadius(m_cornerRadius);
    container->setShadowColor(m_shadowColor);
    container->setShadowOffset(QPointF(m_shadowOffset.width(), m_shadowOffset.height()));
    container->setShadowOpacity(m_shadowOpacity);
    container->setShadowRadius(m_shadowRadius);
    m_tableView->setBackgroundColor(m_tableViewBackgroundColor);
    m_tableView->setSeparatorColor(m_separatorColor);
    m_tableView->layer()->setCornerRadius(m_cornerRadius);
    m_tableView->layer()->setMasksToBounds(true);
}

// --- Showing and hiding -----------------------------------------------------------

DropDown::ShowResult DropDown::show(
    QWidget *window, std::optional<QTransform> beforeTransform, std::optional<QPointF> anchorPoint)
{
    // An open list is left as it is: the arguments are ignored and willShowAction does not run. A
    // list in its exit animation passes this check, because hide() has already cleared
    // visibleList.
    if (visibleList == this && !isHidden())
        return { true, 0 };

    QPointer<DropDown> self(this);
    // The old list starts hiding before its cancelAction runs. The closure is copied because it
    // may replace cancelAction or delete its list while running; it may also delete this list,
    // hence the check of self.
    if (DropDown *previous = visibleList) {
        previous->hide();
        if (previous->cancelAction) {
            auto action = previous->cancelAction;
            action();
        }
        if (!self)
            return { false, 0 };
    }
    // Runs before the placement is computed, so changes the callback makes to rows, anchor or
    // offsets count for this showing.
    if (willShowAction) {
        auto action = willShowAction;
        action();
        if (!self)
            return { false, 0 };
    }

    visibleList = this;
    setNeedsUpdateConstraints();

    // A list shown again while its exit animation runs stays shown.
    stopAnimation(m_animation);
    // hide() sets this attribute and its exit leaves it set, so without the reset a reopened list
    // would take no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);

    if (!window)
        window = normalLevelKeyWindow();
    if (window)
        attachToWindow(window);

    // On failure the caller gets the offscreen height, but the previous list is already closed and
    // willShowAction has run. hide() clears visibleList and, if the list was caught during its
    // exit, fades it out again.
    const DropDownPlacement placement = computePlacement();
    if (!placement.canBeDisplayed) {
        hide();
        return { false, placement.offscreenHeight };
    }

    QWidget::setVisible(true);
    raise();
    if (anchorPoint)
        m_containerAnchorPoint = *anchorPoint;
    // The scale restarts here while alpha goes on from its present value. Reopened at alpha 0.4
    // with the default scale, the list is at alpha 0.7 and scale 0.95 at progress 0.5.
    m_containerTransform = beforeTransform.value_or(m_downScaleTransform);
    layoutIfNeeded();

    const double fromAlpha = alpha();
    const QTransform fromTransform = m_containerTransform;
    // The block lasts until the entrance completes. The completion checks isShown(), so it does
    // not lift the block that a hide() has set in the meantime.
    if (!m_animationEntranceOptions.allowUserInteraction)
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_animation = ViewAnimation::animate(
        m_animationduration, 0, m_animationEntranceOptions, this,
        [self, fromAlpha, fromTransform](double progress) {
            if (!self)
                return;
            self->setAlpha(interpolate(fromAlpha, 1.0, progress));
            self->m_containerTransform = interpolate(fromTransform, QTransform(), progress);
            self->applyContainerGeometry();
        },
        [self](bool) {
            if (self && self->isShown())
                self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        });

    m_accessibilityViewIsModal = true;
    postScreenChanged(this, true);
    KeyboardCover::coverShown(this);

    // Puts the remembered selection back on the table. The optional parameter is built from a copy
    // of the set, so changes to m_selectedRowIndices during the call do not disturb it.
    selectRows(m_selectedRowIndices);
    return { true, placement.offscreenHeight };
}

QVariantMap DropDown::objc_show()
{
    const ShowResult result = show();
    return { { QStringLiteral("canBeDisplayed"), result.canBeDisplayed },
        { QStringLiteral("offScreenHeight"), result.offscreenHeight } };
}

void DropDown::hide()
{
    // The comparison keeps a list that is hidden late from clearing the entry of another one
    // opened since. From here on isShown() is false, although the fade is still running.
    // cancelAction is left to the caller.
    if (visibleList == this)
        visibleList = nullptr;
    if (isHidden())
        return;
    // A list on its way out takes no more input.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    KeyboardCover::coverGoing(this);
    m_accessibilityViewIsModal = false;
    stopAnimation(m_animation);
    QPointer<DropDown> self(this);
    const double fromAlpha = alpha();
    m_animation = ViewAnimation::animate(
        m_animationduration, 0, m_animationExitOptions, this,
        [self, fromAlpha](double progress) {
            if (self)
                self->setAlpha(interpolate(fromAlpha, 0.0, progress));
        },
        [self](bool) {
            if (!self)
                return;
            // The list leaves the window only now, at the end of the fade; doing so earlier would
            // cut the animation short.
            self->m_animation.reset();
            self->QWidget::setVisible(false);
            KeyboardCover::coverGone(self);
            self->removeFromSuperview();
            postScreenChanged(self, false);
        });
}

void DropDown::attachToWindow(QWidget *window)
{
    // The event filter moves along with the list, so a former window no longer sends its events
    // here. setParent() hides a widget, which is why show() makes the list visible after this
    // call.
    if (m_window && m_window != window)
        m_window->removeEventFilter(this);
    if (parentWidget() != window)
        setParent(window);
    if (m_window != window) {
        m_window = window;
        window->installEventFilter(this);
    }
    setGeometry(window->rect());
}

void DropDown::removeFromSuperview()
{
    if (m_window)
        m_window->removeEventFilter(this);
    // m_owner is null without an owner or after its destruction, and the list then ends up with no
    // parent.
    m_window = nullptr;
    if (parentWidget() != m_owner)
        setParent(m_owner);
}

void DropDown::reloadAllComponents()
{
    // The same work runs at once on the main thread or is queued for it, since widgets may be
    // touched only there. New rows can change the table's size, so the placement is marked as
    // outdated too.
    auto work = [this] {
        m_tableView->reloadData();
        setNeedsUpdateConstraints();
    };
    if (MainQueue::isMainThread())
        work();
    else
        MainQueue::async(this, work);
}

} // namespace NimbraPro
