// The forum window's controls, its modal showing, the post command and the click on its
// surface.
#include "TFBBS.h"

#include "ForumSettings.h"
#include "PostPage.h"

#include "platform/browser/Browser.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/DockLayout.h"
#include "platform/widgets/EnterKey.h"
#include "platform/widgets/ScreenPlacement.h"
#include "platform/widgets/Skin.h"
#include "platform/widgets/SkinForm.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

using namespace tarvel;
using platform::gbk::fromUtf8;

TFBBS* FBBS = nullptr;

TFBBS::TFBBS(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FBBS"));
    setWindowTitle(QStringLiteral("bbs"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    platform::placeOnScreen(*this, QRect(320, 98, 481, 476));
    setStyleSheet(platform::skin::styleSheet());
    suiForm1 = new platform::SkinForm(this);
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    suiForm1->setCaption("bbs");

    // Transparent: the frame's surface shows through the strip between its controls.
    suiImagePanel1 = new QWidget(suiForm1);
    suiImagePanel1->setObjectName(QStringLiteral("suiImagePanel1"));

    Label1 = new QLabel(QStringLiteral("主题:"), suiImagePanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 19);
    Label1->adjustSize();

    suiEdit1 = new QLineEdit(suiImagePanel1);
    suiEdit1->setObjectName(QStringLiteral("suiEdit1"));
    suiEdit1->setGeometry(64, 13, 281, 19);

    suiButton4 = new QPushButton(QStringLiteral("发表到论坛"), suiImagePanel1);
    suiButton4->setObjectName(QStringLiteral("suiButton4"));
    suiButton4->setGeometry(375, 9, 74, 25);

    CppWebBrowser1 = new platform::Browser(suiForm1);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    // The post page is a local file whose form goes to the forum's address.
    CppWebBrowser1->setWebAttribute(platform::WebSetting::LocalContentCanAccessRemoteUrls, true);

    platform::DockLayout* layout = suiForm1->dockLayout();
    layout->addWidget(suiImagePanel1, platform::Dock::Top, 41);
    layout->addWidget(CppWebBrowser1, platform::Dock::Client);

    connect(suiButton4, &QPushButton::clicked, this, &TFBBS::suiButton4Click);
    platform::pressButtonsOnEnter(*this);
    // Esc closes the window as its close button does: hidden, with its subject and page.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

TFBBS::~TFBBS()
{
    if (m_modalLoop != nullptr) {
        m_modalLoop->exit();
    }
    if (FBBS == this) {
        FBBS = nullptr;
    }
}

void TFBBS::setPostedTables(const std::string* postHtml, std::string* lastPostedHtml)
{
    m_postHtml = postHtml;
    m_lastPostedHtml = lastPostedHtml;
}

void TFBBS::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    m_modalLoop = &loop;
    QPointer<TFBBS> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (self != nullptr) {
        m_modalLoop = nullptr;
    }
}

void TFBBS::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window reports a spontaneous hide; only closing ends the modal showing.
    if (m_modalLoop != nullptr && !event->spontaneous()) {
        m_modalLoop->exit();
    }
}

void TFBBS::suiButton4Click()
{
    const std::string subject = platform::gbk::fromUnicode(suiEdit1->text());
    if (subject.empty()) {
        platform::dialogs().showMessage(fromUtf8("主题不能为空!"));
        return;
    }
    if (m_postHtml == nullptr || m_lastPostedHtml == nullptr) {
        return;
    }
    if (*m_postHtml == *m_lastPostedHtml) {
        platform::dialogs().showMessage(fromUtf8("这个你已经发布过了,请不要重复发布"));
        CppWebBrowser1->navigate(platform::gbk::toUnicode(forum::ForumUrl()));
        return;
    }
    Memo1 = forum::postPageLines(subject, *m_postHtml, forum::ForumPostUrl());
    const QString path = forum::postPagePath();
    forum::savePostPage(path, forum::postPageBytes(Memo1));
    CppWebBrowser1->navigate(path);
    *m_lastPostedHtml = *m_postHtml;
}

void TFBBS::FormClick()
{
    suiEdit1->setText(QString());
}

bool TFBBS::onSurface(const QPoint& pos) const
{
    // The strip is a control of its own, even where it lets the frame show through.
    const QWidget* at = childAt(pos);
    return at == nullptr || at == suiForm1;
}

void TFBBS::mousePressEvent(QMouseEvent* event)
{
    // Presses that no control took arrive here, mapped to the window.
    m_surfacePressed = event->button() == Qt::LeftButton && onSurface(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void TFBBS::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool click = m_surfacePressed && event->button() == Qt::LeftButton && rect().contains(pos) && onSurface(pos);
    m_surfacePressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click) {
        FormClick();
    }
}
