#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QPushButton>

namespace NimbraPro {

// The kit's button: a push button in every phase of input (unlike the other views of the
// family, it keeps the release), with the view members of the kit.
class NimbraExtendedUIButton : public LayerBacked<QPushButton>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUIButton(QWidget *parent = nullptr);
    explicit NimbraExtendedUIButton(const QString &title, QWidget *parent = nullptr);
};

} // namespace NimbraPro
