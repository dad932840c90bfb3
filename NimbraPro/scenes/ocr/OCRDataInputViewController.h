#pragma once

#include "OCRDataInputViewModelImpl.h"
#include "OCRFormRules.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/CustomSwitch.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QDate>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace NimbraPro {

class DateInputPanel;
class DoneToolbar;
class DropDown;
class ImageView;
class LoadingButton;
class MonthYearPicker;
class NimbraExtendedUITextView;
class OCRDateField;
class TextField;

// The OCR data-entry screen: one row per field of the view model's list (names, dates,
// document or card number, gender, address, nationality, company data), N/A switches for the
// personal fields, date and month/year pickers, live and end-of-editing checks, and Next,
// which checks the form and submits it. Consecutive background, AML and KYB checks re-render
// this same screen.
class OCRDataInputViewController :
    public ServiceScreenViewController<ViewController>,
    public VerificationStatusDelegate,
    public CustomSwitchDelegate
{
    Q_OBJECT
public:
    // The N/A switches' tags, one per personal field.
    enum SwitchTag {
        fullNameTag = 1,
        firstNameTag,
        lastNameTag,
        middleNameTag,
        dobTag,
        issueDateTag,
        expiryDateTag,
        docNumberTag,
        genderTag,
        addressTag,
        nationalityTag,
    };
    // What a field marked not applicable holds for the form's rules; it shows it in the host's
    // language (shownText).
    static inline const QString naFieldTxt = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "N/A"));
    static constexpr const char *genderItems[] { QT_TRANSLATE_NOOP("Nimbra", "Male"),
        QT_TRANSLATE_NOOP("Nimbra", "Female"), QT_TRANSLATE_NOOP("Nimbra", "Others") };
    static constexpr const char *addressErrorText = QT_TRANSLATE_NOOP("Nimbra", "Characters must be greater than 5");
    // A fixed text of the form as shown (in the host's language), and a shown text read back
    // as the rules know it ("N/A", the gender's English name); any other text is itself.
    static QString shownText(const QString &text);
    static QString readBack(const QString &shown);

    OCRDataInputViewController(std::unique_ptr<OCRDataInputViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~OCRDataInputViewController() override;

    OCRDataInputViewModelImpl &viewModel() { return *m_viewModel; }

    void handleOutput(OCRDataInputOutput output);

    // Next: checks every visible field and, when all pass, submits.
    void nextBtnPressed();
    bool validateFields();
    void collectFieldValues();

    // CustomSwitchDelegate: an N/A switch was turned on or off.
    void switchToggled(bool isOn, int tag) override;
    CustomSwitch *naSwitch(int tag) const;
    bool isNotApplicable(int tag) const;

    // Opens the gender list / the nationality picker.
    void genderDropdownBtnPressed();
    void nationalityDropdownBtnPressed();
    void chooseGender(int index);

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

    // --- outlets -------------------------------------------------------------------------
    QLabel *headingLabel = nullptr;
    QLabel *subHeadingLabel = nullptr;
    LoadingButton *nextBtn = nullptr;
    QScrollArea *scrollViewOCR = nullptr;

    QWidget *fullNameUiView = nullptr;
    QWidget *firstNameView = nullptr;
    QWidget *lastNameView = nullptr;
    QWidget *middleNameView = nullptr;
    QWidget *dobView = nullptr;
    QWidget *issueDateView = nullptr;
    QWidget *expiryDateView = nullptr;
    QWidget *idNumberView = nullptr;
    QWidget *genderView = nullptr;
    QWidget *addressView = nullptr;
    QWidget *nationalityView = nullptr;
    QWidget *businessNameView = nullptr;
    QWidget *incorporationDateView = nullptr;
    QWidget *companyNameView = nullptr;
    QWidget *companyRegistrationNoView = nullptr;

    TextField *fullNameTxt = nullptr;
    TextField *firstNameTxt = nullptr;
    TextField *lastNameTxt = nullptr;
    TextField *middleNameTxt = nullptr;
    OCRDateField *dobTxt = nullptr;
    OCRDateField *issueDateTxt = nullptr;
    OCRDateField *expiryDateTxt = nullptr;
    OCRDateField *incorporationDateTxt = nullptr;
    TextField *idNumberTxt = nullptr;
    TextField *firstFourTextField = nullptr;
    TextField *asteriskTextField = nullptr;
    TextField *lastTwoTextField = nullptr;
    QWidget *nonCreditedView = nullptr;
    QWidget *creditCardNumberView = nullptr;
    TextField *genderTxt = nullptr;
    QPushButton *genderBtn = nullptr;
    NimbraExtendedUITextView *addressTxt = nullptr;
    TextField *nationalityTxt = nullptr;
    QPushButton *nationalityBtn = nullptr;
    TextField *businessNameTxt = nullptr;
    TextField *companyNameTxt = nullptr;
    TextField *companyRegistNoTxt = nullptr;

    QWidget *dobBorderView = nullptr;
    QWidget *issueDataBorderView = nullptr;
    QWidget *expiryDataBorderView = nullptr;
    QWidget *incorporationDataBorderView = nullptr;

    QLabel *fullNameError = nullptr;
    QLabel *firstNameError = nullptr;
    QLabel *lastNameError = nullptr;
    QLabel *middleNameError = nullptr;
    QLabel *dobDateError = nullptr;
    QLabel *issueDateError = nullptr;
    QLabel *expiryDateError = nullptr;
    QLabel *idNumberError = nullptr;
    QLabel *idNumberErrorCredit = nullptr;
    QLabel *genderError = nullptr;
    QLabel *addressError = nullptr;
    QLabel *nationalityError = nullptr;
    QLabel *businessNameError = nullptr;
    QLabel *incorporationDateError = nullptr;
    QLabel *companyNameError = nullptr;
    QLabel *companyRegistNoError = nullptr;

    // The N/A switch containers, by tag (index 0 unused).
    std::array<QWidget *, 12> switchViews {};

    DropDown *genderDropdown = nullptr;
    DateInputPanel *dobDatePicker = nullptr;
    DateInputPanel *issueDatePicker = nullptr;
    DateInputPanel *expiryDatePicker = nullptr;
    DateInputPanel *incorporationDatePicker = nullptr;
    MonthYearPicker *monthYearPicker = nullptr;
    DoneToolbar *toolbar = nullptr;

    // The last picked or parsed dates.
    std::optional<QDate> selectedDobDate;
    std::optional<QDate> selectedIssueDate;
    std::optional<QDate> selectedExpiryDate;
    std::optional<QDate> selectedIncorporationDate;

    // Set once a name or the date of birth has been sent as N/A: from then on, while the
    // screen lives, the document goes without the background check.
    bool isFirstLastDOBNA = false;

    // Shown in an empty address, in grey.
    QString addressPlaceholderText;
    QString addressText() const;

    // The body handed to the view model by the last submission.
    const std::optional<OCRFormRules::SubmissionBody> &lastSubmission() const { return m_lastSubmission; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Layout (OCRDataInputViewControllerLayout.cpp)
    void buildViews();
    void setupUI();
    void setupErrorTexts();
    void styleTextField(TextField *field, const QString &placeholder, bool borderless, bool disabled = false);
    void setupTextFieldDelegates();
    void setupNASwitches();
    void updateNASwitchVisibility();
    void hideNASwitches();
    void setupGenderDropdown();
    void setupCardExpiryPicker();

    // Screens per service (OCRDataInputViewController.cpp)
    void showFieldsData();
    void hideAllFieldViews();
    void setHeading(const QString &phraseId);
    void setNormalHeading();
    void showBackgroundCheckView();
    void showAMLBusinessView();
    void showKYBView();
    void setScreenForBackground();
    void setScreenForAMLBusiness();
    void setScreenForKYB();
    void updateStep();
    void blockInteractionBriefly();
    void showNextButtonLoading();
    void hideNextButtonLoading();
    void handleFailure(bool showAlert);
    bool goBackToKYBCountry();

    // Rows (OCRDataInputViewControllerFields.cpp)
    void fillFields();
    void showDocumentNumber(const QString &value);
    void showNationality(const QString &value);
    void showPickedNationality();
    void setNationalityText(const std::optional<CountryModel> &country);
    // The nationalities the picker offers, as it names them, in its order.
    static QStringList nationalityNames();
    void showNotApplicable(TextField *field, QLabel *errorLabel);
    void showNotApplicable(NimbraExtendedUITextView *textView, QLabel *errorLabel);
    void restoreApplicable(TextField *field, QLabel *errorLabel);
    void restoreApplicable(NimbraExtendedUITextView *textView, QLabel *errorLabel);
    QString storedValue(InputTypeOCR type);
    void firstFourEditingChanged();
    void lastTwoEditingChanged();

    // Typing and checks (OCRDataInputViewControllerInput.cpp)
    void textFieldDidChange(TextField *field);
    // The caret or the selection of a field being edited moved (editing began, a click, the
    // arrow keys): the same live check, once at a time (a check that trims writes the text
    // back, which moves the caret again).
    void textFieldDidChangeSelection(TextField *field);
    void textFieldDidEndEditing(TextField *field);
    void checkWhileTyping(TextField *field, QLabel *errorLabel, bool limitLength, int maxLength);
    bool validateRequired(TextField *field, bool isNA, QLabel *errorLabel);
    bool validateLength(int min, int max, TextField *field, bool isNA, QLabel *errorLabel);
    bool validateAddress(int minLength, int maxLength, bool isNA, bool writeBack);
    bool validateDocumentNumber();
    bool validateNameFields();
    bool isDateFilled(OCRDateField *field, bool isNA) const;
    void showDateFieldState(OCRDateField *field, QWidget *borderView, QLabel *errorLabel);
    void showDateError(QWidget *borderView, QLabel *errorLabel, const QString &phraseId);
    void showDateNormal(QWidget *borderView, QLabel *errorLabel);
    void showError(QWidget *bordered, QLabel *errorLabel);
    void showNormal(QWidget *bordered, QLabel *errorLabel);
    void addressDidBeginEditing();
    void addressDidChange();
    void addressDidEndEditing();
    void setAddressText(const QString &text, bool placeholder);

    // Dates (OCRDataInputViewControllerDates.cpp)
    void setupDatePickers();
    void configureDatePicker(DateInputPanel *picker, OCRDateField *field, OCRFormRules::DateField kind);
    void dobDatePickerDoneButtonTapped(const QDate &date);
    void issueDatePickerDoneButtonTapped(const QDate &date);
    void expiryDatePickerDoneButtonTapped(const QDate &date);
    void incorporationDatePickerDoneButtonTapped(const QDate &date);
    void monthYearChanged();
    OCRFormRules::FormDates formDates() const;
    bool crossDateChecksPass();

    std::unique_ptr<OCRDataInputViewModelImpl> m_viewModel;
    VerificationStatusRouting m_statusRouting;
    QVBoxLayout *m_formLayout = nullptr;
    bool m_settingAddress = false;
    bool m_checkingSelection = false;
    std::optional<OCRFormRules::SubmissionBody> m_lastSubmission;
};

} // namespace NimbraPro
