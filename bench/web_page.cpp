// The web lookup's defences, measured: the charset scan over a 16 KB head, and fetches of large
// and gzip pages from a loopback server, whole or cut at the 4 MiB limit, with their memory.
#include "core/web/WebFetch.h"
#include "core/web/WebLookup.h"
#include "platform/text/Gbk.h"
#include "support/HostilePages.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace tarvel;

namespace {

constexpr std::size_t kHead = 16384;

// A search result page's head as sites write it: styles, scripts, a dozen meta tags, the
// charset declared last.
std::string ordinaryHead()
{
    std::string head = "<!DOCTYPE html><html lang=\"zh-CN\"><head><title>13800138000 - search</title>\n";
    for (int i = 0; i < 12; ++i) {
        head += "<meta name=\"m" + std::to_string(i) + "\" content=\"width=device-width, initial-scale=1\">\n";
    }
    while (head.size() < kHead - 200) {
        head += "<link rel=\"stylesheet\" href=\"/css/a.css\"><script>var c = {charset: 1};</script>\n";
    }
    head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    return head;
}

void BM_CharsetScan(benchmark::State& state, const std::string& head)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::declaresUtf8(head, "text/html"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::min(head.size(), kHead)));
}
BENCHMARK_CAPTURE(BM_CharsetScan, ordinary_head, ordinaryHead());
BENCHMARK_CAPTURE(BM_CharsetScan, meta_tags_one_blank, testsupport::backtrackingHead(kHead, 1));
BENCHMARK_CAPTURE(BM_CharsetScan, meta_tags_64_blanks, testsupport::backtrackingHead(kHead, 64));
BENCHMARK_CAPTURE(BM_CharsetScan, one_tag_then_blanks, "<meta charset=" + std::string(kHead, ' '));

long peakRssKiB();

// The pages the server gives, by key.
struct Page {
    std::string body;
    bool gzip = false;
};

class PageServer {
public:
    PageServer()
    {
        const std::string answer = platform::gbk::fromUtf8("来自ab<b>:1江苏-中国移动</nobr>号码归属地");
        const std::string atLimit = answer + std::string(core::webLookupSettings().pageLimitBytes - answer.size(), ' ');
        m_pages["13900010000"] = {atLimit, false};
        // Made in place: a temporary copy would raise the peak the fetches are measured against.
        std::string& large = m_pages["13900020000"].body;
        large.reserve(answer.size() + (std::size_t{64} << 20));
        large.append(answer).append(std::size_t{64} << 20, ' ');
        m_pages["13900030000"] = {testsupport::gzipOf(atLimit), true};
        m_pages["13900040000"] = {testsupport::gzipOfZeros(std::size_t{256} << 20), true};
        m_server.Get("/web", [this](const httplib::Request& req, httplib::Response& res) {
            const Page& page = m_pages.at(req.get_param_value("query"));
            if (page.gzip) {
                res.set_header("Content-Encoding", "gzip");
            }
            // Sent from the one copy, as the client takes it; not a text type, so the server
            // compresses nothing itself.
            res.set_content_provider(page.body.size(), "application/octet-stream",
                                     [&page](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(page.body.data() + offset,
                                                           std::min<std::size_t>(length, 1 << 16));
                                     });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        core::webLookupSettings().searchUrl = "http://127.0.0.1:" + std::to_string(m_port) + "/web?query=";
        m_peakBefore = peakRssKiB();
    }
    long peakBeforeFetches() const { return m_peakBefore; }

    ~PageServer()
    {
        m_server.stop();
        m_thread.join();
    }

private:
    httplib::Server m_server;
    std::map<std::string, Page> m_pages;
    std::thread m_thread;
    int m_port = 0;
    long m_peakBefore = 0;
};

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

PageServer& pageServer()
{
    static PageServer server;
    return server;
}

void BM_CappedFetch(benchmark::State& state, const char* key, bool fetched)
{
    pageServer();
    for (auto _ : state) {
        const core::PageFetch fetch = core::fetchPage(key);
        if (fetch.fetched() != fetched) {
            state.SkipWithError(("unexpected outcome: " + fetch.reason).c_str());
            break;
        }
        if (fetch.fetched()) {
            std::remove(fetch.pagePath.c_str());
        }
    }
    // The pages the server holds were made before the first fetch: what the peak grew by
    // since is the fetches' own (and the server's buffers).
    state.counters["peak_rss_growth_MiB"] =
        static_cast<double>(peakRssKiB() - pageServer().peakBeforeFetches()) / 1024.0;
}
BENCHMARK_CAPTURE(BM_CappedFetch, page_of_4MiB, "13900010000", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CappedFetch, gzip_page_of_4MiB, "13900030000", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CappedFetch, page_of_64MiB_cut, "13900020000", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CappedFetch, gzip_of_256MiB_zeros_cut, "13900040000", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Page files go to a folder of the benchmark's own.
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
