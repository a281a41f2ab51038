// The forum command and the forum window on the real windows: the table it renders, the
// modal showing, posts that reach a loopback forum through the real browser engine, the
// duplicate guard, the messages, the page file and the click on the window's surface.
#include "WebTestSupport.h"

#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "app/forum/ForumSettings.h"
#include "app/forum/PostPage.h"
#include "app/forum/TFBBS.h"
#include "platform/browser/Browser.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SkinForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::RecordedBox;

namespace {

// Opening tag and header row of every expected table in this file; the four header cells are GBK
// bytes that are compared as they stand.
const std::string kHead = "<table width=100% cellspacing=1 cellpadding=3 bgcolor=#E1E9FF>"
                          "<tr bgcolor='#ffffff'><td>\xca\xd6\xbb\xfa</td><td>\xca\xa1</td>"
                          "<td>\xca\xd0</td><td>\xc0\xe0\xd0\xcd</td></tr>";
// An empty list renders kHead followed directly by kTail, with no row between them, as the first
// case of CommandRendersTheListInItsOrder expects.
const std::string kTail = "</table>";

// The four texts of one list row, in column order: the caption first, then the three sub-items, in
// the order addRow writes them.
struct Row {
    std::string number, sec, city, type;
};

// Returns the file's bytes, or the marker "<unreadable>" when the file cannot be opened, so a
// missing page fails the comparison with a visible value instead of an empty string.
std::string readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll().toStdString();
}

// Fixture that points the forum at a loopback server and owns a fresh forum window for each test,
// with FBBS set to the same window.
class Forum : public testsupport::MainWindowFixture {
protected:
    // The server starts first so that base() is known, and siteBase is replaced before the main
    // window fixture sets up and before the forum window is made.
    void SetUp() override
    {
        server.start();
        m_oldSettings = forum::forumSettings();
        forum::forumSettings().siteBase = server.base();
        MainWindowFixture::SetUp();
        forum = std::make_unique<TFBBS>();
        FBBS = forum.get();
    }
    // Teardown runs in the reverse order: the forum window goes before the main window fixture
    // tears down, and the saved settings come back last, so the next test starts from them.
    void TearDown() override
    {
        forum.reset();
        MainWindowFixture::TearDown();
        forum::forumSettings() = m_oldSettings;
    }

    // Appends one row to the main window's list; the three sub-items fill columns 1 to 3 after the
    // caption.
    void addRow(const Row& r)
    {
        platform::ListModel* rows = form->LVUsers->items();
        int row = rows->add();
        // The row index is taken from setCaption's return value, and the sub-items are added to
        // that index.
        row = rows->setCaption(row, r.number);
        rows->addSubItem(row, r.sec);
        rows->addSubItem(row, r.city);
        rows->addSubItem(row, r.type);
    }

    // Presses the forum command; inside runs while the forum window is shown, which is then
    // closed. False when the window was not shown.
    bool pressForumCommand(std::function<void()> inside = [] {})
    {
        // The guard is set up before the click, because inside has to run while the window is up
        // during that click.
        webtest::WhileShown shown(forum.get(), std::move(inside));
        form->suiButton3->click();
        return shown.ran();
    }

    // Types the subject and clicks the post button, through the application's event path.
    void post(const QString& subject)
    {
        forum->suiEdit1->setText(subject);
        QTest::mouseClick(forum->suiButton4, Qt::LeftButton);
    }

    // The page file is temp.htm in the user temp folder; tests compare it with postPageBytes,
    // remove it, or put a folder in its place.
    QString pagePath() const { return platform::userTempFolder() + QStringLiteral("temp.htm"); }
    const std::vector<RecordedBox>& messages() const { return testsupport::dialogs().boxes; }
    // Only the path is compared, so the checks do not depend on the loopback server's host and
    // port.
    QString browserPath() const { return forum->CppWebBrowser1->url().path(); }

