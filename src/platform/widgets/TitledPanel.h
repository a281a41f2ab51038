// The skin's titled panel: a caption on a white strip and a fold button that folds the panel
// to its title strip and back. Children are placed in the panel's own coordinates.
#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QToolButton;

namespace tarvel::platform {

class TitledPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 20;

    explicit TitledPanel(QWidget* parent = nullptr);

    void setCaption(const std::string& caption);
    std::string caption() const;

    // The height when unfolded.
    void setDesignHeight(int height);
    bool folded() const { return m_folded; }
    void setFolded(bool folded);
    QToolButton* foldButton() const { return m_foldButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void foldedChanged(bool folded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_caption;
    QToolButton* m_foldButton;
    int m_designHeight = 97;
    bool m_folded = false;
};

} // namespace tarvel::platform
