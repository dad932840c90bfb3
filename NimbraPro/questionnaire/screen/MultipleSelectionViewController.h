/*
 * A view controller that owns its view model and acts as the table's data source and delegate and
 * as a verification status receiver. Taps and search text go down to the view model, and its
 * answers come back as MultipleSelectionOutput values for handle(). ViewController has to stay the
 * first base class, because Qt's moc needs the QObject base in front.
 */
#pragma once

#include "MultipleSelectionViewModelImpl.h"

#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/TableViewDelegate.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class LayoutConstraint;
class NimbraExtendedUIButton;
class SearchBar;
class SelectMultipleOptionTableViewCell;
class TableView;

// The option picker on screen: a header with the title and a close cross, a search field and
// the options. While it shows it takes the status poller's role; a status that comes
// meanwhile closes the picker first and then goes to the questionnaire below, which routes it.
class MultipleSelectionViewController :
    public ViewController,
    public TableViewDataSource,
    public TableViewDelegate,
    public VerificationStatusDelegate
{
    Q_OBJECT
public:
    // QT_TRANSLATE_NOOP only marks the text for the translation tools; the constant keeps the
    // English source, so it still has to be looked up before it is shown.
    static inline const QString DropDownTitle = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Select an option"));
    static inline const QString MultipleTitle = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Select options"));

    explicit MultipleSelectionViewController(
        std::unique_ptr<MultipleSelectionViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~MultipleSelectionViewController() override;

    // The controller keeps ownership, so the pointer must not outlive it.
    MultipleSelectionViewModelImpl *viewModel() const { return m_viewModel.get(); }

    // Outlets.
    QPointer<TableView> multiSelectionTableView;
    // Like the other outlets, this turns null by itself once the widget is destroyed, so check it
    // in code that can run late.
    QPointer<QWidget> topView;
    QPointer<SearchBar> searchBar;
    QPointer<LayoutConstraint> bottomSpaceTopView;
    QPointer<QLabel> pageTitle;
    QPointer<NimbraExtendedUIButton> crossButton;

    void crossButtonClickAction();
    void searchBarTextDidChange(const QString &text);
    void keyboardDidShowWithNotification(const QVariantMap &userInfo);
    void handleKeyboardWillHide();

    // Rows stand for the view model's filtered options, the list that selectOption() indexes;
    // count, cells and taps must agree on it.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void hostWindowCloseRequested() override;

private:
    void setupUI();
    void setupSearchBar();
    // selfDismiss is emitted only in drop-down mode; with several choices the view model never
    // asks for the close.
    void handle(MultipleSelectionOutput output);
    void configureOptionCell(SelectMultipleOptionTableViewCell &cell, const Option &option);
    void dismissOnMain();
    void reloadOnMain();

    // Declared before the loan and the routing, so it is destroyed after both.
    std::unique_ptr<MultipleSelectionViewModelImpl> m_viewModel;
    VerificationStatusDelegateLoan m_statusLoan;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
