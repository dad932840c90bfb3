// The screen's layout: rows, their looks and texts, the N/A switches and the drop-down.
#include "OCRDataInputViewController.h"

#include "OCRDateField.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/DoneToolbar.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/PickerView.h"
#include "NimbraPro/platform/ScrollIndicator.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace NimbraPro {

namespace {

// One N/A switch as setupNASwitches creates it. The table built from this type decides which rows
// get a switch, so a new row with an N/A option needs an entry here as well as a name in
// switchViewNames and a tag passed to its row builder.
struct SwitchEntry
{
    // Doubles as an index: the same number picks the container in switchViews and its object name
    // in switchViewNames, and it is stored on the switch so that the delegate can tell which row
    // was toggled.
    int tag;
    const char *identifier;
    // Becomes the constant of the switch's topSpace constraint, if the switch has one. The address
    // row uses 17, the others 9.
    int topSpace;
};

// The accessibility identifiers are spelled as the host's UI tests know them.
constexpr SwitchEntry switchEntries[] = {
    { OCRDataInputViewController::fullNameTag, "fullnameSwitchButton", 9 },
    { OCRDataInputViewController::firstNameTag, "firstnameSwitchButton", 9 },
    { OCRDataInputViewController::lastNameTag, "lastnameSwitchButton", 9 },
    { OCRDataInputViewController::middleNameTag, "middlenameSwitchButton", 9 },
    { OCRDataInputViewController::dobTag, "dobSwitchButton", 9 },
    { OCRDataInputViewController::issueDateTag, "issueDateSwitchButton", 9 },
    { OCRDataInputViewController::expiryDateTag, "expiryDateSwitchButton", 9 },
    { OCRDataInputViewController::docNumberTag, "idNumberSwicthButton", 9 },
    { OCRDataInputViewController::genderTag, "genderSwitchButton", 9 },
    { OCRDataInputViewController::addressTag, "addressSwitchButton", 17 },
    { OCRDataInputViewController::nationalityTag, "nationalitySwitchButton", 9 },
};

// Looked up by tag, so the order here must follow the tag values. Slot 0 is blank because tag 0
// stands for a row without a switch, and such rows pass null instead of reading it.
const char *const switchViewNames[] = { "", "fullNameSwitchView", "firstNameSwitchView", "lastNameSwitchView",
    "middleNameSwitchView", "dobSwitchView", "issueDateSwitchView", "expiryDateSwitchView", "idNumberSwitchView",
    "genderSwitchView", "addressSwitchView", "nationalitySwitchView" };

// The host's colour if one is configured, otherwise a grey-blue default. Titles and field texts
// both take their colour from here, so they stay alike.
QColor textColour()
{
    return normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80));
}

// Hands back the same pointer with its own type, so that a widget can be created, named and
// assigned in one expression. The name is read as Latin-1, so keep it to plain ASCII.
template<typename Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Word wrap lets a long translation grow downwards instead of forcing the form wider than the
// screen.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &font, double size)
{
    auto *label = named(new QLabel(parent), name);
    label->setFont(bundleFont(font, size));
    label->setWordWrap(true);
    return label;
}

// Works on a copy of the palette and replaces just the text role, which leaves the label's other
// colours as they were. The copy has no effect until it is set back.
void setLabelColour(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A row: its title (with the N/A switch container beside it), its input and its error label.
struct Row
{
    // The widgets belong to their Qt parents, not to Row. A Row is a short-lived bundle of
    // pointers that may go out of scope once its values have been copied into the members.
    QWidget *container = nullptr;
    QLabel *title = nullptr;
    // The vertical layout into which the caller puts the input, between makeRow and finishRow.
    QVBoxLayout *body = nullptr;
    QLabel *error = nullptr;
};

// Builds the header and the error label but leaves the row open: the caller adds its input to body
// and then calls finishRow. The switch container is returned through switchView, and a null
// switchView gives a row without one.
Row makeRow(QWidget *parent, const char *rowName, const char *titleName, const char *errorName, QWidget **switchView,
    const char *switchViewName)
{
    Row row;
    row.container = named(new QWidget(parent), rowName);
    row.body = new QVBoxLayout(row.container);
    row.body->setContentsMargins(0, 0, 0, 0);
    row.body->setSpacing(6);
    auto *header = new QHBoxLayout;
    row.title = makeLabel(row.container, titleName, QStringLiteral("Exo-Medium"), 14);
    header->addWidget(row.title, 1);
    // The container has a fixed size slightly larger than the switch's track and stays empty until
    // setupNASwitches fills it. Without a container the title has the whole header width.
    if (switchView) {
        *switchView = named(new QWidget(row.container), switchViewName);
        (*switchView)->setFixedSize(CustomSwitch::trackWidth + 8, CustomSwitch::trackHeight + 4);
        header->addWidget(*switchView, 0, Qt::AlignRight);
    }
    row.body->addLayout(header);
    // Created here but not yet placed in the layout. If it were added now it would stand above the
    // input; finishRow adds it last so that it appears underneath.
    row.error = makeLabel(row.container, errorName, QStringLiteral("Exo-Regular"), 12);
    setLabelColour(row.error, QColor(Qt::red));
    // A hidden widget takes no room in a Qt layout, so a row without an error closes up and grows
    // when the label is shown.
    row.error->hide();
    return row;
}

// Call it once per row, after the input has been added. Rows appear on the form in the order of
// these calls.
void finishRow(Row &row, QVBoxLayout *form)
{
    row.body->addWidget(row.error);
    form->addWidget(row.container);
}

} // namespace

