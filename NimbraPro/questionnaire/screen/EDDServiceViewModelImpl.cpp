/*
 * Drives the questionnaire behind the screen: it loads the questionnaires, puts answers from cells
 * and pickers into the current page, runs the page rules and moves between pages until the last
 * one leads to the submission. The engine holds a working copy of the current questionnaire and
 * page, while `questionnaires` holds the whole set, so writeBackPage has to run before a move
 * replaces the working copy. The screen learns of changes through outputs, some of them delayed so
 * that reloads, rules and scrolling follow one another.
 */
#include "EDDServiceViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageListOperations.h"
#include "NimbraPro/questionnaire/engine/PageQuestionFilter.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireChecks.h"

#include <QLocale>

namespace NimbraPro {

using namespace EDDServiceOutput;

namespace {

// The order of these delays matters. After a failed check the reload at 0.2 comes before the
// scroll at 0.5, and on a move forward the rules at 0.2 come before the jump to the top at 0.6.
constexpr double ReloadDelay = 0.2;
constexpr double RulesDelay = 0.2;
constexpr double ScrollDelay = 0.5;
constexpr double TopDelay = 0.6;

// The manager is shared, so isValidationCheck outlives the page it was raised for; that is why the
// move methods below clear it.
PageRulesManager &manager()
{
    return PageRulesManager::shared();
}

} // namespace

EDDServiceViewModelImpl::EDDServiceViewModelImpl(std::unique_ptr<EDDServiceRouter> router)
    : router(std::move(router))
{
    // The engine reports through this one callback: a reload request goes straight to the screen,
    // and its other output is handled as a loaded page.
    m_engine.output = [this](PageRulesEngine::Output event) {
        if (event == PageRulesEngine::Output::reloadTableView)
            emitOutput(ReloadTableView {});
        else
            pageLoaded();
    };
}

EDDServiceViewModelImpl::~EDDServiceViewModelImpl()
{
    // The callback captures this, so it is cleared before the rest of the teardown.
    m_engine.output = nullptr;
    // Nobody waits for a submission any more: its documents are given up at once.
    abandonSubmission();
}

void EDDServiceViewModelImpl::abandonSubmission()
{
    // Raised before the cancel, so whatever cancel() sets off already finds the submission given
    // up.
    if (m_submissionGone)
        *m_submissionGone = true;
    // The member is emptied before cancel() runs, so a second call finds no handle and cancels
    // nothing twice.
    if (HttpTaskHandle upload = std::exchange(m_answersUpload, nullptr))
        upload->cancel();
}

bool EDDServiceViewModelImpl::isFirstPage() const
{
    return currentQuestionnaireIndex == 0 && currentQuestionnairePageIndex == 0;
}

bool EDDServiceViewModelImpl::isLastPage() const
{
    // Without questionnaires the count is 0 and the first test reads 0 >= -1, so an empty set
    // passes it. With 2 questionnaires and 3 pages in the second, the last page is questionnaire
    // index 1, page index 2.
    const qsizetype count = questionnaires ? questionnaires->size() : 0;
    return currentQuestionnaireIndex >= count - 1
        && currentQuestionnairePageIndex >= currentQuestionnaireTotalPages() - 1;
}

// --- loading -----------------------------------------------------------------------------

void EDDServiceViewModelImpl::loadQuestionnaire()
{
    // Without a current service nothing is loaded and the country is not preset either.
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    manager().isValidationCheck = false;
    if (service->EDDDataModel) {
        const std::optional<MainEDDDataClass> &data = service->EDDDataModel->data;
        // No questionnaire list gives an empty one: no rows, and Next goes on to the submission.
        questionnaires
            = m_engine.loadQuestionnaires(data && data->data ? *data->data : QList<QuestionnaireDataModel>());
        currentQuestionnaireIndex = 0;
        currentQuestionnairePageIndex = 0;
        if (!isValueChange)
            emitOutput(ReloadTableView {});
        MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    }
    setCountryFromLocale();
}

void EDDServiceViewModelImpl::pageLoaded()
{
    // PageChange goes out at once and the reload follows 0.2 later. The reload is left out when
    // the cell that was edited already shows its change.
    if (!isValueChange)
        MainQueue::asyncAfter(ReloadDelay, this, [this] { emitOutput(ReloadTableView {}); });
    emitOutput(PageChange {});
}

void EDDServiceViewModelImpl::setCountryFromLocale()
{
    // Gives the country picker a starting choice: a default locale of de_AT yields AT. A locale
    // without a territory code leaves the country as it was.
    const QString region = QLocale::territoryToCode(QLocale().territory());
    if (region.isEmpty())
        return;
    country = findCountry(region);
}

// --- answers -----------------------------------------------------------------------------

void EDDServiceViewModelImpl::replaceFirstWithHash(QList<QuestionModel> &questions, const QuestionModel &question) const
{
    // Only the first question with the hash takes the answer: a repeated id never spreads it.
    if (!question.questionHashID)
        return;
    // The early return above matters because an unset id would equal the first other unset one,
    // and the answer would land on the wrong question. Without a match the list stays as it is.
    for (QuestionModel &entry : questions) {
        if (entry.questionHashID == question.questionHashID) {
            entry = question;
            return;
        }
    }
}

// Stores a new question list for the page, without the types the filter does not support. When
// there is a page, the list travels inside a changed copy of it through setCurrentPage, so the
// engine receives page and questions together; otherwise there is just the list to set.
void EDDServiceViewModelImpl::setPageQuestions(const QList<QuestionModel> &questions)
{
    const QList<QuestionModel> kept = PageQuestionFilter::filterSupportedQuestions(questions);
    if (!m_engine.currentQuestionnairePage) {
        m_engine.questionsList = kept;
        return;
    }
    QuestionnairePageModel page = *m_engine.currentQuestionnairePage;
    page.questions = kept;
    m_engine.setCurrentPage(page);
}

// Both flags are set before the page changes, because the engine's outputs during the update end
// up in pageLoaded, which decides by isValueChange whether to reload. The rules run last, on the
// list that already holds the new answer.
void EDDServiceViewModelImpl::updateAnswer(const QuestionModel &question, bool valueChange, bool keepEditedID)
{
    editedQuestionID = keepEditedID ? question.uniqueKey : std::nullopt;
    isValueChange = valueChange;
    QList<QuestionModel> questions = m_engine.questionsList.value_or(QList<QuestionModel>());
    replaceFirstWithHash(questions, question);
    setPageQuestions(questions);
    evaluatePageRules();
}

void EDDServiceViewModelImpl::applySelectedOptions(const QuestionModel &question)
{
    editedQuestionID.reset();
    // Put off to the main queue so that the picker or cell that called can finish before its rows
    // are reloaded. The question is captured by value, as the caller's reference may be gone by
    // then.
    MainQueue::async(this, [this, question] {
        QList<QuestionModel> questions = m_engine.questionsList.value_or(QList<QuestionModel>());
        replaceFirstWithHash(questions, question);
        setPageQuestions(questions);
        emitOutput(ReloadTableView {});
        MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    });
}

void EDDServiceViewModelImpl::removeSelectedOption(const Option &option, const QuestionModel &question)
{
    if (!question.selectedOptions)
        return;
    if (PageListOperations::optionsWithSameHash(*question.selectedOptions, option).isEmpty())
        return;
    QuestionModel changed = question;
    changed.selectedOptions->removeIf([&](const Option &selected) { return selected.name == option.name; });
    applySelectedOptions(changed);
}

void EDDServiceViewModelImpl::removePickedFile(const IndexPath &, const QuestionModel &question)
{
    if (!question.answer)
        return;
    // goToNextPage and goToPreviousPage check this total, so it has to fall with a removed file or
    // the user would stay blocked. It is held at 0: a total of 500 less a file of 700 gives 0, not
    // -200.
    totalAllFilesSize
        = std::max<qint64>(0, totalAllFilesSize - QuestionnaireChecks::answerByteCount(question.answer->text()));
    QuestionModel changed = question;
    changed.answer.reset();
    // Passing true as isValueChange keeps pageLoaded from queueing a delayed reload; the one
    // emitted right below shows the removal at once.
    updateAnswer(changed, true, false);
    emitOutput(ReloadTableView {});
}

void EDDServiceViewModelImpl::removePickedFile(
    const IndexPath &indexPath, const QuestionModel &question, const QStringList &files)
{
    // The row counts within `files`, not within the page's questions: row 1 of a, b, c leaves a,
    // c. A row outside the list changes nothing, neither the total nor the answer.
    if (indexPath.row < 0 || indexPath.row >= files.size())
        return;
    totalAllFilesSize
        = std::max<qint64>(0, totalAllFilesSize - QuestionnaireChecks::answerByteCount(files.at(indexPath.row)));
    QStringList remaining = files;
    remaining.removeAt(indexPath.row);
    QuestionModel changed = question;
    changed.answer = Answer::stringArray(remaining);
    updateAnswer(changed, true, false);
    emitOutput(ReloadTableView {});
}

void EDDServiceViewModelImpl::selectCountryQuestion(const QuestionModel &question)
{
    // The picker reports just a country, so the question is kept here for countrySelected to
    // answer.
    countrySelectionQuestion = question;
    MainQueue::async(this, [this] { router->presentCountryQuestionPicker(this, country); });
}

void EDDServiceViewModelImpl::showMultipleSelection(const QuestionModel &question)
{
    presentOptionPicker(question, false);
}

void EDDServiceViewModelImpl::showDropDownSelection(const QuestionModel &question)
{
    presentOptionPicker(question, true);
}

void EDDServiceViewModelImpl::presentOptionPicker(const QuestionModel &question, bool isDropdownSelection)
{
    // A picker's choice is not yet visible in the row, so the flag is cleared to let the table
    // reload when the choice arrives.
    isValueChange = false;
    router->presentOptionPicker(question, this, isDropdownSelection);
}

void EDDServiceViewModelImpl::setMultiValueSelected()
{
    m_engine.isMultiValueSelected = true;
}

void EDDServiceViewModelImpl::didSelectOptions(const QuestionModel &question)
{
    applySelectedOptions(question);
}

void EDDServiceViewModelImpl::countrySelected(const CountryModel &chosen)
{
    // Kept even when no question is waiting, as the next country picker opens with it.
    country = chosen;
    // A choice with no question waiting for it has nowhere to go.
    if (!countrySelectionQuestion)
        return;
    // Answers the copy taken when the picker was opened; updateAnswer then finds its place in the
    // list by hash. A missing name or ISO code becomes an empty string.
    QuestionModel answered = *countrySelectionQuestion;
    answered.answer = Answer::string(chosen.name.value_or(QString()));
    answered.iso = chosen.isoCode.value_or(QString());
    answered.isValidAnswer = true;
    updateAnswer(answered, false, false);
}

void EDDServiceViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // A status that was already routed is dropped, so a repeated report does not lead to a second
    // navigation.
    if (m_statusRouting.hasRouted(status))
        return;
    m_statusRouting.setRoutes(router->statusRoutes());
    m_statusRouting.route(status);
}

