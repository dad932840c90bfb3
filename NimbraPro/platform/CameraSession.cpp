/*
 * Owns at most one camera with its recorder and fixes the order in which they are replaced.
 * configure() returns the present camera for an equal configuration and otherwise goes through
 * release() before making a new one. Entering the background ends a recording but leaves the
 * camera in place.
 */
#include "NimbraPro/platform/CameraSession.h"

#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/NotificationCenter.h"

namespace NimbraPro {

CameraSession::CameraSession()
{
    AppLifecycle::shared(); // the Qt source posts nothing until it is made
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(AppLifecycle::DidEnterBackgroundNotification),
        this, [this](const auto &...) { enteredBackground(); });
}

CameraSession::~CameraSession()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    release();
}

CameraSession &CameraSession::shared()
{
    static CameraSession *session = new CameraSession; // lives as long as the process
    return *session;
}

CameraSource &CameraSession::configure(const CameraConfiguration &configuration)
{
    if (m_source && m_source->configuration() == configuration)
        return *m_source;
    // This destroys the old camera, so references and recorder pointers obtained earlier must be
    // fetched again.
    release();
    m_source = CameraSource::create();
    ++m_camerasMade;
    m_source->configure(configuration);
    return *m_source;
}

Recorder *CameraSession::recorder()
{
    if (!m_source)
        return nullptr;
    if (!m_recorder)
        m_recorder = Recorder::create(*m_source);
    return m_recorder.get();
}

void CameraSession::release()
{
    if (!m_source)
        return;
    // The recording ends while its camera still exists, and the recorder, which was made from that
    // camera, goes before it.
    if (m_recorder && m_recorder->isRecording())
        m_recorder->stop();
    m_recorder.reset();
    m_source->setFrameHandler(nullptr);
    m_source->stop();
    m_source.reset();
    // Both pointers are null by now, so a slot that asks for source() gets none.
    emit released();
}

void CameraSession::enteredBackground()
{
    if (m_recorder && m_recorder->isRecording())
        m_recorder->stop();
}

} // namespace NimbraPro
