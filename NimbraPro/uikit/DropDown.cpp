#include "DropDown.h"

#include "DropDownCell.h"
#include "KeyboardListener.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace NimbraPro {

namespace {

QPointer<DropDown> visibleList;

QRect roundedRect(const QRectF &rect)
{
    return QRect(int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
        int(std::lround(rect.height())));
}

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

DropDownAppearance &DropDown::appearance()
{
    static DropDownAppearance values;
    return values;
}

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

// --- The backdrop ---------------------------------------------------------------

// Fills the list view around the table. It takes every touch it gets, so nothing beneath
// sees it, except in automatic mode, where the list closes and the touch goes on to the
// widget beneath.
class DropDown::Backdrop : public QWidget
{
public:
    explicit Backdrop(DropDown *list)
        : QWidget(list)
        , m_list(list)
    {
        setObjectName(QStringLiteral("dismissableView"));
    }

    QList<QPointer<TapGestureRecognizer>> recognizers;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && m_list->m_dismissMode == DismissMode::automatic) {
            QPointer<Backdrop> self(this);
            QWidget *target = m_list->passThroughTouch(event->globalPosition().toPoint());
            if (!self)
                return;
            m_forwardTarget = target;
            forward(event);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        forward(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        forward(event);
        m_forwardTarget = nullptr;
    }

private:
    void forward(QMouseEvent *event)
    {
        if (!m_forwardTarget)
            return;
        const QPointF global = event->globalPosition();
        const QEvent::Type type
            = event->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : event->type();
        QMouseEvent copy(type, m_forwardTarget->mapFromGlobal(global), m_forwardTarget->window()->mapFromGlobal(global),
            global, event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
        copy.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(m_forwardTarget, &copy);
    }

    DropDown *m_list;
    QPointer<QWidget> m_forwardTarget;
};

QWidget *DropDown::dismissableView() const
{
    return m_dismissableView;
}

// --- Creation ---------------------------------------------------------------------

DropDown::DropDown(QWidget *owner)
    : NimbraExtendedUIView(owner)
    , m_owner(owner)
{
    takeDefaults();
    m_dismissableView = new Backdrop(this);
    m_tableViewContainer = new NimbraExtendedUIView(this);
    m_tableViewContainer->setObjectName(QStringLiteral("tableViewContainer"));
    m_tableView = new TableView(m_tableViewContainer);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    auto *containerLayout = new QHBoxLayout(m_tableViewContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_tableView);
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
    m_tableView->registerCell(
        reuseIdentifier, [this]() -> TableViewCell * { return m_cellNib ? m_cellNib() : nullptr; });
    // The first style and constraints pass comes after the creator has set the list up.
    MainQueue::async(this, [this] {
        updateConstraintsIfNeeded();
        applyListStyle();
    });
    m_tableView->setRowHeight(m_cellHeight);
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
}

void DropDown::applyListStyle()
{
    NimbraExtendedUIView::setBackgroundColor(m_dimmedBackgroundColor);
    ViewLayer *container = m_tableViewContainer->layer();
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
    if (visibleList == this && !isHidden())
        return { true, 0 };

    QPointer<DropDown> self(this);
    if (DropDown *previous = visibleList) {
        previous->hide();
        if (previous->cancelAction) {
            auto action = previous->cancelAction;
            action();
        }
        if (!self)
            return { false, 0 };
    }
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
    setAttribute(Qt::WA_TransparentForMouseEvents, false);

    if (!window)
        window = normalLevelKeyWindow();
    if (window)
        attachToWindow(window);

    const DropDownPlacement placement = computePlacement();
    if (!placement.canBeDisplayed) {
        hide();
        return { false, placement.offscreenHeight };
    }

    QWidget::setVisible(true);
    raise();
    if (anchorPoint)
        m_containerAnchorPoint = *anchorPoint;
    m_containerTransform = beforeTransform.value_or(m_downScaleTransform);
    layoutIfNeeded();

    const double fromAlpha = alpha();
    const QTransform fromTransform = m_containerTransform;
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
    if (visibleList == this)
        visibleList = nullptr;
    if (isHidden())
        return;
    // A list on its way out takes no more input.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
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
            self->m_animation.reset();
            self->QWidget::setVisible(false);
            self->removeFromSuperview();
            postScreenChanged(self, false);
        });
}

