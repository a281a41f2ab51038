// Panels as labels of fixed width, left to right; the last one reaches the bar's right edge, as
// the last part of a status bar does.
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
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (i + 1 < widths.size()) {
            label->setFixedWidth(widths[i]);
            addWidget(label);
        } else {
            // At least its width, and the rest of the bar; never wider for a long text.
            label->setMinimumWidth(widths[i]);
            label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
            addWidget(label, 1);
        }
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
