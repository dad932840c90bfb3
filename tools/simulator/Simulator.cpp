/*
 * Answers HTTP requests from an ordered list of routes and keeps a log of what arrived. Scenario
 * JSON is checked into ParsedRoute values first and becomes live routes only once the whole
 * document has passed; routes added in code go straight into the same list. The HTTP server hands
 * each request to dispatch(), which logs it, announces it by signal and then takes the first route
 * that matches and is neither used up nor still waiting. The log is also working state: routes
 * with an "after" condition look in it for the earlier request.
 */
#include "Simulator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace NimbraPro::Sim {

namespace {

// One checked scenario route, kept apart from the live list so that an error in a later route can
// still discard it.
struct ParsedRoute
{
    QByteArray method;
    QString path;
    Reply reply;
    QByteArray afterMethod; // empty: the route answers from the start
    QString afterPath;
};

// Always returns false, so a check can report and leave in one statement. A null error pointer
// only drops the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// True means absent or valid. An absent key leaves *value alone, so the default already in the
// Reply stays in force.
bool readInt(const QJsonObject &object, const QString &key, int minimum, int maximum, int *value, const QString &where,
    QString *error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue entry = object.value(key);
    const double number = entry.toDouble(-1);
    // The round trip through qint64 refuses fractions: 2.5 becomes 2 and differs, while 3.0 passes
    // as 3.
    if (!entry.isDouble() || number != double(qint64(number)) || number < minimum || number > maximum)
        return fail(error,
            QStringLiteral("%1: \"%2\" must be a whole number from %3 to %4")
                .arg(where, key)
                .arg(minimum)
                .arg(maximum));
    *value = int(number);
    return true;
}

bool readBool(const QJsonObject &object, const QString &key, bool *value, const QString &where, QString *error)
{
    if (!object.contains(key))
        return true;
    if (!object.value(key).isBool())
        return fail(error, QStringLiteral("%1: \"%2\" must be true or false").arg(where, key));
    *value = object.value(key).toBool();
    return true;
}

// Fills *route as it goes, so after a false return it may be half filled and must be thrown away.
bool parseRoute(const QJsonValue &value, int index, ParsedRoute *route, QString *error)
{
    const QString where = QStringLiteral("route %1").arg(index);
    if (!value.isObject())
        return fail(error, where + QStringLiteral(": not an object"));
    const QJsonObject object = value.toObject();
    static const QSet<QString> known { "method", "path", "status", "headers", "json", "body", "delayMs", "drop",
        "neverReply", "omitContentLength", "times", "after", "comment" };
    // A misspelt key such as "delayMS" fails the load here; otherwise the route would quietly run
    // with the default. "comment" is accepted but never read.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            return fail(error, QStringLiteral("%1: unknown key \"%2\"").arg(where, it.key()));
    }

    const QString path = object.value("path").toString();
    if (!object.value("path").isString() || !path.startsWith('/'))
        return fail(error, where + QStringLiteral(": \"path\" must be a text starting with \"/\""));
    route->path = path;

    if (object.contains("method")) {
        const QString method = object.value("method").toString();
        if (!object.value("method").isString() || method.isEmpty() || method.contains(' '))
            return fail(error, where + QStringLiteral(": \"method\" must be a method name or \"*\""));
        route->method = method.toUpper().toLatin1();
    } else {
        route->method = "*";
    }

    if (object.contains("after")) {
        // "METHOD /path": the route stands aside until such a request has come.
        const QStringList parts = object.value("after").toString().split(' ');
        // The split is on single spaces: "POST /a" gives two parts, but "POST  /a" with two spaces
        // gives three and is refused.
        if (!object.value("after").isString() || parts.size() != 2 || parts.at(0).isEmpty()
            || !parts.at(1).startsWith('/'))
            return fail(error, where + QStringLiteral(": \"after\" must be a method and a path, as \"POST /a\""));
        route->afterMethod = parts.at(0).toUpper().toLatin1();
        route->afterPath = parts.at(1);
    }

