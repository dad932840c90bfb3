#pragma once

#include "EDDServiceRouter.h"
#include "EDDServiceViewModel.h"
#include "MultipleSelectionViewModel.h"

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/questionnaire/engine/PageRulesEngine.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/scenes/selection/CountrySelectionDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <variant>

namespace NimbraPro {

class EDDAPIDataModel;

namespace EDDServiceOutput {
// Starts (true) or stops the Next button's spinner, blocking the screen meanwhile.
struct ShowLoader
{
    bool value;
};
// True: the screen takes no touches; false: it takes them again.
struct UserInteraction
{
    bool value;
};
// Scroll the table to the first question that failed the validation.
struct ScrollingIndex
{
    IndexPath value;
};
struct ReloadTableView
{ };
// The page on screen was assigned: its title and the Next/Submit caption.
struct PageChange
{ };
struct CancelVerification
{ };
struct DismissSelf
{ };
// The attached files reach 100 MB: "Files error" / FilesErrorMessage.
struct AllFilesAreMoreThanExpected
{ };
struct GoToTopTableView
{ };
// The submission could not be made or was refused: the standard "Something went wrong" alert;
// or, when an attached document could not be sent, an alert that names it (the answers stay).
struct SubmissionFailed
{
    std::optional<PageRulesManager::RefusedAttachment> attachment;
};
} // namespace EDDServiceOutput

using EDDServiceOutputValue = std::variant<EDDServiceOutput::ShowLoader, EDDServiceOutput::UserInteraction,
    EDDServiceOutput::ScrollingIndex, EDDServiceOutput::ReloadTableView, EDDServiceOutput::PageChange,
    EDDServiceOutput::CancelVerification, EDDServiceOutput::DismissSelf, EDDServiceOutput::AllFilesAreMoreThanExpected,
    EDDServiceOutput::GoToTopTableView, EDDServiceOutput::SubmissionFailed>;

// The alert's fixed texts (HostLocalization.h).
inline constexpr const char *FilesErrorTitle = QT_TRANSLATE_NOOP("Nimbra", "Files error");
inline constexpr const char *FilesErrorMessage
    = QT_TRANSLATE_NOOP("Nimbra", "Total size of all the files must be less then 100 MB");
// An attached document the submission could not send; %1 is its name.
inline constexpr const char *AttachmentTooLargeMessage = QT_TRANSLATE_NOOP(
    "Nimbra", "“%1” is a PDF too large to open and cannot be sent. Please remove it and pick another file.");
inline constexpr const char *AttachmentUnreadableMessage = QT_TRANSLATE_NOOP(
    "Nimbra", "“%1” is not a readable PDF and cannot be sent. Please remove it and pick another file.");
inline constexpr const char *AttachmentUncheckedMessage
    = QT_TRANSLATE_NOOP("Nimbra", "“%1” could not be checked just now. Please try again.");

// The questionnaire on screen: the questionnaires of the current service answered page by
// page and one after the other, under the page rules, then converted and posted; the reply
// ends the service. The page state (page on screen, its visible questions and the rule
// bookkeeping) is the rules engine's; this model moves it from page to page.
//
// Main thread. The conversion of the answers (attachments re-written as PDFs) runs on a
// worker over copies; its result comes back on the main thread.
class EDDServiceViewModelImpl :
    public SceneViewModel<EDDServiceOutputValue>,
    public EDDServiceViewModel,
    public CountrySelectionDelegate,
    public MultiSelectionViewDelegate,
    public VerificationStatusDelegate
{
public:
    explicit EDDServiceViewModelImpl(std::unique_ptr<EDDServiceRouter> router);
    ~EDDServiceViewModelImpl() override;

    const std::unique_ptr<EDDServiceRouter> router;

    // --- state the screen and the cells read ------------------------------------------
    // Every questionnaire of the service, numbered; answered pages are written back on paging.
    std::optional<QList<QuestionnaireDataModel>> questionnaires;
    int currentQuestionnaireIndex = 0;
    int currentQuestionnairePageIndex = 0;
    bool isValueChange = false;
    std::optional<QString> editedQuestionID;
    std::optional<IndexPath> scrollingIndex;
    std::optional<CountryModel> country;
    std::optional<QuestionModel> countrySelectionQuestion;
    // Bytes of the files attached so far; the screen adds a picked file's size.
    qint64 totalAllFilesSize = 0;

    PageRulesEngine &engine() { return m_engine; }
    const PageRulesEngine &engine() const { return m_engine; }
    const std::optional<QList<QuestionModel>> &questionsList() const { return m_engine.questionsList; }
    const std::optional<QuestionnairePageModel> &currentQuestionnairePage() const
    {
        return m_engine.currentQuestionnairePage;
    }
    const std::optional<QuestionnaireDataModel> &currentQuestionnaireObject() const
    {
        return m_engine.currentQuestionnaireObject;
    }
    int currentQuestionnaireTotalPages() const { return m_engine.currentQuestionnaireTotalPages; }
    // The first page of the first questionnaire is on screen (no way back).
    bool isFirstPage() const;
    // The last page of the last questionnaire is on screen (Next submits).
    bool isLastPage() const;
    bool isSubmitting() const { return m_submitting; }

    // --- inputs ----------------------------------------------------------------------
    void loadQuestionnaire() override;
    void updateAnswer(const QuestionModel &question, bool isValueChange, bool keepEditedID) override;
    void applySelectedOptions(const QuestionModel &question) override;
    void removeSelectedOption(const Option &option, const QuestionModel &question) override;
    void removePickedFile(const IndexPath &indexPath, const QuestionModel &question) override;
    void removePickedFile(const IndexPath &indexPath, const QuestionModel &question, const QStringList &files) override;
    void showMultipleSelection(const QuestionModel &question) override;
    void showDropDownSelection(const QuestionModel &question) override;
    void selectCountryQuestion(const QuestionModel &question) override;
    void reloadTableView() override { emitOutput(EDDServiceOutput::ReloadTableView {}); }
    void goToNextPage() override;
    void goToPreviousPage() override;
    QList<QuestionModel> visibleQuestions() const override { return questionsList().value_or(QList<QuestionModel>()); }
    std::optional<QString> editedQuestionKey() const override { return editedQuestionID; }

    void countrySelected(const CountryModel &country) override;
    void setMultiValueSelected() override;
    void didSelectOptions(const QuestionModel &question) override;
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

    // --- steps -----------------------------------------------------------------------
    bool validateCurrentPage();
    // One rule pass over the page on screen, then the page index found again by key.
    void evaluatePageRules();
    void submitQuestionnaire();
    // The person leaves the verification: a submission still converting stops waiting for its
    // documents, and answers on their way are no longer sent (their upload ends). Nothing is
    // told and nothing follows, whatever the service answers: the ending is the leaving's.
    void abandonSubmission();
    // The reply to the posted answers: only "error" false ends the service.
    void handleSubmitResponse(const QVariant &reply);

private:
    void presentOptionPicker(const QuestionModel &question, bool isDropdownSelection);
    void pageLoaded();
    void setPageQuestions(const QList<QuestionModel> &questions);
    void replaceFirstWithHash(QList<QuestionModel> &questions, const QuestionModel &question) const;
    void syncPageIndex();
    void writeBackPage();
    void moveToNextPage();
    void moveToNextQuestionnaire();
    void moveToPreviousPage();
    void moveToPreviousQuestionnaire();
    void restorePageBookkeeping();
    void setCountryFromLocale();

    struct Conversion
    {
        std::optional<QList<QuestionnaireDataModel>> converted;
        // The questionnaire list as JSON, in parts (each document's data URI one of them).
        std::optional<QList<QByteArray>> body;
        QString error;
        std::optional<PageRulesManager::RefusedAttachment> refused;
    };
    static Conversion convert(const EDDAPIDataModel &delivered, const QList<QuestionnaireDataModel> &edited,
        const PdfHelper::CancelFlag &gone);
    void conversionFinished(const std::shared_ptr<EDDAPIDataModel> &model, Conversion conversion);
    void submissionFailed(const std::optional<PageRulesManager::RefusedAttachment> &attachment = std::nullopt);
    void goToNextService();

    PageRulesEngine m_engine;
    VerificationStatusRouting m_statusRouting;
    bool m_submitting = false;
    // Set when whoever waits for the submission goes (this model, the person leaving): its
    // conversion stops waiting for a helper.
    PdfHelper::CancelFlag m_submissionGone;
    // The answers' upload while it is on its way.
    HttpTaskHandle m_answersUpload;
};

} // namespace NimbraPro
