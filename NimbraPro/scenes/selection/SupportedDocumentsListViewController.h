#pragma once

#include "SupportedDocumentsListViewModelImpl.h"

#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ImageView;
class NimbraExtendedUILabel;
class TableView;

// The supported documents screen: heading and subheading, the verification's country (a box
// that opens the country picker while the request fixed no country), the instruction line and
// the service's document types, each saying whether a back side is needed. Tapping a type
// hands it to the view model, which routes on.
class SupportedDocumentsListViewController :
    public ServiceScreenViewController<ViewController>,
    public TableViewDataSource
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "SupportedDocumentsListViewController";

    SupportedDocumentsListViewController(std::unique_ptr<SupportedDocumentsListViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~SupportedDocumentsListViewController() override;

    std::unique_ptr<SupportedDocumentsListViewModelImpl> viewModel;

    // Outlets.
    QPointer<TableView> tableView;
    QPointer<QLabel> selectedCountryFlagLabel;
    QPointer<QPushButton> selectCountryButton;
    QPointer<QLabel> selectedCountryLabel;
    QPointer<QLabel> instructionLabelToChooseDocument;
    QPointer<QLabel> supportedTypesLabel;
    QPointer<ImageView> countryDownArrow;
    QPointer<QWidget> countryView;
    QPointer<NimbraExtendedUILabel> supportedTypeSubheading;

    // The country box: opens the picker unless the request fixed the country.
    void selectCountryClickAction();
    void handle(SupportedDocumentsListOutput output);
    void updateCountryView();

    // The instruction line for a service key.
    static QString instructionText(const QString &serviceKey);
    // The subheading's phrase id for the current service's kind.
    static QString subheadingPhraseId(const std::optional<ServiceType> &kind);

    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;

    void consentAccepted() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void buildViews();
    void setupView();
};

} // namespace NimbraPro
