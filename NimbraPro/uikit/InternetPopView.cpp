/*
 * Builds a notice about a missing internet connection: an icon, a title and a hint, stacked and
 * centred. The constructor calls loadViewFromNib once, takes ownership of the content widget it
 * returns and stretches it over the view; resizeEvent keeps it stretched. Texts, fonts and colours
 * are read while the content is built, so later changes to them do not reach an existing view.
 */
#include "InternetPopView.h"

#include "KitImages.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/ImageView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace NimbraPro {

InternetPopView::InternetPopView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setObjectName(QStringLiteral("viewInternetIssue"));
    m_contentView = loadViewFromNib();
    m_contentView->setParent(this);
    m_contentView->setGeometry(rect());
    // Changing a widget's parent hides it, so it has to be shown explicitly.
    m_contentView->show();
}

// Returns a widget without a parent, which the caller must adopt. The icon and labels are its
// children and are deleted with it, and the QPointer members then turn null. Called from the
// constructor, so an override in a subclass is not reached there.
QWidget *InternetPopView::loadViewFromNib()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("internetIssueContentView"));

    iconImage = new ImageView(kitImage(QStringLiteral("infoWarning")), content);
    iconImage->setObjectName(QStringLiteral("internetIssueIcon"));
    iconImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    iconImage->setFixedSize(40, 40);

    titleLabel = new QLabel(phraseText(QStringLiteral("1304"),
                                QCoreApplication::translate("Nimbra", "Slow or no internet connection found")),
        content);
    titleLabel->setObjectName(QStringLiteral("internetIssueTitle"));
    titleLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 14));
    messageLabel
        = new QLabel(phraseText(QStringLiteral("2805"),
                         QCoreApplication::translate("Nimbra", "Make sure your device is connected to the internet")),
            content);
    messageLabel->setObjectName(QStringLiteral("internetIssueMessage"));
    messageLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    for (QLabel *label : { titleLabel.data(), messageLabel.data() }) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
    }
    QPalette palette = titleLabel->palette();
    if (primaryHeadingColor)
        palette.setColor(QPalette::WindowText, *primaryHeadingColor);
    titleLabel->setPalette(palette);
    // Started afresh from the message label, so the title's colour does not carry over when no
    // secondary colour is set.
    palette = messageLabel->palette();
    if (secondaryHeadingColor)
        palette.setColor(QPalette::WindowText, *secondaryHeadingColor);
    messageLabel->setPalette(palette);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // The equal stretches above and below keep the group vertically centred.
    column->addStretch(1);
    column->addWidget(iconImage, 0, Qt::AlignHCenter);
    column->addWidget(titleLabel);
    column->addWidget(messageLabel);
    column->addStretch(1);
    return content;
}

void InternetPopView::resizeEvent(QResizeEvent *event)
{
    LayerBacked<QWidget>::resizeEvent(event);
    // No layout manages the content widget, so its size is set by hand; the pointer is null if the
    // content was deleted.
    if (m_contentView)
        m_contentView->setGeometry(rect());
}

} // namespace NimbraPro
