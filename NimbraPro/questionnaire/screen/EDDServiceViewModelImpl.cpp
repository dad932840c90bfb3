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

constexpr double ReloadDelay = 0.2;
constexpr double RulesDelay = 0.2;
constexpr double ScrollDelay = 0.5;
constexpr double TopDelay = 0.6;

PageRulesManager &manager()
{
    return PageRulesManager::shared();
}

} // namespace

EDDServiceViewModelImpl::EDDServiceViewModelImpl(std::unique_ptr<EDDServiceRouter> router)
    : router(std::move(router))
{
    m_engine.output = [this](PageRulesEngine::Output event) {
        if (event == PageRulesEngine::Output::reloadTableView)
            emitOutput(ReloadTableView {});
        else
            pageLoaded();
    };
}

EDDServiceViewModelImpl::~EDDServiceViewModelImpl()
{
    m_engine.output = nullptr;
}

bool EDDServiceViewModelImpl::isFirstPage() const
{
    return currentQuestionairIndex == 0 && currentQuestionairPageIndex == 0;
}

bool EDDServiceViewModelImpl::isLastPage() const
{
    const qsizetype count = questionaires ? questionaires->size() : 0;
    return currentQuestionairIndex >= count - 1 && currentQuestionairPageIndex >= currentQuestionairTotalpages() - 1;
}

// --- loading -----------------------------------------------------------------------------

void EDDServiceViewModelImpl::loadQuestionnaire()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    manager().isValidationCheck = false;
    if (service->EDDDataModel) {
        const std::optional<MainEDDDataClass> &data = service->EDDDataModel->data;
        // No questionnaire list gives an empty one: no rows, and Next goes on to the submission.
        questionaires = m_engine.loadQuestionnaires(data && data->data ? *data->data : QList<QuestionairDataModel>());
        currentQuestionairIndex = 0;
        currentQuestionairPageIndex = 0;
        if (!isValueChange)
            emitOutput(ReloadTableView {});
        MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    }
    setCountryFromLocale();
}

void EDDServiceViewModelImpl::pageLoaded()
{
    if (!isValueChange)
        MainQueue::asyncAfter(ReloadDelay, this, [this] { emitOutput(ReloadTableView {}); });
    emitOutput(PageChange {});
}

void EDDServiceViewModelImpl::setCountryFromLocale()
{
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
    for (QuestionModel &entry : questions) {
        if (entry.questionHashID == question.questionHashID) {
            entry = question;
            return;
        }
    }
}

void EDDServiceViewModelImpl::setPageQuestions(const QList<QuestionModel> &questions)
{
    const QList<QuestionModel> kept = PageQuestionFilter::filterSupportedQuestions(questions);
    if (!m_engine.currentQuestionairPage) {
        m_engine.questionsList = kept;
        return;
    }
    QuestionairPageModel page = *m_engine.currentQuestionairPage;
    page.questions = kept;
    m_engine.setCurrentPage(page);
}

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
    totalAllFilesSize
        = std::max<qint64>(0, totalAllFilesSize - QuestionnaireChecks::answerByteCount(question.answer->text()));
    QuestionModel changed = question;
    changed.answer.reset();
    updateAnswer(changed, true, false);
    emitOutput(ReloadTableView {});
}

void EDDServiceViewModelImpl::removePickedFile(
    const IndexPath &indexPath, const QuestionModel &question, const QStringList &files)
{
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
    countrySelectionQuetion = question;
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
    country = chosen;
    // A choice with no question waiting for it has nowhere to go.
    if (!countrySelectionQuetion)
        return;
    QuestionModel answered = *countrySelectionQuetion;
    answered.answer = Answer::string(chosen.name.value_or(QString()));
    answered.iso = chosen.isoCode.value_or(QString());
    answered.isValidAnswer = true;
    updateAnswer(answered, false, false);
}

void EDDServiceViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (m_statusRouting.hasRouted(status))
        return;
    m_statusRouting.setRoutes(router->statusRoutes());
    m_statusRouting.route(status);
}

// --- rules and the page index ------------------------------------------------------------

void EDDServiceViewModelImpl::evaluatePageRules()
{
    m_engine.evaluatePageRules();
    syncPageIndex();
}

void EDDServiceViewModelImpl::syncPageIndex()
{
    // Rules take pages out of play and put them back, also before the page on screen; the
    // index follows the page on screen by its key.
    const std::optional<QuestionairDataModel> &questionnaire = m_engine.currentQuestionairObject;
    const std::optional<QuestionairPageModel> &page = m_engine.currentQuestionairPage;
    if (!questionnaire || !questionnaire->pages || !page)
        return;
    const QList<QuestionairPageModel> &pages = *questionnaire->pages;
    if (page->pageUniqueKey) {
        for (qsizetype index = 0; index < pages.size(); ++index) {
            if (pages.at(index).pageUniqueKey == page->pageUniqueKey) {
                currentQuestionairPageIndex = int(index);
                return;
            }
        }
    }
    currentQuestionairPageIndex = std::clamp(currentQuestionairPageIndex, 0, std::max(0, int(pages.size()) - 1));
}

bool EDDServiceViewModelImpl::validateCurrentPage()
{
    return QuestionnaireChecks::validatePage(m_engine.questionsList.value_or(QList<QuestionModel>()), scrollingIndex);
}

// --- paging ------------------------------------------------------------------------------