    // The loopback forum; base() is its address and is used as siteBase, so posts and page loads
    // land here.
    webtest::ForumServer server;
    std::unique_ptr<TFBBS> forum;

private:
    // A copy of the settings taken in SetUp and restored in TearDown.
    forum::ForumSettings m_oldSettings;
};

// The text of the message box expected when the same table is posted a second time, compared byte
// for byte.
const std::string kDuplicate = "\xd5\xe2\xb8\xf6\xc4\xe3\xd2\xd1\xbe\xad\xb7\xa2\xb2\xbc\xb9\xfd\xc1\xcb,"
                               "\xc7\xeb\xb2\xbb\xd2\xaa\xd6\xd8\xb8\xb4\xb7\xa2\xb2\xbc";
// The text of the message box expected when the subject is empty.
const std::string kEmptySubject = "\xd6\xf7\xcc\xe2\xb2\xbb\xc4\xdc\xce\xaa\xbf\xd5!";

} // namespace

// Each case clears the list, fills it, optionally sorts it, and presses the command; an empty list
// still sets PostHtml to head plus tail, but the window is not shown.
TEST_F(Forum, CommandRendersTheListInItsOrder)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int sortColumn; // -1: the list's own order
        std::string expected;
        bool opens;
    };
    // In the one-row case, <, >, &, " and ' become &lt;, &gt;, &amp;, &quot; and &#39;, and a text
    // that already reads "&amp;" is escaped again to "&amp;amp;", so no cell text is read as
    // markup.
    const Case cases[] = {
        {"empty list", {}, -1, kHead + kTail, false},
        {"one row, markup in its texts written as character references",
         {{"13800138000", "\xb1\xb1\xbe\xa9", "A<B&C", "</td>&amp;\"'"}},
         -1,
         kHead +
             "<tr bgcolor='#ffffff'><td>13800138000</td><td>\xb1\xb1\xbe\xa9</td><td>A&lt;B&amp;C</td>"
             "<td>&lt;/td&gt;&amp;amp;&quot;&#39;</td></tr>" +
             kTail,
         true},
        {"sorted by type",
         {{"13900000001", "p1", "c1", "tc"}, {"13900000002", "p2", "c2", "ta"}, {"13900000003", "p3", "c3", "tb"}},
         3,
         kHead +
             "<tr bgcolor='#ffffff'><td>13900000002</td><td>p2</td><td>c2</td><td>ta</td></tr>"
             "<tr bgcolor='#ffffff'><td>13900000003</td><td>p3</td><td>c3</td><td>tb</td></tr>"
             "<tr bgcolor='#ffffff'><td>13900000001</td><td>p1</td><td>c1</td><td>tc</td></tr>" +
             kTail,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->LVUsers->items()->clear();
        for (const Row& r : c.rows) {
            addRow(r);
        }
        if (c.sortColumn >= 0) {
            // Clicking column 3 sorts by type: ta, tb, tc puts the rows in the order 13900000002,
            // 13900000003, 13900000001.
            form->LVUsersColumnClick(c.sortColumn);
        }
        bool modalWhileShown = false;
        bool buttonDisabledWhileShown = false;
        // Records, while the window is up, whether it is the active modal widget and whether the
        // command button is disabled.
        const bool opened = pressForumCommand([&] {
            modalWhileShown = QApplication::activeModalWidget() == forum.get();
            buttonDisabledWhileShown = !form->suiButton3->isEnabled();
        });
        EXPECT_EQ(form->PostHtml, c.expected);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(modalWhileShown, c.opens);
        EXPECT_EQ(buttonDisabledWhileShown, c.opens);
        // After the command returns, the button is enabled again and the window hidden, in the
        // empty case as well.
        EXPECT_TRUE(form->suiButton3->isEnabled());
        EXPECT_FALSE(forum->isVisible());
    }
    // No case raises a box, so an empty list is passed over without a message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(Forum, PostReachesTheForumAsTyped)
{
    struct Case {
        QString subject;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {QStringLiteral("Tarvel 结果"), {{"13800138000", fromUtf8("北京"), fromUtf8("北京"), fromUtf8("移动")}}},
        {QStringLiteral("it's \"quoted\" & <b>"), {{"13800138001", "p", "c", "t"}}},
        // Blanks are a subject; markup in the cells reaches the forum as the table's text.
        {QStringLiteral("   "), {{"13800138002", "A<B&C", "</TEXTAREA><b>", "&lt;"}}},
    };
    // Counts the posts so far; each case waits for the server to hold one more.
    size_t posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        form->LVUsers->items()->clear();
        for (const Row& r : c.rows) {
            addRow(r);
        }
        ASSERT_TRUE(pressForumCommand([&] {
            post(c.subject);
            ASSERT_TRUE(server.waitForPosts(posted + 1));
        }));
        ++posted;
        const auto posts = server.posts();
        ASSERT_EQ(posts.size(), posted);
        // The browser submits the page's form: exactly three fields, with RoomID 6, the subject as
        // its GBK bytes, and the table followed by CR LF, which ends the textarea's content line.
        EXPECT_EQ(posts.back().contentType, "application/x-www-form-urlencoded");
        auto fields = webtest::decodeForm(posts.back().body);
        EXPECT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields["RoomID"], "6");
        EXPECT_EQ(fields["Subject"], platform::gbk::fromUnicode(c.subject));
        EXPECT_EQ(fields["Body"], form->PostHtml + "\r\n");
        // LastPostedHtml now holds the posted table; the duplicate guard compares later tables
        // against it.
        EXPECT_EQ(form->LastPostedHtml, form->PostHtml);
        // The page file is built from the same subject and table, with the form posting to
        // /7788/postq.asp under the server's base.
        EXPECT_EQ(readAll(pagePath()),
                  forum::postPageBytes(forum::postPageLines(platform::gbk::fromUnicode(c.subject), form->PostHtml,
                                                            server.base() + "/7788/postq.asp")));
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(Forum, AScriptOrAFormulaInAnAnswerIsPostedAsTheTablesText)
{
    // A script tag, a spreadsheet formula and an img with onerror, one per cell.
    addRow({"13800138000", "<script>alert(1)</script>", "=cmd|' /C calc'!A0", "<img src=x onerror=\"alert(1)\">"});
    ASSERT_TRUE(pressForumCommand([&] {
        post(QStringLiteral("s"));
        ASSERT_TRUE(server.waitForPosts(1));
    }));
    // The formula keeps its text except that each ' becomes &#39;; the tags are written as
    // character references.
    const std::string table =
        kHead +
        "<tr bgcolor='#ffffff'><td>13800138000</td><td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"
        "<td>=cmd|&#39; /C calc&#39;!A0</td><td>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</td>"
        "</tr>" +
        kTail;
    EXPECT_EQ(form->PostHtml, table);
    ASSERT_EQ(server.posts().size(), 1u);
    EXPECT_EQ(webtest::decodeForm(server.posts()[0].body)["Body"], table + "\r\n");
    // The page's textarea escapes the table once more, so the browser hands the forum the
    // table itself.
    const std::string page = readAll(pagePath());
    // In the page, the table's references are escaped a second time, so &lt; appears as &amp;lt;
    // inside the textarea.
    EXPECT_NE(page.find("&lt;td&gt;&amp;lt;script&amp;gt;alert(1)&amp;lt;/script&amp;gt;&lt;/td&gt;"),
              std::string::npos)
        << page;
    // No raw script tag reaches the page file.
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_F(Forum, ClosingKeepsSubjectAndPage)
{
    addRow({"13800138000", "p", "c", "t"});
    ASSERT_TRUE(pressForumCommand([&] {
        post(QStringLiteral("first"));
        ASSERT_TRUE(server.waitForPosts(1));
        // Waits until the browser has gone from the submitted page to the forum's answer at
        // postq.asp.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browserPath() == QStringLiteral("/7788/postq.asp"); }, 10000));
    }));
    QString subject;
    QString path;
    // The second showing posts nothing; it only reads what the window kept from the first one.
    ASSERT_TRUE(pressForumCommand([&] {
        subject = forum->suiEdit1->text();
        path = browserPath();
    }));
    EXPECT_EQ(subject, QStringLiteral("first"));
    EXPECT_EQ(path, QStringLiteral("/7788/postq.asp"));
}

// Esc closes the window as its close button does, wherever the keyboard is: the forum command
// returns, and the window keeps its subject and its page for the next showing.
TEST_F(Forum, EscClosesTheWindowKeepingSubjectAndPage)
{
    addRow({"13800138000", "p", "c", "t"});
    ASSERT_TRUE(pressForumCommand([&] {
        post(QStringLiteral("first"));
        ASSERT_TRUE(server.waitForPosts(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return browserPath() == QStringLiteral("/7788/postq.asp"); }, 10000));
    }));
    QWidget* browserSurface = nullptr;
    // Focuses the engine view's focus proxy, or the Browser widget when there is no view or proxy
    // yet; browserSurface records the proxy so the end of the test can tell that it was really
    // used.
    const auto focusBrowser = [&]() -> QWidget* {
        const QWidget* view = forum->CppWebBrowser1->view();
        browserSurface = view != nullptr ? view->focusProxy() : nullptr;
        return browserSurface != nullptr ? browserSurface : forum->CppWebBrowser1;
    };
    const struct {
        const char* where;
        std::function<QWidget*()> focus;
    } places[] = {
        {"the subject field", [&]() -> QWidget* { return forum->suiEdit1; }},
        {"the post button", [&]() -> QWidget* { return forum->suiButton4; }},
        {"the forum's page", focusBrowser},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        bool hiddenByEsc = false;
        ASSERT_TRUE(pressForumCommand([&] {
            // The window must be active before focus and the key can reach its widgets.
            ASSERT_TRUE(QTest::qWaitForWindowActive(forum.get()));
            QWidget* target = place.focus();
            target->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(target, Qt::Key_Escape);
            // Read inside the showing, before pressForumCommand closes the window by itself.
            hiddenByEsc = !forum->isVisible();
        }));
        EXPECT_TRUE(hiddenByEsc);
        EXPECT_EQ(forum->suiEdit1->text(), QStringLiteral("first"));
        EXPECT_EQ(browserPath(), QStringLiteral("/7788/postq.asp"));
    }
    EXPECT_NE(browserSurface, nullptr);
    // Esc never posts: only the first post reached the server.
    EXPECT_EQ(server.posts().size(), 1u);
}

// Enter and Return press the post button when it has the keyboard, and only then.
TEST_F(Forum, EnterPressesThePostButton)
{
    addRow({"13800138000", "p", "c", "t"});
    ASSERT_TRUE(pressForumCommand([&] {
        forum->suiEdit1->setFocus(Qt::OtherFocusReason);
        // The subject is still empty here, so pressing the button would raise the empty-subject
        // box; no box means Return in the field did not press it.
        QTest::keyClick(forum->suiEdit1, Qt::Key_Return);
        EXPECT_TRUE(messages().empty());
        forum->suiButton4->setFocus(Qt::TabFocusReason);
        // With the button focused, Return presses it, and the empty subject is refused.
        QTest::keyClick(forum->suiButton4, Qt::Key_Return);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, kEmptySubject);
        forum->suiEdit1->setText(QStringLiteral("by key"));
        // Keypad Enter presses the button too, and with a subject set the post goes out.
        QTest::keyClick(forum->suiButton4, Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(server.waitForPosts(1));
    }));
    EXPECT_EQ(webtest::decodeForm(server.posts()[0].body)["Subject"], "by key");
}

TEST_F(Forum, RowsAddedWhileShownAreNotPosted)
{
    addRow({"13800138000", "p", "c", "t"});
    std::string rendered;
    ASSERT_TRUE(pressForumCommand([&] {
        // The table rendered when the window was shown; the row added next must not reach the
        // post.
        rendered = form->PostHtml;
        addRow({"13800138001", "p", "c", "t"});
        post(QStringLiteral("s"));
        ASSERT_TRUE(server.waitForPosts(1));
    }));
    // The list holds both rows, but PostHtml and the posted body are still the one-row table.
    EXPECT_EQ(form->LVUsers->items()->count(), 2);
    EXPECT_EQ(form->PostHtml, rendered);
    ASSERT_EQ(server.posts().size(), 1u);
    EXPECT_EQ(webtest::decodeForm(server.posts()[0].body)["Body"], rendered + "\r\n");
}

TEST_F(Forum, SameTableIsRefusedUntilTheListChanges)
{
    addRow({"13800138000", "p", "c", "t"});
    ASSERT_TRUE(pressForumCommand([&] {
        post(QStringLiteral("first"));
        ASSERT_TRUE(server.waitForPosts(1));
        // The page file is removed so that the check after the showing proves the refused press
        // wrote no new page.
        QFile::remove(pagePath());
        // A second press in the same showing, with a new subject.
        post(QStringLiteral("second"));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].kind, RecordedBox::Kind::Message);
        EXPECT_EQ(messages()[0].text, kDuplicate);
        // After the refusal the browser opens the forum's /7788 page instead, exactly once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests("GET", "/7788").size() == 1; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return browserPath() == QStringLiteral("/7788"); }, 10000));
    }));
    EXPECT_FALSE(QFile::exists(pagePath()));
    EXPECT_EQ(server.posts().size(), 1u);
    // LastPostedHtml still holds the first table, which the next showing renders again.
    EXPECT_EQ(form->LastPostedHtml, form->PostHtml);

    // The unchanged list renders the same table: refused again.
    ASSERT_TRUE(pressForumCommand([&] { post(QStringLiteral("third")); }));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text, kDuplicate);

    // A changed list gives a new table, which is posted.
    addRow({"13800138001", "p", "c", "t"});
    ASSERT_TRUE(pressForumCommand([&] {
        post(QStringLiteral("third"));
        ASSERT_TRUE(server.waitForPosts(2));
    }));
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(webtest::decodeForm(server.posts()[1].body)["Body"], form->PostHtml + "\r\n");
}

