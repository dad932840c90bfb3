#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace NimbraPro::Accessibility {

namespace {

const char *const RoleProperty = "nimbraAccessibleRole";
// A name this code gave (not one set by hand), so it follows the text shown.
const char *const DerivedNameProperty = "nimbraDerivedAccessibleName";

class RoleInterface : public QAccessibleWidget
{
public:
    RoleInterface(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
        if (role == QAccessible::Button)
            addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (!text.isEmpty() || kind != QAccessible::Name)
            return text;
        if (auto *label = qobject_cast<const QLabel *>(widget()))
            return label->text();
        // A composed control (a flag and a code, an icon and a caption) reads as what it shows.
        QStringList shown;
        for (const QLabel *label : widget()->findChildren<QLabel *>()) {
            if (label->isVisibleTo(widget()) && !label->text().isEmpty())
                shown << label->text();
        }
        return shown.join(QLatin1Char(' '));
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
    if (view)
        view->setProperty(RoleProperty, int(role));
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
