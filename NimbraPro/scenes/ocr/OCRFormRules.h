#pragma once

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/core/OCRFieldModel.h"

#include <QCalendar>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace NimbraPro::OCRFormRules {

// --- Typing -------------------------------------------------------------------------------

// The form trims spaces and tabs only; line breaks stay.
QString trimmedBlanks(const QString &text);

// The letters a name field takes; tested per Unicode scalar, so a base letter followed by a
// combining accent is refused.
const QString &nameLetters();
// Every scalar of the text is one of the name letters (the empty text is).
bool isNameText(const QString &text);
// Characters as the user sees them (grapheme clusters), not UTF-16 units.
int userCharacterCount(const QString &text);

enum class TextInputKind {
    name, // first, full, middle and last name: letters only, at most 100 characters
    businessName, // at most 254 characters
    other, // every other text field: at most 120 characters
};
int maximumLength(TextInputKind kind);
// Whether replacing `length` UTF-16 units at `start` of `current` by `replacement` may happen.
// A range outside the text is refused; a deletion always passes the letter test.
bool acceptsEdit(TextInputKind kind, const QString &current, int start, int length, const QString &replacement);

// --- Dates --------------------------------------------------------------------------------

// The date as the service takes it, "yyyy-MM-dd" in the Gregorian calendar with ASCII digits,
// whatever the device's locale and calendar.
QString wireDateText(QDate date);
// A field's text as a date: only "yyyy-MM-dd" in ASCII digits parses ("N/A", a card's
// "yyyy-MM" and the empty text give none).
std::optional<QDate> parseWireDate(const QString &text);
// A payment card's expiry, "yyyy-MM".
QString cardExpiryText(int year, int month);
// The date as the user reads it, in the locale's language, digits and the given calendar.
QString shownDateText(QDate date, const QLocale &locale, QCalendar calendar = QCalendar());
// Where a date picker starts when its field is empty: January 1 of last year for the issue
// date, of next year for the expiry date, else 1990-01-01.
enum class DateField { dateOfBirth, issueDate, expiryDate, incorporationDate };
QString defaultDateText(DateField field, QDate today);

// A failed date check: the field whose label shows it and the phrase id it shows.
struct DateCheckFailure
{
    DateField field;
    QString phraseId;
    friend bool operator==(const DateCheckFailure &, const DateCheckFailure &) = default;
};
// The dates of the form as their fields hold them (parsed with parseWireDate).
struct FormDates
{
    QString dateOfBirth;
    QString issueDate;
    QString expiryDate;
    QString incorporationDate;
};
// The cross-date checks of the Next button, in their order; the first failure, if any. Dates
// count from the start of their day and are compared with `now` as full date-and-time values.
std::optional<DateCheckFailure> crossDateCheck(const FormDates &dates, const QDateTime &now);
// The check that the picker's Done runs for a freshly picked date of `field`.
std::optional<DateCheckFailure> pickedDateCheck(
    DateField field, QDate picked, const FormDates &dates, const QDateTime &now);

// --- Nationality ---------------------------------------------------------------------------

// The allowed country whose ISO code is `code` (trimmed, any case); none when no country has
// it. A nationality is never guessed: an unknown code leaves the field empty.
std::optional<CountryModel> findNationality(const QString &code);

// --- Values and submission ----------------------------------------------------------------

inline const QString notApplicableText = QStringLiteral("N/A");

// The drop-down's texts and the codes sent for them: "Male" "M", "Female" "F", "Others" "O";
// N/A and the empty text send the empty text.
QString genderCode(const QString &shownText);
// The text a service's gender value fills the field with ("Other" for "O"; else empty).
QString genderShownText(const QString &code);

// A card number's inputs: the number is sent only when the first part has 4 characters and the
// last part 2.
bool cardNumberPartsComplete(const QString &firstFour, const QString &lastTwo);
QString cardNumberValue(const QString &firstFour, const QString &asterisks, const QString &lastTwo);
// The shown card number: first 4 characters, ten asterisks, last 2; none below 6 characters.
std::optional<QString> maskedCardNumber(const QString &value);

// What the form's fields hold when Next is pressed (a field marked not applicable holds "N/A").
struct FormTexts
{
    QString fullName, firstName, middleName, lastName;
    QString dateOfBirth, issueDate, expiryDate, incorporationDate;
    QString gender; // the drop-down's text
    QString documentNumber; // or the three card inputs below
    bool cardNumberInParts = false; // a payment card without N/A inputs
    QString cardFirstFour, cardAsterisks, cardLastTwo;
    QString nationality; // the field's text
    QString nationalityCode; // ISO code of the chosen country, empty when none
    QString address;
    QString businessName, companyName, companyRegistrationNumber;
    QString country; // ISO code of the chosen KYB country, empty when none
};

struct SubmissionBody
{
    QVariantMap body;
    // The body also carries the background check with the document; the separate background
    // check service leaves the flow once the service accepted this body.
    bool carriesBackgroundChecks = false;
};
// Whether a name (full, first, middle or last) or the date of birth is given as N/A.
bool namesOrBirthNotApplicable(const FormTexts &texts);
// The body POSTed for the current service: "request_id", "source" and the service's part with
// only the fields the form has. With `withBackgroundChecks` a document carries the background
// check too; the screen asks for it while the automatic background check is on and no name or
// date of birth has been given as N/A since the screen was made.
SubmissionBody submissionBody(const QString &serviceKey, const QString &requestId,
    const std::vector<OCRFieldModelPtr> &fields, const FormTexts &texts, bool withBackgroundChecks);

// The reply is accepted only when it is a dictionary whose "error" is false; anything else,
// a transport failure or a reply that is no dictionary included, is the failure path.
bool submissionAccepted(const QVariant &reply);
// After an accepted reply to `sent`: removes the background check service when the body
// carried it.
void completeAcceptedSubmission(const SubmissionBody &sent);

} // namespace NimbraPro::OCRFormRules
