#pragma once

#include "HttpServer.h"
#include "SocketServer.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace NimbraPro::Sim {

// The local verification service for the demo and the tests. It listens on 127.0.0.1 only,
// answers from routes (scripted replies or handlers, added in code or from a scenario file,
// see README.md) and records every request it reads.
//
// Routes are tried in the order they were added. A method of "*" matches any method; a path
// that ends in "*" matches every path that starts with the text before it. A route with
// `times` set serves that many requests and then stands aside, so several routes for one path
// answer in turn. A scenario's route may wait for an earlier request ("after"). A request no
// route takes gets 404 with {"error": true, "message": ...}.
class Simulator : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<Reply(const Request &)>;

    explicit Simulator(QObject *parent = nullptr);
    ~Simulator() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool start(quint16 port = 0, QString *error = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>/"
    QUrl baseUrl() const;
    // The base URL with `path` (which may carry a query) resolved against it.
    QUrl url(const QString &path) const;

    void addRoute(const QByteArray &method, const QString &path, const Reply &reply);
    void addHandler(const QByteArray &method, const QString &path, Handler handler, int times = 0);

    // Adds the routes of a scenario after the ones present; on any error nothing is added.
    bool loadScenario(const QString &filePath, QString *error = nullptr);
    bool loadScenarioData(const QByteArray &json, QString *error = nullptr);
    // The last scenario loaded, whole: its other sections are there for the socket side.
    QJsonObject scenario() const { return m_scenario; }

    // Every request read, oldest first.
    QList<Request> requests() const { return m_requests; }
    // The requests whose method and path match (same patterns as routes).
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    int requestCount() const { return int(m_requests.size()); }
    Request lastRequest() const { return m_requests.isEmpty() ? Request() : m_requests.last(); }

    void clearRequests();
    // Forgets routes, scenario and recorded requests; keeps listening.
    void clear();

    // Delays and request times run on real time unless replaced (tests use a virtual clock).
    void setDelayRunner(HttpServer::DelayRunner runner) { m_http.setDelayRunner(std::move(runner)); }
    void setClock(HttpServer::Clock clock) { m_http.setClock(std::move(clock)); }

    HttpServer &httpServer() { return m_http; }

    // The WebSocket side listens on a port of its own, next to the HTTP one.
    SocketServer &socketServer() { return m_sockets; }
    quint16 socketPort() const { return m_sockets.port(); }
    QUrl socketUrl(const QString &path = QStringLiteral("/"), const QUrlQuery &query = QUrlQuery()) const
    {
        return m_sockets.url(path, query);
    }

    static bool pathMatches(const QString &pattern, const QString &path);
    static bool methodMatches(const QByteArray &pattern, const QByteArray &method);

signals:
    void requestReceived(const NimbraPro::Sim::Request &request);

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Reply reply;
        Handler handler;
        int times = 0;
        int served = 0;
        // A scenario route with "after": it answers only once such a request has come.
        QByteArray afterMethod;
        QString afterPath;
    };
    Reply dispatch(const Request &request);
    bool hasEarlier(const QByteArray &method, const QString &path) const;

    HttpServer m_http;
    SocketServer m_sockets;
    QList<Route> m_routes;
    QList<Request> m_requests;
    QJsonObject m_scenario;
};

} // namespace NimbraPro::Sim
