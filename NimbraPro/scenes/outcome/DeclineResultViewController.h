#pragma once

#include "DeclineResultViewModelImpl.h"

#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/ViewController.h"

#include <memory>

class QLabel;

namespace NimbraPro {

class ImageView;
class LoadingButton;
class TableView;

// The declined verification: the decline mark and heading, one card per declined service,
// the privacy and data-rights note with its two links, and proceed.
class DeclineResultViewController : public ViewController, public TableViewDataSource
{
    Q_OBJECT
public:
    explicit DeclineResultViewController(
        std::unique_ptr<DeclineResultViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~DeclineResultViewController() override;

    DeclineResultViewModelImpl &viewModel() { return *m_viewModel; }
    TableView *tableView() const { return m_tableView; }
    LoadingButton *proceedButton() const { return m_proceedButton; }
    QLabel *verificationText() const { return m_verificationText; }
    QLabel *termsAndConditionText() const { return m_termsAndConditionText; }
    QWidget *privacyTopView() const { return m_privacyTopView; }
    // The round backdrop behind the decline mark.
    ImageView *loaderBG() const { return m_loaderBG; }

    void proceed();
    // A link of the note: "Privacy:" opens the privacy page (online), "support:" the mail.
    void handleTextLink(const QString &link);

    // The note's text: phrases 1346, 510 and 1348 (a fixed sentence when all are missing),
    // then the support address.
    static QString privacyText();

    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setupUI();
    void setupPrivacyText();
    void showDeclineHeader();
    void openPrivacyPolicy();
    void openSupportMail();
    void handleOutput(DeclineResultOutput output);

    std::unique_ptr<DeclineResultViewModelImpl> m_viewModel;
    ImageView *m_loaderView = nullptr;
    ImageView *m_loaderBG = nullptr;
    QLabel *m_verificationText = nullptr;
    TableView *m_tableView = nullptr;
    QWidget *m_privacyTopView = nullptr;
    QLabel *m_termsAndConditionText = nullptr;
    LoadingButton *m_proceedButton = nullptr;
};

} // namespace NimbraPro
