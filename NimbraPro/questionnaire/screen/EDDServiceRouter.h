#pragma once

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/questionnaire/engine/QuestionModel.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <optional>

namespace NimbraPro {

class CountrySelectionDelegate;
class MultiSelectionViewDelegate;
struct QuestionModel;

// The steps the questionnaire scene opens, on the kit's navigation controller.
class EDDServiceRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The questionnaire service is done: the next service's scene, or the result scene waiting
    // for the status after the last one.
    void goToNextService();
    // The country picker of a country question, presented animated over the questionnaire.
    void presentCountryQuestionPicker(CountrySelectionDelegate *delegate, const std::optional<CountryModel> &country);
    // The option picker of a "select" (drop-down mode) or "multi_select" question, presented
    // animated over the questionnaire.
    void presentOptionPicker(
        const QuestionModel &question, MultiSelectionViewDelegate *delegate, bool isDropdownSelection);
    // Where a polled status leads: retry, decline or result.
    VerificationStatusRoutes statusRoutes() const;
};

} // namespace NimbraPro
