/*
 * Puts the feedback card on screen and keeps its widgets in step with a view model that it owns.
 * The screen writes the chosen reason and the free text into the view model, which does the
 * sending. What comes back are UserFeedBackOutput values, taken by handleOutput(), for the submit
 * button's loading state and the closing alert.
 */
#pragma once

#include "UserFeedBackViewModelImpl.h"

#include "NimbraPro/platform/ViewController.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace NimbraPro {

class ImageView;
class LoadingButton;
class ViewAnimation;

// The feedback card over the current step: four reasons (a free text for "other", at most
// 300 characters), submit, and a close mark; a tap beside the card closes it too.
class UserFeedBackViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int characterLimit = 300;
    static constexpr int textViewHeight = 130;

    explicit UserFeedBackViewController(
        std::unique_ptr<UserFeedBackViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~UserFeedBackViewController() override;

    // Dereferences without a check, so the constructor has to be given a non-null view model.
    UserFeedBackViewModelImpl &viewModel() { return *m_viewModel; }
    // This pointer and the two below start as null, so a caller needs the views built before using
    // them.
    LoadingButton *submitButton() const { return m_submitButton; }
    QPlainTextEdit *otherTextView() const { return m_otherTextView; }
    QLabel *countingLabel() const { return m_countingLabel; }
    QLabel *optionLabel(int reason) const;
    ImageView *radioImage(int reason) const;
    QString placeholder() const { return m_placeholder; }

    // The reasons 1 to 4 (4 is "other").
    void reasonPressed(int reason);
    void submitPressed();
    void dismissFeedback();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void selectReason(int reason);
    void setOtherTextViewHidden(bool hidden);
    void setSubmitEnabled(bool enabled);
    void textChanged();
    void showPlaceholder();
    void handleOutput(UserFeedBackOutput output);

    std::unique_ptr<UserFeedBackViewModelImpl> m_viewModel;
    QString m_placeholder;
    QString m_lastText;
    bool m_showingPlaceholder = true;
    QWidget *m_helpView = nullptr;
    QLabel *m_headerLabel = nullptr;
    QLabel *m_subHeaderLabel = nullptr;
    // The slots here and in the two arrays below run from 0 to 3 while reasons run from 1 to 4, so
    // a reason is not itself an index.
    QLabel *m_optionLabels[4] = {};
    ImageView *m_radioImages[4] = {};
    QPushButton *m_reasonRows[4] = {};
    QPlainTextEdit *m_otherTextView = nullptr;
    QLabel *m_countingLabel = nullptr;
    LoadingButton *m_submitButton = nullptr;
    std::shared_ptr<ViewAnimation> m_textViewHeightAnimation;
    std::shared_ptr<ViewAnimation> m_textViewFadeAnimation;
    QPushButton *m_crossButton = nullptr;
};

} // namespace NimbraPro
