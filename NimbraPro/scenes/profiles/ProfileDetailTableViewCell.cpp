/*
 * Draws one saved profile as a table row: three lines of icon, caption and value beside a chevron,
 * with a thin line beneath. The constructor creates the widgets and their layout once, without
 * images, colours or texts. configure() fills them in and first runs setupUI(), which reads the
 * language direction and the optional theme colours afresh, so a cell that is configured again
 * follows the current settings. Until configure() has run, the row is blank.
 */
#include "ProfileDetailTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QTransform>

namespace NimbraPro {

namespace {

ImageView *makeIcon(QWidget *parent, const QString &name)
{
    auto *icon = new ImageView(parent);
    icon->setObjectName(name);
    icon->setFixedSize(14, 14);
    icon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    return icon;
}

QLabel *makeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text stops Qt from reading markup in a value: a name such as <b>Ann</b> would appear
    // with its tags, not in bold.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ProfileDetailTableViewCell::ProfileDetailTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    auto *column = new QVBoxLayout(contentView());
    column->setContentsMargins(12, 6, 12, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    nameIcon = makeIcon(contentView(), QStringLiteral("nameicon"));
    nameLabel = makeLabel(contentView(), QStringLiteral("namelabel"));
    nameValueLabel = makeLabel(contentView(), QStringLiteral("nameValueLabel"));
    idNoIcon = makeIcon(contentView(), QStringLiteral("idNoicon"));
    idNoLabel = makeLabel(contentView(), QStringLiteral("idNolabel"));
    idNoValueLabel = makeLabel(contentView(), QStringLiteral("idNoValueLabel"));
    dobIcon = makeIcon(contentView(), QStringLiteral("dobicon"));
    dobLabel = makeLabel(contentView(), QStringLiteral("doblabel"));
    dobValueLabel = makeLabel(contentView(), QStringLiteral("dobValueLabel"));
    // Each tuple becomes one grid row, with the icon in column 0, the caption in column 1 and the
    // value in column 2. A further line needs another tuple here and room within RowHeight.
    const QList<std::tuple<ImageView *, QLabel *, QLabel *>> lines { { nameIcon, nameLabel, nameValueLabel },
        { idNoIcon, idNoLabel, idNoValueLabel }, { dobIcon, dobLabel, dobValueLabel } };
    for (int index = 0; index < lines.size(); ++index) {
        grid->addWidget(std::get<0>(lines[index]), index, 0);
        grid->addWidget(std::get<1>(lines[index]), index, 1);
        grid->addWidget(std::get<2>(lines[index]), index, 2);
    }
    // Spare width goes to the value column. The caption column stays as wide as its longest
    // caption, so the three values start at the same x position.
    grid->setColumnStretch(2, 1);
    row->addLayout(grid, 1);
    arrowIcon = makeIcon(contentView(), QStringLiteral("arrowIcon"));
    arrowIcon->setTemplate(true);
    row->addWidget(arrowIcon);
    column->addLayout(row);
    separatorView = new NimbraExtendedUIView(contentView());
    separatorView->setObjectName(QStringLiteral("seperatorView"));
    separatorView->setFixedHeight(1);
    column->addWidget(separatorView);
    // The height is fixed, so longer texts or larger fonts do not make the row grow.
    setFixedHeight(RowHeight);
}

void ProfileDetailTableViewCell::setupUI()
{
    const QImage chevron = kitImage(QStringLiteral("backChevron"));
    // The chevron points forward: away from the back arrow, whichever the direction.
    const bool rightToLeft = isRightToLeftLanguageSelected();
    // mirrored(true, false) flips the picture left to right and leaves top and bottom alone.
    arrowIcon->setImage(rightToLeft ? chevron : chevron.mirrored(true, false));
    arrowIcon->setProperty("rotation", rightToLeft ? 180 : 0);
    // Images and tint are set together: without an icon colour this block is passed over and the
    // three icons stay as they are.
    if (iconColor) {
        const QList<std::pair<ImageView *, QString>> icons { { nameIcon, QStringLiteral("userIcon") },
            { idNoIcon, QStringLiteral("docNumber") }, { dobIcon, QStringLiteral("dobIcon") } };
        for (const auto &[icon, name] : icons) {
            icon->setImage(kitImage(name));
            icon->setTemplate(true);
            icon->setTintColor(*iconColor);
        }
    }
    for (QLabel *label : { nameLabel.data(), idNoLabel.data(), dobLabel.data(), nameValueLabel.data(),
             idNoValueLabel.data(), dobValueLabel.data() }) {
        // Only the text role changes, on a copy of the label's palette, so the other roles keep
        // their colours. The alignment below is set with or without a colour.
        if (secondaryHeadingColor) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, *secondaryHeadingColor);
            label->setPalette(palette);
        }
        alignTextToLanguageDirection(label);
    }
    for (QLabel *caption : { nameLabel.data(), idNoLabel.data(), dobLabel.data() })
        caption->setFont(bundleFont(QStringLiteral("Exo-Medium"), 14));
    for (QLabel *value : { nameValueLabel.data(), idNoValueLabel.data(), dobValueLabel.data() })
        value->setFont(bundleFont(QStringLiteral("Exo-Light"), 14));
    if (themeColor)
        arrowIcon->setTintColor(*themeColor);
    if (strokeColor) {
        // A copy is changed, so the shared stroke colour keeps its own alpha. setAlphaF replaces
        // the alpha and does not multiply it: a stroke at 0.5 also gives a line at 0.7.
        QColor line = *strokeColor;
        line.setAlphaF(0.7f);
        separatorView->setBackgroundColor(line);
    } else {
        // Needed for a cell that is configured again, which would otherwise keep the line colour
        // set the last time.
        separatorView->setBackgroundColor(QColor());
    }
}

void ProfileDetailTableViewCell::configure(const PersistentProfileModel &profile, bool isLastRow)
{
    setupUI();
    nameLabel->setText(phraseText(QStringLiteral("40")));
    idNoLabel->setText(phraseText(QStringLiteral("714")));
    dobLabel->setText(phraseText(QStringLiteral("3019")));
    nameValueLabel->setText(profile.fullName);
    idNoValueLabel->setText(profile.documentNumber);
    dobValueLabel->setText(profile.dob);
    // Set on each call, to shown as well as to hidden, because a cell that was once the last row
    // may be configured later for a row in the middle.
    separatorView->setVisible(!isLastRow);
}

} // namespace NimbraPro