// Creates the widgets and fills the member pointers that setupUI and the other set-up methods then
// use unchecked, so it has to run before them. The view model must already be set, since the
// document number's title depends on it.
void OCRDataInputViewController::buildViews()
{
    setAutoFillBackground(true);
    // Worked example for the bottom margin: an inset of 34 gives max(34 + 16, 63) = 63, so the
    // strip decides. From an inset of 48 the sum is 64 and the inset takes over.
    auto *root = new QVBoxLayout(this);
    // Next stays clear of the powered-by strip, whose top lies 55 points above the bottom.
    root->setContentsMargins(0, safeAreaInsets().top() + 60, 0, std::max(int(safeAreaInsets().bottom()) + 16, 55 + 8));
    root->setSpacing(8);

    scrollViewOCR = named(new QScrollArea(this), "scrollViewOCR");
    // Makes the content follow the width of the viewport, which the wrapping labels need in order
    // to break their lines. Without it the content would keep its own size.
    scrollViewOCR->setWidgetResizable(true);
    scrollViewOCR->setFrameShape(QFrame::NoFrame);
    ScrollIndicator::attach(scrollViewOCR);
    auto *content = new QWidget(scrollViewOCR);
    content->setAutoFillBackground(false);
    m_formLayout = new QVBoxLayout(content);
    m_formLayout->setContentsMargins(20, 0, 20, 20);
    m_formLayout->setSpacing(14);
    scrollViewOCR->setWidget(content);
    // The only stretch in the root layout, so the form takes all spare height and the button stays
    // at the bottom.
    root->addWidget(scrollViewOCR, 1);

    headingLabel = makeLabel(content, "headingLabel", QStringLiteral("Exo-SemiBold"), 18);
    subHeadingLabel = makeLabel(content, "subHeadingLabel", QStringLiteral("Exo-Regular"), 14);
    m_formLayout->addWidget(headingLabel);
    m_formLayout->addWidget(subHeadingLabel);

    // Builds a whole text row. The view, field and error label go out through reference parameters
    // bound to members, while the title is returned because it is needed just once, for its phrase
    // further down. Tag 0 means no switch.
    auto textRow = [&](const char *rowName, const char *titleName, const char *fieldName, const char *errorName,
                       int tag, QWidget *&rowView, TextField *&field, QLabel *&error) {
        Row row = makeRow(content, rowName, titleName, errorName, tag ? &switchViews[tag] : nullptr,
            tag ? switchViewNames[tag] : nullptr);
        field = named(new TextField(row.container), fieldName);
        field->setMinimumHeight(44);
        row.body->addWidget(field);
        finishRow(row, m_formLayout);
        rowView = row.container;
        error = row.error;
        return row.title;
    };
    // As textRow, but the field shares a bordered box with a calendar icon. The box carries the
    // border, which is why the field itself is frameless and why setupUI rounds and outlines the
    // box instead.
    auto dateRow = [&](const char *rowName, const char *titleName, const char *fieldName, const char *errorName,
                       const char *borderName, int tag, QWidget *&rowView, OCRDateField *&field, QWidget *&border,
                       QLabel *&error) {
        Row row = makeRow(content, rowName, titleName, errorName, tag ? &switchViews[tag] : nullptr,
            tag ? switchViewNames[tag] : nullptr);
        border = named(new NimbraExtendedUIView(row.container), borderName);
        auto *inner = new QHBoxLayout(border);
        inner->setContentsMargins(10, 1, 10, 1);
        field = named(new OCRDateField(border), fieldName);
        field->setMinimumHeight(44);
        field->setFrame(false);
        // The box is the field's inside, white within its rounded border, as the other fields
        // are; the field and the calendar lie on it without a panel of their own.
        ViewLayer::of(border)->setBackgroundColor(field->palette().color(QPalette::Base));
        // Must come after the box has taken its colour from the field's Base role. In the reverse
        // order the box would copy the transparent colour and lose its white inside.
        QPalette clear = field->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(clear);
        auto *calendar = new ImageView(kitImage(QStringLiteral("calender")), border);
        calendar->setFixedSize(20, 20);
        // With a configured icon colour the image is drawn as a template in that tint; otherwise
        // it keeps its own colours.
        if (iconColor) {
            calendar->setTemplate(true);
            calendar->setTintColor(*iconColor);
        }
        inner->addWidget(field, 1);
        inner->addWidget(calendar);
        row.body->addWidget(border);
        finishRow(row, m_formLayout);
        rowView = row.container;
        error = row.error;
        return row.title;
    };
    // A field the user fills from a list: the button over it opens the list.
    auto listRow = [&](const char *rowName, const char *titleName, const char *fieldName, const char *buttonName,
                       const char *errorName, int tag, QWidget *&rowView, TextField *&field, QPushButton *&button,
                       QLabel *&error) {
        // No test for tag 0 here, unlike the other two builders, so a list row must be given a
        // real switch tag.
        Row row = makeRow(content, rowName, titleName, errorName, &switchViews[tag], switchViewNames[tag]);
        field = named(new TextField(row.container), fieldName);
        field->setMinimumHeight(44);
        field->setChoiceOnly(true);
        // The arrow and the button lie inside the field, so that assistive technology meets the
        // three as the one combo box they make.
        auto *cell = new QGridLayout(field);
        cell->setContentsMargins(0, 0, 0, 0);
        auto *arrow = new ImageView(kitImage(QStringLiteral("downArrow")), field);
        arrow->setFixedSize(16, 16);
        if (iconColor) {
            arrow->setTemplate(true);
            arrow->setTintColor(*iconColor);
        }
        button = named(new QPushButton(field), buttonName);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // The arrow and the button share one grid cell. The button has no alignment and so fills
        // the field, and being created later it lies above the arrow, so a click on the arrow also
        // reaches the button.
        cell->addWidget(arrow, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
        cell->addWidget(button, 0, 0);
        row.body->addWidget(field);
        finishRow(row, m_formLayout);
        rowView = row.container;
        error = row.error;
        return row.title;
    };

    // From here on the order of the calls is the order of the rows on screen. Moving a call moves
    // its row.
    QLabel *fullNameTitle = textRow("fullNameUiView", "fullNameTitle", "fullNameTxt", "fullNameError", fullNameTag,
        fullNameUiView, fullNameTxt, fullNameError);
    QLabel *firstNameTitle = textRow("firstNameView", "firstNameTitle", "firstNameTxt", "firstNameError", firstNameTag,
        firstNameView, firstNameTxt, firstNameError);
    QLabel *lastNameTitle = textRow("lastNameView", "lastNameTitle", "lastNameTxt", "lastNameError", lastNameTag,
        lastNameView, lastNameTxt, lastNameError);
    QLabel *middleNameTitle = textRow("middleNameView", "middleNameTitle", "middleNameTxt", "middleNameError",
        middleNameTag, middleNameView, middleNameTxt, middleNameError);
    QLabel *dobTitle = dateRow("dobView", "dobDateTitle", "dobTxt", "dobDateError", "dobBorderView", dobTag, dobView,
        dobTxt, dobBorderView, dobDateError);
    QLabel *issueTitle = dateRow("issueDateView", "issueDateTitle", "issueDateTxt", "issueDateError",
        "issueDataBorderView", issueDateTag, issueDateView, issueDateTxt, issueDataBorderView, issueDateError);
    QLabel *expiryTitle = dateRow("expiryDateView", "expiryDateTitle", "expiryDateTxt", "expiryDateError",
        "expiryDataBorderView", expiryDateTag, expiryDateView, expiryDateTxt, expiryDataBorderView, expiryDateError);

    // The document number: one input, or a card's first four and last two around the mask.
    Row number = makeRow(content, "idNumberView", "idNumberTitle", "idNumberError", &switchViews[docNumberTag],
        switchViewNames[docNumberTag]);
    // Both forms of the number input are always built, and exactly one is visible at the start:
    // the plain field. Code that swaps them has to show one container and hide the other.
    nonCreditedView = named(new QWidget(number.container), "nonCreditedView");
    auto *plain = new QVBoxLayout(nonCreditedView);
    plain->setContentsMargins(0, 0, 0, 0);
    idNumberTxt = named(new TextField(nonCreditedView), "idNumberTxt");
    idNumberTxt->setMinimumHeight(44);
    plain->addWidget(idNumberTxt);
    creditCardNumberView = named(new QWidget(number.container), "creditCardNumberView");
    auto *card = new QHBoxLayout(creditCardNumberView);
    card->setContentsMargins(0, 0, 0, 0);
    firstFourTextField = named(new TextField(creditCardNumberView), "firstFourTextField");
    asteriskTextField = named(new TextField(creditCardNumberView), "astericTextField");
    lastTwoTextField = named(new TextField(creditCardNumberView), "lastTwoTextField");
    for (TextField *part : { firstFourTextField, asteriskTextField, lastTwoTextField })
        part->setMinimumHeight(44);
    // The stretch factors 2, 3 and 1 share the width: of 300 points free for the fields, the first
    // four digits get about 100, the mask 150 and the last two 50.
    card->addWidget(firstFourTextField, 2);
    card->addWidget(asteriskTextField, 3);
    card->addWidget(lastTwoTextField, 1);
    creditCardNumberView->hide();
    number.body->addWidget(nonCreditedView);
    number.body->addWidget(creditCardNumberView);
    // A second error label for the card form. It goes into the body before finishRow adds
    // idNumberError, so it stands above that one, and both start hidden.
    idNumberErrorCredit = makeLabel(number.container, "idNumberErrorCredit", QStringLiteral("Exo-Regular"), 12);
    setLabelColour(idNumberErrorCredit, QColor(Qt::red));
    idNumberErrorCredit->hide();
    number.body->addWidget(idNumberErrorCredit);
    finishRow(number, m_formLayout);
    idNumberView = number.container;
    idNumberError = number.error;
    QLabel *idNumberTitle = number.title;

    QLabel *genderTitle = listRow("genderView", "genderTitle", "genderTxt", "genderBtn", "genderError", genderTag,
        genderView, genderTxt, genderBtn, genderError);

    Row address = makeRow(
        content, "addressView", "addressTitle", "addressError", &switchViews[addressTag], switchViewNames[addressTag]);
    addressTxt = named(new NimbraExtendedUITextView(address.container), "addressTxt");
    // The height may vary between 96 and 120 points; longer addresses scroll inside the box.
    addressTxt->setMinimumHeight(96);
    addressTxt->setMaximumHeight(120);
    // Pasted text loses its formatting, so the address keeps the form's own font and colour.
    addressTxt->setAcceptRichText(false);
    address.body->addWidget(addressTxt);
    finishRow(address, m_formLayout);
    addressView = address.container;
    addressError = address.error;
    QLabel *addressTitle = address.title;

    QLabel *nationalityTitle = listRow("nationalityView", "nationalityTitle", "nationalityTxt", "nationalityBtn",
        "nationalityError", nationalityTag, nationalityView, nationalityTxt, nationalityBtn, nationalityError);
    // The company rows that follow pass tag 0 and have no N/A switch. They are built for every
    // document like the rest.
    QLabel *businessTitle = textRow("businessNameView", "businessNameTitle", "businessNameTxt", "businessNameError", 0,
        businessNameView, businessNameTxt, businessNameError);
    QLabel *incorporationTitle = dateRow("incorporationDateView", "incorporationDateTitle", "incorporationDateTxt",
        "incorporationDateError", "incorporationDataBorderView", 0, incorporationDateView, incorporationDateTxt,
        incorporationDataBorderView, incorporationDateError);
    QLabel *companyTitle = textRow("companyNameView", "companyNameTitle", "companyNameTxt", "companyNameError", 0,
        companyNameView, companyNameTxt, companyNameError);
    QLabel *registrationTitle = textRow("companyRegisterationNoView", "companyRegistNoTitle", "companyRegistNoTxt",
        "companyRegistNoError", 0, companyRegistrationNoView, companyRegistNoTxt, companyRegistNoError);
    // Takes up the leftover height when the rows are shorter than the viewport, which would
    // otherwise be spread between them.
    m_formLayout->addStretch(1);

    // Its parent is the screen rather than the scrolled content, so it stays in view while the
    // form moves.
    nextBtn = named(new LoadingButton(this), "nextBtn");
    KeyboardCover::setPrimaryButton(this, nextBtn);
    nextBtn->setMinimumHeight(48);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 0, 20, 0);
    buttonRow->addWidget(nextBtn);
    root->addLayout(buttonRow);
    // Adds 95 - 55 = 40 points below the button when the footer is hidden, on top of the root
    // layout's bottom margin.
    if (isFooterHidden)
        root->addSpacing(95 - 55);

    // Titles: the phrase of each row.
    const QString numberPhrase = m_viewModel->isCreditDebitDoc() ? QStringLiteral("3505") : QStringLiteral("84");
    // Pairs each title with its phrase key. The document number is set separately below because
    // its key varies: 3505 for a credit or debit card, 84 for other documents. setupUI uses the
    // same keys for the placeholders, so change both together.
    const std::pair<QLabel *, const char *> titles[]
        = { { fullNameTitle, "1065" }, { firstNameTitle, "80" }, { lastNameTitle, "82" }, { middleNameTitle, "81" },
              { dobTitle, "41" }, { issueTitle, "42" }, { expiryTitle, "43" }, { genderTitle, "1124" },
              { addressTitle, "644" }, { nationalityTitle, "2115" }, { businessTitle, "3512" },
              { incorporationTitle, "3513" }, { companyTitle, "2286" }, { registrationTitle, "3284" } };
    for (const auto &[label, phrase] : titles) {
        label->setText(phraseText(QString::fromLatin1(phrase)));
        setLabelColour(label, textColour());
    }
    idNumberTitle->setText(phraseText(numberPhrase));
    setLabelColour(idNumberTitle, textColour());
    // A field chosen from a list reads as one combo box named as its row (its placeholder is
    // its title), with the choices the list offers.
    QPointer<OCRDataInputViewController> self = this;
    // The choices are fetched when asked for, not now: genderDropdown is created later, in
    // setupUI. Until then, or once the screen is gone, the answer is an empty list.
    Accessibility::setComboBox(genderTxt,
        [self] { return self && self->genderDropdown ? self->genderDropdown->dataSource() : QStringList(); });
    Accessibility::setComboBox(nationalityTxt, [] { return nationalityNames(); });
}

