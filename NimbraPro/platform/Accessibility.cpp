#include "Accessibility.h"

#include "KeyboardCover.h"
#include "TapGestureRecognizer.h"
#include "ViewController.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

namespace NimbraPro::Accessibility {

namespace {

const char *const RoleProperty = "nimbraAccessibleRole";
const char *const CheckedProperty = "nimbraAccessibleChecked";
// The view whose words name a control laid over it.
const char *const NamedAfterProperty = "nimbraNamedAfter";
const char *const SelectedProperty = "nimbraAccessibleSelected";
// A name this code gave (not one set by hand), so it follows the text shown.
const char *const DerivedNameProperty = "nimbraDerivedAccessibleName";

// What a label shows, without the markup of a styled (underlined, linked) text.
QString shownText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Words or numbers, not a sign drawn as text (a flag, an arrow, a cross).
bool readsAsText(const QString &text)
{
    for (const QChar character : text) {
        if (character.isLetterOrNumber())
            return true;
    }
    return false;
}

// The words a view shows: a label's text, else those of the labels in it that show (a flag
// and a country, an icon and a caption).
QString wordsShown(const QWidget *view)
{
    if (auto *label = qobject_cast<const QLabel *>(view))
        return shownText(label);
    QStringList shown;
    for (const QLabel *label : view->findChildren<QLabel *>()) {
        if (label->isVisibleTo(view) && readsAsText(shownText(label)))
            shown << shownText(label);
    }
    return shown.join(QLatin1Char(' '));
}

// The single tap the view answers, while a person could make it there.
TapGestureRecognizer *reachableTap(QWidget *view)
{
    if (!view || !view->isVisible() || !view->isEnabled() || KeyboardCover::isCovered(view))
        return nullptr;
    for (auto *tap : view->findChildren<TapGestureRecognizer *>(Qt::FindDirectChildrenOnly)) {
        if (tap->isEnabled() && tap->numberOfTapsRequired() == 1)
            return tap;
    }
    return nullptr;
}

// A button a person could click there.
QAbstractButton *reachableButton(QWidget *view)
{
    auto *button = qobject_cast<QAbstractButton *>(view);
    if (!button || !button->isVisible() || !button->isEnabled() || KeyboardCover::isCovered(button))
        return nullptr;
    return button;
}

bool isChoice(QAccessible::Role role)
{
    return role == QAccessible::CheckBox || role == QAccessible::RadioButton;
}

class RoleInterface : public QAccessibleWidget
{
public:
    RoleInterface(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
        if (role == QAccessible::Button && widget->metaObject()->indexOfSignal("clicked()") >= 0)
            addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (!text.isEmpty() || kind != QAccessible::Name)
            return text;
        if (QWidget *shown = qvariant_cast<QPointer<QWidget>>(widget()->property(NamedAfterProperty)))
            return wordsShown(shown);
        if (auto *button = qobject_cast<const QAbstractButton *>(widget()); button && readsAsText(button->text()))
            return button->text();
        return wordsShown(widget());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (isChoice(role())) {
            state.checkable = true;
            state.checked = widget()->property(CheckedProperty).toBool();
        }
        if (role() == QAccessible::ListItem) {
            state.selectable = true;
            state.selected = widget()->property(SelectedProperty).toBool();
        }
        return state;
    }

    // A list item reads as the words it shows: those are not read again as texts inside it.
    int childCount() const override { return role() == QAccessible::ListItem ? 0 : QAccessibleWidget::childCount(); }

    QAccessibleInterface *child(int index) const override
    {
        return role() == QAccessible::ListItem ? nullptr : QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return role() == QAccessible::ListItem ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    // A view that reads as a control a person taps can be pressed by a screen reader too.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if ((reachableTap(widget()) || reachableButton(widget())) && !names.contains(pressAction()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() || actionName == toggleAction()) {
            if (TapGestureRecognizer *tap = reachableTap(widget())) {
                tap->fire();
                return;
            }
            if (QAbstractButton *button = reachableButton(widget())) {
                button->click();
                return;
            }
        }
        QAccessibleWidget::doAction(actionName);
    }
};

// A screen: while it presents another one, only that one's container is among its children,
// so what the presented screen covers is not reported as showing.
class ScreenInterface : public QAccessibleWidget
{
public:
    explicit ScreenInterface(QWidget *widget)
        : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client)
    { }