void EDDServiceViewModelImpl::goToNextPage()
{
    if (m_submitting)
        return;
    if (!QuestionnaireChecks::filesWithinLimit(totalAllFilesSize)) {
        emitOutput(AllFilesAreMoreThanexpected {});
        return;
    }
    if (!validateCurrentPage()) {
        manager().isValidationCheck = true;
        MainQueue::asyncAfter(ReloadDelay, this, [this] { emitOutput(ReloadTableView {}); });
        if (scrollingIndex) {
            MainQueue::asyncAfter(ScrollDelay, this, [this] {
                if (scrollingIndex)
                    emitOutput(ScrollingIndex { *scrollingIndex });
            });
        }
        return;
    }
    isValueChange = false;
    m_engine.filePageBookkeeping(manager());
    writeBackPage();
    moveToNextPage();
}

void EDDServiceViewModelImpl::goToPreviousPage()
{
    if (m_submitting)
        return;
    if (!QuestionnaireChecks::filesWithinLimit(totalAllFilesSize)) {
        emitOutput(AllFilesAreMoreThanexpected {});
        return;
    }
    m_engine.filePageBookkeeping(manager());
    isValueChange = false;
    writeBackPage();
    moveToPreviousPage();
}

void EDDServiceViewModelImpl::writeBackPage()
{
    syncPageIndex();
    std::optional<QuestionairDataModel> &questionnaire = m_engine.currentQuestionairObject;
    if (!questionnaire)
        return;
    if (m_engine.currentQuestionairPage && questionnaire->pages && currentQuestionairPageIndex >= 0
        && currentQuestionairPageIndex < questionnaire->pages->size())
        (*questionnaire->pages)[currentQuestionairPageIndex] = *m_engine.currentQuestionairPage;
    if (questionaires && currentQuestionairIndex >= 0 && currentQuestionairIndex < questionaires->size())
        (*questionaires)[currentQuestionairIndex] = *questionnaire;
}

void EDDServiceViewModelImpl::restorePageBookkeeping()
{
    m_engine.restorePageBookkeeping(manager());
}

void EDDServiceViewModelImpl::moveToNextPage()
{
    syncPageIndex();
    ++currentQuestionairPageIndex;
    if (currentQuestionairPageIndex >= currentQuestionairTotalpages()) {
        moveToNextQuestionnaire();
        return;
    }
    manager().isValidationCheck = false;
    m_engine.setCurrentPage(m_engine.currentQuestionairObject->pages->at(currentQuestionairPageIndex));
    MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    MainQueue::asyncAfter(TopDelay, this, [this] { emitOutput(GotoTopTableview {}); });
    restorePageBookkeeping();
    scrollingIndex.reset();
}

void EDDServiceViewModelImpl::moveToNextQuestionnaire()
{
    ++currentQuestionairIndex;
    const int count = questionaires ? int(questionaires->size()) : 0;
    if (currentQuestionairIndex >= count) {
        manager().isValidationCheck = false;
        scrollingIndex.reset();
        // The indexes name the last page again while the submission runs.
        currentQuestionairIndex = std::max(0, count - 1);
        currentQuestionairPageIndex = std::max(0, currentQuestionairTotalpages() - 1);
        submitQuestionnaire();
        return;
    }
    manager().isValidationCheck = false;
    // A questionnaire without pages shows no rows; Next passes on from it.
    m_engine.startQuestionnaire(questionaires->at(currentQuestionairIndex));
    currentQuestionairPageIndex = 0;
    emitOutput(ReloadTableView {});
    restorePageBookkeeping();
    MainQueue::asyncAfter(RulesDelay, this, [this] { evaluatePageRules(); });
    scrollingIndex.reset();
}

void EDDServiceViewModelImpl::moveToPreviousPage()
{
    syncPageIndex();
    if (currentQuestionairPageIndex <= 0 || !m_engine.currentQuestionairPage) {
        moveToPreviousQuestionnaire();
        return;
    }
    --currentQuestionairPageIndex;
    manager().isValidationCheck = false;
    m_engine.setCurrentPage(m_engine.currentQuestionairObject->pages->at(currentQuestionairPageIndex));
    restorePageBookkeeping();
}

void EDDServiceViewModelImpl::moveToPreviousQuestionnaire()
{
    if (currentQuestionairIndex <= 0) {
        currentQuestionairIndex = 0;
        currentQuestionairPageIndex = 0;
        manager().isValidationCheck = false;
        // The page stays: its bookkeeping, filed on the way out, comes back with it.
        restorePageBookkeeping();
        return;
    }
    --currentQuestionairIndex;
    manager().isValidationCheck = false;
    const QuestionairDataModel &questionnaire = questionaires->at(currentQuestionairIndex);
    const QList<QuestionairPageModel> pages = questionnaire.pages.value_or(QList<QuestionairPageModel>());
    m_engine.currentQuestionairObject = questionnaire;
    m_engine.currentQuestionairObjectConstant = questionnaire;
    m_engine.currentQuestionairTotalpages = int(pages.size());
    currentQuestionairPageIndex = std::max(0, int(pages.size()) - 1);
    m_engine.setCurrentPage(pages.isEmpty() ? std::nullopt : std::optional<QuestionairPageModel>(pages.last()));
    emitOutput(ReloadTableView {});
    restorePageBookkeeping();
}

} // namespace NimbraPro
