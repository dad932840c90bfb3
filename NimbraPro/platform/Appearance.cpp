/*
 * Keeps one layout attribute per view class in a shared array and turns the forced ones into Qt
 * layout directions when apply() is given a widget.
 */
#include "Appearance.h"

#include <QWidget>

namespace NimbraPro {

Appearance &Appearance::shared()
{
    static Appearance appearance;
    return appearance;
}

SemanticContentAttribute Appearance::semanticContentAttribute(ViewClass viewClass) const
{
    // The enumerator's value is the index, so m_attributes needs a slot for each ViewClass.
    return m_attributes[size_t(viewClass)];
}

void Appearance::setSemanticContentAttribute(ViewClass viewClass, SemanticContentAttribute attribute)
{
    m_attributes[size_t(viewClass)] = attribute;
    emit semanticContentAttributeSet(viewClass, attribute);
}

void Appearance::reset()
{
    // Unlike the setter, this emits no signal.
    m_attributes.fill(SemanticContentAttribute::unspecified);
}

void Appearance::apply(QWidget *widget, ViewClass viewClass)
{
    if (!widget)
        return;
    switch (shared().semanticContentAttribute(viewClass)) {
    case SemanticContentAttribute::forceLeftToRight:
        widget->setLayoutDirection(Qt::LeftToRight);
        break;
    case SemanticContentAttribute::forceRightToLeft:
        widget->setLayoutDirection(Qt::RightToLeft);
        break;
    // A direction set on the widget earlier stays as it is.
    default:
        break;
    }
}

} // namespace NimbraPro