    Reply &reply = route->reply;
    // Each reader writes straight into the route's reply, and the chain stops at the first bad
    // value, so the message names that one. For "times", 0 means no limit.
    if (!readInt(object, "status", 100, 599, &reply.status, where, error)
        || !readInt(object, "delayMs", 0, 3600 * 1000, &reply.delayMs, where, error)
        || !readInt(object, "times", 0, 1000000, &reply.times, where, error)
        || !readBool(object, "drop", &reply.drop, where, error)
        || !readBool(object, "neverReply", &reply.neverReply, where, error)
        || !readBool(object, "omitContentLength", &reply.omitContentLength, where, error))
        return false;

    if (object.contains("headers")) {
        if (!object.value("headers").isObject())
            return fail(error, where + QStringLiteral(": \"headers\" must be an object of texts"));
        const QJsonObject headers = object.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            // A colon or space in the name, or a line break in the value, would change how the
            // header block reads on the wire: "1\r\nX-B: 2" would become a second header.
            const QString value = it.value().toString();
            if (!it.value().isString() || it.key().isEmpty() || it.key().contains(':') || it.key().contains(' ')
                || value.contains('\r') || value.contains('\n'))
                return fail(error, QStringLiteral("%1: bad header \"%2\"").arg(where, it.key()));
            reply.headers.append({ it.key().toUtf8(), value.toUtf8() });
        }
    }

    // Presence is what counts, so a "json" of null next to a "body" is refused as well.
    if (object.contains("json") && object.contains("body"))
        return fail(error, where + QStringLiteral(": give \"json\" or \"body\", not both"));
    if (object.contains("body")) {
        if (!object.value("body").isString())
            return fail(error, where + QStringLiteral(": \"body\" must be a text"));
        reply.body = object.value("body").toString().toUtf8();
    } else if (object.contains("json")) {
        const QJsonValue json = object.value("json");
        // QJsonDocument holds only an object or an array at the top. Other values are wrapped in
        // an array and the brackets cut off again: 42 is written as [42] and sent as 42.
        if (json.isObject())
            reply.body = QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
        else if (json.isArray())
            reply.body = QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
        else // a top-level text, number, boolean or null
            reply.body = QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        // Header names ignore case, so a scenario's own "content-type" is kept and no second one
        // is added. A "body" reply gets no type here.
        const bool typed = std::any_of(reply.headers.begin(), reply.headers.end(),
            [](const auto &field) { return field.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        if (!typed)
            reply.headers.prepend({ "Content-Type", "application/json" });
    }
    if (reply.drop && reply.neverReply)
        return fail(error, where + QStringLiteral(": \"drop\" and \"neverReply\" exclude each other"));
    return true;
}

} // namespace

Simulator::Simulator(QObject *parent)
    : QObject(parent)
{
    m_http.setHandler([this](const Request &request) { return dispatch(request); });
}

Simulator::~Simulator()
{
    // Members are destroyed in reverse order of declaration, so the route and request lists go
    // before m_http. Detaching the handler first keeps a late request from reaching dispatch()
    // with those lists gone.
    m_http.setHandler(nullptr);
    m_http.close();
}

// Both servers listen or neither does: if the socket side fails, the HTTP side is closed again.
// The given port is for HTTP only; the socket port is picked by the system.
bool Simulator::start(quint16 port, QString *error)
{
    if (!m_http.listen(QHostAddress::LocalHost, port, error))
        return false;
    if (!m_sockets.listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = QStringLiteral("socket server: %1").arg(m_sockets.errorString());
        m_http.close();
        return false;
    }
    return true;
}

void Simulator::stop()
{
    m_sockets.close();
    m_http.close();
}

// Looks at the HTTP side only, which is enough because start() and stop() treat the two servers
// together.
bool Simulator::isRunning() const
{
    return m_http.isListening();
}

quint16 Simulator::port() const
{
    return m_http.port();
}

QUrl Simulator::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QStringLiteral("/"));
    return url;
}

QUrl Simulator::url(const QString &path) const
{
    return baseUrl().resolved(QUrl(path));
}

// The reply's own "times" becomes the route's limit, whereas addHandler() takes it as an argument
// because its replies are built per request.
void Simulator::addRoute(const QByteArray &method, const QString &path, const Reply &reply)
{
    m_routes.append({ method.toUpper(), path, reply, nullptr, reply.times, 0 });
}