// Styles and wires what buildViews created. It also builds the gender list, decides whether the
// N/A switches are made, and adds the footer.
void OCRDataInputViewController::setupUI()
{
    QPalette palette = this->palette();
    // Visible because buildViews turned on autoFillBackground; without that Qt would not paint the
    // Window colour for this widget.
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    setPalette(palette);

    // A tap on the screen takes the focus from the field being edited, which ends its editing.
    // With nothing focused the tap does nothing.
    new TapGestureRecognizer(this, [this](GestureRecognizer &) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    });

    const bool card = m_viewModel->isCreditDebitDoc();
    styleTextField(fullNameTxt, phraseText(QStringLiteral("1065")), false);
    styleTextField(firstNameTxt, phraseText(QStringLiteral("80")), false);
    styleTextField(lastNameTxt, phraseText(QStringLiteral("82")), false);
    styleTextField(middleNameTxt, phraseText(QStringLiteral("81")), false);
    styleTextField(dobTxt, phraseText(QStringLiteral("41")), true);
    styleTextField(issueDateTxt, phraseText(QStringLiteral("42")), true);
    styleTextField(expiryDateTxt, phraseText(QStringLiteral("43")), true);
    styleTextField(idNumberTxt, phraseText(card ? QStringLiteral("3505") : QStringLiteral("84")), false);
    styleTextField(genderTxt, phraseText(QStringLiteral("1124")), false);
    styleTextField(nationalityTxt, phraseText(QStringLiteral("2115")), false);
    styleTextField(businessNameTxt, phraseText(QStringLiteral("3512")), false);
    styleTextField(incorporationDateTxt, phraseText(QStringLiteral("3513")), true);
    styleTextField(companyNameTxt, phraseText(QStringLiteral("2286")), false);
    styleTextField(companyRegistNoTxt, phraseText(QStringLiteral("3284")), false);
    // The card parts show sample digits rather than a phrase, to hint how many belong in each. The
    // mask between them has no placeholder and is disabled.
    styleTextField(firstFourTextField, QStringLiteral("1234"), false);
    styleTextField(lastTwoTextField, QStringLiteral("00"), false);
    styleTextField(asteriskTextField, QString(), false, true);
    for (TextField *field : { firstFourTextField, lastTwoTextField, idNumberTxt })
        field->setKeyboardType(TextField::KeyboardType::NumberPad);
    // The date fields are missing on purpose: their box already has margins of 10 on the left and
    // right, and padding would indent their text twice.
    for (TextField *field : { firstNameTxt, lastNameTxt, businessNameTxt, middleNameTxt, fullNameTxt, idNumberTxt,
             genderTxt, nationalityTxt, companyNameTxt, companyRegistNoTxt }) {
        field->setLeftPadding(10);
        field->setRightPadding(10);
    }

    setupTextFieldDelegates();

    // The address: bordered, with its placeholder in grey while empty.
    setCornerRadius(addressTxt, appCornerRadius);
    addressTxt->layer()->setBorderWidth(1);
    addressTxt->layer()->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    addressTxt->document()->setDocumentMargin(10);
    addressTxt->installEventFilter(this);
    genderTxt->installEventFilter(this);
    nationalityTxt->installEventFilter(this);
    // textChanged also fires when code sets the text. The m_settingAddress flag keeps such changes
    // from being handled as the user's typing, so it has to be up during any write that should not
    // count.
    connect(addressTxt, &QTextEdit::textChanged, this, [this] {
        if (!m_settingAddress)
            addressDidChange();
    });
    setAddressText(addressPlaceholderText, true);

    setupGenderDropdown();
    updateNASwitchVisibility();

    headingLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    setLabelColour(headingLabel, primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    subHeadingLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    setLabelColour(subHeadingLabel, secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    setupErrorTexts();
    // Runs in a later turn of the main queue, so the button still lacks this text when setupUI
    // returns. Code that measures or reads it straight away would miss it.
    MainQueue::async(this, [this] { nextBtn->setText(phraseText(QStringLiteral("46"))); });

    // The casts are needed because a braced list in a range loop must have a single element type,
    // and OCRDateField pointers would not match the TextField ones.
    for (TextField *field : { fullNameTxt, firstNameTxt, companyNameTxt, companyRegistNoTxt, lastNameTxt, middleNameTxt,
             static_cast<TextField *>(dobTxt), static_cast<TextField *>(issueDateTxt),
             static_cast<TextField *>(expiryDateTxt), idNumberTxt, genderTxt, nationalityTxt, businessNameTxt,
             static_cast<TextField *>(incorporationDateTxt) })
        alignTextToLanguageDirection(field);
    alignTextToLanguageDirection(addressTxt);
    for (QLabel *label : { fullNameError, firstNameError, lastNameError, middleNameError, dobDateError, issueDateError,
             expiryDateError, idNumberError, genderError, addressError, nationalityError, businessNameError,
             incorporationDateError, companyNameError, companyRegistNoError, headingLabel, subHeadingLabel })
        alignTextToLanguageDirection(label);

    // The members are declared as plain QWidget pointers, but dateRow creates each of them as a
    // NimbraExtendedUIView, which is what makes the static cast below valid. A box of another type
    // must not join this list.
    for (QWidget *border : { dobBorderView, issueDataBorderView, incorporationDataBorderView, expiryDataBorderView }) {
        setCornerRadius(border, appCornerRadius);
        auto *view = static_cast<NimbraExtendedUIView *>(border);
        view->layer()->setBorderWidth(1);
        view->layer()->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    }

    // Only a background check goes without switches. With no current service the test also passes
    // and they are created. Whether their containers show is a separate matter, decided by
    // allowNAOCRInputs.
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service || service->service != ServiceType::backGroundCheck)
        setupNASwitches();
    // The 55 matches the strip height that buildViews reserves in its bottom margin. Change the
    // two together, or the strip may overlap the button.
    addPoweredByFooter(this, 55);
}

