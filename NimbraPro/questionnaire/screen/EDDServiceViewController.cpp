/*
 * Drives the questionnaire screen: it shows what the view model decides and passes the user's
 * actions back to it. Outputs arrive in handleOutput, which turns each kind into a change on
 * screen. Button and row taps go the other way through short action methods, and the row ones end
 * editing first. Table reloads and scrolls are queued on the main queue instead of running at
 * once. While work is under way, a tagged cover widget takes the clicks and is later found again
 * by its tag.
 */
#include "EDDServiceViewController.h"

#include "AttachmentPicking.h"

#include "QuestionnaireTableViewCell.h"
#include "TextViewInputTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace NimbraPro {

namespace {

// The Next caption follows the page title a moment later.
constexpr double NextTitleDelay = 0.2;

} // namespace

EDDServiceViewController::EDDServiceViewController(
    std::unique_ptr<EDDServiceViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("EDDServiceViewController"));

    // The frame calls back into this screen through these hooks, so they are filled before being
    // moved into installFrame.
    ServiceScreenFrame::Hooks hooks;
    hooks.backSwipe = false; // this screen has no swipe back
    hooks.help = [this] {
        endEditing();
        presentUserFeedBack(navigationController());
    };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(m_viewModel.get()); };
    // Leaving the screen gives up a submission that may still be running.
    hooks.leaving = [this] { m_viewModel->abandonSubmission(); };
    installFrame(objectName(), std::move(hooks));
}

// Cuts the links back to this object first, so neither the table nor the view model can call a
// screen that is being destroyed. The table is tested for null because the views are built only in
// viewDidLoad.
EDDServiceViewController::~EDDServiceViewController()
{
    if (questionnaireTableView) {
        questionnaireTableView->setDataSource(nullptr);
        questionnaireTableView->setDelegate(nullptr);
    }
    m_viewModel->output = nullptr;
}

// --- lifecycle -----------------------------------------------------------------------------

void EDDServiceViewController::viewDidLoad()
{
    // The order matters: the views must exist before they are styled, and the output must be bound
    // before loadQuestionnaire so that its first results are not missed.
    currentViewController = this;
    buildViews();
    m_frame->viewDidLoad();
    styleScreen();
    bindSceneOutput(*m_viewModel, this,
        [](EDDServiceViewController &screen, const EDDServiceOutputValue &output) { screen.handleOutput(output); });
    m_attachmentPicker = new QuestionAttachmentPicker(this, m_viewModel.get(), this);
    m_attachmentPicker->reloadQuestions = [this] { reloadQuestions(); };
    // Ignores the row it is given and reloads the whole table at once, unlike reloadQuestions,
    // which queues the reload and restores the caret.
    m_attachmentPicker->reloadRow = [this](const IndexPath &) { questionnaireTableView->reloadData(); };
    m_viewModel->loadQuestionnaire();
    // Once on the navigation stack, the screen asks for consent like every service screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

// --- outputs -------------------------------------------------------------------------------

void EDDServiceViewController::handleOutput(const EDDServiceOutputValue &output)
{
    using namespace EDDServiceOutput;
    // Each output type is picked at compile time. A type without a branch still compiles and does
    // nothing, so a new output needs a branch here to have an effect.
    std::visit(
        [this](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ShowLoader>) {
                if (value.value) {
                    nextButton->showLoading();
                    // A submission may wait long on its documents: the way out stays.
                    blockInteraction(KeepCancel::yes);
                } else {
                    nextButton->hideLoading();
                    unblockInteraction();
                }
            } else if constexpr (std::is_same_v<T, UserInteraction>) {
                // True puts the cover up and false takes it away.
                if (value.value)
                    blockInteraction();
                else
                    unblockInteraction();
            } else if constexpr (std::is_same_v<T, ScrollingIndex>) {
                scrollToQuestion(value.value);
            } else if constexpr (std::is_same_v<T, ReloadTableView>) {
                reloadQuestions();
            } else if constexpr (std::is_same_v<T, PageChange>) {
                showPageTitle();
            } else if constexpr (std::is_same_v<T, CancelVerification>) {
                // The consent screen stored the cancelled payload when it opened.
                leaveVerificationFrom(this);
            } else if constexpr (std::is_same_v<T, DismissSelf>) {
                // The controller is null once the screen is off the navigation stack, and then
                // there is nothing to pop.
                if (NavigationController *navigation = navigationController())
                    navigation->popViewController(false);
            } else if constexpr (std::is_same_v<T, AllFilesAreMoreThanExpected>) {
                showOKAlertOnMain(this, QLatin1String(FilesErrorTitle), QLatin1String(FilesErrorMessage));
            } else if constexpr (std::is_same_v<T, GoToTopTableView>) {
                questionnaireTableView->verticalScrollBar()->setValue(0);
            } else if constexpr (std::is_same_v<T, SubmissionFailed>) {
                // With a named attachment the alert says why that document was refused; otherwise
                // the general alert appears.
                if (value.attachment)
                    showRefusedAttachment(*value.attachment);
                else
                    showSomethingWentWrongAlert(this);
            }
        },
        output);
}

