#include "UploadProgress.h"

namespace NimbraPro {

namespace UploadProgress {

std::optional<int> percent(qint64 sent, qint64 expected)
{
    if (expected <= 0 || sent < 0)
        return std::nullopt;
    const float share = float(sent) / float(expected) * 100.0f;
    return int(share);
}

QString percentText(int percent)
{
    return QString::number(percent) + QStringLiteral(" %");
}

} // namespace UploadProgress

UploadInactivityWatch::UploadInactivityWatch(std::function<void()> onTimeout, double limitSeconds)
    : m_onTimeout(std::move(onTimeout))
    , m_limitSeconds(limitSeconds)
{ }

UploadInactivityWatch::~UploadInactivityWatch()
{
    stop();
}

void UploadInactivityWatch::start()
{
    stop();
    arm();
}

void UploadInactivityWatch::progressed()
{
    if (!isRunning())
        return;
    stop();
    arm();
}

void UploadInactivityWatch::stop()
{
    if (m_task != 0)
        MainQueue::cancel(m_task);
    m_task = 0;
}

void UploadInactivityWatch::arm()
{
    m_task = MainQueue::asyncAfter(m_limitSeconds, [this] {
        m_task = 0;
        if (m_onTimeout)
            m_onTimeout();
    });
}

} // namespace NimbraPro
