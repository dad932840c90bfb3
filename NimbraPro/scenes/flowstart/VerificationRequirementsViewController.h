#pragma once

#include "VerificationRequirementsViewModelImpl.h"

#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class LayoutConstraint;
class LoadingButton;

// The requirements overview: a heading, a line under it, one section per service, a closing
// instruction and the proceed button. Consent is asked over it while due; a right swipe asks
// to cancel the verification; a lost connection shows the internet alert.
class VerificationRequirementsViewController :
    public ServiceScreenViewController<ViewController>,
    public TableViewDataSource,
    public TableViewDelegate
{
    Q_OBJECT
public:
    VerificationRequirementsViewController(std::unique_ptr<VerificationRequirementsViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~VerificationRequirementsViewController() override;

    VerificationRequirementsViewModelImpl *viewModel() const { return m_viewModel.get(); }

    // Outlets.
    QPointer<TableView> tableView;
    QPointer<QLabel> headingLabel;
    QPointer<QLabel> subHeadingLabel;
    QPointer<QLabel> endInstructionLabel;
    QPointer<LoadingButton> proceedBtn;
    QPointer<LayoutConstraint> bottomSpaceForButtons;

    void proceedButtonClickAction();

    // TableViewDataSource / TableViewDelegate.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void prepareToAppear() override;

private:
    void buildViews();
    void setTexts();
    void handleOutput(VerificationRequirementsOutput output);

    std::unique_ptr<VerificationRequirementsViewModelImpl> m_viewModel;
};

} // namespace NimbraPro
