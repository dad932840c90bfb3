/*
 * Builds a card with advice on a missing code and lays it over the dimmed screen beneath. The
 * service kind and the sending phase select the phrase ids through ContactRules, and viewDidLoad
 * turns them into a header, a sub-header and three rows with an arrow each. All three rows are
 * always created and the ones that do not fit the phase are hidden, so the row accessors work the
 * same in both phases. The typed contact is kept as it was entered and masked only when it is
 * shown.
 */
#include "MFAHelpViewController.h"

#include "ContactRules.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/ControlNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// Empty both when there is no current service and when the service has no kind; helpTexts treats
// the two alike.
std::optional<ServiceType> currentKind()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    return service ? service->service : std::nullopt;
}

// Guards the lookup, since services other than phone and e-mail leave the option ids empty.
QString phrase(const QString &id)
{
    return id.isEmpty() ? QString() : phraseText(id);
}

// Without a configured colour the widget keeps the one from its palette.
void colour(QWidget *widget, const std::optional<QColor> &color)
{
    if (!color)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, *color);
    widget->setPalette(palette);
}

} // namespace

MFAHelpViewController::MFAHelpViewController(const QString &inputData, bool postSendCode, QWidget *parent)
    : ViewController(parent)
    , m_inputData(inputData)
    , m_postSendCode(postSendCode)
{
    setObjectName(QStringLiteral("MFAHelpViewController"));
    // Keeps the presenting screen visible under this one, which the half-clear background set in
    // viewDidLoad relies on.
    setModalPresentationStyle(ModalPresentationStyle::OverCurrentContext);
}

// The service pointer may be null here; the rules then return an empty text.
QString MFAHelpViewController::maskedContact() const
{
    return ContactRules::maskedContact(ServicesConfiguration::shared().currentService.get(), m_inputData);
}

// Joins the phrase and the masked contact with a blank, in plain text. viewDidLoad searches this
// text for the same mask to highlight it, so both have to come from maskedContact.
QString MFAHelpViewController::optionTwoText() const
{
    const ContactRules::HelpTexts texts = ContactRules::helpTexts(currentKind(), m_postSendCode);
    const QString text = phrase(texts.optionTwo);
    if (!texts.optionTwoNamesContact)
        return text;
    return text + QLatin1Char(' ') + maskedContact();
}

// Rows count from 1 as in the object names, so row 1 is index 0, and any row outside 1 to 3 gives
// null.
QLabel *MFAHelpViewController::optionLabel(int row) const
{
    return row >= 1 && row <= 3 ? m_optionLabels[row - 1] : nullptr;
}

ImageView *MFAHelpViewController::optionIcon(int row) const
{
    return row >= 1 && row <= 3 ? m_optionIcons[row - 1] : nullptr;
}

QWidget *MFAHelpViewController::optionView(int row) const
{
    return row >= 1 && row <= 3 ? m_optionViews[row - 1] : nullptr;
}