    int childCount() const override
    {
        return KeyboardCover::coverOfChildren(widget()) ? 1 : QAccessibleWidget::childCount();
    }

    QAccessibleInterface *child(int index) const override
    {
        if (QWidget *cover = KeyboardCover::coverOfChildren(widget()))
            return index == 0 ? QAccessible::queryAccessibleInterface(cover) : nullptr;
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (QWidget *cover = KeyboardCover::coverOfChildren(widget()))
            return child && child->object() == cover ? 0 : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
};

QString placeholderOf(const QWidget *widget)
{
    if (auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->placeholderText();
    if (auto *area = qobject_cast<const QTextEdit *>(widget))
        return area->placeholderText();
    if (auto *area = qobject_cast<const QPlainTextEdit *>(widget))
        return area->placeholderText();
    return QString();
}

// Where a combo box's items come from: a child of its view, so it goes with the view.
class ComboItems : public QObject
{
public:
    ComboItems(QWidget *view, std::function<QStringList()> items)
        : QObject(view)
        , items(std::move(items))
    { }

    std::function<QStringList()> items;
};

ComboItems *comboItemsOf(const QWidget *view)
{
    for (QObject *child : view->children()) {
        if (auto *items = dynamic_cast<ComboItems *>(child))
            return items;
    }
    return nullptr;
}

QString shownChoice(const QWidget *view)
{
    auto *field = qobject_cast<const QLineEdit *>(view);
    return field ? field->text() : QString();
}

QRect screenRect(const QWidget *view)
{
    return view ? QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) : QRect();
}

// The interfaces under a combo box have no object of their own: the cache knows them by id,
// and each asks for its parent afresh.
class ChoiceInterface : public QAccessibleInterface
{
public:
    ChoiceInterface(QWidget *view, QString text)
        : m_view(view)
        , m_text(std::move(text))
    { }

    bool isValid() const override { return !m_view.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? m_text : QString(); }
    void setText(QAccessible::Text, const QString &) override { }

protected:
    QPointer<QWidget> m_view;
    QString m_text;
};

// One of the choices: read by its text, selected while the view shows it.
class ComboItemInterface : public ChoiceInterface
{
public:
    ComboItemInterface(QWidget *view, QString text, QAccessible::Id list)
        : ChoiceInterface(view, std::move(text))
        , m_list(list)
    { }

    QAccessibleInterface *parent() const override { return QAccessible::accessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_view && !m_text.isEmpty() && shownChoice(m_view) == m_text;
        return state;
    }

private:
    QAccessible::Id m_list;
};

// The list of choices, as a combo box's list: its items follow what the view's source gives
// (another language gives other texts).
class ComboListInterface : public ChoiceInterface
{
public:
    explicit ComboListInterface(QWidget *view)
        : ChoiceInterface(view, QString())
    { }

    ~ComboListInterface() override { dropItems(); }

    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }

    int childCount() const override
    {
        refresh();
        return int(m_items.size());
    }

    QAccessibleInterface *child(int index) const override
    {
        refresh();
        return index >= 0 && index < m_items.size() ? QAccessible::accessibleInterface(m_items.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(m_items.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)))) : -1;
    }

    QRect rect() const override { return screenRect(m_view); }
    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override { return QAccessible::State(); }

private:
    void refresh() const
    {
        ComboItems *source = m_view ? comboItemsOf(m_view) : nullptr;
        const QStringList texts = source && source->items ? source->items() : QStringList();
        if (texts == m_texts && texts.size() == m_items.size())
            return;
        dropItems();
        m_texts = texts;
        const QAccessible::Id self = QAccessible::uniqueId(const_cast<ComboListInterface *>(this));
        for (const QString &text : texts)
            m_items << QAccessible::registerAccessibleInterface(new ComboItemInterface(m_view, text, self));
    }

    void dropItems() const
    {
        for (QAccessible::Id item : std::as_const(m_items)) {
            if (QAccessible::accessibleInterface(item))
                QAccessible::deleteAccessibleInterface(item);
        }
        m_items.clear();
        m_texts.clear();
    }

    mutable QStringList m_texts;
    mutable QList<QAccessible::Id> m_items;
};

// A field that shows a choice: one node with its name, its value and the list of choices; the
// button and the arrow inside it are parts of it, not controls of their own.
class ComboInterface : public QAccessibleWidget
{
public:
    explicit ComboInterface(QWidget *view)
        : QAccessibleWidget(view, QAccessible::ComboBox)
    { }