// Shared look of the single-line inputs. Pass borderless for a field whose surrounding box draws
// the outline, as the date rows do; disabled greys the field and blocks input.
void OCRDataInputViewController::styleTextField(
    TextField *field, const QString &placeholder, bool borderless, bool disabled)
{
    field->setPlaceholderText(placeholder);
    field->setPlaceholderColor(QColor(Qt::lightGray));
    field->setTextColor(textColour());
    if (borderless) {
        field->setFrame(false);
    } else {
        setCornerRadius(field, appCornerRadius);
        field->layer()->setBorderWidth(1);
        field->layer()->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    }
    if (disabled) {
        // The alpha is int(255 * 0.3) = 76, a light grey that lets the background through.
        field->setBackgroundColor(QColor(211, 211, 211, int(255 * 0.3)));
        field->setEnabled(false);
    }
}

// Only fills in the texts; the labels stay hidden until a check shows them. Most share one phrase,
// while the address and the two company rows have their own.
void OCRDataInputViewController::setupErrorTexts()
{
    const QString required = phraseText(QStringLiteral("722"));
    for (QLabel *label : { fullNameError, firstNameError, lastNameError, middleNameError, issueDateError,
             expiryDateError, dobDateError, genderError, idNumberError, nationalityError, idNumberErrorCredit,
             businessNameError, incorporationDateError })
        label->setText(required);
    addressError->setText(fixedText(addressErrorText));
    companyNameError->setText(phraseText(QStringLiteral("7645")));
    companyRegistNoError->setText(phraseText(QStringLiteral("7646")));
}