void MFAHelpViewController::viewDidLoad()
{
    // The phase is fixed at construction and the kind is read here, so the card does not follow a
    // later change of service.
    const ContactRules::HelpTexts texts = ContactRules::helpTexts(currentKind(), m_postSendCode);
    // Without a chosen language the card reads from left to right.
    const bool rightToLeft = selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
    // The side the language reads from, whatever the layout direction makes of "right".
    const Qt::Alignment alignment
        = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // The screen beneath shows through, dimmed as under the consent sheet, around the card.
    setBackgroundColor(QColor(0, 0, 0, 77));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    // This stretch and the equal one after the card keep it centred vertically at its own height.
    outer->addStretch(1);
    m_helpView = new QWidget(this);
    m_helpView->setObjectName(QStringLiteral("helpView"));
    ViewLayer *cardLayer = ViewLayer::of(m_helpView);
    cardLayer->setBackgroundColor(baseBackgroundColor.value_or(QColor(Qt::white)));
    cardLayer->setCornerRadius(8);
    outer->addWidget(m_helpView);
    outer->addStretch(1);

    auto *card = new QVBoxLayout(m_helpView);
    card->setContentsMargins(16, 16, 16, 16);
    auto *top = new QHBoxLayout;
    m_headerLabel = new QLabel(phrase(texts.header), m_helpView);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));
    m_headerLabel->setWordWrap(true);
    m_headerLabel->setAlignment(alignment);
    colour(m_headerLabel, primaryHeadingColor);
    m_crossButton = new QPushButton(m_helpView);
    m_crossButton->setObjectName(QStringLiteral("crossButton"));
    m_crossButton->setFlat(true);
    m_crossButton->setFixedSize(28, 28);
    auto *crossLayout = new QHBoxLayout(m_crossButton);
    // Margins of 6 on each side of the 28-point button leave 16 points, the size the picture is
    // asked for.
    crossLayout->setContentsMargins(6, 6, 6, 6);
    // A set-up without its own close picture still gets a close button one can see.
    const ImageSlot closePicture = removeImage ? removeImage : ImageSlot::named(QStringLiteral("remove"));
    m_crossImage = new ImageView(closePicture.at(QSizeF(16, 16)), m_crossButton);
    m_crossImage->setObjectName(QStringLiteral("crossImage"));
    m_crossImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    // The picture covers the middle of the button and would otherwise take the clicks meant for
    // it.
    m_crossImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    // As a template the picture takes the tint, so one picture fits each theme colour.
    m_crossImage->setTemplate(true);
    if (themeColor)
        m_crossImage->setTintColor(*themeColor);
    crossLayout->addWidget(m_crossImage);
    connect(m_crossButton, &QPushButton::clicked, this, &MFAHelpViewController::crossButtonClickAction);
    // The button has no text, so assistive technology needs this name to announce it.
    m_crossButton->setAccessibleName(ControlNames::close());
    // Escape clicks the button instead of dismissing directly, so both ways of closing run the
    // same code.
    KeyboardCover::setEscapeAction(this, [this] { m_crossButton->click(); });
    top->addWidget(m_headerLabel, 1);
    top->addWidget(m_crossButton);
    card->addLayout(top);

    m_subHeaderLabel = new QLabel(phrase(texts.subHeader), m_helpView);
    m_subHeaderLabel->setObjectName(QStringLiteral("subHeaderLabel"));
    m_subHeaderLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    m_subHeaderLabel->setWordWrap(true);
    m_subHeaderLabel->setAlignment(alignment);
    colour(m_subHeaderLabel, normalTextColor);
    card->addWidget(m_subHeaderLabel);

    // The middle entry stays empty because row two is built separately, with its highlighted
    // contact.
    const QString optionTexts[3] = { phrase(texts.optionOne), QString(), phrase(texts.optionThree) };
    for (int row = 0; row < 3; ++row) {
        auto *view = new QWidget(m_helpView);
        view->setObjectName(QStringLiteral("optionView%1").arg(row + 1));
        auto *rowLayout = new QHBoxLayout(view);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto *label = new QLabel(view);
        label->setObjectName(QStringLiteral("optionLabel%1").arg(row + 1));
        label->setWordWrap(true);
        label->setAlignment(alignment);
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
        colour(label, normalTextColor);
        if (row == 1) {
            // The masked contact stands out in the medium face.
            const QString text = optionTwoText();
            const QString masked = texts.optionTwoNamesContact ? maskedContact() : QString();
            // An empty mask must be ruled out first: searching for an empty text finds it at
            // position 0, which would add an empty span.
            const qsizetype at = masked.isEmpty() ? -1 : text.indexOf(masked);
            // Rich text is needed for the span, so everything that is not markup has to be
            // escaped; a typed "<" or "&" would otherwise be read as markup.
            label->setTextFormat(Qt::RichText);
            if (at < 0) {
                label->setText(text.toHtmlEscaped());
            } else {
                // The text is cut before, at and after the mask while still plain, and each piece
                // is escaped by itself. Escaping first could shift the position that was found.
                label->setText(text.left(at).toHtmlEscaped()
                    + QStringLiteral("<span style=\"font-family:'Exo'; font-weight:500\">") + masked.toHtmlEscaped()
                    + QStringLiteral("</span>") + text.mid(at + masked.size()).toHtmlEscaped());
            }
        } else {
            label->setText(optionTexts[row]);
        }
        // Right-to-left languages turn the row's arrow by half a turn.
        QImage arrow = retryReasonArrowImage.value_or(QImage());
        if (rightToLeft)
            arrow = arrow.transformed(QTransform().rotate(180));
        auto *icon = new ImageView(arrow, view);
        icon->setObjectName(QStringLiteral("optionIcon%1").arg(row + 1));
        icon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
        // The fixed size keeps the labels aligned even when no arrow picture is configured and the
        // icon is empty.
        icon->setFixedSize(16, 16);
        rowLayout->addWidget(icon);
        rowLayout->addWidget(label, 1);
        // The three arrays have to be filled before the row is hidden further down, which goes
        // through them.
        m_optionIcons[row] = icon;
        m_optionLabels[row] = label;
        m_optionViews[row] = view;
        card->addWidget(view);
    }

    // The sub-header only after a code was sent, the third row only before.
    m_optionViews[2]->setHidden(m_postSendCode);
    m_subHeaderLabel->setHidden(!m_postSendCode);

    // Logged once when the view loads, while the screen name below is stored again on each
    // appearance.
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB81"), QString(), QStringLiteral("MFAHelp Screen"));
}

void MFAHelpViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("MFAHelpScreen Screen"));
}

void MFAHelpViewController::crossButtonClickAction()
{
    dismiss(false);
}

} // namespace NimbraPro