    ~ComboInterface() override
    {
        if (m_list && QAccessible::accessibleInterface(m_list))
            QAccessible::deleteAccessibleInterface(m_list);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return shownChoice(widget());
        const QString text = QAccessibleWidget::text(kind);
        return text.isEmpty() && kind == QAccessible::Name ? placeholderOf(widget()) : text;
    }

    int childCount() const override { return 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index != 0)
            return nullptr;
        if (!m_list || !QAccessible::accessibleInterface(m_list))
            m_list = QAccessible::registerAccessibleInterface(new ComboListInterface(widget()));
        return QAccessible::accessibleInterface(m_list);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && m_list && QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)) == m_list ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (opener())
            names = QStringList { showMenuAction(), pressAction() } + names;
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (QAbstractButton *button = opener())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton *opener() const
    {
        for (auto *button : widget()->findChildren<QAbstractButton *>()) {
            if (QAbstractButton *reachable = reachableButton(button))
                return reachable;
        }
        return nullptr;
    }

    mutable QAccessible::Id m_list = 0;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (comboItemsOf(widget))
        return new ComboInterface(widget);
    const QVariant role = object->property(RoleProperty);
    if (role.isValid())
        return new RoleInterface(widget, QAccessible::Role(role.toInt()));
    if (widget->property(NamedAfterProperty).isValid())
        return new RoleInterface(widget, QAccessible::Button);
    if (qobject_cast<ViewController *>(object))
        return new ScreenInterface(widget);
    return nullptr;
}

} // namespace

namespace {
bool &factoryInstalled()
{
    static bool installed = false;
    return installed;
}
} // namespace

void install()
{
    if (factoryInstalled())
        return;
    QAccessible::installFactory(factory);
    factoryInstalled() = true;
}

void uninstall()
{
    if (!factoryInstalled())
        return;
    QAccessible::removeFactory(factory);
    factoryInstalled() = false;
}

void setRole(QWidget *view, QAccessible::Role role)
{
    if (!view)
        return;
    view->setProperty(RoleProperty, int(role));
    // An interface made before (a text set first announces its change) keeps its old role:
    // it goes, and the next question makes one with this role.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void nameAfter(QWidget *control, QWidget *shown)
{
    if (!control || !shown)
        return;
    control->setProperty(NamedAfterProperty, QVariant::fromValue(QPointer<QWidget>(shown)));
    // An interface made before names the control by its title: it goes, and the next question
    // makes one that reads the words shown.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(control))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

namespace {

// Keeps a state of `view` in `property`; assistive technology is told when it changes.
void setStateProperty(QWidget *view, const char *property, bool value, QAccessible::State changed)
{
    if (!view || view->property(property).toBool() == value)
        return;
    view->setProperty(property, value);
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void setChecked(QWidget *view, bool checked)
{
    QAccessible::State changed;
    changed.checked = true;
    setStateProperty(view, CheckedProperty, checked, changed);
}

void setComboBox(QWidget *view, std::function<QStringList()> items)
{
    if (!view)
        return;
    delete comboItemsOf(view);
    new ComboItems(view, std::move(items));
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
    if (made && !dynamic_cast<ComboInterface *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setSelected(QWidget *view, bool selected)
{
    QAccessible::State changed;
    changed.selected = true;
    setStateProperty(view, SelectedProperty, selected, changed);
}

void nameControls(QWidget *root)
{
    if (!root)
        return;
    for (QWidget *field : root->findChildren<QWidget *>()) {
        const QString placeholder = placeholderOf(field);
        if (placeholder.isEmpty())
            continue;
        const bool derived = field->property(DerivedNameProperty).toBool();
        if (!field->accessibleName().isEmpty() && !derived)
            continue;
        field->setAccessibleName(placeholder);
        field->setProperty(DerivedNameProperty, true);
    }
}

void coverChanged(QWidget *container, bool shown)
{
    QWidget *parent = container ? container->parentWidget() : nullptr;
    if (!parent || !QAccessible::isActive())
        return;
    for (QObject *child : parent->children()) {
        auto *sibling = qobject_cast<QWidget *>(child);
        if (!sibling || sibling == container || sibling->isWindow() || sibling->isHidden())
            continue;
        QAccessibleEvent event(sibling, shown ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace NimbraPro::Accessibility
