#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace NimbraPro {

using SocketQuery = QList<QPair<QString, QString>>;

// The address of a socket on the host named by a ServiceSettings key: the setting's scheme
// (wss, or ws for a loopback host; https and http stand for them), host, port and path
// prefix, then `path` and the query items in order. Every query value is percent-encoded in
// full, so an identifier from outside never changes the shape of the address. Nothing when
// the setting holds no usable host or the scheme is not allowed for it.
std::optional<QUrl> socketAddress(const char *hostSetting, const QString &path, const SocketQuery &query = {});

// The origin (scheme, host and port) of the address named by a ServiceSettings key.
QByteArray settingOrigin(const char *setting);

} // namespace NimbraPro
