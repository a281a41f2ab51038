// Base of the system's worker threads: created suspended, resumed once, deletes itself when
// its body has run. Its body hands steps to the GUI thread through synchronize().
#pragma once

#include <QThread>

#include <functional>

namespace tarvel::platform {

class Synchronizer;

class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(Synchronizer* synchronizer = nullptr);
    ~WorkerThread() override;

    // The thread is created suspended; resume() starts its body. Nobody keeps the object
    // afterwards: it is deleted on the GUI thread once its body has ended.
    void resume();

    // Waits (bounded) for every worker whose body is still running, after the synchronizer
    // has released them. Only for the end of the process.
    static void waitForAll(int milliseconds);
    static int liveCount();

protected:
    // The thread body.
    virtual void execute() = 0;
    // Runs step on the GUI thread and waits for it; false when it was released unrun.
    bool synchronize(const std::function<void()>& step);

private:
    void run() final;

    Synchronizer* m_synchronizer;
};

} // namespace tarvel::platform
