#pragma once

#include "VerificationRequirementsViewModelImpl.h"

#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class LayoutConstraint;
class LoadingButton;
class ServiceScreenFrame;

// The requirements overview: a heading, a line under it, one section per service, a closing
// instruction and the proceed button. Consent is asked over it while due; a right swipe asks
// to cancel the verification; a lost connection shows the internet alert.
class VerificationRequirementsViewController :
    public ViewController,
    public TableViewDataSource,
    public TableViewDelegate,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate
{
    Q_OBJECT
public:
    VerificationRequirementsViewController(std::unique_ptr<VerificationRequirementsViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~VerificationRequirementsViewController() override;

    VerificationRequirementsViewModelImpl *viewModel() const { return m_viewModel.get(); }
    ServiceScreenFrame *frame() const { return m_frame; }

    // Outlets.
    QPointer<TableView> tableView;
    QPointer<QLabel> headingLable;
    QPointer<QLabel> subHeadingLable;
    QPointer<QLabel> endInstructionLable;
    QPointer<LoadingButton> proceedBtn;
    QPointer<LayoutConstraint> bottomSpaceForButtons;

    void proceedButtonClickAction();

    // TableViewDataSource / TableViewDelegate.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    // Consent and language scene answers.
    void languageButtonClicked() override;
    void consentCancelled() override;
    void consentAccepted() override;
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void hostWindowCloseRequested() override;

private:
    void buildViews();
    void setTexts();
    void handleOutput(VerificationRequirementsOutput output);

    std::unique_ptr<VerificationRequirementsViewModelImpl> m_viewModel;
    SceneDelegate<LanguageSelectionDelegate> m_delegate;
    ServiceScreenFrame *m_frame = nullptr;
};

} // namespace NimbraPro
