#pragma once

namespace NimbraPro {

// Empties the questionnaire's rule bookkeeping and clears its validation flag. The
// verification teardown and resetKit() call it.
void resetQuestionnaireState();

} // namespace NimbraPro
