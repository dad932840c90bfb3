#pragma once

#include "NimbraPro/platform/Scene.h"

#include <QString>

namespace NimbraPro {

// The steps the phone and e-mail input scene opens.
class PhoneEmailInputRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The code scene for the submitted number or address, pushed animated.
    void showVerifyCode(const QString &inputData);
};

} // namespace NimbraPro
