#pragma once

#include "SelectCountryQuestionViewModelImpl.h"

#include "NimbraPro/scenes/selection/CountryPickerViewController.h"

#include <memory>

namespace NimbraPro {

// The country picker of a "countries_list" question, presented over the questionnaire: the
// shared country list with a close cross. While it shows it takes the status poller's role; a
// status that comes meanwhile closes it, and the questionnaire below routes the status.
class SelectCountryQuestionViewController : public CountryPickerViewController, public VerificationStatusDelegate
{
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Select country"));

    explicit SelectCountryQuestionViewController(
        std::unique_ptr<SelectCountryQuestionViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~SelectCountryQuestionViewController() override;

    SelectCountryQuestionViewModelImpl *viewModel() const { return m_viewModel.get(); }

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    int rowCount() const override;
    void configureRow(SelectCountryTableViewCell &cell, int row) override;
    void selectRow(int row) override;
    void search(const QString &text) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void hostWindowCloseRequested() override;

private:
    void handle(SelectCountryQuestionOutput output);

    std::unique_ptr<SelectCountryQuestionViewModelImpl> m_viewModel;
};

} // namespace NimbraPro
