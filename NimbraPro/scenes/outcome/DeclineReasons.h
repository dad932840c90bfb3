#pragma once

#include <QString>

namespace NimbraPro::DeclineReasons {

// The rows a declined service shows at most; later reasons are dropped.
constexpr int MaximumReasons = 10;

// A decline text with its placeholders filled: the first "{0}" by the document service's
// name, "{1}" by the document kind's name, "{2}" by the country's name, the first " {3}"
// removed; then HTML turned into plain text.
QString fill(
    const QString &reason, const QString &documentServiceName, const QString &documentName, const QString &countryName);

// A reason shown as a head in bold up to ":" and a tail; only the part before a second ":"
// is kept of the tail. No colon: all of it is the tail.
struct Parts
{
    QString head; // with its ":"; empty when the text has no colon
    QString tail;
};
Parts split(const QString &text);

// The reason as the cell shows it, from the kit's state: the current service's document kind,
// the selected country (else the device region's allowed country). Without a current service
// the text is empty (the cell then shows its "no reason" phrase).
QString reasonText(const QString &reason);

} // namespace NimbraPro::DeclineReasons
