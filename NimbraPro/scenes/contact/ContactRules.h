#pragma once

#include "NimbraPro/core/ServiceType.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace NimbraPro {

class ServiceModel;

// The rules of the phone and e-mail steps that need no screen: what counts as a plausible
// contact, how a contact is masked, how many code boxes a service uses and how the service's
// replies to the contact, send, resend and check requests are read.
namespace ContactRules {

// The whole text is an e-mail address (one "@", a dot and 2 to 64 letters at the end).
bool isValidEmail(const QString &text);
// A phone number is plausible from 6 characters on; no per-country rule.
bool isPlausiblePhone(const QString &text);
// The longest text the input field takes: 64 for a phone number, 128 for an address.
int maximumInputLength(bool phone);
// The typed text with its blanks removed (tabs and line breaks stay).
QString withoutBlanks(const QString &text);

// The contact as shown: `dataToShow` unchanged when the service masked it already; else the
// first 3 and last 2 characters around (n - 6) asterisks from 7 characters on. A number shorter
// than 5 characters is shown as it is rather than with repeated characters.
QString maskedPhoneNumber(const QString &dataToShow, const QString &inputData);
// `dataToShow` unchanged when set; else the first 3 characters of the local part, (m - 4)
// asterisks from 5 characters on, "@" and the domain. A text without a local part and a domain
// is shown as it is.
QString maskedEmail(const QString &dataToShow, const QString &inputData);
// The mask that fits the service: phone for the phone service, e-mail for any other.
QString maskedContact(const ServiceModel *service, const QString &inputData);

// Code boxes on screen.
constexpr int MaximumCodeLength = 10;
// The number of characters a code of this service has: 4 without a service, 6 for the e-mail
// service, else the set-up's length; always within 1 to 10, as there are ten boxes.
int codeLength(const ServiceModel *service);

// What a reply to the send or resend request means for the screen.
enum class SendOutcome {
    CodeSent, // a countdown starts
    SendFailed, // the warning and the resend link
    AttemptsExhausted, // third attempt: the service is declined
};
// The send: only "error" false (JSON false, "false", "0") is a sent code; any other reply, a
// transport failure and a reply that is no dictionary included, is a failed send.
SendOutcome readSendReply(const QVariant &reply);
// The resend: as the send, except that a failed reply whose "attempts" is the text "3" means
// the service stops sending.
SendOutcome readResendReply(const QVariant &reply);
// The attempts rule: exactly the text "3".
bool attemptsExhausted(const QVariant &attempts);
// The check: "error" given as a Boolean or text decides (false, "false", "0" accept); without
// it a reply that carries an "event" text accepts. Everything else rejects the code.
bool readCheckReply(const QVariant &reply);
// The contact submission: accepted only when "error" is false.
bool readContactReply(const QVariant &reply);

// Phrase ids of the code help sheet. `kind` is the current service's kind (none: no service).
struct HelpTexts
{
    QString header;
    QString subHeader;
    QString optionOne;
    QString optionTwo;
    QString optionThree;
    // Option two is followed by the masked contact.
    bool optionTwoNamesContact = false;
};
HelpTexts helpTexts(std::optional<ServiceType> kind, bool postSendCode);

} // namespace ContactRules

} // namespace NimbraPro
