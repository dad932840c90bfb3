#pragma once

#include "RetryServiceViewModelImpl.h"

#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/ViewController.h"

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace NimbraPro {

class LoadingButton;
class ServiceScreenFrame;
class TableView;

// The declined services that may be done again, one card each, with retry and cancel; the
// step header (help only) when the scene follows a service's own status.
class RetryServiceViewController : public ViewController, public TableViewDataSource
{
    Q_OBJECT
public:
    explicit RetryServiceViewController(
        std::unique_ptr<RetryServiceViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~RetryServiceViewController() override;

    RetryServiceViewModelImpl &viewModel() { return *m_viewModel; }
    ServiceScreenFrame *frame() const { return m_frame; }
    QLabel *retryLabel() const { return m_retryLabel; }
    LoadingButton *retryButton() const { return m_retryButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    TableView *reasonsTableView() const { return m_reasonsTableView; }
    // Space above the content: 30 or 15 after a polled status, else 70 or 35 (with or
    // without a bottom inset).
    int topSpace() const;

    void retryTapped();
    void cancelButtonClickAction();

    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void setupUI();
    void handleOutput(RetryServiceOutput output);

    std::unique_ptr<RetryServiceViewModelImpl> m_viewModel;
    ServiceScreenFrame *m_frame = nullptr;
    QLabel *m_retryLabel = nullptr;
    TableView *m_reasonsTableView = nullptr;
    LoadingButton *m_retryButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace NimbraPro