// Connects the inputs and buttons to the handlers. Call it once: each connect adds another
// connection, so a second run would make the handlers fire twice.
void OCRDataInputViewController::setupTextFieldDelegates()
{
    using Kind = OCRFormRules::TextInputKind;
    // Makes a filter for one kind of input. The kind is captured by value because the returned
    // lambda outlives this call. It is asked before the edit is applied: for "12345", location 2,
    // length 1 and replacement "9", the proposed result is "12945".
    auto filter = [](Kind kind) {
        return [kind](TextField &field, const TextRange &range, const QString &replacement) {
            return OCRFormRules::acceptsEdit(kind, field.text(), range.location, range.length, replacement);
        };
    };
    for (TextField *field : { fullNameTxt, firstNameTxt, middleNameTxt, lastNameTxt })
        field->setChangeFilter(filter(Kind::name));
    businessNameTxt->setChangeFilter(filter(Kind::businessName));
    for (TextField *field : { idNumberTxt, companyNameTxt, companyRegistNoTxt, firstFourTextField, lastTwoTextField })
        field->setChangeFilter(filter(Kind::other));

    // One set of handlers serves all these fields, and each lambda captures its own field so that
    // the handler knows the sender. A single keystroke can raise more than one of these signals,
    // so the handlers must bear repeated calls.
    for (TextField *field : { fullNameTxt, firstNameTxt, middleNameTxt, lastNameTxt, businessNameTxt, idNumberTxt,
             nationalityTxt, genderTxt, companyNameTxt, companyRegistNoTxt, static_cast<TextField *>(dobTxt),
             static_cast<TextField *>(issueDateTxt), static_cast<TextField *>(expiryDateTxt),
             static_cast<TextField *>(incorporationDateTxt) }) {
        connect(field, &TextField::editingChanged, this, [this, field] { textFieldDidChange(field); });
        connect(field, &TextField::editingDidEnd, this, [this, field] { textFieldDidEndEditing(field); });
        // The live check also follows the caret: placing it (editing begins) or moving it.
        connect(field, &TextField::editingDidBegin, this, [this, field] { textFieldDidChangeSelection(field); });
        connect(field, &TextField::cursorPositionChanged, this, [this, field] { textFieldDidChangeSelection(field); });
        connect(field, &TextField::selectionChanged, this, [this, field] { textFieldDidChangeSelection(field); });
    }
    // The card parts follow the caret like the others but have no editingDidEnd handler, and their
    // editingChanged needs an extra step first, so they are connected separately.
    for (TextField *field : { firstFourTextField, lastTwoTextField }) {
        connect(field, &TextField::editingDidBegin, this, [this, field] { textFieldDidChangeSelection(field); });
        connect(field, &TextField::cursorPositionChanged, this, [this, field] { textFieldDidChangeSelection(field); });
        connect(field, &TextField::selectionChanged, this, [this, field] { textFieldDidChangeSelection(field); });
    }
    // The order matters: the step particular to this part runs first, so the general handler sees
    // whatever state it leaves behind.
    connect(firstFourTextField, &TextField::editingChanged, this, [this] {
        firstFourEditingChanged();
        textFieldDidChange(firstFourTextField);
    });
    connect(lastTwoTextField, &TextField::editingChanged, this, [this] {
        lastTwoEditingChanged();
        textFieldDidChange(lastTwoTextField);
    });
    connect(genderBtn, &QPushButton::clicked, this, &OCRDataInputViewController::genderDropdownBtnPressed);
    connect(nationalityBtn, &QPushButton::clicked, this, &OCRDataInputViewController::nationalityDropdownBtnPressed);
    connect(nextBtn, &QPushButton::clicked, this, &OCRDataInputViewController::nextBtnPressed);
}

