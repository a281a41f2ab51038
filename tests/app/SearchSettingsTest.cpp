// The user's settings of the web lookup on the real window: the search address read at each
// 开始 and refused with a message when it is no web address (its control characters escaped),
// an address holding a comma, a settings file that cannot be read (the web off for the run,
// with a box), the 联网查询 switch kept in the file, and the 关于 box naming the version, the
// table and the data's origin.
#include "support/LoopbackServer.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"
#include "support/SearchPages.h"

#include "app/AboutBox.h"
#include "app/TFMain.h"
#include "core/web/SearchSettings.h"
#include "core/web/WebLookup.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/SkinForm.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;

using testsupport::searchPage;

namespace {

// Each test gets its own program folder with a two-range TMobile table, a hidden window and a
// loopback server that the lookup's search address points at. Tests tell which address was asked
// by counting each server's requests.
class SearchSettings : public testsupport::MainWindowFixture {
protected:
    // Both calls run in the constructor, so they are in effect before any SetUp runs.
    SearchSettings()
    {
        useOwnProgramFolder();
        keepWindowHidden();
    }

    void SetUp() override
    {
        // Removing the file first means a test has settings only if it writes them; TearDown
        // removes the file again so the next test starts the same way.
        QFile::remove(core::searchSettingsFile());
        // The ranges 1380000–1389999 and 1500000–1500009 give 10,000 + 10 = 10,010 prefixes in 2
        // records, the counts the About test expects. The 139 numbers the tests look up fall in
        // neither range, so only the web can answer them.
        makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                     "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');"
                     "insert into TMobile values(1500000, 1500009, '云南省', '昭通市', '中国移动');");
        // The table is written before the base SetUp and Memo1 is emptied after it, so each lookUp
        // sees only the number it puts in.
        MainWindowFixture::SetUp();
        form->Memo1->clearLines();
        // Every answer from the default server names 江苏-中国电信, so a row or request count from it
        // shows that the default address was used.
        m_default.get("/web", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
        });
        m_default.start();
        // The number's prefix is appended to this address, so it must end in the query parameter's
        // "=".
        core::webLookupSettings().searchUrl = m_default.base() + "/web?query=";
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        QFile::remove(core::searchSettingsFile());
    }

    // The bytes are written as given, with no encoding or line-end changes; a failed ASSERT leaves
    // only this helper, not the calling test.
    static void writeSettings(const QByteArray& text)
    {
        const QString file = core::searchSettingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    // One number per run. processEvents after the workers finish lets the window handle what the
    // lookup queued before lastRow reads the list.
    void lookUp(const std::string& number)
    {
        form->Memo1->setLines(number + "\n");
        form->suiButton1Click();
        ASSERT_TRUE(workersDone(20000));
        QCoreApplication::processEvents();
    }

    // The texts are returned as the list stores them, so tests compare against fromUtf8 strings.
    std::vector<std::string> lastRow() const
    {
        const int last = list().count() - 1;
        std::vector<std::string> row{list().caption(last)};
        row.insert(row.end(), list().item(last).subItems.begin(), list().item(last).subItems.end());
        return row;
    }

    LoopbackServer m_default;
};

} // namespace

TEST_F(SearchSettings, TheSearchAddressComesFromTheSettingsAtEachStart)
{
    LoopbackServer chosen;
    chosen.get("/find", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("浙江-中国联通")), "text/html");
    });
    chosen.start();
    writeSettings("[web]\nsearchUrl=" + QByteArray::fromStdString(chosen.base()) + "/find?q=\n");
    lookUp("13900010001");
    ASSERT_EQ(chosen.requests().size(), 1u);
    // The query carries the seven-digit prefix padded with zeros: 13900010001 gives 1390001, sent
    // as 13900010000.
    EXPECT_EQ(chosen.requests()[0].query, "q=13900010000");
    EXPECT_TRUE(m_default.requests().empty());
    // The search page gives province and type only, so the city is a single blank.
    EXPECT_EQ(lastRow(), (std::vector<std::string>{"13900010001", fromUtf8("浙江"), " ", fromUtf8("中国联通")}));

    // Changed while the window is open: the next 开始 follows it.
    QFile::remove(core::searchSettingsFile());
    // With the file gone, this 开始 falls back to the default address and shows no box.
    lookUp("13900020001");
    EXPECT_EQ(m_default.requests().size(), 1u);
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(SearchSettings, AnAddressThatIsNoWebAddressIsRefusedWithAMessageAndTheDefaultAsked)
{
    // None of the four is an http or https address with a host, so each must be refused.
    for (const char* value : {"file:///etc/passwd?", "ftp://example.test/web?query=", "not an address", "https://"}) {
        SCOPED_TRACE(value);
        testsupport::dialogs().boxes.clear();
        writeSettings(QByteArray("[web]\nsearchUrl=") + value + "\n");
        const std::size_t before = m_default.requests().size();
        // A different number for each pass: with before at 0 it is 13910000001, and with before at
        // 1 it is 13910010001.
        lookUp("139" + std::to_string(1000 + static_cast<int>(before)) + "0001");
        ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
        const std::string text = testsupport::dialogs().boxes[0].text;
        EXPECT_NE(text.find(fromUtf8("不是 http 或 https 地址")), std::string::npos);
        EXPECT_NE(text.find(value), std::string::npos);
        // After the refusal exactly one request goes to the default address.
        EXPECT_EQ(m_default.requests().size(), before + 1);
    }
}