void Simulator::addHandler(const QByteArray &method, const QString &path, Handler handler, int times)
{
    m_routes.append({ method.toUpper(), path, Reply(), std::move(handler), times, 0 });
}

bool Simulator::loadScenario(const QString &filePath, QString *error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    // Collected locally so that the file path can be put in front, and so that a null error
    // pointer needs no special care.
    QString reason;
    if (!loadScenarioData(file.readAll(), &reason))
        return fail(error, QStringLiteral("%1: %2").arg(filePath, reason));
    return true;
}

bool Simulator::loadScenarioData(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(
            error, QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        return fail(error, QStringLiteral("a scenario is a JSON object"));
    const QJsonObject scenario = document.object();
    if (scenario.contains("name") && !scenario.value("name").isString())
        return fail(error, QStringLiteral("\"name\" must be a text"));
    if (!scenario.value("routes").isArray())
        return fail(error, QStringLiteral("\"routes\" must be an array"));

    QList<ParsedRoute> parsed;
    const QJsonArray routes = scenario.value("routes").toArray();
    // Error messages count from 0: "route 0" is the first entry.
    for (int index = 0; index < routes.size(); ++index) {
        ParsedRoute route;
        if (!parseRoute(routes.at(index), index, &route, error))
            return false;
        parsed.append(route);
    }
    for (const ParsedRoute &route : parsed)
        m_routes.append({ route.method.toUpper(), route.path, route.reply, nullptr, route.reply.times, 0,
            route.afterMethod, route.afterPath });
    // Routes of successive scenarios add up, but only the last document is kept here.
    m_scenario = scenario;
    return true;
}

QList<Request> Simulator::requests(const QByteArray &method, const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (methodMatches(method, request.method) && pathMatches(path, request.path))
            matching.append(request);
    }
    return matching;
}

// Routes with an "after" condition wait again from here on, since they search this list. Their
// served counts are not reset.
void Simulator::clearRequests()
{
    m_requests.clear();
}

void Simulator::clear()
{
    m_routes.clear();
    m_requests.clear();
    m_scenario = QJsonObject();
}

bool Simulator::pathMatches(const QString &pattern, const QString &path)
{
    if (pattern.endsWith('*'))
        return path.startsWith(pattern.chopped(1));
    return path == pattern;
}

// An empty pattern matches like "*".
bool Simulator::methodMatches(const QByteArray &pattern, const QByteArray &method)
{
    return pattern.isEmpty() || pattern == "*" || pattern.compare(method, Qt::CaseInsensitive) == 0;
}

// Relies on dispatch() having logged the current request already. With POST /a then GET /b logged,
// only POST /a is looked at; with a single entry nothing is. Requests that got a 404 count too.
bool Simulator::hasEarlier(const QByteArray &method, const QString &path) const
{
    // The request being answered is the last one recorded: only those before it count.
    for (qsizetype index = 0; index + 1 < m_requests.size(); ++index) {
        const Request &earlier = m_requests.at(index);
        if (methodMatches(method, earlier.method) && pathMatches(path, earlier.path))
            return true;
    }
    return false;
}

Reply Simulator::dispatch(const Request &request)
{
    m_requests.append(request);
    // A directly connected slot runs before the search below, so a route it adds can already
    // answer this request.
    emit requestReceived(request);
    for (Route &route : m_routes) {
        // With a limit of 2, served is 0 and 1 for the first two requests; at 2 the route is
        // passed over and a later one gets its turn.
        if (route.times > 0 && route.served >= route.times)
            continue;
        if (!methodMatches(route.method, request.method) || !pathMatches(route.path, request.path))
            continue;
        // Checked before the count goes up, so a waiting route does not use up its "times".
        if (!route.afterMethod.isEmpty() && !hasEarlier(route.afterMethod, route.afterPath))
            continue;
        ++route.served;
        if (route.handler) {
            auto handler = route.handler; // it may change the routes
            // The handler may add or clear routes, which can leave both `route` and the loop's
            // iterators dangling. Returning at once means neither is used again.
            return handler(request);
        }
        return route.reply;
    }
    QJsonObject body { { "error", true },
        { "message", QStringLiteral("no route for %1 %2").arg(QString::fromLatin1(request.method), request.path) } };
    return Reply::json(404, QJsonDocument(body));
}

} // namespace NimbraPro::Sim
