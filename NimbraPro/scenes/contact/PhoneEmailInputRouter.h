#pragma once

#include "NimbraPro/core/CountryCodeModel.h"
#include "NimbraPro/platform/Scene.h"

#include <QString>
#include <optional>

namespace NimbraPro {

class CountryCodeSelectionDelegate;

// The steps the phone and e-mail input scene opens.
class PhoneEmailInputRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The code scene for the submitted number or address, pushed animated.
    void showVerifyCode(const QString &inputData);
    // The dialling-code picker, presented animated; it answers `delegate` and opens on
    // `currentCountry` (with none it opens on the list as it is).
    void showCountryCodePicker(
        CountryCodeSelectionDelegate *delegate, const std::optional<CountryCodeModel> &currentCountry);
};

} // namespace NimbraPro