TEST_F(SearchSettings, TheWebSwitchOffGivesEmptyRowsWithoutARequestAndIsKept)
{
    QAction* web = form->webAction;
    const QList<QAction*> entries = form->suiForm1->systemMenu()->actions();
    // The program's commands stand above the window's own entries, in their order.
    ASSERT_GE(entries.size(), 5);
    EXPECT_EQ(entries[0], form->openAction);
    EXPECT_EQ(entries[1], form->stopAction);
    EXPECT_EQ(entries[2], form->statsAction);
    EXPECT_EQ(entries[3], web);
    EXPECT_EQ(entries[4], form->aboutAction);
    EXPECT_EQ(web->text(), QStringLiteral("联网查询"));
    EXPECT_TRUE(web->isCheckable());
    EXPECT_TRUE(web->isChecked());

    // Triggering the action flips the check and writes the new state, which readSearchSettings
    // then reads back as off.
    web->trigger();
    EXPECT_FALSE(web->isChecked());
    EXPECT_FALSE(core::readSearchSettings().enabled);
    lookUp("13900010001");
    EXPECT_TRUE(m_default.requests().empty());
    EXPECT_EQ(lastRow(), (std::vector<std::string>{"13900010001", "", "", ""}));
    // PendingCount is 0 because nothing waits for a web answer.
    EXPECT_EQ(form->PendingCount, 0);
    // Nothing was stored: switched on again, the prefix is asked.
    web->trigger();
    EXPECT_TRUE(core::readSearchSettings().enabled);
    lookUp("13900010002");
    EXPECT_EQ(m_default.requests().size(), 1u);

    // A window opened later starts as the file says.
    web->trigger();
    // FMain is pointed at the new window so nothing reaches the destroyed one through it. The new
    // window reads the switch from the file the trigger above wrote.
    form.reset();
    form = std::make_unique<TFMain>();
    FMain = form.get();
    EXPECT_FALSE(form->webAction->isChecked());
}

