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
        return state;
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

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    const QVariant role = object->property(RoleProperty);
    if (role.isValid())
        return new RoleInterface(widget, QAccessible::Role(role.toInt()));
    if (widget->property(NamedAfterProperty).isValid())
        return new RoleInterface(widget, QAccessible::Button);
    if (qobject_cast<ViewController *>(object))
        return new ScreenInterface(widget);
    return nullptr;
}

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

void setChecked(QWidget *view, bool checked)
{
    if (!view || view->property(CheckedProperty).toBool() == checked)
        return;
    view->setProperty(CheckedProperty, checked);
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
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
