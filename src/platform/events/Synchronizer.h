// Hands a worker thread's step to the GUI thread and waits for it (the framework's Synchronize).
// Steps run one at a time on the GUI thread; the main window's close releases waiting workers.
#pragma once

#include <QObject>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvel::platform {

class Synchronizer : public QObject {
    Q_OBJECT
public:
    // The instance of the GUI thread; created with the application object.
    static Synchronizer& instance();

    explicit Synchronizer(QObject* parent = nullptr);
    ~Synchronizer() override;

    // Runs step on the GUI thread and blocks until it has run. Returns false when the
    // step never ran because the application shut down. An exception thrown by the step
    // is rethrown here, in the calling thread. Called on the GUI thread, runs step at once.
    bool synchronize(const std::function<void()>& step);

    // From now on no queued step runs; workers waiting for their turn are released.
    void shutdown();
    bool isShutDown() const;

    // Depth of steps running on the GUI thread (steps nest when one processes messages).
    int depth() const;
    // Steps handed over and not yet begun.
    int queued() const;

protected:
    void customEvent(QEvent* event) override;

private:
    struct Pending;
    class StepEvent;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_depth = 0;
    int m_queued = 0;
    bool m_closed = false;
};

} // namespace tarvel::platform
