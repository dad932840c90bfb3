#pragma once

#include <QVariant>
#include <QVariantMap>

namespace NimbraPro::ServiceReply {

// The one reading of a service reply's "error", for every caller that judges a reply by it:
// a reply succeeds only when "error" is false - a JSON false, or the texts "false" or "0".
// A missing "error", or any other value, is a failure. Replies that are routed by their
// "event" alone (the creation replies) are not judged by this.
bool errorSaysFalse(const QVariant &error);
bool succeeded(const QVariantMap &reply);
// The same for a reply of any shape: anything but a dictionary fails.
bool succeeded(const QVariant &reply);

// The transport-failure dictionary of the HTTP client ({"Failed": description}).
bool isTransportFailure(const QVariantMap &reply);

} // namespace NimbraPro::ServiceReply
