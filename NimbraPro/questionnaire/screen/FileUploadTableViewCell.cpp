/*
 * Builds and fills the table cell of a question that is answered with files: two badges for the
 * accepted kinds, a size note, a dashed area that starts the picking and a strip of thumbnails.
 * The constructor makes and styles what stays the same for the cell's life, while configure()
 * brings in the question, view model, delegate and row at each use. The cell is data source and
 * delegate of its own strip, which it serves from answersArray, a copy of the question's text
 * answers. Taps on the area go out through the delegate with the row's index path, so they do
 * nothing before configure() has run.
 */
#include "FileUploadTableViewCell.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/uikit/CollectionViewFlowLayout.h"
#include "NimbraPro/uikit/NimbraExtendedUIImageView.h"
#include "NimbraPro/uikit/NimbraExtendedUIStackView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/RectangularDashedView.h"
#include "NimbraPro/uikit/StackViewOrder.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

constexpr int IconSide = 18;
// Serves both as the badge's fixed height and, halved, as its corner radius in styleChoiceView(),
// so the two stay in step.
constexpr int BadgeHeight = 28;

QColor secondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

QColor primaryHeading()
{
    return primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

// Returns the badge and hands its icon and label back through the reference parameters. All three
// belong to the Qt parent chain, so the caller deletes nothing. The label takes plain text, so a
// phrase with angle brackets is not read as markup.
QWidget *badge(QWidget *parent, const QString &name, NimbraExtendedUIImageView *&icon, QLabel *&label)
{
    auto *view = new NimbraExtendedUIView(parent);
    view->setObjectName(name);
    view->setFixedHeight(BadgeHeight);
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(6);
    icon = new NimbraExtendedUIImageView(view);
    icon->setFixedSize(IconSide, IconSide);
    label = new QLabel(view);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(icon);
    row->addWidget(label);
    return view;
}

} // namespace

