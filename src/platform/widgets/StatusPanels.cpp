// Panels as labels of fixed width, left to right.
#include "StatusPanels.h"

#include "platform/text/Gbk.h"

#include <QLabel>

namespace tarvel::platform {

StatusPanels::StatusPanels(const std::vector<int>& widths, QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        label->setFixedWidth(widths[i]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        addWidget(label);
        m_panels.push_back(label);
    }
}

void StatusPanels::setPanelText(int panel, const std::string& text)
{
    m_panels[static_cast<size_t>(panel)]->setText(gbk::toUnicode(text));
}

std::string StatusPanels::panelText(int panel) const
{
    return gbk::fromUnicode(m_panels[static_cast<size_t>(panel)]->text());
}

} // namespace tarvel::platform
