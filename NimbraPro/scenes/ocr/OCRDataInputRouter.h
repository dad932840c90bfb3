#pragma once

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/Scene.h"

#include <optional>

namespace NimbraPro {

class CountrySelectionDelegate;

// The steps the OCR form opens.
class OCRDataInputRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The country picker asking for a nationality, `current` shown as chosen; presented
    // animated over the navigation controller (after an alert it shows is dismissed).
    void showNationalityPicker(CountrySelectionDelegate *delegate, const std::optional<CountryModel> &current);
};

} // namespace NimbraPro