// Puts one switch, initially off, into each container that buildViews made. Run it once only,
// since a second run would add another switch to a container that already has a layout.
void OCRDataInputViewController::setupNASwitches()
{
    for (const SwitchEntry &entry : switchEntries) {
        QWidget *container = switchViews[entry.tag];
        auto *naSwitch = new CustomSwitch(container);
        // Gives the switch a size at once; the layout added at the end takes over and keeps it
        // filling the container.
        naSwitch->setGeometry(container->rect());
        if (naSwitch->switchMainView)
            naSwitch->switchMainView->setAccessibilityIdentifier(QString::fromLatin1(entry.identifier));
        naSwitch->isSwitchTrue = false;
        // The tag is stored both here and through setTag below, and the two must agree, as either
        // can be used to find the row.
        naSwitch->witchTag = entry.tag;
        naSwitch->delegate = this;
        if (naSwitch->topSpace)
            naSwitch->topSpace->setConstant(entry.topSpace);
        naSwitch->setOffSilently();
        naSwitch->setTag(entry.tag);
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(naSwitch);
    }
}

// One setting governs all the containers. The loop relies on the tags being consecutive from
// fullNameTag to nationalityTag and on buildViews having filled every slot between them, as the
// pointers are not checked.
void OCRDataInputViewController::updateNASwitchVisibility()
{
    for (int tag = fullNameTag; tag <= nationalityTag; ++tag)
        switchViews[tag]->setVisible(allowNAOCRInputs);
}

