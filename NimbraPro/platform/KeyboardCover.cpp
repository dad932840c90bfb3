#include "KeyboardCover.h"

#include "TableView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <algorithm>

namespace NimbraPro::KeyboardCover {

namespace {

const QLatin1String ContainerName("presentationContainer");
const QLatin1String WindowName("nimbraKitWindow");
// The widget whose focus the cover took, kept on the cover's container and handed back.
const char *const FocusToRestore = "nimbraFocusToRestore";
const char *const PrimaryButton = "nimbraPrimaryButton";
const char *const CoversWhileShown = "nimbraCoversWhileShown";
const QLatin1String EscapeActionName("nimbraEscapeAction");

QColor &markColor()
{
    static QColor color(0x53, 0x9F, 0xF9);
    return color;
}

class EscapeAction : public QObject
{
public:
    EscapeAction(QWidget *view, std::function<void()> action)
        : QObject(view)
        , action(std::move(action))
    {
        setObjectName(EscapeActionName);
    }
    std::function<void()> action;
};

// Rows from the top, right to left in a right-to-left layout.
void sortInReadingOrder(QList<QWidget *> &fields, QWidget *window, bool rightToLeft);

bool isPlain(const QKeyEvent *key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QAbstractButton *usablePrimaryButton(const QWidget *view)
{
    QAbstractButton *button = primaryButton(view);
    return button && button->isVisible() && button->isEnabled() && !isCovered(button) ? button : nullptr;
}

EscapeAction *escapeActionOf(const QWidget *view)
{
    auto *escape = view->findChild<EscapeAction *>(EscapeActionName, Qt::FindDirectChildrenOnly);
    return escape && escape->action ? escape : nullptr;
}

// A key that nothing on the screen took reaches the presented controller's container (the
// focus was on a container controller, as a navigation controller) or the window itself (no
// focus at all). There it goes to the screen that shows: the view inside that is not covered
// and has what the key asks for.
QWidget *shownViewWith(QWidget *reached, const std::function<bool(const QWidget *)> &has)
{
    if (!reached->isWindow() && reached->objectName() != ContainerName)
        return nullptr;
    for (QWidget *view : reached->findChildren<QWidget *>()) {
        if (view->isVisible() && has(view) && !isCovered(view))
            return view;
    }
    return nullptr;
}

// Return, Enter or Escape that reached `widget` (nothing inside it took the key).
bool runKeyAction(QWidget *widget, QKeyEvent *key)
{
    if (!isPlain(key))
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QAbstractButton *button = usablePrimaryButton(widget);
        if (!button) {
            if (QWidget *view = shownViewWith(widget, [](const QWidget *view) { return usablePrimaryButton(view); }))
                button = usablePrimaryButton(view);
        }
        if (!button)
            return false;
        key->accept();
        button->click();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        EscapeAction *escape = escapeActionOf(widget);
        if (!escape) {
            if (QWidget *view = shownViewWith(widget, [](const QWidget *view) { return escapeActionOf(view); }))
                escape = escapeActionOf(view);
        }
        if (!escape)
            return false;
        key->accept();
        const std::function<void()> action = escape->action; // it may delete the view
        action();
        return true;
    }
    return false;
}

bool isKitWindow(const QWidget *window)
{
    return window && window->objectName() == WindowName;
}

bool isCoverWidget(const QObject *object)
{
    return object->isWidgetType()
        && (object->objectName() == ContainerName || object->property(CoversWhileShown).toBool());
}

bool isShownContainer(const QObject *object)
{
    return isCoverWidget(object) && !static_cast<const QWidget *>(object)->isHidden();
}

// The last shown presentation container among the children of `widget`.
QWidget *shownContainerIn(const QWidget *widget)
{
    const QObjectList &children = widget->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (isShownContainer(*it))
            return static_cast<QWidget *>(*it);
    }
    return nullptr;
}

QWidget *deepestCover(QWidget *root)
{
    QWidget *found = nullptr;
    int foundDepth = -1;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!isCoverWidget(widget) || !widget->isVisible())
            continue;
        int depth = 0;
        for (QWidget *parent = widget->parentWidget(); parent && parent != root; parent = parent->parentWidget())
            ++depth;
        if (depth >= foundDepth) {
            found = widget;
            foundDepth = depth;
        }
    }
    return found;
}

