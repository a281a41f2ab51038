// tarvel-lookup --web against hostile pages (backtracking heads, a gzip bomb, endless and slow
// streams): each run ends, no page file grows past the limit, and none is left behind. Answers
// the table must not take (control bytes, texts too long) are neither stored nor written.
#include "WebRunFixture.h"

#include "platform/text/Gbk.h"
#include "support/HostileAnswers.h"
#include "support/HostilePages.h"
#include "support/LoopbackServer.h"
#include "tools/ExitStatus.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace tarvel;
using namespace tarvel::testsupport;
using platform::gbk::fromUtf8;

namespace {

// kLimit is passed as --page-limit, and no page file may grow past it. kChunk is the size of each
// streamed piece.
constexpr std::size_t kLimit = 64 * 1024;
constexpr std::size_t kChunk = 16 * 1024;

std::string answerPart(const std::string& location)
{
    // The answer markup, in GBK, is joined with the given location. The cases expecting
    // answeredRow rely on it to be parsed as province "江苏" and type "中国电信".
    return fromUtf8("来自") + "ab<b>:1" + location + "</nobr>" + fromUtf8("号码归属地");
}

// The largest file in folder now.
long long largestFile(const std::string& folder)
{
    // lstat does not follow links, and only regular files are counted. A folder that cannot be
    // opened gives 0.
    long long largest = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info {};
            if (::lstat((folder + '/' + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                largest = std::max<long long>(largest, info.st_size);
            }
        }
        ::closedir(dir);
    }
    return largest;
}

// A page sent in pieces by next(offset, piece); nothing more once it returns false. Between
// pieces the page folder is looked at.
using Pieces = std::function<bool(std::size_t offset, std::string& piece)>;

// Serves /web from a loopback server and picks the response by the query parameter. A test
// registers a Case per key with add() before calling lookUp().
class HostilePages : public WebRunFixture {
protected:
    void SetUp() override
    {
        WebRunFixture::SetUp();
        m_server.get("/web", [this](const httplib::Request& req, httplib::Response& res) {
            const Case& c = m_cases.at(req.get_param_value("query"));
            for (const auto& [name, value] : c.headers) {
                res.set_header(name, value);
            }
            // A page without pieces goes out whole, with its length known. A page with pieces is
            // sent chunked, so the tool cannot tell its size in advance.
            if (!c.pieces) {
                res.set_content(c.body, c.contentType);
                return;
            }
            // c refers into m_cases. std::map keeps element references valid across later
            // insertions, so the provider may go on using c after the handler returns.
            res.set_chunked_content_provider(c.contentType, [this, &c](std::size_t offset, httplib::DataSink& sink) {
                // The folder is sampled before each piece, so the largest page file is seen while
                // the tool is still downloading, not only after it has removed the file.
                watchPageFolder();
                std::string piece;
                // Once pieces returns false, done() ends the chunked body. A failed write returns
                // false and stops the provider, for example once the tool has closed the
                // connection.
                if (!c.pieces(offset, piece)) {
                    sink.done();
                    return true;
                }
                return sink.write(piece.data(), piece.size());
            });
        });
        m_server.start();
    }

public:
    struct Case {
        std::string body;
        std::string contentType = "text/html";
        std::vector<std::pair<std::string, std::string>> headers;
        Pieces pieces;
    };

protected:
    void add(const std::string& key, Case c) { m_cases.emplace(key, std::move(c)); }

    // The key is the only input line. The query is appended to the search URL, and the run gets
    // the page limit and a 2000 fetch timeout.
    ToolRun lookUp(const std::string& key)
    {
        return runWeb(QByteArray::fromStdString(key + "\n"), m_server.base() + "/web?query=",
                      {QStringLiteral("--web"), QStringLiteral("--utf8"), QStringLiteral("--page-limit"),
                       QString::number(kLimit), QStringLiteral("--fetch-timeout"), QStringLiteral("2000")});
    }

