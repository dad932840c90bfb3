#pragma once

#include "HttpClient.h"

#include <QList>
#include <deque>
#include <mutex>
#include <optional>

namespace NimbraPro {

// An HttpClient for tests: records every request and answers from a script. Like the network
// client it refuses addresses other than https and loopback http, applies the reply-size limit,
// times requests out on the scheduler, reports the whole body as sent before a reply, and runs
// completions on a later turn of the main queue.
//
// A request is answered by, in this order: the responder (when it returns a reply), the next
// scripted reply, or not at all: then it waits for respond(), cancel or its time-out.
class FakeHttpClient final : public HttpClient
{
public:
    using Responder = std::function<std::optional<HttpResponse>(const HttpRequest &)>;

    FakeHttpClient();
    ~FakeHttpClient() override;

    HttpTaskHandle send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress = {}) override;

    // A reply for a later request, delivered `delaySeconds` after the request on the scheduler.
    void enqueue(const HttpResponse &response, double delaySeconds = 0);
    void setResponder(Responder responder);

    // Every request sent, in order (refused ones included).
    QList<HttpRequest> requests() const;
    int requestCount() const;
    HttpRequest lastRequest() const;

    // Requests waiting for an answer (delayed scripted ones included), oldest first.
    int pendingCount() const;
    HttpRequest pendingRequest(int index = 0) const;
    // Answers a waiting request on the next turn of the main queue; false when there is none.
    bool respond(const HttpResponse &response, int index = 0);

    // Forgets requests, script and responder; waiting requests end as cancelled.
    void clear();

private:
    struct Scripted
    {
        HttpResponse response;
        double delaySeconds = 0;
    };
    void start(const HttpTaskHandle &task);
    static void deliver(const HttpTaskHandle &task, const HttpResponse &response);
    void removePending(const HttpTask *task);

    mutable std::mutex m_mutex; // guards m_requests; the rest is main-thread state
    QList<HttpRequest> m_requests;
    std::deque<Scripted> m_script;
    Responder m_responder;
    QList<HttpTaskHandle> m_pending;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace NimbraPro