TEST_F(SearchSettings, TheAboutBoxNamesTheVersionTheTableAndTheDataOrigin)
{
    form->aboutAction->trigger();
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    const std::string text = testsupport::dialogs().boxes[0].text;
    // The box text is GBK bytes, so the expected path is converted the same way before searching.
    const std::string path = platform::gbk::fromUnicode(programFolder() + QStringLiteral("myid.mdb"));
    for (const std::string& piece :
         {std::string("Tarvel " TARVEL_TEST_VERSION), fromUtf8("号码表: ") + path, fromUtf8("10,010 个号段, 2 条记录"),
          fromUtf8("python3-phonenumbers "), fromUtf8("Apache License 2.0")}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " not in " << platform::gbk::toUtf8(text);
    }

    // A table that cannot be read says so instead of counting.
    QFile::remove(programFolder() + QStringLiteral("myid.mdb"));
    QFile broken(programFolder() + QStringLiteral("myid.mdb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database, not at all, not even close to one");
    broken.close();
    const std::string unreadable = app::aboutText(programFolder() + QStringLiteral("myid.mdb"));
    EXPECT_NE(unreadable.find(fromUtf8("无法读取")), std::string::npos);
}

TEST_F(SearchSettings, ASettingsFileThatCannotBeReadKeepsTheWebOffForTheRunWithABox)
{
    const QString file = core::searchSettingsFile();
    const std::string name = QFile::encodeName(file).toStdString();
    const QString elsewhere = tempFolder() + QStringLiteral("elsewhere");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const auto write = [&](const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    // Each case leaves the settings path as something that cannot be read as a settings file: not
    // a regular file, unreadable, too large, or not parseable.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(file)); }},
        {"a link to a folder",
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.c_str()), 0); }},
        {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/zero", name.c_str()), 0); }},
        {"a link that leads nowhere", [&] { ASSERT_EQ(::symlink("/nonexistent/tarvel.conf", name.c_str()), 0); }},
        {"a file no one may read",
         [&] {
             write("[web]\nenabled=true\n");
             ::chmod(name.c_str(), 0);
         }},
        {"3 GB, sparse",
         [&] {
             write("[web]\nenabled=true\n");
             // 3 << 30 is 3,221,225,472 bytes; truncate extends the file without writing the
             // bytes.
             ASSERT_EQ(::truncate(name.c_str(), off_t{3} << 30), 0);
         }},
        {"a line that is no setting", [&] { write("[web]\nsearchUrl: https://example.test/\n"); }},
        {"a group never closed", [&] { write("[web\nenabled=true\n"); }},
        {"not UTF-8", [&] { write("[web]\nsearchUrl=https://example.test/\xff\xfe?q=\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both calls are needed because QFile::remove deletes files and links but not the folder
        // an earlier case may have left.
        QFile::remove(file);
        QDir(file).removeRecursively();
        c.make();
        // lstat looks at the entry itself, not at a link's target, so a link replaced by a file
        // would show up in the compare below.
        struct stat before {};
        ASSERT_EQ(::lstat(name.c_str(), &before), 0);
        // A user who can read mode-0 files makes this case meaningless, so it is skipped rather
        // than failed.
        if (std::string_view(c.what) == "a file no one may read" && ::access(name.c_str(), R_OK) == 0) {
            std::printf("[  SKIPPED ] %s: this user reads every file\n", c.what);
            continue;
        }
        testsupport::dialogs().boxes.clear();
        lookUp("13900010001");

        // Not asked: the row has empty texts.
        EXPECT_TRUE(m_default.requests().empty());
        EXPECT_EQ(lastRow(), (std::vector<std::string>{"13900010001", "", "", ""}));
        EXPECT_FALSE(form->webAction->isChecked());
        ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
        const std::string text = testsupport::dialogs().boxes[0].text;
        EXPECT_NE(text.find(platform::gbk::fromUnicode(file)), std::string::npos) << platform::gbk::toUtf8(text);
        EXPECT_NE(text.find(fromUtf8("无法读取")), std::string::npos) << platform::gbk::toUtf8(text);
        EXPECT_NE(text.find(fromUtf8("本次查询不联网")), std::string::npos) << platform::gbk::toUtf8(text);
        // The file is as it was: the switch turned off for the run is not written over it.
        struct stat after {};
        ASSERT_EQ(::lstat(name.c_str(), &after), 0);
        // Same inode, size and mode: the file was neither rewritten nor replaced by a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    QFile::remove(file);
    QDir(file).removeRecursively();

    // Readable again: the web is asked as the file says.
    writeSettings("[web]\nenabled=true\n");
    testsupport::dialogs().boxes.clear();
    lookUp("13900010002");
    EXPECT_TRUE(form->webAction->isChecked());
    EXPECT_EQ(m_default.requests().size(), 1u);
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(SearchSettings, AnAddressWithACommaIsTheOneAddressItIsAndTheSwitchChangesOnlyItsLine)
{
    LoopbackServer chosen;
    chosen.get("/find", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("浙江-中国联通")), "text/html");
    });
    chosen.start();
    const auto settings = [&](const char* enabled) -> QByteArray {
        // A BOM, a comment line, CRLF line ends, spaces around "=" and a second group with commas
        // check that only the address line is read as the address.
        return "\xEF\xBB\xBF# written by hand\r\n[web]\r\nsearchUrl = " + QByteArray::fromStdString(chosen.base()) +
               "/find?tag=a,b&q=\r\nenabled=" + enabled + "\r\n\r\n[other]\r\nlist=1,2, 3\r\n";
    };
    writeSettings(settings("true"));
    lookUp("13900010001");
    ASSERT_EQ(chosen.requests().size(), 1u);
    // The comma stays in the address; the prefix 13900010000 follows "q=".
    EXPECT_EQ(chosen.requests()[0].query, "tag=a,b&q=13900010000");
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());

    // 联网查询 rewrites its own line, every other byte stays.
    const auto read = [] {
        QFile in(core::searchSettingsFile());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    form->webAction->trigger();
    // Only the enabled line changes, and it loses its "\r": "enabled=true\r\n" becomes
    // "enabled=false\n", while every other line keeps CRLF.
    EXPECT_EQ(read(), QByteArray(settings("true")).replace("enabled=true\r", "enabled=false"));
    EXPECT_FALSE(core::readSearchSettings().enabled);
    EXPECT_EQ(core::readSearchSettings().searchUrl, chosen.base() + "/find?tag=a,b&q=");
}

TEST_F(SearchSettings, ARefusedAddressIsShownWithItsControlCharactersEscaped)
{
    // ESC, BEL and DEL sit in the address, so a shown raw address could carry terminal control
    // bytes.
    writeSettings("[web]\nsearchUrl=\x1b[31mhttps://evil.test/\x07\x7f?q=\n");
    lookUp("13900010001");
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    const std::string text = testsupport::dialogs().boxes[0].text;
    EXPECT_NE(text.find("\\x1b[31mhttps://evil.test/\\x07\\x7f?q="), std::string::npos) << text;
    for (const char control : {'\x1b', '\x07', '\x7f'}) {
        EXPECT_EQ(text.find(control), std::string::npos);
    }
    // After the refusal the default address is asked once, as for any refused address.
    EXPECT_EQ(m_default.requests().size(), 1u);
}