void DropDown::attachToWindow(QWidget *window)
{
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
    m_window = nullptr;
    if (parentWidget() != m_owner)
        setParent(m_owner);
}

void DropDown::reloadAllComponents()
{
    auto work = [this] {
        m_tableView->reloadData();
        setNeedsUpdateConstraints();
    };
    if (MainQueue::isMainThread())
        work();
    else
        MainQueue::async(this, work);
}

// --- Anchor and placement ---------------------------------------------------------

void DropDown::setAnchorView(const AnchorView &anchor)
{
    m_anchorView = anchor;
    setNeedsUpdateConstraints();
}

void DropDown::setTopOffset(const QPointF &offset)
{
    m_topOffset = offset;
    setNeedsUpdateConstraints();
}

void DropDown::setBottomOffset(const QPointF &offset)
{
    m_bottomOffset = offset;
    setNeedsUpdateConstraints();
}

void DropDown::setOffsetFromWindowBottom(double offset)
{
    m_offsetFromWindowBottom = offset;
    setNeedsUpdateConstraints();
}

void DropDown::setWidth(std::optional<double> width)
{
    m_width = width;
    setNeedsUpdateConstraints();
}

void DropDown::setArrowIndicationX(std::optional<double> x)
{
    m_arrowIndicationX = x;
    if (x) {
        ImageView *arrow = ensureArrowIndication();
        arrow->setTintColor(m_tableViewBackgroundColor);
        arrow->setVisible(true);
        updateArrowIndication();
    } else if (m_arrowIndication) {
        m_arrowIndication->setVisible(false);
    }
}

ImageView *DropDown::ensureArrowIndication()
{
    if (m_arrowIndication)
        return m_arrowIndication;
    const double scale = DeviceProfile::current().renderScale;
    QImage triangle(
        QSize(int(std::lround(20 * scale)), int(std::lround(10 * scale))), QImage::Format_ARGB32_Premultiplied);
    triangle.setDevicePixelRatio(scale);
    triangle.fill(Qt::transparent);
    {
        QPainter painter(&triangle);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(0, 10);
        path.lineTo(20, 10);
        path.lineTo(10, 0);
        path.closeSubpath();
        painter.fillPath(path, Qt::black);
    }
    auto *arrow = new ImageView(triangle, this);
    arrow->setObjectName(QStringLiteral("arrowIndication"));
    arrow->setTemplate(true);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setVisible(false);
    m_arrowIndication = arrow;
    return arrow;
}

void DropDown::updateArrowIndication()
{
    if (!m_arrowIndication || !m_arrowIndicationX)
        return;
    // Just above the table's top edge. It is the list's child rather than the container's,
    // which would clip it.
    const QRect container = m_tableViewContainer->geometry();
    m_arrowIndication->setGeometry(
        roundedRect(QRectF(container.x() + *m_arrowIndicationX, container.y() - 10, 15, 10)));
    m_arrowIndication->raise();
}