// Chooses among three messages: one for a document with no decision yet, one for a verdict of too
// large, and one for any other verdict. The document's name is then put into the text.
void EDDServiceViewController::showRefusedAttachment(const PageRulesManager::RefusedAttachment &attachment)
{
    const char *message = AttachmentUncheckedMessage;
    if (attachment.decided) {
        message = attachment.verdict == PdfRewrite::Verdict::tooLarge ? AttachmentTooLargeMessage
                                                                      : AttachmentUnreadableMessage;
    }
    showOKAlertOnMain(this, QLatin1String(FilesErrorTitle), fixedText(message).arg(attachment.name));
}

// Lays a transparent-to-nobody cover over the screen so that clicks stop there. Each call adds a
// new one, and a single unblockInteraction removes them all.
void EDDServiceViewController::blockInteraction(KeepCancel keepCancel)
{
    auto *cover = new QWidget(this);
    setViewTag(cover, blockingViewTag);
    cover->setObjectName(QStringLiteral("blockingView"));
    cover->setGeometry(0, 0, width(), height());
    // The header's back button (the cancel question) is left uncovered: clicks there reach it.
    const StepperView *stepper = m_frame ? m_frame->stepper() : nullptr;
    if (keepCancel == KeepCancel::yes && stepper && stepper->backButton) {
        const QPushButton *back = stepper->backButton;
        // The mask cuts the button's rectangle out of the cover, in the screen's coordinates. With
        // a 40 by 40 button at (10, 20), x 10 to 49 and y 20 to 59 are left open, and clicks there
        // reach the button.
        cover->setMask(QRegion(cover->rect()).subtracted(QRect(back->mapTo(this, QPoint()), back->size())));
    }
    // A child added to a visible parent starts hidden, so it needs show; raise then puts it above
    // its siblings.
    cover->show();
    cover->raise();
}

void EDDServiceViewController::unblockInteraction()
{
    // The list is a copy, so deleting children while walking it is fine. Only direct children are
    // looked at, because that is where blockInteraction puts its covers.
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (viewTag(child) == blockingViewTag)
            delete child;
    }
}

