/*
 * Answers the questions of the phone and e-mail steps with functions that keep no state: each
 * result follows from the arguments alone. On the way in they check and mask what was typed; on
 * the way back they reduce a service reply to an outcome. Reply readers take the raw value, so a
 * failed request or an unexpected type ends as a failure instead of needing a check by the caller.
 */
#include "ContactRules.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QRegularExpression>
#include <algorithm>

namespace NimbraPro::ContactRules {

bool isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}")));
    return pattern.match(text).hasMatch();
}

bool isPlausiblePhone(const QString &text)
{
    // Counts every character, signs and blanks included, so "+49 12" just passes with 6.
    return text.size() >= 6;
}

int maximumInputLength(bool phone)
{
    return phone ? 64 : 128;
}

QString withoutBlanks(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

QString maskedPhoneNumber(const QString &dataToShow, const QString &inputData)
{
    if (!dataToShow.isEmpty())
        return dataToShow;
    const qsizetype length = inputData.size();
    if (length < 5)
        return inputData;
    // With 10 characters there are 4 asterisks, so "0123456789" is shown as "012****89".
    const qsizetype stars = length >= 7 ? length - 6 : 0;
    return inputData.left(3) + QString(stars, QLatin1Char('*')) + inputData.right(2);
}

QString maskedEmail(const QString &dataToShow, const QString &inputData)
{
    if (!dataToShow.isEmpty())
        return dataToShow;
    // Empty parts are dropped, so a text with nothing before or after the "@" yields fewer than
    // two parts and is returned as typed.
    const QStringList parts = inputData.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return inputData;
    const QString &local = parts.at(0);
    // A local part of 7 characters gets 3 asterisks: "contact" becomes "con***". Up to 4
    // characters there are none.
    const qsizetype stars = local.size() >= 5 ? local.size() - 4 : 0;
    return local.left(3) + QString(stars, QLatin1Char('*')) + QLatin1Char('@') + parts.at(1);
}

QString maskedContact(const ServiceModel *service, const QString &inputData)
{
    if (!service)
        return {};
    if (service->service == ServiceType::phone)
        return maskedPhoneNumber(service->dataToShow, inputData);
    return maskedEmail(service->dataToShow, inputData);
}

int codeLength(const ServiceModel *service)
{
    if (!service)
        return 4;
    if (service->service == ServiceType::emailVerify)
        return 6;
    // The configured length is forced into the range of the boxes: 0 gives 1 and 25 gives 10.
    return std::clamp(service->length, 1, MaximumCodeLength);
}

SendOutcome readSendReply(const QVariant &reply)
{
    return ServiceReply::succeeded(reply) ? SendOutcome::CodeSent : SendOutcome::SendFailed;
}

namespace {

// The Booleans convention for true: JSON true, the number 1, the texts "true" and "1".
bool errorSaysTrue(const QVariant &error)
{
    if (DictionaryValues::isBoolean(error))
        return error.toBool();
    if (DictionaryValues::isText(error))
        return error.toString() == QLatin1String("true") || error.toString() == QLatin1String("1");
    // A missing or non-numeric value gives an empty optional, which never equals 1, so it does not
    // count as an error that says true.
    return DictionaryValues::wholeNumber(error) == std::optional<qint64>(1);
}

} // namespace

bool attemptsExhausted(const QVariant &attempts)
{
    // The type matters as well as the value: a number 3 is not the text "3" and does not exhaust
    // the attempts.
    return DictionaryValues::isText(attempts) && attempts.toString() == QLatin1String("3");
}

SendOutcome readResendReply(const QVariant &reply)
{
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    if (!map)
        return SendOutcome::SendFailed;
    // Success is tested first, so a reply with "error" false counts as sent even if its "attempts"
    // is already "3".
    if (ServiceReply::succeeded(*map))
        return SendOutcome::CodeSent;
    // Only a reply that says the send failed counts the attempts: the third one declines the
    // service for good, so no other reply may lead there.
    if (errorSaysTrue(map->value(QStringLiteral("error"))) && attemptsExhausted(map->value(QStringLiteral("attempts"))))
        return SendOutcome::AttemptsExhausted;
    return SendOutcome::SendFailed;
}

bool readCheckReply(const QVariant &reply)
{
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    if (!map)
        return false;
    const QVariant error = map->value(QStringLiteral("error"));
    // A Boolean or text settles the matter here, and the "event" text cannot overrule it.
    if (DictionaryValues::isBoolean(error) || DictionaryValues::isText(error))
        return ServiceReply::errorSaysFalse(error);
    return DictionaryValues::isText(map->value(QStringLiteral("event")));
}

bool readContactReply(const QVariant &reply)
{
    return ServiceReply::succeeded(reply);
}

// Picks the ids by service kind and by whether a code was sent. For a kind other than phone and
// e-mail, or none, only the header and sub-header are filled; the options stay empty and no
// contact is named.
HelpTexts helpTexts(std::optional<ServiceType> kind, bool postSendCode)
{
    HelpTexts texts;
    texts.header = postSendCode ? QStringLiteral("3877") : QStringLiteral("478");
    texts.subHeader = QStringLiteral("3878");
    if (kind == ServiceType::phone) {
        texts.optionOne = postSendCode ? QStringLiteral("3883") : QStringLiteral("3869");
        texts.optionTwo = postSendCode ? QStringLiteral("3884") : QStringLiteral("3870");
        texts.optionThree = QStringLiteral("3871");
    } else if (kind == ServiceType::emailVerify) {
        texts.optionOne = postSendCode ? QStringLiteral("3879") : QStringLiteral("3874");
        texts.optionTwo = postSendCode ? QStringLiteral("3880") : QStringLiteral("3875");
        texts.optionThree = QStringLiteral("3876");
    } else {
        return texts;
    }
    texts.optionTwoNamesContact = postSendCode;
    return texts;
}

} // namespace NimbraPro::ContactRules