// What should have the focus in `cover` when it takes the focus: the presented controller.
QWidget *focusTarget(QWidget *cover)
{
    for (QObject *child : cover->children()) {
        if (child->isWidgetType())
            return static_cast<QWidget *>(child);
    }
    return cover;
}

// Fields take typed input: text, numbers, a slider's position, a choice.
bool isField(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QComboBox *>(widget))
        return true;
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return !text->isReadOnly();
    return false;
}

// The scroll area whose content holds `widget`, if any.
QScrollArea *scrollAreaOf(const QWidget *widget)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    }
    return nullptr;
}

// Shown on the screen, or in a scroll area's content that Tab scrolls it into view from.
bool onScreenOrScrollable(QWidget *widget)
{
    return !widget->visibleRegion().isEmpty() || scrollAreaOf(widget);
}

bool reachable(QWidget *widget)
{
    return isField(widget) && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
        && !widget->focusProxy() && onScreenOrScrollable(widget) && !isCovered(widget);
}

// The fields of `widget` that can take the focus, shown on the screen or not.
QList<QWidget *> fieldsIn(const QWidget *widget)
{
    QList<QWidget *> fields;
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (isField(child) && child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)
            && !child->focusProxy() && !isCovered(child))
            fields.append(child);
    }
    return fields;
}

// From the last field of a table's row (the first, going back), the next row with a field is
// brought into view, given its cell first if it had none, so the reading order reaches it.
void revealNextRow(QWidget *from, bool forward)
{
    TableView *table = nullptr;
    for (QWidget *parent = from->parentWidget(); parent && !table; parent = parent->parentWidget())
        table = qobject_cast<TableView *>(parent);
    const std::optional<IndexPath> row = table ? table->indexPathForWidget(from) : std::nullopt;
    if (!row)
        return;
    QList<QWidget *> inRow = fieldsIn(table->cellForRow(*row));
    sortInReadingOrder(inRow, table->window(), table->layoutDirection() == Qt::RightToLeft);
    if (!inRow.isEmpty() && (forward ? inRow.last() : inRow.first()) != from)
        return;
    table->revealAdjacentRow(*row, forward, [](TableViewCell *cell) { return !fieldsIn(cell).isEmpty(); });
}

void moveFocus(QWidget *from, bool forward)
{
    revealNextRow(from, forward);
    QWidget *window = from->window();
    QWidget *cover = topCover(window);
    const QList<QWidget *> order = tabOrder(cover ? cover : window);
    if (order.isEmpty())
        return;
    const qsizetype at = order.indexOf(from);
    qsizetype next;
    if (at < 0)
        next = forward ? 0 : order.size() - 1;
    else
        next = (at + (forward ? 1 : order.size() - 1)) % order.size();
    QWidget *target = order.at(next);
    if (QScrollArea *area = scrollAreaOf(target))
        area->ensureWidgetVisible(target);
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

class Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!isKitWindow(widget->window()))
            return false;
        if (event->type() == QEvent::FocusIn) {
            if (isCovered(widget))
                coverTakesFocus(widget);
            return false;
        }
        if (isCovered(widget))
            return true;
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (runKeyAction(widget, key))
                return true;
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier) {
                moveFocus(widget, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
        return false;
    }

private:
    // A covered widget was given the focus (it had it, or asked for it, under the cover): the
    // cover takes it now and hands it back to this widget when it goes.
    static void coverTakesFocus(QWidget *widget)
    {
        QPointer<QWidget> covered(widget);
        QMetaObject::invokeMethod(
            qApp,
            [covered] {
                if (!covered || !covered->hasFocus() || !isCovered(covered))
                    return;
                if (QWidget *cover = topCover(covered->window())) {
                    cover->setProperty(FocusToRestore, QVariant::fromValue(QPointer<QWidget>(covered)));
                    focusTarget(cover)->setFocus(Qt::OtherFocusReason);
                } else {
                    covered->clearFocus();
                }
            },
            Qt::QueuedConnection);
    }
};

} // namespace

namespace {
QPointer<Filter> &installedFilter()
{
    static QPointer<Filter> filter;
    return filter;
}
} // namespace