    long long largestPageSeen() const { return m_largest; }
    std::string searchUrl() const { return m_server.base() + "/web?query="; }

private:
    void watchPageFolder()
    {
        // An atomic maximum. When compare_exchange_weak fails it reloads seen, so the loop ends
        // either when the store succeeds or when a larger value is already there.
        const long long now = largestFile(QFile::encodeName(pageFolder()).toStdString());
        long long seen = m_largest;
        while (now > seen && !m_largest.compare_exchange_weak(seen, now)) {
        }
    }

    LoopbackServer m_server;
    std::map<std::string, Case> m_cases;
    // Atomic because server threads write it while the test thread reads it.
    std::atomic<long long> m_largest{0};
};

using Case = HostilePages::Case;

// A page sent whole, as text/html.
Case whole(std::string body)
{
    Case c;
    c.body = std::move(body);
    return c;
}

// A page streamed piece by piece, as text/html unless changed.
Case streamed(Pieces pieces)
{
    Case c;
    c.pieces = std::move(pieces);
    return c;
}

// Pieces of a fixed text, kChunk at a time.
Pieces piecesOf(std::shared_ptr<const std::string> text)
{
    // offset counts the bytes already sent, so each call returns the next kChunk. For a 40 KiB
    // text, offsets 0, 16 Ki and 32 Ki give 16, 16 and 8 KiB, and offset 40 Ki returns false. The
    // shared_ptr keeps the text alive in every copy of the function.
    return [text](std::size_t offset, std::string& piece) {
        if (offset >= text->size()) {
            return false;
        }
        piece = text->substr(offset, kChunk);
        return true;
    };
}

// 64 MiB of zeros, about 64 KB on the wire, said to be gzip: a thousand times the limit.
Case gzipBomb()
{
    // 64 << 20 is 67,108,864 bytes, which is 1,024 times kLimit's 65,536.
    Case c = streamed(piecesOf(std::make_shared<const std::string>(gzipOfZeros(std::size_t{64} << 20))));
    c.contentType = "application/octet-stream";
    c.headers = {{"Content-Encoding", "gzip"}};
    return c;
}

} // namespace

TEST_F(HostilePages, EachRunEndsAndNoPageFileGrowsPastTheLimit)
{
    const std::string location = fromUtf8("江苏-中国电信");
    const std::string answeredRow = ",\"江苏\",\" \",\"中国电信\"\r\n";
    const std::string missRow = ",\"\",\"\",\"\"\r\n";
    const struct {
        const char* what;
        Case page;
        int status;
        std::string row;
    } cases[] = {
        {"backtracking head, then the answer", whole(backtrackingHead(16384, 64) + answerPart(location)),
         tools::kExitOk, answeredRow},
        {"backtracking head, one blank per tag", whole(backtrackingHead(16384, 1) + answerPart(location)),
         tools::kExitOk, answeredRow},
        {"backtracking head, then a UTF-8 declaration",
         whole(backtrackingHead(12000, 16) + "<meta charset=utf-8>" + "来自ab<b>:1江苏-中国电信</nobr>号码归属地"),
         tools::kExitOk, answeredRow},
        {"backtracking head without an answer", whole(backtrackingHead(16384, 8)), tools::kExitOk, missRow},
        {"gzip bomb", gzipBomb(), tools::kExitWeb, missRow},
        {"endless stream", streamed([&](std::size_t offset, std::string& piece) {
             // The first piece carries a full answer, then 'x' follows without end, since this
             // never returns false. Only the tool's limits end the run, and the answer is expected
             // to be dropped.
             piece = offset == 0 ? answerPart(location) : std::string(kChunk, 'x');
             return true;
         }),
         tools::kExitWeb, missRow},
        {"slow stream", streamed([](std::size_t offset, std::string& piece) {
             // offset counts one byte per piece, so 400 pieces, each 50 ms apart, go out before
             // the 401st call returns false.
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             piece = "x";
             return offset < 400; // 20 s at most, long past the fetch's time limit
         }),
         tools::kExitWeb, missRow},
        {"an answer at the start of a page far past the limit",
         streamed(piecesOf(
             std::make_shared<const std::string>(answerPart(location) + std::string(std::size_t{4} << 20, ' ')))),
         tools::kExitWeb, missRow},
    };
    // Each case's key is 10,000 above the last, so its seven-digit prefix differs (13900000000
    // gives 1390000, 13900010000 gives 1390001). No case can reuse an answer stored by an earlier
    // one.
    long long key = 13900000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = std::to_string(key);
        key += 10000;
        add(number, c.page);
        const ToolRun result = lookUp(number);
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(result.status, c.status) << result.err.toStdString();
        EXPECT_EQ(result.out.toStdString(), "手机,省,市,类型\r\n\"" + number + "\"" + c.row);
        // m_largest is never reset, so this bounds the largest page file seen over every case run
        // so far.
        EXPECT_LE(largestPageSeen(), static_cast<long long>(kLimit));
        // Checked after every run, whether it ended with kExitOk or kExitWeb.
        EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
    }
}

