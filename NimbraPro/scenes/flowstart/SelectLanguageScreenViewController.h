#pragma once

#include "LanguageTableViewCell.h"
#include "SelectLanguageScreenViewModel.h"

#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/TableViewDelegate.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewController.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class ImageView;
class LayoutConstraint;
class StackView;
class TableView;
class TapGestureRecognizer;

// The language scene's screen: a heading with a close cross, a search field and the list of
// the languages the verification offers. Choosing a row hands the language to the opener and
// closes the screen; leaving it any other way tells the opener that it closed without a choice.
class SelectLanguageScreenViewController :
    public ViewController,
    public TableViewDataSource,
    public TableViewDelegate,
    public LanguageButtonSelectionDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "SelectLanguageScreenViewController";
    static constexpr int SearchFieldTag = 1023;
    // Space under the list while no keyboard shows.
    static constexpr double TableBottomSpace = 60;

    explicit SelectLanguageScreenViewController(
        std::unique_ptr<SelectLanguageScreenViewModel> viewModel, QWidget *parent = nullptr);
    ~SelectLanguageScreenViewController() override;

    std::unique_ptr<SelectLanguageScreenViewModel> viewModel;

    // Outlets.
    QPointer<SearchBar> searchBar;
    QPointer<TextField> searchTextField; // the search bar's text field
    QPointer<TableView> languageTableView;
    QPointer<QLabel> topInstructionLabel;
    QPointer<StackView> topStack;
    QPointer<LayoutConstraint> tableViewBottomSpace;
    QPointer<ImageView> crossImage;

    bool isLanguageSelect = false;

    // Actions.
    void crossButtonClickAction();
    void topViewClick();
    void keyboardDidShowWithNotification(const QVariantMap &userInfo);
    void handleKeyboardWillHide();
    void searchTextChanged(const QString &text);

    // Table.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    void languageButtonTapped(const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void buildViews();
    void styleSearchBar();
    void handleOutput(SelectLanguageScreenOutput output);
    void choose(const IndexPath &indexPath);

    QPointer<TapGestureRecognizer> m_topTap;
    QPointer<TapGestureRecognizer> m_crossTap;
};

// The colour of the search field's clear button: "#272462", or white in dark mode.
QColor languageSearchTintColor();

} // namespace NimbraPro