// --- rules and the page index ------------------------------------------------------------

void EDDServiceViewModelImpl::evaluatePageRules()
{
    // The rules can change the page list, so the index is brought back in line right after. Code
    // in this class should call this method rather than the engine's, or the index could go stale.
    m_engine.evaluatePageRules();
    syncPageIndex();
}

void EDDServiceViewModelImpl::syncPageIndex()
{
    // Rules take pages out of play and put them back, also before the page on screen; the
    // index follows the page on screen by its key.
    const std::optional<QuestionnaireDataModel> &questionnaire = m_engine.currentQuestionnaireObject;
    const std::optional<QuestionnairePageModel> &page = m_engine.currentQuestionnairePage;
    if (!questionnaire || !questionnaire->pages || !page)
        return;
    const QList<QuestionnairePageModel> &pages = *questionnaire->pages;
    // With pages A, B, C and C on screen, the index is 2; once the rules take A out, C is found at
    // 1.
    if (page->pageUniqueKey) {
        for (qsizetype index = 0; index < pages.size(); ++index) {
            if (pages.at(index).pageUniqueKey == page->pageUniqueKey) {
                currentQuestionnairePageIndex = int(index);
                return;
            }
        }
    }
    // Without a matching key the old index is kept within range: 4 among 3 pages becomes 2, and no
    // pages gives 0. The inner max keeps the upper bound from dropping below 0, which std::clamp
    // does not allow.
    currentQuestionnairePageIndex = std::clamp(currentQuestionnairePageIndex, 0, std::max(0, int(pages.size()) - 1));
}

