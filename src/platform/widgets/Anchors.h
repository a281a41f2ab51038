// Keeps a child at fixed distances from all four sides of its parent, measured when the
// anchor is set, as a control anchored to every side does.
#pragma once

#include <QMargins>
#include <QObject>

class QWidget;

namespace tarvel::platform {

class AnchorAllSides : public QObject {
    Q_OBJECT
public:
    // Measures the child's distances to its parent now and keeps them from then on.
    static void apply(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AnchorAllSides(QWidget* child, const QMargins& distances);
    void place();

    QWidget* m_child;
    QMargins m_distances;
};

} // namespace tarvel::platform