// Two blocks with no unblock between them count as 2.
int EDDServiceViewController::blockingViewCount() const
{
    int count = 0;
    for (const QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        count += viewTag(child) == blockingViewTag ? 1 : 0;
    return count;
}

// Queued as reloadQuestions is; run at once, it would scroll ahead of a reload that is still
// waiting.
void EDDServiceViewController::scrollToQuestion(const IndexPath &indexPath)
{
    MainQueue::async(this,
        [this, indexPath] { questionnaireTableView->scrollToRow(indexPath, TableView::ScrollPosition::Top, true); });
}

void EDDServiceViewController::reloadQuestions()
{
    MainQueue::async(this, [this] {
        // The reload sets every row's text again, which moves the caret; it goes back where the
        // user left it, so typing goes on in place.
        const std::optional<QString> edited = m_viewModel->editedQuestionKey();
        // Must be read before reloadData, which moves it. It stays empty when no question is being
        // edited, as the loop then runs over an empty list, or when the edited row is not among
        // the visible cells.
        std::optional<int> caret;
        for (TableViewCell *visible : edited ? questionnaireTableView->visibleCells() : QList<TableViewCell *>()) {
            const auto *frame = qobject_cast<QuestionTableViewCell *>(visible);
            if (!frame || !frame->questionObjc || frame->questionObjc->uniqueKey != edited)
                continue;
            if (const auto *textCell = qobject_cast<QuestionnaireTableViewCell *>(visible))
                caret = textCell->inputTextField->cursorPosition();
            else if (const auto *areaCell = qobject_cast<TextViewInputTableViewCell *>(visible))
                caret = areaCell->inputTextView->textCursor().position();
        }
        questionnaireTableView->reloadData();
        updatePreviousButton();
        // The rules reload the table while the user types: the keyboard stays on the question.
        if (!edited)
            return;
        // The row is looked up again by key, since the rules may have shown or hidden questions
        // above it. If the edited question itself is no longer visible, row stays -1 and focus is
        // left alone.
        const QList<QuestionModel> questions = m_viewModel->visibleQuestions();
        int row = -1;
        for (int index = 0; index < questions.size(); ++index) {
            if (questions.at(index).uniqueKey == edited)
                row = index;
        }
        if (row < 0)
            return;
        // A null cell is harmless here: qobject_cast gives null for it and both branches are
        // skipped.
        TableViewCell *cell = questionnaireTableView->cellForRow({ 0, row });
        if (auto *textCell = qobject_cast<QuestionnaireTableViewCell *>(cell)) {
            // Focus comes before the caret, so that taking focus cannot move the caret afterwards.
            textCell->inputTextField->becomeFirstResponder();
            if (caret)
                textCell->inputTextField->setCursorPosition(*caret);
        } else if (auto *areaCell = qobject_cast<TextViewInputTableViewCell *>(cell)) {
            areaCell->inputTextView->setFocus(Qt::OtherFocusReason);
            if (caret) {
                QTextCursor cursor = areaCell->inputTextView->textCursor();
                // characterCount includes the closing paragraph mark, so the last valid position
                // is one less. For "hello" it is 6 and the limit 5, which turns a remembered 8
                // into 5; an empty text gives 0.
                cursor.setPosition(std::min(*caret, int(areaCell->inputTextView->document()->characterCount() - 1)));
                areaCell->inputTextView->setTextCursor(cursor);
            }
        }
    });
}

void EDDServiceViewController::updatePreviousButton()
{
    previousButton->setHidden(m_viewModel->isFirstPage());
}

void EDDServiceViewController::showPageTitle()
{
    pageTitleLabel->setFont(bundleFont(QStringLiteral("Exo-Bold"), 23));
    QPalette palette = pageTitleLabel->palette();
    palette.setColor(QPalette::WindowText, primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    pageTitleLabel->setPalette(palette);
    const std::optional<QuestionnairePageModel> &page = m_viewModel->currentQuestionnairePage();
    // No current page, or a page without a title, clears the label.
    pageTitleLabel->setText(page ? page->pageTitle.value_or(QString()) : QString());
    // The caption is worked out when the delay ends, not now. After two quick page changes both
    // calls therefore show the caption of the page then current.
    MainQueue::asyncAfter(NextTitleDelay, this, [this] { updateNextButtonTitle(); });
}

void EDDServiceViewController::updateNextButtonTitle()
{
    nextButton->setText(fixedText(m_viewModel->isLastPage() ? submitTitle : nextTitle));
}

// --- actions -------------------------------------------------------------------------------

void EDDServiceViewController::previousButtonAction()
{
    m_viewModel->goToPreviousPage();
}

void EDDServiceViewController::nextButtonAction()
{
    m_viewModel->goToNextPage();
}

// Works in two steps: it clears the keyboard focus if that lies inside this screen, then makes any
// text field that still reports editing give it up.
void EDDServiceViewController::endEditing()
{
    QWidget *focused = QApplication::focusWidget();
    // Focus held by a widget outside this screen is left alone.
    if (focused && isAncestorOf(focused))
        focused->clearFocus();
    for (TextField *field : findChildren<TextField *>()) {
        if (field->isEditing())
            field->resignFirstResponder();
    }
}

void EDDServiceViewController::closeVerification()
{
    m_frame->cancelVerification();
}

// A tap on a row only ends editing; the selection is removed at once, without animation.
void EDDServiceViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    endEditing();
    tableView->deselectRow(indexPath, false);
}

// --- cell delegates ------------------------------------------------------------------------

void EDDServiceViewController::showMultipleOptions(const IndexPath &indexPath)
{
    // Editing ends before the question is read, so that whatever leaving a field changes can
    // already be part of it. The two methods below keep the same order.
    endEditing();
    // A row that no longer has a question opens nothing.
    if (const std::optional<QuestionModel> question = questionAt(indexPath))
        m_viewModel->showMultipleSelection(*question);
}

void EDDServiceViewController::showDropDownOptions(const IndexPath &indexPath)
{
    endEditing();
    if (const std::optional<QuestionModel> question = questionAt(indexPath))
        m_viewModel->showDropDownSelection(*question);
}

void EDDServiceViewController::showCountryOptions(const IndexPath &indexPath)
{
    endEditing();
    if (const std::optional<QuestionModel> question = questionAt(indexPath))
        m_viewModel->selectCountryQuestion(*question);
}

void EDDServiceViewController::uploadTapped(const IndexPath &indexPath)
{
    endEditing();
    // The cell is looked up only after editing has ended, and goes to the picker together with its
    // question and row.
    if (const std::optional<QuestionModel> question = questionAt(indexPath))
        m_attachmentPicker->uploadTapped(*question, indexPath, questionnaireTableView->cellForRow(indexPath));
}

} // namespace NimbraPro
