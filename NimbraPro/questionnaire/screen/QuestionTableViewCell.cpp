/*
 * Builds and fills the frame that question rows share: title, description, image, input slot and
 * error line, stacked in one vertical layout. The constructor creates the widgets once; the
 * setters then run for the question a row is to show, and each has to replace or hide what an
 * earlier question left, since rows are reused. The image arrives later through a callback, with
 * the cell itself as the key of the request, so that the request can be cancelled when the
 * question changes or the cell goes away.
 */
#include "QuestionTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/HtmlText.h"
#include "NimbraPro/platform/ImageDownloader.h"
#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/ViewLayer.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// Added to the description's height for each line after the first. It is a fixed figure, separate
// from the font's own line spacing that lineCount() divides by.
constexpr int DescriptionLineHeight = 22;

// Used both by the description label and by lineCount(), so the wrapping is measured in the font
// that is set on the label.
QFont descriptionFont()
{
    return bundleFont(QStringLiteral("Exo-Medium"), 15);
}

// WindowText is the role a QLabel paints with and Text the one text editing widgets use, so
// setting both lets one helper serve either kind.
void setTextColor(QWidget *widget, const QColor &color)
{
    // Rows are configured on every reload: an unchanged palette is not set again.
    if (widget->palette().color(QPalette::WindowText) == color && widget->palette().color(QPalette::Text) == color)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

QuestionTableViewCell::QuestionTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setSelectionStyle(SelectionStyle::None);
    auto *layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(6);

    questionTitleLabel = new QLabel(contentView());
    questionTitleLabel->setObjectName(QStringLiteral("questionTitleLabel"));
    questionTitleLabel->setWordWrap(true);
    // The name is escaped before it is set: nothing of it is read as markup.
    questionTitleLabel->setTextFormat(Qt::RichText);
    layout->addWidget(questionTitleLabel);

    textViewDescription = new LinkedTextLabel(contentView());
    textViewDescription->setObjectName(QStringLiteral("textViewDescription"));
    textViewDescription->setFont(descriptionFont());
    layout->addWidget(textViewDescription);
    descriptionBelowView = new QWidget(contentView());
    descriptionBelowView->setObjectName(QStringLiteral("descriptinBelowView"));
    descriptionBelowView->setFixedHeight(4);
    layout->addWidget(descriptionBelowView);

    imageTopView = new QWidget(contentView());
    imageTopView->setObjectName(QStringLiteral("imageTopView"));
    auto *imageLayout = new QVBoxLayout(imageTopView);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    descriptionImage = new QLabel(imageTopView);
    descriptionImage->setObjectName(QStringLiteral("descriptionImage"));
    imageLayout->addWidget(descriptionImage);
    layout->addWidget(imageTopView);

    // Stays empty here; adding it at this point fixes the subclass's input between the image and
    // the error line.
    m_inputLayout = new QVBoxLayout;
    m_inputLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_inputLayout);

    errorMessageLabel = new QLabel(contentView());
    errorMessageLabel->setObjectName(QStringLiteral("errorMessageLabel"));
    errorMessageLabel->setWordWrap(true);
    setTextColor(errorMessageLabel, Qt::red);
    errorMessageLabel->hide();
    layout->addWidget(errorMessageLabel);
}

QuestionTableViewCell::~QuestionTableViewCell()
{
    // The load callback captures this and writes to descriptionImage, so the request must not
    // outlive the cell.
    ImageDownloader::shared().cancel(this);
}

void QuestionTableViewCell::prepareForReuse()
{
    // Cancelled before the label is cleared, so that the previous question's picture is not still
    // on its way to it.
    ImageDownloader::shared().cancel(this);
    descriptionImage->clear();
}

void QuestionTableViewCell::setTitle(const QuestionModel &question, const QColor &color)
{
    // Looked up on the first call and then kept for the life of the program, shared by the cells.
    static const QFont titleFont = bundleFont(QStringLiteral("Exo-SemiBold"), 15);
    if (questionTitleLabel->font() != titleFont)
        questionTitleLabel->setFont(titleFont);
    setTextColor(questionTitleLabel, color);
    // The star is appended after the escaping because it is real markup and would otherwise show
    // as text. An absent name gives an empty title, or the star alone.
    QString title = question.questionName.value_or(QString()).toHtmlEscaped();
    if (question.isRequired.value_or(false))
        title += QStringLiteral("<span style=\"color:#FF0000\">*</span>");
    questionTitleLabel->setText(title);
}

// Wraps the text in a rectangle of the given width and practically unlimited height, then divides
// the height used by the line spacing, rounding down: 54 high at a spacing of 18 counts as 3. A
// spacing of 0 gives 0 instead of a division by zero.
int QuestionTableViewCell::lineCount(const QString &text, int width)
{
    const QFontMetrics metrics(descriptionFont());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1000000), Qt::TextWordWrap, text);
    return metrics.lineSpacing() > 0 ? bounds.height() / metrics.lineSpacing() : 0;
}

void QuestionTableViewCell::setDescription(const QuestionModel &question)
{
    const QString description = question.description.value_or(QString());
    if (description.isEmpty() || description == QLatin1String("<p></p>")) {
        textViewDescription->hide();
        descriptionBelowView->hide();
        textViewHeightConstraint = 0;
        return;
    }
    const LinkedText text = htmlToLinkedText(description);
    textViewDescription->show();
    setTextColor(textViewDescription, QColor(Qt::lightGray));
    textViewDescription->setLinkedText(text);
    // 32 is the layout's left and right margin of 16 each. The width comes from the device
    // profile, not from the widget, so the count does not depend on the row having been laid out.
    const int lines = lineCount(text.text, DeviceProfile::current().width - 32);
    descriptionBelowView->setVisible(lines == 2);
    // One line gives 0, two give 22 and four give 66; the max keeps a count of 0 from giving -22.
    textViewHeightConstraint = std::max(0, lines - 1) * DescriptionLineHeight;
}

void QuestionTableViewCell::setDescriptionImage(const QuestionModel &question)
{
    ImageDownloader::shared().cancel(this);
    descriptionImage->clear();
    if (!question.descriptionImageURL) {
        imageTopView->hide();
        return;
    }
    imageTopView->show();
    const QUrl url(*question.descriptionImageURL, QUrl::StrictMode);
    // An address without a scheme, such as images/a.png, is relative and is not loaded. The image
    // frame stays visible but empty, unlike for a question with no address, where it is hidden.
    if (!url.isValid() || url.isRelative())
        return;
    // A failed load is only logged; the label then stays as empty as clear() left it.
    ImageDownloader::shared().load(this, url, [this](const QImage &image, const QString &error) {
        if (image.isNull()) {
            qWarning().noquote() << "Error downloading image:" << error;
            return;
        }
        descriptionImage->setPixmap(QPixmap::fromImage(image));
    });
}

// Changes the border's colour but not its width, which the subclass sets. Without an error the
// message is ignored, and the old text stays in the hidden label.
void QuestionTableViewCell::showFieldError(QWidget *input, bool isError, const QString &message)
{
    ViewLayer *layer = ViewLayer::of(input);
    if (isError) {
        layer->setBorderColor(Qt::red);
        errorMessageLabel->setText(message);
        errorMessageLabel->show();
        return;
    }
    layer->setBorderColor(strokeColor.value_or(QColor(0xD0, 0xD5, 0xDD)));
    errorMessageLabel->hide();
}

} // namespace NimbraPro
