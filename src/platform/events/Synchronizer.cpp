// Blocking hand-over of worker steps to the GUI thread through posted events.
#include "Synchronizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>

namespace tarvel::platform {
namespace {

const QEvent::Type kStepEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

Synchronizer* g_instance = nullptr;

} // namespace

struct Synchronizer::Pending {
    std::function<void()> step;
    bool started = false;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
};

// Carries one step through the GUI thread's queue. If the event is dropped unhandled (the
// receiver goes away at shutdown), its destructor releases the waiting worker.
class Synchronizer::StepEvent : public QEvent {
public:
    StepEvent(Synchronizer* owner, std::shared_ptr<Pending> pending)
        : QEvent(kStepEventType)
        , m_owner(owner)
        , m_pending(std::move(pending))
    {
    }
    ~StepEvent() override
    {
        std::lock_guard lock(m_owner->m_mutex);
        if (!m_pending->started) {
            --m_owner->m_queued;
        }
        if (!m_pending->done) {
            m_pending->done = true;
            m_owner->m_cv.notify_all();
        }
    }
    StepEvent(const StepEvent&) = delete;
    StepEvent& operator=(const StepEvent&) = delete;

    const std::shared_ptr<Pending>& pending() const { return m_pending; }

private:
    Synchronizer* m_owner;
    std::shared_ptr<Pending> m_pending;
};

Synchronizer& Synchronizer::instance()
{
    if (g_instance == nullptr) {
        // Lives as long as the process: workers may still hold a reference after the
        // application object is gone.
        g_instance = new Synchronizer();
    }
    return *g_instance;
}

Synchronizer::Synchronizer(QObject* parent)
    : QObject(parent)
{
}

Synchronizer::~Synchronizer()
{
    shutdown();
    // Drop queued steps while the members their events use still exist.
    QCoreApplication::removePostedEvents(this, kStepEventType);
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

bool Synchronizer::synchronize(const std::function<void()>& step)
{
    if (QThread::currentThread() == thread()) {
        step();
        return true;
    }
    std::unique_lock lock(m_mutex);
    // A worker does not post while a step is running; steps posted earlier may still run
    // nested inside the running one.
    m_cv.wait(lock, [this] { return m_closed || m_depth == 0; });
    if (m_closed) {
        return false;
    }
    auto pending = std::make_shared<Pending>();
    pending->step = step;
    ++m_queued;
    QCoreApplication::postEvent(this, new StepEvent(this, pending));
    m_cv.wait(lock, [&] { return pending->done || (m_closed && !pending->started); });
    if (!pending->ran) {
        return false;
    }
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    return true;
}

void Synchronizer::customEvent(QEvent* event)
{
    if (event->type() != kStepEventType) {
        QObject::customEvent(event);
        return;
    }
    const std::shared_ptr<Pending> pending = static_cast<StepEvent*>(event)->pending();
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || pending->done) {
            return;
        }
        pending->started = true;
        --m_queued;
        ++m_depth;
    }
    std::exception_ptr error;
    try {
        pending->step();
    } catch (...) {
        // The step's failure belongs to its worker, never to the application's error display.
        error = std::current_exception();
    }
    std::lock_guard lock(m_mutex);
    --m_depth;
    pending->error = error;
    pending->ran = true;
    pending->done = true;
    m_cv.notify_all();
}

void Synchronizer::shutdown()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_cv.notify_all();
}

bool Synchronizer::isShutDown() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

int Synchronizer::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

int Synchronizer::depth() const
{
    std::lock_guard lock(m_mutex);
    return m_depth;
}

} // namespace tarvel::platform
