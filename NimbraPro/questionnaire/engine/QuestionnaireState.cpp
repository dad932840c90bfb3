/*
 * Gives callers a reset that needs no knowledge of PageRulesManager.
 */
#include "QuestionnaireState.h"

#include "PageRulesManager.h"

namespace NimbraPro {

void resetQuestionnaireState()
{
    PageRulesManager::shared().reset();
}

} // namespace NimbraPro
