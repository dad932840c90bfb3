#pragma once

#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/TableViewDelegate.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/SelectCountryTableViewCell.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QPointer>

class QLabel;

namespace NimbraPro {

class ImageView;
class LayoutConstraint;
class NimbraExtendedUIButton;
class PoweredByNimbraProView;
class StackView;
class TableView;
class TapGestureRecognizer;

// What the three country lists (country or nationality, dialling code, business country)
// share on screen: a heading with a close cross, a search field, the list of rows, the
// powered-by footer and the list following the keyboard. A list fills its rows, answers the
// search and the choice; the keyboard is followed while the screen shows.
class CountryPickerViewController :
    public ViewController,
    public TableViewDataSource,
    public TableViewDelegate,
    public CountryButtonSelectionDelegate
{
    Q_OBJECT
public:
    // Gap under the list while no keyboard shows.
    static constexpr double TableBottomSpace = 60;

    explicit CountryPickerViewController(QWidget *parent = nullptr);
    ~CountryPickerViewController() override;

    // Outlets.
    QPointer<SearchBar> searchBar;
    QPointer<TextField> searchTextField; // the search bar's text field
    QPointer<TableView> countryTableView;
    QPointer<QLabel> topInstructionLabel;
    QPointer<StackView> topStack;
    QPointer<LayoutConstraint> tableViewBottomSpace;
    QPointer<LayoutConstraint> headingTopSpace;
    QPointer<NimbraExtendedUIButton> crossButton;
    QPointer<ImageView> crossImage;
    QPointer<LayoutConstraint> crossImageWidth;
    QPointer<PoweredByNimbraProView> footer;

    // The last back-view value: true shows the cross (a presented list), false leaves the
    // top to the step header.
    bool isShowBackView = false;

    // The close cross: the presented list goes, animated.
    virtual void crossButtonClickAction();
    void topViewClick();
    void keyboardDidShowWithNotification(const QVariantMap &userInfo);
    void handleKeyboardWillHide();
    void searchTextChanged(const QString &text);

    // Cross and heading for the list's way of showing.
    void updateBackView(bool show);
    // The footer: 55 above the bottom for a pushed list; for a presented one 120 on a device
    // with a bottom inset, else 90.
    void addFooter(bool presented);

    // Table.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    void countryButtonTapped(const IndexPath &indexPath) override;

    // The divider colour of the palette (not configurable).
    static QColor dividerColour();
    // The text with its first character in upper case, the rest as it is.
    static QString capitalisedFirst(const QString &text);

protected:
    struct SearchFieldLook
    {
        QString placeholder;
        QColor placeholderColour;
        int tag = 0;
        QString accessibilityIdentifier;
    };

    // Builds the views, the heading shown as given; the list's rows are made by `registerRows`.
    void buildPickerViews(const QString &heading, const SearchFieldLook &search);
    // The cell class and reuse identifier of the rows (the shared row by default).
    virtual QString rowReuseIdentifier() const;
    virtual void registerRows(TableView &table);

    virtual int rowCount() const = 0;
    virtual void configureRow(SelectCountryTableViewCell &cell, int row) = 0;
    virtual void selectRow(int row) = 0;
    virtual void search(const QString &text) = 0;
    // Whether a tap on the row itself chooses it (else only the row's button does).
    virtual bool selectsOnRowTap() const { return true; }

    // A presented list takes the status poller's role while it shows (as `borrower`), and
    // gives it back when it goes. A status that comes meanwhile closes the list first and then
    // goes to the screen below, which routes it (once) with the list out of the way; with no
    // screen below, the list routes it on its presenter's navigation stack.
    void borrowStatusRole(VerificationStatusDelegate *borrower);
    void returnStatusRole();
    void passStatusBelow(const VerificationStatusModelPtr &status);

    void reloadTableOnMain();
    // Empties the search field and shows the whole list again.
    void clearSearch();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    QPointer<TapGestureRecognizer> m_topTap;
    VerificationStatusDelegateLoan m_statusLoan;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
