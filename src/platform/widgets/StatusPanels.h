// A status bar of fixed-width text panels, the last of which takes the rest of the bar.
#pragma once

#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;

namespace tarvel::platform {

class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    StatusPanels(const std::vector<int>& widths, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    void setPanelText(int panel, const std::string& text);
    std::string panelText(int panel) const;
    QLabel* panel(int index) const { return m_panels[static_cast<size_t>(index)]; }

private:
    std::vector<QLabel*> m_panels;
};

} // namespace tarvel::platform
