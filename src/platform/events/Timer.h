// The system's timer: a QTimer whose switch-on leaves a running period alone.
#pragma once

#include <QObject>
#include <QTimer>

namespace tarvel::platform {

class Timer : public QObject {
    Q_OBJECT
public:
    Timer(int intervalMs, QObject* parent);

    // Switching on a timer that is on changes nothing: its running period continues.
    void setEnabled(bool enabled);
    bool enabled() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }
    int remainingTime() const { return m_timer.remainingTime(); }

Q_SIGNALS:
    void timeout();

private:
    QTimer m_timer;
};

} // namespace tarvel::platform