bool EDDServiceViewModelImpl::validateCurrentPage()
{
    // validatePage also gets scrollingIndex, which goToNextPage then reads to find the question to
    // scroll to.
    return QuestionnaireChecks::validatePage(m_engine.questionsList.value_or(QList<QuestionModel>()), scrollingIndex);
}

// --- paging ------------------------------------------------------------------------------

void EDDServiceViewModelImpl::goToNextPage()
{
    // The last page stays on screen while a submission runs, and another Next would start a second
    // one.
    if (m_submitting)
        return;
    if (!QuestionnaireChecks::filesWithinLimit(totalAllFilesSize)) {
        emitOutput(AllFilesAreMoreThanExpected {});
        return;
    }
    if (!validateCurrentPage()) {
        // Raised before the delayed reload, so the rows are built again with the flag already set.
        manager().isValidationCheck = true;
        MainQueue::asyncAfter(ReloadDelay, this, [this] { emitOutput(ReloadTableView {}); });
        if (scrollingIndex) {
            MainQueue::asyncAfter(ScrollDelay, this, [this] {
                // Checked again because a page move during the delay may have reset the index, and
                // an empty optional must not be read.
                if (scrollingIndex)
                    emitOutput(ScrollingIndex { *scrollingIndex });
            });
        }
        return;
    }
    isValueChange = false;
    // Filing and writing back come before the move, while the engine still holds the page being
    // left. Moving first would replace that page and lose its answers.
    m_engine.filePageBookkeeping(manager());
    writeBackPage();
    moveToNextPage();
}

