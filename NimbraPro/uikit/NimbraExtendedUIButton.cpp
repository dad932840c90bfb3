/*
 * Gives the button the class-wide View appearance at construction; both constructors apply it, so
 * a button with a title starts the same way as one without.
 */
#include "NimbraExtendedUIButton.h"

#include "NimbraPro/platform/Appearance.h"

namespace NimbraPro {

NimbraExtendedUIButton::NimbraExtendedUIButton(QWidget *parent)
    : LayerBacked<QPushButton>(parent)
{
    Appearance::apply(this, Appearance::ViewClass::View);
}

NimbraExtendedUIButton::NimbraExtendedUIButton(const QString &title, QWidget *parent)
    : LayerBacked<QPushButton>(title, parent)
{
    Appearance::apply(this, Appearance::ViewClass::View);
}

} // namespace NimbraPro