FileUploadTableViewCell::FileUploadTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    typeStackView = new NimbraExtendedUIStackView(contentView());
    typeStackView->setObjectName(QStringLiteral("typeStackView"));
    typeStackView->setAxis(StackView::Axis::Horizontal);
    typeStackView->setSpacing(8);
    typeStackView->setAlignment(StackView::Alignment::Leading);
    // badge() needs raw pointer references, which the guarded members cannot give. These locals
    // stand in, and they must be copied to the members before the second call overwrites them.
    NimbraExtendedUIImageView *icon = nullptr;
    QLabel *label = nullptr;
    pdfView = badge(typeStackView, QStringLiteral("pdfView"), icon, label);
    pdfIcon = icon;
    pdfLabel = label;
    pdfIcon->setObjectName(QStringLiteral("pdfIcon"));
    pdfLabel->setObjectName(QStringLiteral("pdfLabel"));
    photoView = badge(typeStackView, QStringLiteral("photoView"), icon, label);
    photoIcon = icon;
    photoLabel = label;
    photoIcon->setObjectName(QStringLiteral("photoIcon"));
    photoLabel->setObjectName(QStringLiteral("photoLabel"));
    typeStackView->addArrangedSubview(pdfView);
    typeStackView->addArrangedSubview(photoView);
    inputLayout()->addWidget(typeStackView);

    maxsizeLabelT = new QLabel(contentView());
    maxsizeLabelT->setObjectName(QStringLiteral("maxsizeLabelT"));
    // setSizeNote() writes HTML with two differently coloured spans.
    maxsizeLabelT->setTextFormat(Qt::RichText);
    inputLayout()->addWidget(maxsizeLabelT);

    uploadProofMainView = new RectangularDashedView(contentView());
    uploadProofMainView->setObjectName(QStringLiteral("uploadProofMainView"));
    uploadProofMainView->setMinimumHeight(90);
    auto *area = new QVBoxLayout(uploadProofMainView);
    area->setContentsMargins(6, 6, 6, 6);
    uploadViewColorHolder = new NimbraExtendedUIView(uploadProofMainView);
    uploadViewColorHolder->setObjectName(QStringLiteral("uploadViewColorHolder"));
    auto *holder = new QVBoxLayout(uploadViewColorHolder);
    holder->setAlignment(Qt::AlignCenter);
    uploadIcon = new NimbraExtendedUIImageView(uploadViewColorHolder);
    uploadIcon->setObjectName(QStringLiteral("uploadIcon"));
    uploadIcon->setFixedSize(32, 32);
    holder->addWidget(uploadIcon, 0, Qt::AlignCenter);
    area->addWidget(uploadViewColorHolder);
    uploadButton = new QPushButton(uploadProofMainView);
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    uploadButton->setFlat(true);
    uploadButton->setCursor(Qt::PointingHandCursor);
    // The button lies over the upload icon, so it must paint neither background nor border or it
    // would hide the icon.
    uploadButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(uploadButton, &QPushButton::clicked, this, [this] { requestUpload(); });
    uploadButton->setAccessibleName(phraseText(QStringLiteral("2102")));
    // The button covers the whole upload area.
    keepCovering(uploadButton, uploadProofMainView);
    inputLayout()->addWidget(uploadProofMainView);

    collectionViewTopStack = new StackView(StackView::Axis::Horizontal, contentView());
    collectionViewTopStack->setObjectName(QStringLiteral("collectionViewTopStack"));
    filesCollectionView = new CollectionView(collectionViewTopStack);
    filesCollectionView->setObjectName(QStringLiteral("filesCollectionView"));
    // One row of thumbnails plus 10 pixels of room.
    filesCollectionView->setFixedHeight(PickedFileThumbnail::Side + 10);
    filesCollectionView->setCollectionViewLayout(std::make_shared<LeftAlignedCollectionViewFlowLayout>());
    // cellForItem() dequeues under this same identifier, so the registration has to come before
    // the strip first loads.
    filesCollectionView->registerCell<PickedFilesCollectionViewCell>(PickedFilesCollectionViewCell::Identifier);
    collectionViewTopStack->addArrangedSubview(filesCollectionView);
    // Stays hidden until configure() finds at least one file.
    collectionViewTopStack->hide();
    inputLayout()->addWidget(collectionViewTopStack);

    // Once per cell: the badges, their texts, the note and the icons.
    styleChoiceView(pdfView);
    styleChoiceView(photoView);
    for (QLabel *text : { pdfLabel.data(), photoLabel.data() }) {
        text->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
        setWindowTextColourIfChanged(text, secondaryHeading());
    }
    setWindowTextColourIfChanged(maxsizeLabelT, secondaryHeading());
    // The second phrase goes in brackets after the first: "A" and "B" give "A (B)".
    pdfLabel->setText(phraseText(QStringLiteral("3391")) + QStringLiteral(" (") + phraseText(QStringLiteral("3745"))
        + QStringLiteral(")"));
    photoLabel->setText(phraseText(QStringLiteral("3565")));
    setSizeNote();
    pdfIcon->setImage(pdfIconImage.at(QSizeF(IconSide, IconSide)));
    photoIcon->setImage(photoIconImage.at(QSizeF(IconSide, IconSide)));
    uploadIcon->setImage(uploadCloudIconImage.at(QSizeF(32, 32)));
    // As templates the icons are drawn in the configured tint; with no icon colour set they keep
    // the colours of their images.
    if (iconColor) {
        for (NimbraExtendedUIImageView *view : { pdfIcon.data(), photoIcon.data(), uploadIcon.data() }) {
            view->setTemplate(true);
            view->setTintColor(*iconColor);
        }
    }
    // For right-to-left languages the order is reversed by hand. The badges and the strip then get
    // an explicit left-to-right direction, so they do not inherit a mirrored one and have their
    // contents turned round as well.
    if (isRightToLeftLanguageSelected()) {
        reverseArrangedSubviews(typeStackView, true);
        reverseArrangedSubviews(collectionViewTopStack, true);
        for (QWidget *view : { pdfView.data(), photoView.data(), static_cast<QWidget *>(filesCollectionView.data()) })
            view->setLayoutDirection(Qt::LeftToRight);
    }
}

// The strip is a child widget, destroyed only by the base class after this part of the cell has
// gone. It is detached here so that it cannot call back into a half-destroyed data source or
// delegate.
FileUploadTableViewCell::~FileUploadTableViewCell()
{
    if (filesCollectionView) {
        filesCollectionView->setDataSource(nullptr);
        filesCollectionView->setDelegate(nullptr);
    }
}

void FileUploadTableViewCell::styleChoiceView(QWidget *view)
{
    ViewLayer *layer = ViewLayer::of(view);
    // Half the height gives fully round ends: 28 / 2 = 14.
    layer->setCornerRadius(BadgeHeight / 2.0);
    layer->setBackgroundColor(Qt::transparent);
    layer->setBorderWidth(0.8);
    layer->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
}

// The phrase is escaped because it lands in rich text. All four values go into a single arg()
// call, so a "%1" inside the phrase is not taken for a placeholder. The size is fixed text;
// nothing in this cell measures a file against it.
void FileUploadTableViewCell::setSizeNote()
{
    const QString phrase = phraseText(QStringLiteral("3671"));
    const QColor note = secondaryHeadingColor.value_or(QColor(Qt::gray));
    const QColor size = primaryHeadingColor.value_or(QColor(Qt::black));
    // The kit's fonts are sized in pixels, as on the address screen's note.
    const QString html = QStringLiteral("<span style=\"font-family:'Exo'; font-size:12px; color:%1\">%2</span>"
                                        "<span style=\"font-family:'Exo'; font-weight:500; font-size:12px; "
                                        "color:%3\">%4</span>")
                             .arg(note.name(), phrase.toHtmlEscaped(), size.name(), QStringLiteral(" 5 MB"));
    maxsizeLabelT->setText(html);
}