void EDDServiceViewModelImpl::goToPreviousPage()
{
    if (m_submitting)
        return;
    if (!QuestionnaireChecks::filesWithinLimit(totalAllFilesSize)) {
        emitOutput(AllFilesAreMoreThanExpected {});
        return;
    }
    // Going back does not validate, so an unfinished page can be left; its answers are still
    // written back. The file size limit applies in both directions.
    m_engine.filePageBookkeeping(manager());
    isValueChange = false;
    writeBackPage();
    moveToPreviousPage();
}

void EDDServiceViewModelImpl::writeBackPage()
{
    // The index is matched to the page first, so the page lands in its own slot. The copy then
    // goes from the inside out, page into questionnaire and questionnaire into the set; the other
    // way round, the set would keep the old page.
    syncPageIndex();
    std::optional<QuestionnaireDataModel> &questionnaire = m_engine.currentQuestionnaireObject;
    if (!questionnaire)
        return;
    if (m_engine.currentQuestionnairePage && questionnaire->pages && currentQuestionnairePageIndex >= 0
        && currentQuestionnairePageIndex < questionnaire->pages->size())
        (*questionnaire->pages)[currentQuestionnairePageIndex] = *m_engine.currentQuestionnairePage;
    if (questionnaires && currentQuestionnaireIndex >= 0 && currentQuestionnaireIndex < questionnaires->size())
        (*questionnaires)[currentQuestionnaireIndex] = *questionnaire;
}

void EDDServiceViewModelImpl::restorePageBookkeeping()
{
    // Called after the new page is in the engine, as the counterpart of the filing done before the
    // move.
    m_engine.restorePageBookkeeping(manager());
}