DropDownPlacement DropDown::computePlacement()
{
    DropDownPlacementInput input;
    QWidget *window = m_window ? m_window.data() : normalLevelKeyWindow();
    if (window) {
        const QRectF frame(QPointF(0, 0), QSizeF(window->size()));
        input.window = DropDownWindowGeometry { frame, frame };
    }
    if (QWidget *view = m_anchorView.plainView()) {
        DropDownAnchorGeometry anchor;
        anchor.isBarButtonItem = m_anchorView.isBarButtonItem();
        anchor.frame = QRectF(view->geometry());
        anchor.boundsWidth = view->width();
        if (view->parentWidget() && window) {
            const QPoint topLeft = window->isAncestorOf(view) ? view->mapTo(window, QPoint(0, 0))
                                                              : window->mapFromGlobal(view->mapToGlobal(QPoint(0, 0)));
            anchor.frameInWindow = QRectF(QPointF(topLeft), QSizeF(view->size()));
        }
        input.anchor = anchor;
    }
    input.direction = m_direction;
    input.topOffset = m_topOffset;
    input.bottomOffset = m_bottomOffset;
    input.offsetFromWindowBottom = m_offsetFromWindowBottom;
    input.width = m_width;
    input.rowHeight = m_tableView->rowHeight();
    input.rowCount = int(m_dataSource.size());
    input.widestRowWidth = [this] { return widestRowWidth(); };
    const KeyboardListener &keyboard = KeyboardListener::shared();
    input.keyboardVisible = keyboard.isVisible();
    input.keyboardFrame = keyboard.keyboardFrame();

    const DropDownPlacement placement = computeDropDownPlacement(input);
    if (input.bottomOffset != m_bottomOffset)
        setBottomOffset(input.bottomOffset);
    return placement;
}

DropDownCell *DropDown::makeTemplateCell()
{
    DropDownCell *cell = m_cellNib ? m_cellNib() : nullptr;
    if (!cell)
        qFatal("DropDown: the cell nib made no row cell");
    cell->setParent(nullptr);
    cell->setAttribute(Qt::WA_DontShowOnScreen);
    m_templateCell.reset(cell);
    return cell;
}

double DropDown::widestRowWidth()
{
    DropDownCell *cell = m_templateCell ? m_templateCell.get() : makeTemplateCell();
    double widest = 0;
    for (int row = 0; row < m_dataSource.size(); ++row) {
        fillCell(cell, row);
        cell->resize(cell->width(), int(std::lround(m_cellHeight)));
        widest = std::max(widest, double(cell->sizeHint().width()));
    }
    return widest;
}

// --- Appearance -------------------------------------------------------------------

void DropDown::setCellHeight(double height)
{
    m_tableView->setRowHeight(height);
    m_cellHeight = height;
    reloadAllComponents();
}

void DropDown::setTableViewBackgroundColor(const QColor &color)
{
    m_tableViewBackgroundColor = color;
    m_tableView->setBackgroundColor(color);
    if (m_arrowIndicationX && m_arrowIndication)
        m_arrowIndication->setTintColor(color);
}

void DropDown::setDimmedBackgroundColor(const QColor &color)
{
    NimbraExtendedUIView::setBackgroundColor(color);
    m_dimmedBackgroundColor = color;
}

void DropDown::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    m_tableView->setSeparatorColor(color);
    reloadAllComponents();
}

void DropDown::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    m_tableViewContainer->layer()->setCornerRadius(radius);
    m_tableView->layer()->setCornerRadius(radius);
    applyMaskedCorners();
    reloadAllComponents();
}

void DropDown::setupCornerRadius(double radius)
{
    m_tableViewContainer->layer()->setCornerRadius(radius);
    m_tableView->layer()->setCornerRadius(radius);
    applyMaskedCorners();
    reloadAllComponents();
}

void DropDown::setupMaskedCorners(RectCorners corners)
{
    m_maskedCorners = corners;
    applyMaskedCorners();
    reloadAllComponents();
}

void DropDown::applyMaskedCorners()
{
    ViewLayer *tableLayer = m_tableView->layer();
    if (m_maskedCorners == allCorners) {
        if (tableLayer->hasMask())
            tableLayer->clearMask();
        return;
    }
    tableLayer->setMask(roundedCornersPath(QRectF(m_tableView->rect()), m_maskedCorners, tableLayer->cornerRadius()));
}

void DropDown::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    m_tableViewContainer->layer()->setShadowColor(color);
    reloadAllComponents();
}

