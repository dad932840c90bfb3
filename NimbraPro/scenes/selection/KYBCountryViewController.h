#pragma once

#include "CountryPickerViewController.h"
#include "KYBCountryViewModelImpl.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <memory>

namespace NimbraPro {

// The business country screen: the set-up's business labels sorted, a search over them, and
// the choice stored before the business form opens. A step of the flow: step header, consent,
// cancel question, status routing.
class KYBCountryViewController :
    public ServiceScreenViewController<CountryPickerViewController>,
    public VerificationStatusDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "KYBCountryScreenViewController";
    static constexpr int SearchFieldTag = 1131;

    KYBCountryViewController(std::unique_ptr<KYBCountryViewModelImpl> viewModel, LanguageSelectionDelegate *delegate,
        QWidget *parent = nullptr);
    ~KYBCountryViewController() override;

    std::unique_ptr<KYBCountryViewModelImpl> viewModel;

    void handle(KYBCountryOutput output);
    // The cross (hidden in this flow) pops the screen.
    void crossButtonClickAction() override;

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    QString rowReuseIdentifier() const override;
    void registerRows(TableView &table) override;
    int rowCount() const override;
    void configureRow(SelectCountryTableViewCell &cell, int row) override;
    void selectRow(int row) override;
    void search(const QString &text) override;

    void viewDidLoad() override;
    void prepareToAppear() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
