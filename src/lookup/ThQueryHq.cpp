// The worker body: queue the step, wait for it, end.
#include "ThQueryHq.h"

#include "LookupSteps.h"
#include "WebLookup.h"

#include "platform/Error.h"
#include "platform/Gbk.h"
#include "platform/Http.h"
#include "platform/Messages.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTime>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tarvel::lookup {
namespace {

// The steps object that lookups report to. Each use reads it afresh and skips the work when it is
// null, so clearing it with setMainSteps(nullptr) makes later results go nowhere.
LookupSteps* g_mainSteps = nullptr;
// Workers started through start(), counted per mode: index 0 for local look-ups, index 1 for web
// fetches. Other modes are not counted.
int g_started[2] = {0, 0};

} // namespace

LookupSteps* mainSteps()
{
    return g_mainSteps;
}

void setMainSteps(LookupSteps* steps)
{
    g_mainSteps = steps;
}

// Passing false runs the worker at once. start() passes true so that Number and Mode are set
// before the worker runs.
ThQueryHq::ThQueryHq(bool createSuspended)
{
    if (!createSuspended) {
        resume();
    }
}

// The count is raised before resume(), so startedCount already includes a worker whose work has
// not yet run.
void ThQueryHq::start(const std::string& key, std::int32_t mode)
{
    auto* worker = new ThQueryHq(true);
    worker->Number = key;
    worker->Mode = mode;
    if (mode == 0 || mode == 1) {
        ++g_started[mode];
    }
    worker->resume();
}

// Any mode other than 0 or 1 answers 0.
int ThQueryHq::startedCount(std::int32_t mode)
{
    return mode == 0 || mode == 1 ? g_started[mode] : 0;
}

// Both modes hand their work to synchronize(). Any other Mode does nothing.
void ThQueryHq::execute()
{
    if (Mode == 0) {
        synchronize([this] {
            if (LookupSteps* steps = mainSteps()) {
                steps->LookupLocal(Number);
            }
        });
    } else if (Mode == 1) {
        synchronize([this] { FetchFromWeb(); });
    }
}

namespace {

// The page file, created or emptied without following a symbolic link.
class PageFile {
public:
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, and O_TRUNC empties a file
    // left from before. When fdopen fails, no FILE owns the descriptor, so it is closed here.
    explicit PageFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || (m_file = ::fdopen(fd, "wb")) == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw platform::Error("Cannot create the page file " + path);
        }
    }
    ~PageFile() { close(); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    std::FILE* get() const { return m_file; }
    // m_file is cleared before the throw, so a second close() does nothing. A failing fclose means
    // the buffered page may not have reached the disk.
    void close()
    {
        if (m_file != nullptr) {
            const bool failed = std::fclose(m_file) != 0;
            m_file = nullptr;
            if (failed) {
                throw platform::Error("Cannot write the page file");
            }
        }
    }

private:
    std::FILE* m_file = nullptr;
};

// Reads the whole file as bytes, in binary mode.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw platform::Error("Cannot read the page file " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The page file name combines the key with the current second and millisecond. The fetch must
// succeed before webLookupEnded() is called and before the page file is removed.
void ThQueryHq::FetchFromWeb()
{
    const WebLookupSettings& settings = webLookupSettings();
    const QTime now = QTime::currentTime();
    const std::string folder = QFile::encodeName(platform::userTempFolder()).toStdString();
    const std::string pagePath = pageFileName(folder, Number, now.second(), now.msec());

    auto http = std::make_unique<platform::HttpClient>();
    std::string contentType;
    try {
        PageFile page(pagePath);
        http->setFollowRedirects(true);
        http->setTimeouts(settings.connectTimeoutMs, settings.totalTimeoutMs);
        http->get(searchAddress(settings.searchUrl, Number), page.get());
        contentType = http->contentType();
        // Closing flushes the page to disk before readFile reads it back.
        page.close();
        platform::processMessages();
    } catch (...) {
        // A failed fetch ends the step: the key stays open and the page file stays.
        return;
    }
    http.reset();

    try {
        const std::optional<std::string> answer = cutAnswer(pageText(readFile(pagePath), contentType));
        if (answer) {
            if (LookupSteps* steps = mainSteps()) {
                steps->StoreWebResult(Number, *answer);
            }
        }
    } catch (...) {
        // An unreadable page answers nothing.
    }
    // Reached whether or not an answer was cut, so the end is reported once per completed fetch.
    if (LookupSteps* steps = mainSteps()) {
        steps->webLookupEnded();
    }
    std::remove(pagePath.c_str());
}

} // namespace tarvel::lookup
