#pragma once

#include "CountryPickerViewController.h"
#include "SelectCountryViewModelImpl.h"

#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>

namespace NimbraPro {

class ServiceScreenFrame;

// The country selection screen: the allowed countries (or nationalities) with the current
// one first, a search over the names shown, and the choice handed to the view model. As a
// step of the flow it carries the step header and routes the polled status; presented as a
// picker it shows a close cross and leaves the status to the screen below.
class SelectCountryViewController :
    public CountryPickerViewController,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate,
    public VerificationStatusDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "SelectCountryScreenViewController";
    static constexpr int SearchFieldTag = 1131;

    explicit SelectCountryViewController(
        std::unique_ptr<SelectCountryViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~SelectCountryViewController() override;

    std::unique_ptr<SelectCountryViewModelImpl> viewModel;
    ServiceScreenFrame *frame() const { return m_frame; }

    void handle(const SelectCountryOutputValue &output);

    // Consent and language scene answers.
    void languageButtonClicked() override;
    void consentCancelled() override;
    void consentAccepted() override;
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    int rowCount() const override;
    void configureRow(SelectCountryTableViewCell &cell, int row) override;
    void selectRow(int row) override;
    void search(const QString &text) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;
    void hostWindowCloseRequested() override;

private:
    bool isPicker() const;

    ServiceScreenFrame *m_frame = nullptr;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