void DropDown::setShadowOffset(const QSizeF &offset)
{
    m_shadowOffset = offset;
    m_tableViewContainer->layer()->setShadowOffset(QPointF(offset.width(), offset.height()));
    reloadAllComponents();
}

void DropDown::setShadowOpacity(float opacity)
{
    m_shadowOpacity = opacity;
    m_tableViewContainer->layer()->setShadowOpacity(opacity);
    reloadAllComponents();
}

void DropDown::setShadowRadius(double radius)
{
    m_shadowRadius = radius;
    m_tableViewContainer->layer()->setShadowRadius(radius);
    reloadAllComponents();
}

void DropDown::setDownScaleTransform(const QTransform &transform)
{
    m_containerTransform = transform;
    m_downScaleTransform = transform;
    applyContainerGeometry();
}

void DropDown::setTextColor(const QColor &color)
{
    m_textColor = color;
    reloadAllComponents();
}

void DropDown::setSelectedTextColor(const QColor &color)
{
    m_selectedTextColor = color;
    reloadAllComponents();
}

void DropDown::setTextFont(const QFont &font)
{
    m_textFont = font;
    reloadAllComponents();
}

// --- Rows ---------------------------------------------------------------------

void DropDown::setCellNib(CellNib nib)
{
    m_cellNib = nib ? std::move(nib) : defaultCellNib();
    m_tableView->registerCell(
        reuseIdentifier, [this]() -> TableViewCell * { return m_cellNib ? m_cellNib() : nullptr; });
    m_templateCell.reset();
    reloadAllComponents();
}

void DropDown::setDataSource(const QStringList &rows)
{
    m_dataSource = rows;
    deselectRowSet(std::set<int>(m_selectedRowIndices));
    reloadAllComponents();
}

void DropDown::setLocalizationKeysDataSource(const QStringList &keys)
{
    m_localizationKeysDataSource = keys;
    QStringList rows;
    rows.reserve(keys.size());
    for (const QString &key : keys)
        rows.append(hostLocalizedString(key));
    setDataSource(rows);
}

void DropDown::setCellConfiguration(ConfigurationClosure configuration)
{
    m_cellConfiguration = std::move(configuration);
    reloadAllComponents();
}

void DropDown::setCustomCellConfiguration(CellConfigurationClosure configuration)
{
    m_customCellConfiguration = std::move(configuration);
    reloadAllComponents();
}

void DropDown::fillCell(DropDownCell *cell, int row)
{
    if (row >= 0 && row < m_localizationKeysDataSource.size())
        NimbraPro::setAccessibilityIdentifier(cell, m_localizationKeysDataSource.at(row));
    QLabel *label = cell->optionLabel();
    if (!label)
        qFatal("DropDown: the row cell has no option label");
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, m_textColor);
    label->setPalette(palette);
    label->setFont(m_textFont);
    const QString item = m_dataSource.value(row);
    label->setText(m_cellConfiguration ? m_cellConfiguration(row, item) : item);
    if (m_customCellConfiguration)
        m_customCellConfiguration(row, item, cell);
}

// --- Selection ----------------------------------------------------------------------

void DropDown::selectRow(std::optional<int> index, TableView::ScrollPosition position)
{
    if (!index) {
        deselectRowSet(std::set<int>(m_selectedRowIndices));
        m_selectedRowIndices.clear();
        return;
    }
    m_tableView->selectRow({ 0, *index }, true, position);
    m_selectedRowIndices.insert(*index);
}

void DropDown::selectRows(const std::optional<std::set<int>> &indices)
{
    if (indices)
        selectRowSet(*indices);
    if (multiSelectionAction)
        m_tableView->reloadData();
}

void DropDown::deselectRow(std::optional<int> index)
{
    if (!index || *index < 0)
        return;
    m_selectedRowIndices.erase(*index);
    m_tableView->deselectRow({ 0, *index }, true);
}

void DropDown::deselectRows(const std::optional<std::set<int>> &indices)
{
    if (indices)
        deselectRowSet(*indices);
}

