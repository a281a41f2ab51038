// Drawing and folding of the titled panel.
#include "TitledPanel.h"

#include "Skin.h"
#include "platform/text/Gbk.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace tarvel::platform {

// The caption and the fold button are children drawn over the panel's own painting; the button
// takes no focus, so Tab never stops on it, and a click on it flips the folded state through
// setFolded.
TitledPanel::TitledPanel(QWidget* parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_foldButton(new QToolButton(this))
{
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setStyleSheet(QStringLiteral("color: black; background: transparent; border: none;"));
    m_foldButton->setObjectName(QStringLiteral("foldButton"));
    m_foldButton->setAutoRaise(true);
    m_foldButton->setArrowType(Qt::UpArrow);
    m_foldButton->setFocusPolicy(Qt::NoFocus);
    m_foldButton->setToolTip(tr("Fold"));
    connect(m_foldButton, &QToolButton::clicked, this, [this] { setFolded(!m_folded); });
}

void TitledPanel::setCaption(const std::string& caption)
{
    m_caption->setText(gbk::toUnicode(caption));
}

std::string TitledPanel::caption() const
{
    return gbk::fromUnicode(m_caption->text());
}

void TitledPanel::setDesignHeight(int height)
{
    m_designHeight = height;
    updateGeometry();
}

void TitledPanel::setFolded(bool folded)
{
    // Setting the same state again does nothing, so foldedChanged is emitted only on a real
    // change.
    if (folded == m_folded) {
        return;
    }
    m_folded = folded;
    m_foldButton->setArrowType(folded ? Qt::DownArrow : Qt::UpArrow);
    m_foldButton->setToolTip(folded ? tr("Unfold") : tr("Fold"));
    // The layout asks sizeHint again: 20 pixels when folded, the design height (97 unless set)
    // when unfolded.
    updateGeometry();
    Q_EMIT foldedChanged(folded);
}

QSize TitledPanel::sizeHint() const
{
    return QSize(width(), m_folded ? kTitleHeight : m_designHeight);
}

QSize TitledPanel::minimumSizeHint() const
{
    // A layout may shrink the panel to its title strip but no further.
    return QSize(0, kTitleHeight);
}

void TitledPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // For a panel 200 wide, the caption runs from x 6 and is 170 wide, and the button sits at x
    // 180, 16 by 16 from y 2, clear of the border.
    m_caption->setGeometry(6, 1, std::max(0, width() - 30), kTitleHeight - 2);
    m_foldButton->setGeometry(width() - 20, 2, 16, kTitleHeight - 4);
    // Raised so that children placed later in the panel cannot cover the caption or the fold
    // button.
    m_caption->raise();
    m_foldButton->raise();
}

void TitledPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), skin::fillColor());
    // The white strip is painted over the fill, then the line under it at y 19; the rectangle is
    // shrunk by one so the border falls inside the widget.
    p.fillRect(QRect(0, 0, width(), kTitleHeight), Qt::white);
    p.setPen(skin::borderColor());
    p.drawLine(0, kTitleHeight - 1, width() - 1, kTitleHeight - 1);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tarvel::platform