// Hides the containers whatever allowNAOCRInputs says. A later call to updateNASwitchVisibility
// shows them again if the setting allows it.
void OCRDataInputViewController::hideNASwitches()
{
    for (int tag = fullNameTag; tag <= nationalityTag; ++tag)
        switchViews[tag]->hide();
}

// Fills the list in the order of genderItems. The chosen index is passed on as it is, so
// chooseGender must read it against that same order.
void OCRDataInputViewController::setupGenderDropdown()
{
    genderDropdown = new DropDown(this);
    genderDropdown->setObjectName(QStringLiteral("genderDropdown"));
    QStringList genders;
    for (const char *gender : genderItems)
        genders << fixedText(gender);
    genderDropdown->setDataSource(genders);
    // The button fills the gender field, so anchoring to it lines the list up with the whole
    // field.
    genderDropdown->setAnchorView(genderBtn);
    QPointer<OCRDataInputViewController> self = this;
    // The callback is stored in the drop-down, so it checks through a QPointer that the screen
    // still exists before calling it.
    genderDropdown->selectionAction = [self](int index, const QString &) {
        if (self)
            self->chooseGender(index);
    };
}

// Replaces the expiry date's input with a month and year picker, for cards whose date has no day.
// setupUI does not call it, and expiryDateTxt must exist first.
void OCRDataInputViewController::setupCardExpiryPicker()
{
    monthYearPicker = new MonthYearPicker(2000, 2050);
    monthYearPicker->setObjectName(QStringLiteral("monthYearPicker"));
    // The locale is set before the reload so that the components are rebuilt with it.
    monthYearPicker->setLocale(shownLocale());
    monthYearPicker->reloadAllComponents();
    toolbar = new DoneToolbar;
    toolbar->setObjectName(QStringLiteral("monthYearToolbar"));
    connect(monthYearPicker, &MonthYearPicker::monthYearChanged, this, [this] { monthYearChanged(); });
    // Done gives up the field's focus, which closes the picker and ends editing in the usual way.
    connect(toolbar, &DoneToolbar::doneTapped, this, [this] { expiryDateTxt->resignFirstResponder(); });
    expiryDateTxt->setInputView(monthYearPicker);
    expiryDateTxt->setInputAccessoryView(toolbar);
}

} // namespace NimbraPro
