#include "Accessibility.h"

#include "KeyboardCover.h"
#include "TapGestureRecognizer.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

namespace NimbraPro::Accessibility {

namespace {

const char *const RoleProperty = "nimbraAccessibleRole";
// A name this code gave (not one set by hand), so it follows the text shown.
const char *const DerivedNameProperty = "nimbraDerivedAccessibleName";

// What a label shows, without the markup of a styled (underlined, linked) text.
QString shownText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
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
        if (auto *label = qobject_cast<const QLabel *>(widget()))
            return shownText(label);
        // A composed control (a flag and a code, an icon and a caption) reads as what it shows.
        QStringList shown;
        for (const QLabel *label : widget()->findChildren<QLabel *>()) {
            if (label->isVisibleTo(widget()) && !label->text().isEmpty())
                shown << shownText(label);
        }
        return shown.join(QLatin1Char(' '));
    }

    // A view that reads as a control a person taps can be pressed by a screen reader too.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (reachableTap(widget()) && !names.contains(pressAction()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            if (TapGestureRecognizer *tap = reachableTap(widget())) {
                tap->fire();
                return;
            }
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(RoleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleInterface(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setRole(QWidget *view, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
    if (!view)
        return;
    view->setProperty(RoleProperty, int(role));
    // An interface made before (a text set first announces its change) keeps its old role:
    // it goes, and the next question makes one with this role.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void nameControls(QWidget *root)
{
    if (!root)
        return;
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        const bool derived = field->property(DerivedNameProperty).toBool();
        if (!field->accessibleName().isEmpty() && !derived)
            continue;
        if (field->placeholderText().isEmpty())
            continue;
        field->setAccessibleName(field->placeholderText());
        field->setProperty(DerivedNameProperty, true);
    }
}

} // namespace NimbraPro::Accessibility
