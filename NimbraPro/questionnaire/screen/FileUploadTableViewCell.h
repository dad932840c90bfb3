#pragma once

#include "PickedFilesCollectionViewCell.h"
#include "QuestionTableViewCell.h"

#include "NimbraPro/platform/CollectionView.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QPointer>
#include <QStringList>

class QPushButton;

namespace NimbraPro {

class NimbraExtendedUIImageView;
class NimbraExtendedUIStackView;
class RectangularDashedView;
class StackView;

// The questionnaire screen, told which file question's upload area was tapped.
class SelectFileUploadDelegate : public DelegateLifetime
{
public:
    virtual ~SelectFileUploadDelegate() = default;
    virtual void uploadTapped(const IndexPath &indexPath) = 0;
};

// The row of a "file" question (and of any question no other row shows): the PDF and photo
// badges, the size note, a dashed upload area that starts the picking through the screen, and
// the files picked so far as 75 × 75 thumbnails with delete buttons. The cell only shows the
// answer list; removals go through the view model.
class FileUploadTableViewCell :
    public QuestionTableViewCell,
    public PickedFilesDelegate,
    public CollectionViewDataSource,
    public CollectionViewDelegate
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("FileUploadTableViewCell");
    static inline const QString RequiredMessage
        = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "This field is required please, select one of the items."));

    explicit FileUploadTableViewCell(QWidget *parent = nullptr);
    ~FileUploadTableViewCell() override;

    // Outlets.
    QPointer<RectangularDashedView> uploadProofMainView;
    QPointer<QWidget> uploadViewColorHolder;
    QPointer<QPushButton> uploadButton;
    QPointer<CollectionView> filesCollectionView;
    QPointer<QWidget> pdfView;
    QPointer<QWidget> photoView;
    QPointer<QLabel> pdfLabel;
    QPointer<QLabel> photoLabel;
    QPointer<QLabel> maxsizeLabelT;
    QPointer<StackView> collectionViewTopStack;
    QPointer<NimbraExtendedUIStackView> typeStackView;
    QPointer<NimbraExtendedUIImageView> uploadIcon;
    QPointer<NimbraExtendedUIImageView> pdfIcon;
    QPointer<NimbraExtendedUIImageView> photoIcon;

    QStringList answersArray;
    WeakDelegate<SelectFileUploadDelegate> delegate;
    std::optional<IndexPath> indexPath;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel, SelectFileUploadDelegate *delegate,
        const IndexPath &indexPath);
    void showValidity(bool valid);
    void setSizeNote();
    void styleUploadArea();
    void requestUpload();

    int numberOfItems(CollectionView *collectionView, int section) const override;
    CollectionViewCell *cellForItem(CollectionView *collectionView, const IndexPath &indexPath) override;
    QSizeF sizeForItem(CollectionView *collectionView, const IndexPath &indexPath) override;

private:
    void styleChoiceView(QWidget *view);
};

} // namespace NimbraPro
