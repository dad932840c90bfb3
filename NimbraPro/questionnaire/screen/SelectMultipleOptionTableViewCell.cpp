/*
 * Builds a picker row from a check box, a wrapping title and a hairline below, and switches the
 * box between two looks. The box is a label whose style sheet draws the square and whose pixmap
 * holds the tick. The two show methods set the flag and both parts together, so they stay in step.
 */
#include "SelectMultipleOptionTableViewCell.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/ViewLayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// Recolours an icon but keeps its shape: SourceIn scales the fill by the alpha already there, so a
// half-transparent edge pixel becomes the new colour at half strength and a clear pixel stays
// clear.
QImage tinted(const QImage &image, const QColor &colour)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

} // namespace

SelectMultipleOptionTableViewCell::SelectMultipleOptionTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setSelectionStyle(SelectionStyle::None);
    auto *outer = new QVBoxLayout(contentView());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    itemSelectTopView = new QWidget(contentView());
    itemSelectTopView->setObjectName(QStringLiteral("itemSelectTopView"));
    // Keeps the box left of the title in a right-to-left language, where the layout would
    // otherwise mirror.
    if (isRightToLeftLanguageSelected())
        itemSelectTopView->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(itemSelectTopView);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    checkBoxImage = new QLabel(itemSelectTopView);
    checkBoxImage->setObjectName(QStringLiteral("checkBoxImage"));
    checkBoxImage->setFixedHeight(int(CheckBoxSide));
    checkBoxImage->setAlignment(Qt::AlignCenter);
    widthForTheImage = LayoutConstraint::width(checkBoxImage, CheckBoxSide, QStringLiteral("widthForTheImage"));
    optionTitle = new QLabel(itemSelectTopView);
    optionTitle->setObjectName(QStringLiteral("optionTitle"));
    // A name holding markup such as `<b>` is shown literally.
    optionTitle->setTextFormat(Qt::PlainText);
    optionTitle->setWordWrap(true);
    row->addWidget(checkBoxImage);
    row->addWidget(optionTitle, 1);
    outer->addWidget(itemSelectTopView);
    bottomLineView = new QWidget(contentView());
    bottomLineView->setObjectName(QStringLiteral("bottomLineView"));
    bottomLineView->setFixedHeight(1);
    bottomLineView->setStyleSheet(QStringLiteral("background: #D7E0E9;"));
    outer->addWidget(bottomLineView);
}

void SelectMultipleOptionTableViewCell::showChecked()
{
    m_checked = true;
    checkBoxImage->setStyleSheet(QStringLiteral("background: #FFFFFF; border-radius: 2px;"));
    // The namespace is spelled out because the label member of the same name hides the image.
    QImage image = NimbraPro::checkBoxImage.at(QSizeF(CheckBoxSide, CheckBoxSide));
    // A painter cannot draw on a null image; without an icon the box is plain white.
    if (!image.isNull())
        image = tinted(image, themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    checkBoxImage->setPixmap(QPixmap::fromImage(image));
}

void SelectMultipleOptionTableViewCell::showUnchecked()
{
    m_checked = false;
    checkBoxImage->setStyleSheet(QStringLiteral("background: #D7E0E9; border-radius: 2px;"));
    checkBoxImage->setPixmap(QPixmap());
}

} // namespace NimbraPro
