#pragma once

#include "CountryPickerViewController.h"
#include "SelectCountryWithCodeViewModelImpl.h"

#include <memory>

namespace NimbraPro {

// The dialling-code picker's screen: flag, English name and dialling code per row, the phone
// input's country first, a search by name. Only the row's button chooses; the cross closes.
// While it shows it takes the status poller's role and leaves a status to the screen below.
class SelectCountryWithCodeViewController : public CountryPickerViewController, public VerificationStatusDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "SelectCountryScreenViewController";
    static constexpr int SearchFieldTag = 1506;

    explicit SelectCountryWithCodeViewController(
        std::unique_ptr<SelectCountryWithCodeViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~SelectCountryWithCodeViewController() override;

    std::unique_ptr<SelectCountryWithCodeViewModelImpl> viewModel;

    void handle(SelectCountryWithCodeOutput output);
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    int rowCount() const override;
    void configureRow(SelectCountryTableViewCell &cell, int row) override;
    void selectRow(int row) override;
    void search(const QString &text) override;
    bool selectsOnRowTap() const override { return false; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void hostWindowCloseRequested() override;
};

} // namespace NimbraPro