namespace {

// Whether bytes hold a control byte other than the CR LF that ends each line, or (UTF-8) a C1
// control character.
bool holdsControls(const QByteArray& bytes, bool utf8)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // CR is allowed only directly before LF. A lone CR, or an LF without a CR before it,
        // counts as a control byte.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
            continue;
        }
        // In UTF-8, 0xC2 followed by 0x80 to 0x9F encodes U+0080 to U+009F, the C1 controls. In
        // GBK, 0xC2 is a lead byte, so this check is made only for UTF-8.
        if (c < 0x20 || c == 0x7F ||
            (utf8 && c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST_F(HostilePages, AnswersTheTableMustNotTakeAreNotStoredAndNoControlByteIsWritten)
{
    // Case i answers the prefix 139iiii; one run asks them all.
    const std::vector<AnswerCase> cases = answerCases();
    QByteArray input;
    std::string expected = "手机,省,市,类型\r\n";
    std::size_t refused = 0;
    // Each page is registered under the key's first seven digits followed by 0000, the query this
    // test expects the tool to send for that key.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string key = answerCaseKey(i);
        Case page = whole(cases[i].page);
        page.contentType = cases[i].contentType;
        add(key.substr(0, 7) + "0000", page);
        input += QByteArray::fromStdString(key + "\n");
        expected += "\"" + key + "\",";
        if (cases[i].answer) {
            // An accepted answer is written with " " as the city and converted to UTF-8, because
            // this run uses --utf8.
            expected += "\"" + platform::gbk::toUtf8(cases[i].answer->first) + "\",\" \",\"" +
                        platform::gbk::toUtf8(cases[i].answer->second) + "\"\r\n";
        } else {
            expected += "\"\",\"\",\"\"\r\n";
            // refused is counted so the summary on stderr can be checked for that number of
            // lookups without a web answer.
            ++refused;
        }
    }

    const ToolRun first = runWeb(input, searchUrl(), {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(first.status, tools::kExitOk) << first.err.toStdString();
    EXPECT_EQ(first.out.toStdString(), expected);
    EXPECT_FALSE(holdsControls(first.out, true));
    EXPECT_TRUE(first.err.contains(QByteArray::fromStdString(std::to_string(refused) + " without a web answer")))
        << first.err.toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Prefix 1390000 + i is the prefix case i answers.
        const std::vector<std::string> records = stored(1390000 + static_cast<int>(i));
        if (cases[i].answer) {
            EXPECT_EQ(records, std::vector<std::string>{platform::gbk::toUtf8(cases[i].answer->first) + "| |" +
                                                        platform::gbk::toUtf8(cases[i].answer->second)});
        } else {
            // gtest evaluates the streamed message only when the check fails, so front() is
            // reached only when records is not empty.
            EXPECT_TRUE(records.empty()) << records.front();
        }
    }
    EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();

    // Again, in GBK: the stored answers come from the table, the others from the pages again.
    const ToolRun again = runWeb(input, searchUrl());
    EXPECT_EQ(again.status, tools::kExitOk) << again.err.toStdString();
    // The expected text is converted to GBK and compared byte for byte.
    EXPECT_EQ(again.out.toStdString(), fromUtf8(expected));
    EXPECT_FALSE(holdsControls(again.out, false));
}
