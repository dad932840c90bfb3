/*
 * Answers HTTP requests from memory. send() records the request under the mutex and hands its task
 * to start() by way of the main queue; start() refuses it, answers it or parks it in m_pending.
 * Replies from the responder, the script and respond() all go through deliver(), which finishes
 * the task on a queued turn. Callbacks can outlive the client, so those that use it first check a
 * weak pointer to m_lifetime.
 */
#include "FakeHttpClient.h"

#include "Scheduler.h"

namespace NimbraPro {

using Error = HttpResponse::Error;

FakeHttpClient::FakeHttpClient() = default;

FakeHttpClient::~FakeHttpClient()
{
    // Comes first, so that a cleanup run from here on sees the client as gone and leaves m_pending
    // alone.
    m_lifetime.reset();
    const auto pending = m_pending;
    for (const HttpTaskHandle &task : pending)
        task->finish(HttpResponse::failure(Error::Cancelled), HttpTask::Delivery::NextTurn);
}

HttpTaskHandle FakeHttpClient::send(const HttpRequest &sent, Completion completion, UploadProgress uploadProgress)
{
    // Tests read the body in one piece.
    HttpRequest request = sent;
    if (!request.bodyParts.isEmpty()) {
        request.body = request.wholeBody();
        request.bodyParts.clear();
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    auto task = std::make_shared<HttpTask>(request, std::move(completion), std::move(uploadProgress));
    MainQueue::runOnMain([this, task, alive = std::weak_ptr<int>(m_lifetime)] {
        if (!alive.expired())
            start(task);
    });
    return task;
}

void FakeHttpClient::start(const HttpTaskHandle &task)
{
    // The task may have been cancelled between send() and this turn.
    if (task->isFinished())
        return;
    QString reason;
    if (!isAllowedUrl(task->request().url, &reason)) {
        task->finish(HttpResponse::failure(Error::InsecureAddress, reason), HttpTask::Delivery::NextTurn);
        return;
    }
    std::optional<HttpResponse> answer;
    double delay = 0;
    if (m_responder)
        answer = m_responder(task->request());
    // A scripted reply is used up only when the responder gave none; a refused address does not
    // use one up either.
    if (!answer && !m_script.empty()) {
        answer = m_script.front().response;
        delay = m_script.front().delaySeconds;
        m_script.pop_front();
    }
    if (answer && delay <= 0) {
        deliver(task, *answer);
        return;
    }

    // Waits for a delayed answer, respond(), cancel or the time-out, whichever comes first.
    m_pending.append(task);
    const TaskId timeoutId = MainQueue::asyncAfter(
        task->request().effectiveTimeoutSeconds(), [task] { task->finish(HttpResponse::failure(Error::TimedOut)); });
    TaskId answerId = 0;
    if (answer)
        answerId = MainQueue::asyncAfter(delay, [task, response = *answer] { deliver(task, response); });
    std::weak_ptr<int> alive = m_lifetime;
    // Holds the task by raw pointer: a handle stored inside the task's own cleanup would keep the
    // task alive through itself.
    task->setCleanup([this, alive, raw = task.get(), timeoutId, answerId] {
        MainQueue::cancel(timeoutId);
        MainQueue::cancel(answerId);
        if (!alive.expired())
            removePending(raw);
    });
}

// Uses nothing of the client, so a queued reply still arrives after the client is destroyed.
void FakeHttpClient::deliver(const HttpTaskHandle &task, const HttpResponse &response)
{
    MainQueue::async([task, response] {
        // A cancel or the time-out may have ended the task while the reply was queued.
        if (task->isFinished())
            return;
        const HttpRequest &request = task->request();
        if (!request.body.isEmpty() && response.error != Error::Cancelled)
            task->reportUploadProgress(request.body.size(), request.body.size());
        HttpResponse delivered = response;
        // The limit itself is allowed: with a limit of 10, a body of 10 bytes passes and one of 11
        // is emptied and reported as too large. A limit of 0 means none.
        if (request.maxResponseBytes > 0 && delivered.body.size() > request.maxResponseBytes) {
            delivered.body.clear();
            delivered.error = Error::ResponseTooLarge;
            delivered.errorString = HttpResponse::errorName(Error::ResponseTooLarge);
        }
        if (delivered.url.isEmpty())
            delivered.url = request.url;
        task->finish(delivered);
    });
}

void FakeHttpClient::removePending(const HttpTask *task)
{
    m_pending.removeIf([task](const HttpTaskHandle &pending) { return pending.get() == task; });
}

void FakeHttpClient::enqueue(const HttpResponse &response, double delaySeconds)
{
    m_script.push_back({ response, delaySeconds });
}

void FakeHttpClient::setResponder(Responder responder)
{
    m_responder = std::move(responder);
}

QList<HttpRequest> FakeHttpClient::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakeHttpClient::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

HttpRequest FakeHttpClient::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.isEmpty() ? HttpRequest() : m_requests.last();
}

int FakeHttpClient::pendingCount() const
{
    return int(m_pending.size());
}

HttpRequest FakeHttpClient::pendingRequest(int index) const
{
    if (index < 0 || index >= m_pending.size())
        return {};
    return m_pending.at(index)->request();
}

bool FakeHttpClient::respond(const HttpResponse &response, int index)
{
    if (index < 0 || index >= m_pending.size())
        return false;
    // Leaves the list before the reply is delivered, so a second respond() in the same turn
    // reaches the next waiting request.
    HttpTaskHandle task = m_pending.takeAt(index);
    deliver(task, response);
    return true;
}

void FakeHttpClient::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }
    m_script.clear();
    m_responder = nullptr;
    // Works on a copy with m_pending already empty, since a task's cleanup removes entries from
    // m_pending.
    const auto pending = m_pending;
    m_pending.clear();
    for (const HttpTaskHandle &task : pending)
        task->finish(HttpResponse::failure(Error::Cancelled), HttpTask::Delivery::NextTurn);
}

} // namespace NimbraPro