void install()
{
    QPointer<Filter> &filter = installedFilter();
    if (filter || !qApp)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

void uninstall()
{
    // A deleted filter leaves the application's list of filters by itself.
    delete installedFilter().data();
}

void setPrimaryButton(QWidget *view, QAbstractButton *button)
{
    if (view)
        view->setProperty(PrimaryButton, QVariant::fromValue(QPointer<QAbstractButton>(button)));
}

QAbstractButton *primaryButton(const QWidget *view)
{
    return view ? view->property(PrimaryButton).value<QPointer<QAbstractButton>>().data() : nullptr;
}

void setEscapeAction(QWidget *view, std::function<void()> action)
{
    if (!view)
        return;
    delete view->findChild<EscapeAction *>(EscapeActionName, Qt::FindDirectChildrenOnly);
    if (action)
        new EscapeAction(view, std::move(action));
}

QColor focusMarkColor()
{
    return markColor();
}

void setFocusMarkColor(const QColor &color)
{
    if (color.isValid())
        markColor() = color;
}

bool isCovered(const QWidget *widget)
{
    if (!widget || !isKitWindow(widget->window()))
        return false;
    const QWidget *from = nullptr;
    for (const QWidget *at = widget; at; from = at, at = at->parentWidget()) {
        if (at->testAttribute(Qt::WA_TransparentForMouseEvents))
            return true;
        if (QWidget *container = shownContainerIn(at); container && container != from)
            return true;
        if (at->isWindow())
            break;
    }
    return false;
}

void setCoversWhileShown(QWidget *view)
{
    if (view)
        view->setProperty(CoversWhileShown, true);
}

void coverShown(QWidget *container)
{
    QWidget *window = container ? container->window() : nullptr;
    if (!isKitWindow(window))
        return;
    QWidget *focused = window->focusWidget();
    if (focused && !container->isAncestorOf(focused))
        container->setProperty(FocusToRestore, QVariant::fromValue(QPointer<QWidget>(focused)));
    if (!focused || !container->isAncestorOf(focused))
        focusTarget(container)->setFocus(Qt::OtherFocusReason);
}

void coverGoing(QWidget *container)
{
    QWidget *window = container ? container->window() : nullptr;
    QWidget *focused = window ? window->focusWidget() : nullptr;
    if (focused && (focused == container || container->isAncestorOf(focused)))
        focused->clearFocus();
}

void coverGone(QWidget *container)
{
    if (!container)
        return;
    const auto restore = container->property(FocusToRestore).value<QPointer<QWidget>>();
    QWidget *window = container->window();
    QWidget *focused = window ? window->focusWidget() : nullptr;
    if (focused && focused != container && !container->isAncestorOf(focused))
        return; // the focus moved on by itself
    if (restore && restore->isVisible() && restore->isEnabled() && !isCovered(restore))
        restore->setFocus(Qt::OtherFocusReason);
    else if (focused)
        focused->clearFocus();
}

QWidget *topCover(QWidget *window)
{
    return window ? deepestCover(window) : nullptr;
}

QWidget *coverOfChildren(const QWidget *widget)
{
    return widget && isKitWindow(widget->window()) ? shownContainerIn(widget) : nullptr;
}

QList<QWidget *> tabOrder(QWidget *root)
{
    QList<QWidget *> fields;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (reachable(widget))
            fields.append(widget);
    }
    sortInReadingOrder(fields, root->window(), root->layoutDirection() == Qt::RightToLeft);
    return fields;
}

namespace {

void sortInReadingOrder(QList<QWidget *> &fields, QWidget *window, bool rightToLeft)
{
    QHash<QWidget *, QRect> frames;
    for (QWidget *field : fields)
        frames.insert(field, QRect(field->mapTo(window, QPoint()), field->size()));
    std::stable_sort(fields.begin(), fields.end(), [&](QWidget *a, QWidget *b) {
        const QRect first = frames.value(a);
        const QRect second = frames.value(b);
        // One row when each one's middle lies within the other's height.
        const bool sameRow = (first.center().y() >= second.top() && first.center().y() <= second.bottom())
            || (second.center().y() >= first.top() && second.center().y() <= first.bottom());
        if (!sameRow)
            return first.center().y() < second.center().y();
        return rightToLeft ? first.center().x() > second.center().x() : first.center().x() < second.center().x();
    });
}

} // namespace

} // namespace NimbraPro::KeyboardCover