void FileUploadTableViewCell::styleUploadArea()
{
    ViewLayer::of(uploadProofMainView)->setBackgroundColor(Qt::transparent);
    ViewLayer *holder = ViewLayer::of(uploadViewColorHolder);
    holder->setBackgroundColor(Qt::white);
    holder->setCornerRadius(5);
    uploadProofMainView->setDashColor(strokeColor.value_or(QColor(Qt::lightGray)));
    uploadProofMainView->setDashLength(5);
    uploadProofMainView->setDashWidth(3);
    uploadProofMainView->setBetweenDashesSpace(3);
    uploadProofMainView->setCornerRadius(5);
    // The children include the layout, which the cast filters out. The button is skipped because
    // it covers the area, and a background on it would hide the icon.
    for (QObject *child : uploadProofMainView->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view == uploadButton)
            continue;
        // Replaces the white given to the holder above; without a configured colour the white
        // stays.
        if (baseBackgroundColor)
            ViewLayer::of(view)->setBackgroundColor(*baseBackgroundColor);
    }
}

// Runs each time the cell is given a question, so whatever the previous one left behind has to be
// overwritten or cleared here. The reload comes last because the strip reads answersArray,
// questionObjc and viewModel while it builds its thumbnails.
void FileUploadTableViewCell::configure(
    const QuestionModel &question, EDDServiceViewModel *model, SelectFileUploadDelegate *owner, const IndexPath &row)
{
    // A reused cell may still show the last question's error; it comes back only through the
    // validation step below.
    errorMessageLabel->hide();
    filesCollectionView->setDelegate(this);
    filesCollectionView->setDataSource(this);
    styleUploadArea();
    questionObjc = question;
    // Cleared first, so a question with no answer, or with one that is not a list of strings,
    // shows no files from the question before.
    answersArray.clear();
    if (question.answer && question.answer->isStringArray())
        answersArray = question.answer->texts();
    collectionViewTopStack->setVisible(!answersArray.isEmpty());
    viewModel = model;
    delegate = owner;
    indexPath = row;
    setTitle(question, primaryHeading());
    questionTitleLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    setDescriptionImage(question);
    setDescription(question);
    // Errors appear only once the shared validation flag is on. An unset isRequired counts as
    // optional, while an unset isValidAnswer counts as invalid, so a required question not yet
    // judged shows the message.
    if (PageRulesManager::shared().isValidationCheck) {
        if (question.isRequired.value_or(false)) {
            showValidity(question.isValidAnswer.value_or(false));
        } else {
            errorMessageLabel->clear();
            errorMessageLabel->hide();
        }
    }
    filesCollectionView->reloadData();
}

void FileUploadTableViewCell::showValidity(bool valid)
{
    if (valid) {
        errorMessageLabel->hide();
        errorMessageLabel->clear();
        return;
    }
    errorMessageLabel->setText(hostLocalizedString(RequiredMessage));
    errorMessageLabel->show();
}

void FileUploadTableViewCell::requestUpload()
{
    // The delegate may be gone and the row may not be set yet; in either case the tap is dropped.
    if (SelectFileUploadDelegate *owner = delegate.get(); owner && indexPath)
        owner->uploadTapped(*indexPath);
}

int FileUploadTableViewCell::numberOfItems(CollectionView *, int) const
{
    return int(answersArray.size());
}

CollectionViewCell *FileUploadTableViewCell::cellForItem(CollectionView *collectionView, const IndexPath &path)
{
    auto *cell = collectionView->dequeueReusableCell<PickedFilesCollectionViewCell>(
        PickedFilesCollectionViewCell::Identifier, path);
    // Only thumbnails are registered under that identifier.
    Q_ASSERT(cell);
    // A path outside the list gets the cell back unconfigured instead of reading past the end:
    // with two files, rows 0 and 1 are filled and row 2 is not.
    if (!cell || path.row < 0 || path.row >= answersArray.size())
        return cell;
    // The path passed on is the file's place in the strip, not the question's row in the table,
    // which is kept in indexPath.
    cell->configure(answersArray.at(path.row), path, this, questionObjc.value_or(QuestionModel()), viewModel);
    return cell;
}

QSizeF FileUploadTableViewCell::sizeForItem(CollectionView *, const IndexPath &)
{
    return QSizeF(PickedFileThumbnail::Side, PickedFileThumbnail::Side);
}

} // namespace NimbraPro