void DropDown::deselectTableRow(int index)
{
    m_tableView->deselectRow({ 0, index }, true);
}

void DropDown::clearSelection()
{
    deselectRowSet(std::set<int>(m_selectedRowIndices));
    m_selectedRowIndices.clear();
}

void DropDown::selectRowSet(const std::set<int> &indices)
{
    // Every row of the set shows as selected, also in a list the user picks one row from.
    const bool multiple = m_tableView->allowsMultipleSelection();
    m_tableView->setAllowsMultipleSelection(true);
    for (int index : indices) {
        m_tableView->selectRow({ 0, index }, true, TableView::ScrollPosition::None);
        m_selectedRowIndices.insert(index);
    }
    m_tableView->setAllowsMultipleSelection(multiple);
}

void DropDown::deselectRowSet(const std::set<int> &indices)
{
    for (int index : indices) {
        if (index < 0)
            continue;
        m_selectedRowIndices.erase(index);
        m_tableView->deselectRow({ 0, index }, true);
    }
}

QStringList DropDown::itemsForIndices(const QList<int> &indices) const
{
    QStringList items;
    items.reserve(indices.size());
    for (int index : indices)
        items.append(m_dataSource.value(index));
    return items;
}

std::optional<int> DropDown::indexForSelectedRow() const
{
    const auto indexPath = m_tableView->indexPathForSelectedRow();
    return indexPath ? std::optional<int>(indexPath->row) : std::nullopt;
}

std::optional<QString> DropDown::selectedItem() const
{
    const auto row = indexForSelectedRow();
    if (!row || *row < 0 || *row >= m_dataSource.size())
        return std::nullopt;
    return m_dataSource.at(*row);
}

std::optional<IndexPath> DropDown::indexPathForSelectedRow() const
{
    return m_tableView->indexPathForSelectedRow();
}

// --- Dismissal ------------------------------------------------------------------

void DropDown::setDismissMode(DismissMode mode)
{
    auto &recognizers = m_dismissableView->recognizers;
    recognizers.removeAll(nullptr);
    if (mode == DismissMode::onTap) {
        // One recogniser is enough: a second would report the same tap twice.
        if (recognizers.isEmpty())
            recognizers.append(
                new TapGestureRecognizer(m_dismissableView, [this](GestureRecognizer &) { dismissableViewTapped(); }));
    } else if (!recognizers.isEmpty()) {
        delete recognizers.takeFirst().data();
    }
    m_dismissMode = mode;
}

void DropDown::dismissableViewTapped()
{
    QPointer<DropDown> self(this);
    hide();
    if (self && cancelAction) {
        auto action = cancelAction;
        action();
    }
}

bool DropDown::accessibilityPerformEscape()
{
    if (m_dismissMode == DismissMode::manual)
        return false;
    dismissableViewTapped();
    return true;
}

QWidget *DropDown::passThroughTouch(const QPoint &globalPosition)
{
    QPointer<DropDown> self(this);
    QPointer<QWidget> window = m_window ? m_window.data() : this->window();
    hide(); // the list is transparent to input from here on
    if (self && cancelAction) {
        auto action = cancelAction;
        action();
    }
    if (!window)
        return nullptr;
    QWidget *target = window->childAt(window->mapFromGlobal(globalPosition));
    return target ? target : window.data();
}

void DropDown::keyboardUpdate()
{
    setNeedsUpdateConstraints();
}

// --- Layout ---------------------------------------------------------------------

void DropDown::setNeedsUpdateConstraints()
{
    // Several requests in one turn make one pass: the later ones find nothing to do.
    m_needsUpdateConstraints = true;
    MainQueue::async(this, [this] { updateConstraintsIfNeeded(); });
}

void DropDown::updateConstraintsIfNeeded()
{
    // As with views outside a window, a list that is not attached gets no constraint pass.
    if (!m_needsUpdateConstraints || !m_window)
        return;
    m_needsUpdateConstraints = false;
    updateConstraints();
}

