#include "SecondaryButtonStyle.h"

#include "ViewHelpers.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/ViewLayer.h"

#include <QPushButton>

namespace NimbraPro {

void applySecondaryButtonStyle(QAbstractButton *button, bool smallCorners)
{
    if (!button)
        return;
    ViewLayer *layer = ViewLayer::of(button);
    layer->setBorderWidth(1);
    // No palette colour: no border colour (a transparent border).
    layer->setBorderColor(secondaryButtonBorderColor.value_or(QColor(Qt::transparent)));

    // No palette colour: the button keeps its default title colour.
    const QColor titleColor = secondaryButtonTextColor.value_or(QColor());
    if (titleColor.isValid()) {
        QPalette palette = button->palette();
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
            palette.setColor(group, QPalette::ButtonText, titleColor);
        button->setPalette(palette);
    }
    button->setProperty("tintColor", titleColor);

    // Beside a primary button it reads the same, unless the screen chose a font of its own.
    if (!button->testAttribute(Qt::WA_SetFont))
        button->setFont(bundleFont(QStringLiteral("Exo-Regular"), 18));
    setCornerRadius(button, smallCorners ? 20.0 : appCornerRadius);
    layer->setBackgroundColor(secondaryButtonBackgroundColor.value_or(QColor()));
    if (auto *pushButton = qobject_cast<QPushButton *>(button))
        pushButton->setFlat(true);
}

} // namespace NimbraPro
