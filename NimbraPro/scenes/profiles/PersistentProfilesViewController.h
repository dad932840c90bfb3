#pragma once

#include "PersistentProfilesViewModelImpl.h"

#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewController.h"

#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ActivityIndicatorView;
class ImageView;
class NimbraExtendedUIView;

// The saved profiles in a bordered list (a tap chooses one) and a link to go on with the
// standard flow instead, which covers the screen with a loader while it runs. Back or a right
// swipe offers to cancel the verification.
class PersistentProfilesViewController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit PersistentProfilesViewController(
        std::unique_ptr<PersistentProfilesViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~PersistentProfilesViewController() override;

    PersistentProfilesViewModelImpl *viewModel() const { return m_viewModel.get(); }
    SwipeGestureRecognizer *swipe() const { return m_swipe; }

    // Outlets.
    QPointer<TableView> tableView; // one row: the framed list of profiles
    QPointer<QLabel> headingLabel;
    QPointer<QLabel> subHeadingLabel;
    QPointer<ImageView> arrowIcon;
    QPointer<QLabel> skipStandardFlow;
    QPointer<ActivityIndicatorView> activityView;
    QPointer<NimbraExtendedUIView> skipFlowView;
    QPointer<NimbraExtendedUIView> loaderTopView;
    QPointer<QPushButton> backButton;

    void backAction();
    void skipToTapAction();
    void swipeRightGestureWithGesture();

    // TableViewDataSource of the outer list.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void hostWindowCloseRequested() override;

private:
    void buildViews();
    void setTexts();
    void handleOutput(PersistentProfilesOutput output);
    void reloadProfiles();
    void setInteraction(bool enabled);
    void showCancelQuestion();

    std::unique_ptr<PersistentProfilesViewModelImpl> m_viewModel;
    QPointer<SwipeGestureRecognizer> m_swipe;
};

} // namespace NimbraPro