void EDDServiceViewModelImpl::moveToNextPage()
{
    // Synced before the step, since rules may have shifted the page. From index 2 of 3 pages the
    // step gives 3, which is past the end and passes on to the next questionnaire.
    syncPageIndex();
    ++currentQuestionnairePageIndex;
    if (currentQuestionnairePageIndex >= currentQuestionnaireTotalPages()) {
        moveToNextQuestionnaire();
        return;
    }
    manager().isValidationCheck = false;
    m_engine.setCurrentPage(m_engine.currentQuestionnaireObject->pages->at(currentQuestionnairePageIndex));
    MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    MainQueue::asyncAfter(TopDelay, this, [this] { emitOutput(GoToTopTableView {}); });
    restorePageBookkeeping();
    // A scroll target belongs to the page that failed its check and must not carry over to the
    // next one.
    scrollingIndex.reset();
}

void EDDServiceViewModelImpl::moveToNextQuestionnaire()
{
    ++currentQuestionnaireIndex;
    const int count = questionnaires ? int(questionnaires->size()) : 0;
    // With 2 questionnaires, index 2 means all are done, and it falls back to 1 before the
    // submission starts. An empty set arrives here on the first Next with 1 >= 0 and falls back to
    // 0.
    if (currentQuestionnaireIndex >= count) {
        manager().isValidationCheck = false;
        scrollingIndex.reset();
        // The indexes name the last page again while the submission runs.
        currentQuestionnaireIndex = std::max(0, count - 1);
        currentQuestionnairePageIndex = std::max(0, currentQuestionnaireTotalPages() - 1);
        submitQuestionnaire();
        return;
    }
    manager().isValidationCheck = false;
    // A questionnaire without pages shows no rows; Next passes on from it.
    m_engine.startQuestionnaire(questionnaires->at(currentQuestionnaireIndex));
    currentQuestionnairePageIndex = 0;
    emitOutput(ReloadTableView {});
    restorePageBookkeeping();
    MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    scrollingIndex.reset();
}

void EDDServiceViewModelImpl::moveToPreviousPage()
{
    syncPageIndex();
    // A questionnaire without a page on screen has nothing to step back through, so it goes
    // straight to the one before.
    if (currentQuestionnairePageIndex <= 0 || !m_engine.currentQuestionnairePage) {
        moveToPreviousQuestionnaire();
        return;
    }
    --currentQuestionnairePageIndex;
    manager().isValidationCheck = false;
    m_engine.setCurrentPage(m_engine.currentQuestionnaireObject->pages->at(currentQuestionnairePageIndex));
    restorePageBookkeeping();
}

void EDDServiceViewModelImpl::moveToPreviousQuestionnaire()
{
    if (currentQuestionnaireIndex <= 0) {
        currentQuestionnaireIndex = 0;
        currentQuestionnairePageIndex = 0;
        manager().isValidationCheck = false;
        // The page stays: its bookkeeping, filed on the way out, comes back with it.
        restorePageBookkeeping();
        return;
    }
    --currentQuestionnaireIndex;
    manager().isValidationCheck = false;
    const QuestionnaireDataModel &questionnaire = questionnaires->at(currentQuestionnaireIndex);
    const QList<QuestionnairePageModel> pages = questionnaire.pages.value_or(QList<QuestionnairePageModel>());
    // The questionnaire and its page count are replaced before setCurrentPage, so the page is not
    // set while the engine still holds the questionnaire being left.
    m_engine.currentQuestionnaireObject = questionnaire;
    m_engine.currentQuestionnaireObjectConstant = questionnaire;
    m_engine.currentQuestionnaireTotalPages = int(pages.size());
    // Going back enters at the last page: 4 pages give index 3. Without pages the index is 0 and
    // the engine gets no page.
    currentQuestionnairePageIndex = std::max(0, int(pages.size()) - 1);
    m_engine.setCurrentPage(pages.isEmpty() ? std::nullopt : std::optional<QuestionnairePageModel>(pages.last()));
    emitOutput(ReloadTableView {});
    restorePageBookkeeping();
}

} // namespace NimbraPro