TEST_F(Forum, EmptySubjectIsRefused)
{
    addRow({"13800138000", "p", "c", "t"});
    // An empty subject stops the post before anything else happens: no page file, nothing recorded
    // as posted, no navigation, and not a single request to the server.
    ASSERT_TRUE(pressForumCommand([&] { post(QString()); }));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, RecordedBox::Kind::Message);
    EXPECT_EQ(messages()[0].text, kEmptySubject);
    EXPECT_FALSE(QFile::exists(pagePath()));
    EXPECT_TRUE(form->LastPostedHtml.empty());
    EXPECT_TRUE(forum->CppWebBrowser1->url().isEmpty());
    EXPECT_TRUE(server.server().requests().empty());
}

TEST_F(Forum, OldPageFileIsReplaced)
{
    addRow({"13800138000", "p", "c", "t"});
    {
        QFile old(pagePath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // An older page of 100000 bytes; afterwards the file must equal the new page exactly, with
        // no tail of the old one left.
        old.write(QByteArray(100000, 'x'));
    }
    ASSERT_TRUE(pressForumCommand([&] {
        post(QStringLiteral("s"));
        ASSERT_TRUE(server.waitForPosts(1));
    }));
    EXPECT_EQ(readAll(pagePath()),
              forum::postPageBytes(forum::postPageLines("s", form->PostHtml, server.base() + "/7788/postq.asp")));
}

TEST_F(Forum, UnwritablePageFileIsReported)
{
    addRow({"13800138000", "p", "c", "t"});
    // A folder at the page's path makes the save fail.
    ASSERT_TRUE(QDir().mkpath(pagePath()));
    ASSERT_TRUE(pressForumCommand([&] { post(QStringLiteral("s")); }));
    ASSERT_EQ(messages().size(), 1u);
    // The failure is shown as an exception box naming temp.htm, and neither the record of the last
    // post nor the browser changes.
    EXPECT_EQ(messages()[0].kind, RecordedBox::Kind::Exception);
    EXPECT_NE(messages()[0].text.find("temp.htm"), std::string::npos);
    EXPECT_TRUE(form->LastPostedHtml.empty());
    EXPECT_TRUE(forum->CppWebBrowser1->url().isEmpty());
}

TEST_F(Forum, WindowAsDesigned)
{
    EXPECT_FALSE(forum->isVisible());
    EXPECT_EQ(forum->windowTitle(), QStringLiteral("bbs"));
    EXPECT_EQ(forum->suiForm1->caption(), "bbs");
    EXPECT_EQ(forum->geometry(), QRect(320, 98, 481, 476));
    EXPECT_TRUE(forum->windowFlags().testFlag(Qt::FramelessWindowHint));
    forum->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forum.get()));
    EXPECT_EQ(forum->suiImagePanel1->geometry(), QRect(0, 20, 481, 41));
    EXPECT_EQ(forum->Label1->pos(), QPoint(16, 19));
    EXPECT_EQ(forum->Label1->text(), QStringLiteral("主题:"));
    EXPECT_EQ(forum->suiEdit1->geometry(), QRect(64, 13, 281, 19));
    EXPECT_TRUE(forum->suiEdit1->text().isEmpty());
    EXPECT_EQ(forum->suiButton4->geometry(), QRect(375, 9, 74, 25));
    EXPECT_EQ(forum->suiButton4->text(), QStringLiteral("发表到论坛"));
    EXPECT_EQ(forum->CppWebBrowser1->geometry(), QRect(0, 61, 481, 415));
    EXPECT_FALSE(forum->CppWebBrowser1->silent());
    // The engine's view is made once the window has been drawn, and fills the browser.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forum->CppWebBrowser1->view() != nullptr; }, 20000));
    EXPECT_EQ(forum->CppWebBrowser1->view()->geometry(), QRect(0, 0, 481, 415));
    // Local content may reach remote URLs; the page file is local and its form targets the forum's
    // http address.
    EXPECT_TRUE(qobject_cast<QWebEnginePage*>(forum->CppWebBrowser1->page())
                    ->settings()
                    ->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    EXPECT_TRUE(forum->CppWebBrowser1->url().isEmpty());
    forum->close();
    EXPECT_FALSE(forum->isVisible());
}

TEST_F(Forum, ClicksOnTheWindowsControlsKeepTheSubject)
{
    forum->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forum.get()));
    struct Case {
        const char* name;
        QWidget* target;
        QPoint at;
        bool empties;
    };
    // None of these clicks empties the subject; the title bar point (200, 10) is in suiForm1's
    // coordinates.
    const Case cases[] = {
        {"the label", forum->Label1, forum->Label1->rect().center(), false},
        {"the title bar", forum->suiForm1, QPoint(200, 10), false},
        {"the subject field", forum->suiEdit1, QPoint(5, 5), false},
        // The strip is a control too, also where the frame shows through it.
        {"the strip between the controls", forum->suiImagePanel1, QPoint(460, 20), false},
        {"the strip left of the label", forum->suiImagePanel1, QPoint(10, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forum->suiEdit1->setText(QStringLiteral("subject"));
        QTest::mouseClick(c.target, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(forum->suiEdit1->text().isEmpty(), c.empties);
    }
    // The handler stays, for a surface the window may have again.
    forum->FormClick();
    EXPECT_TRUE(forum->suiEdit1->text().isEmpty());
    forum->close();
}
