#pragma once

#include "ChoiceTableViewCells.h"
#include "EDDServiceViewModelImpl.h"
#include "FileUploadTableViewCell.h"
#include "SelectCountryQPickedFilesTableViewCell.h"

#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/TableViewDelegate.h"
#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace NimbraPro {

class LoadingButton;
class QuestionAttachmentPicker;
class TableView;
class TableViewCell;

// The questionnaire screen: the page title, the questions of the page on screen as rows of
// one table (one cell class per question type), Previous and Next ("Submit" on the last page
// of the last questionnaire), in the service-screen frame. It holds no questionnaire logic:
// it shows the view model's outputs and hands the user's actions to it.
class EDDServiceViewController :
    public ServiceScreenViewController<ViewController>,
    public TableViewDataSource,
    public TableViewDelegate,
    public MultiSelectionDelegate,
    public CountrySelectQDelegate,
    public SelectFileUploadDelegate
{
    Q_OBJECT
public:
    // Tag of the clear views that keep touches off the screen.
    static constexpr int blockingViewTag = 161616;
    static constexpr const char *nextTitle = QT_TRANSLATE_NOOP("Nimbra", "Next");
    static constexpr const char *submitTitle = QT_TRANSLATE_NOOP("Nimbra", "Submit");

    EDDServiceViewController(std::unique_ptr<EDDServiceViewModelImpl> viewModel, LanguageSelectionDelegate *delegate,
        QWidget *parent = nullptr);
    ~EDDServiceViewController() override;

    EDDServiceViewModelImpl &viewModel() { return *m_viewModel; }

    // --- outlets -------------------------------------------------------------------------
    TableView *questionnaireTableView = nullptr;
    QLabel *pageTitleLabel = nullptr;
    QPushButton *previousButton = nullptr;
    LoadingButton *nextButton = nullptr;
    // Space under the button row (more when there is no footer).
    int bottomSpaceForButtons = 0;

    void handleOutput(const EDDServiceOutputValue &output);

    void previousButtonAction();
    void nextButtonAction();
    // Ends editing on the whole screen.
    void endEditing();
    // Leaves the verification as cancelled, back to the data-loading screen.
    void closeVerification();

    // Covers the screen so that it takes no touches; with KeepCancel::yes the header's back
    // button (the cancel question) stays reachable.
    enum class KeepCancel { no, yes };
    void blockInteraction(KeepCancel keepCancel = KeepCancel::no);
    void unblockInteraction();
    // The number of views keeping touches off the screen.
    int blockingViewCount() const;
    void scrollToQuestion(const IndexPath &indexPath);
    void reloadQuestions();
    void updatePreviousButton();
    void showPageTitle();
    // The alert for an attached document the submission could not send, with its name.
    void showRefusedAttachment(const PageRulesManager::RefusedAttachment &attachment);
    void updateNextButtonTitle();

    // The question of a row, when the row is still on the page.
    std::optional<QuestionModel> questionAt(const IndexPath &indexPath) const;
    // The configured cell of a row: the cell of its question's kind, an empty cell beyond
    // the list.
    TableViewCell *questionCell(TableView *tableView, const IndexPath &indexPath);

    // TableViewDataSource
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    // TableViewDelegate
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    // The cells' requests, with the row they were configured for; a row no longer on the
    // page is ignored.
    void showMultipleOptions(const IndexPath &indexPath) override;
    void showDropDownOptions(const IndexPath &indexPath) override;
    void showCountryOptions(const IndexPath &indexPath) override;
    void uploadTapped(const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;

private:
    // Layout (EDDServiceViewControllerLayout.cpp)
    void buildViews();
    void styleScreen();
    void handleTableViewTap(const QPointF &location);

    // Rows (EDDServiceViewControllerCells.cpp)
    void configureFrameCell(TableViewCell *cell, const QuestionModel &question, bool primaryTitle);

    std::unique_ptr<EDDServiceViewModelImpl> m_viewModel;
    QuestionAttachmentPicker *m_attachmentPicker = nullptr;
};

} // namespace NimbraPro