void DropDown::layoutIfNeeded()
{
    // The table loads its rows on its first layout.
    if (m_tableView->numberOfSections() == 0)
        m_tableView->reloadData();
    updateConstraintsIfNeeded();
    applyContainerGeometry();
}

void DropDown::installConstraints()
{
    // The backdrop fills the list and the table fills its container (see resizeEvent and the
    // container's layout); the container's frame comes from the placement.
    m_dismissableView->setGeometry(rect());
}

void DropDown::updateConstraints()
{
    if (!m_didSetupConstraints) {
        installConstraints();
        m_didSetupConstraints = true;
    }
    const DropDownPlacement placement = computePlacement();
    if (!placement.canBeDisplayed) {
        hide();
        return;
    }
    m_containerFrame = QRectF(placement.x, placement.y, placement.width, placement.visibleHeight);
    applyContainerGeometry();
    m_tableView->setScrollEnabled(placement.offscreenHeight > 0);
}

void DropDown::applyContainerGeometry()
{
    QRectF frame = m_containerFrame;
    if (!m_containerTransform.isIdentity()) {
        const QPointF anchor(frame.left() + m_containerAnchorPoint.x() * frame.width(),
            frame.top() + m_containerAnchorPoint.y() * frame.height());
        const QTransform about = QTransform::fromTranslate(-anchor.x(), -anchor.y()) * m_containerTransform
            * QTransform::fromTranslate(anchor.x(), anchor.y());
        frame = about.mapRect(frame);
    }
    m_tableViewContainer->setGeometry(roundedRect(frame));
    applyMaskedCorners();
    updateArrowIndication();
}

void DropDown::resizeEvent(QResizeEvent *event)
{
    NimbraExtendedUIView::resizeEvent(event);
    m_dismissableView->setGeometry(rect());
    setNeedsUpdateConstraints();
}

bool DropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_window->rect());
        } else if (event->type() == QEvent::KeyPress && isShown()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            if (accessibilityPerformEscape())
                return true;
        }
    }
    return NimbraExtendedUIView::eventFilter(watched, event);
}

// --- Table ---------------------------------------------------------------------

int DropDown::numberOfRows(TableView *, int) const
{
    return int(m_dataSource.size());
}

TableViewCell *DropDown::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<DropDownCell *>(tableView->dequeueReusableCell(reuseIdentifier, indexPath));
    if (!cell)
        qFatal("Could not  unwrape");
    fillCell(cell, indexPath.row);
    return cell;
}

void DropDown::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &indexPath)
{
    if (auto *row = qobject_cast<DropDownCell *>(cell))
        row->setIsSelected(isRowSelected(indexPath.row));
}

void DropDown::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const int index = indexPath.row;
    QPointer<DropDown> self(this);
    if (multiSelectionAction) {
        if (isRowSelected(index)) {
            deselectRow(index);
            const QList<int> indices(m_selectedRowIndices.begin(), m_selectedRowIndices.end());
            auto action = multiSelectionAction;
            action(indices, itemsForIndices(indices));
            return;
        }
        m_selectedRowIndices.insert(index);
        const QList<int> indices(m_selectedRowIndices.begin(), m_selectedRowIndices.end());
        const QStringList items = itemsForIndices(indices);
        if (selectionAction) {
            auto action = selectionAction;
            action(index, m_dataSource.value(index));
            if (!self)
                return;
        }
        if (multiSelectionAction) {
            auto action = multiSelectionAction;
            action(indices, items);
            if (!self)
                return;
        }
        m_tableView->reloadData();
        return;
    }

    m_selectedRowIndices = { index };
    if (selectionAction) {
        auto action = selectionAction;
        action(index, m_dataSource.value(index));
        if (!self)
            return;
    }
    if (m_anchorView.isBarButtonItem())
        deselectRow(index);
    hide();
}

} // namespace NimbraPro
