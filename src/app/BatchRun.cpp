// The pump and the answering steps on the GUI thread. Local answers come from the run's index
// (a load per key); the table is read only at 开始 and for a key about to go to the web, and
// never waits for another program's lock to read.
#include "BatchRun.h"

#include "ThQueryHq.h"
#include "WebFetchJob.h"
#include "core/key/NormalizeNumber.h"
#include "core/table/LearnedRecords.h"
#include "core/table/TableConnection.h"
#include "core/web/WebLookup.h"
#include "core/web/WebOutcome.h"
#include "platform/events/Messages.h"
#include "platform/events/Timer.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QTimer>

#include <algorithm>

namespace tarvel::app {
namespace {

constexpr int kTickLines = 51;

// The longest the GUI thread waits for another program's write to the table when it stores a
// web answer; past it the answer is shown and not stored.
constexpr int kStoreWaitMs = 200;

int storeWaitMs()
{
    return std::min(kStoreWaitMs, core::webLookupSettings().storeBusyTimeoutMs);
}

} // namespace

// Counts the ticks and steps running; when the outermost ends, a tick that is due is queued.
// Ticks follow one another from the event loop, never nested inside a step.
class BatchRun::Depth {
public:
    explicit Depth(BatchRun& run)
        : m_run(run)
    {
        ++m_run.m_depth;
    }
    ~Depth()
    {
        if (--m_run.m_depth == 0) {
            m_run.nextTickWhenDue();
        }
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

private:
    BatchRun& m_run;
};

BatchRun::BatchRun(BatchView& view, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_table(std::make_unique<core::TableConnection>())
    , m_timer1(new platform::Timer(30000, this))
    , m_timer2(new platform::Timer(1000, this))
{
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    connect(m_timer1, &platform::Timer::timeout, this, &BatchRun::Timer1Timer);
    connect(m_timer2, &platform::Timer::timeout, this, &BatchRun::Timer2Timer);
    setMainSteps(this);
}

BatchRun::~BatchRun()
{
    if (mainSteps() == this) {
        setMainSteps(nullptr);
    }
}

void BatchRun::start(const StartSettings& settings)
{
    m_processed = 0;
    m_failedFetches = 0;
    m_unstoredAnswers = 0;
    m_webOff = false;
    // A new run: the web is asked again, and keys put back by 停止 are taken as new lines.
    m_stopped = false;
    m_returned.clear();
    m_misses = core::RunMisses();
    m_searchUrl = settings.searchUrl;
    m_index.reset();
    m_table->close();
    openTable(settings);
    readIndex();
    Timer1Timer();
    m_timer1->setEnabled(true);
    // The keys of the first tick may all be answered already.
    nextTickWhenDue();
}

void BatchRun::openTable(const StartSettings& settings)
{
    m_table->setConnectionString(settings.connectionString);
    m_table->setDatabaseFile(settings.databaseFile);
    m_databaseFile = settings.databaseFile;
    m_table->open();
    m_table->readWithoutWaiting();
}

void BatchRun::forgetLearned(const std::vector<std::string>& prefixes, const StartSettings& settings)
{
    if (!m_table->connected()) {
        openTable(settings);
    }
    core::forgetLearned(*m_table, prefixes, false, storeWaitMs());
    // The index still holds the forgotten records: the next tick or 开始 reads it again.
    m_index.reset();
}

void BatchRun::readIndex()
{
    m_index.reset();
    try {
        m_index = std::make_unique<core::PrefixIndex>(m_table->readIndex(m_databaseFile));
        m_indexGeneration = m_table->generation();
    } catch (const platform::Error&) {
        // Locked by another program's write, or no table: the select answers meanwhile.
    }
}

bool BatchRun::hasIndex() const
{
    // An index belongs to the table as 开始 opened it: once the connection was opened anew
    // elsewhere, the table's select answers until the next 开始.
    return m_index && m_indexGeneration == m_table->generation();
}

int BatchRun::inputLines() const
{
    return static_cast<int>(m_taken.size()) + m_view.inputLineCount();
}

void BatchRun::Timer1Timer()
{
    const Depth depth(*this);
    if (inputLines() == 0) {
        m_timer1->setEnabled(false);
    }
    if (!hasIndex() && !m_databaseFile.empty() && m_table->connected() && inputLines() > 0) {
        readIndex();
    }
    // Every line taken counts towards the 51, whether or not it gives a key. The lines come
    // off the list in one edit; a tick running nested inside this one takes the lines taken
    // and not yet dispatched first, so keys go out in the order of the lines. A 停止 let
    // through below ends the tick: the lines left stay for the next 开始.
    for (int taken = 0; taken < kTickLines && !m_stopped; ++taken) {
        if (m_taken.empty()) {
            std::vector<std::string> lines = m_view.takeInputLines(kTickLines - taken);
            if (lines.empty()) {
                break;
            }
            m_taken.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        }
        const std::string key = core::NormalizeNumber(m_taken.front());
        m_taken.pop_front();
        if (key.empty()) {
            continue;
        }
        ThQueryHq::start(key, QueryMode::Local, ++m_dispatchCount);
        ++m_localOpen;
        ++m_pending;
        ++m_processed;
        showProcessed();
        platform::processMessages();
    }
    m_wantTick = m_pace == Pace::LocalAtOnce && !m_stopped && inputLines() > 0;
}

void BatchRun::Timer2Timer()
{
    Timer1Timer();
    m_timer2->setEnabled(false);
}

bool BatchRun::nextTickDue() const
{
    return m_wantTick && !m_stopped && m_timer1->enabled() && m_localOpen == 0 && m_openFetches.empty() &&
           inputLines() > 0;
}

void BatchRun::nextTickWhenDue()
{
    if (m_tickQueued || m_depth > 0 || !nextTickDue()) {
        return;
    }
    // Queued behind the events pending now (input, the rows' and texts' drawing).
    m_tickQueued = true;
    QTimer::singleShot(0, this, &BatchRun::runDueTick);
}

void BatchRun::runDueTick()
{
    m_tickQueued = false;
    if (m_depth > 0 || !nextTickDue()) {
        // Not yet: the step or tick running now queues it when it ends.
        return;
    }
    m_wantTick = false;
    Timer1Timer();
}

void BatchRun::showProcessed()
{
    std::string text = platform::gbk::fromUtf8("处理个数:") + std::to_string(m_processed);
    if (m_failedFetches > 0) {
        text += platform::gbk::fromUtf8("  联网查询失败 ") + std::to_string(m_failedFetches) +
                platform::gbk::fromUtf8(" 个");
    }
    if (m_unstoredAnswers > 0) {
        text += "  " + std::to_string(m_unstoredAnswers) + platform::gbk::fromUtf8(" 个结果未能保存");
    }
    if (m_misses.gaveUp()) {
        text += platform::gbk::fromUtf8("  网络不通,本次不再联网查询");
    }
    if (m_stopped) {
        text += platform::gbk::fromUtf8("  已停止");
    }
    m_view.showProcessed(text);
}

void BatchRun::showPending()
{
    m_view.showPending(platform::gbk::fromUtf8("剩余:") + std::to_string(m_pending));
}

void BatchRun::localStep(const std::string& key, std::uint64_t dispatched)
{
    const Depth depth(*this);
    --m_localOpen;
    LookupLocal(key, dispatched);
}

void BatchRun::LookupLocal(const std::string& key, std::uint64_t dispatched)
{
    // The padded key's first 7 bytes, which the table is asked only as a number: any other
    // prefix is a read that fails.
    const std::int32_t prefix = core::keyPrefix(key);
    std::vector<core::PrefixTexts> records;
    if (prefix < 0 || !readLocal(key, static_cast<std::uint32_t>(prefix), records)) {
        // A read that failed answers nothing, but the key is no longer open: counted as open
        // for ever, it would slow the pump for the rest of the run.
        lookupAnswered();
        return;
    }
    if (records.empty()) {
        webLookup(key, dispatched);
        return;
    }
    answerWithRecords(key, records);
}

bool BatchRun::readLocal(const std::string& key, std::uint32_t prefix, std::vector<core::PrefixTexts>& records)
{
    if (hasIndex()) {
        for (const std::uint32_t place : m_index->find(prefix)) {
            const core::PlaceTexts texts = m_index->place(place);
            records.push_back({std::string(texts.sec), std::string(texts.city), std::string(texts.type)});
        }
        return true;
    }
    if (const std::vector<core::PrefixTexts>* kept = m_misses.kept(prefix)) {
        records = *kept;
        return true;
    }
    try {
        for (core::PrefixRecords walk(*m_table, key); !walk.atEnd(); walk.next()) {
            records.push_back(walk.current());
        }
    } catch (const platform::Error&) {
        return false;
    }
    return true;
}

std::vector<core::PrefixTexts> BatchRun::readTable(const std::string& key)
{
    std::vector<core::PrefixTexts> records;
    try {
        for (core::PrefixRecords walk(*m_table, key); !walk.atEnd(); walk.next()) {
            records.push_back(walk.current());
        }
    } catch (const platform::Error&) {
        // Another program's lock, most likely: the key goes on to the web.
        records.clear();
    }
    return records;
}

void BatchRun::answerWithRecords(const std::string& key, const std::vector<core::PrefixTexts>& records)
{
    const unsigned generation = m_table->generation();
    for (const core::PrefixTexts& texts : records) {
        m_view.addRow(key, texts);
        lookupAnswered();
        if (m_table->generation() != generation) {
            // 开始, let through above, opened the table anew: the rest of this answer belongs
            // to the run before, as a walk on the closed connection did.
            break;
        }
    }
}

void BatchRun::learn(std::uint32_t prefix, const std::vector<core::PrefixTexts>& records)
{
    // A prefix the index holds already (learned by this run's own answer) keeps its records.
    if (hasIndex() && m_index->find(prefix).empty()) {
        for (const core::PrefixTexts& texts : records) {
            m_index->add(prefix, texts.sec, texts.city, texts.type);
        }
    }
}

void BatchRun::webLookup(const std::string& key, std::uint64_t dispatched)
{
    if (m_stopped) {
        // Stopped before its turn came: the key waits in the input list for the next 开始.
        returnToInput(key, dispatched);
        return;
    }
    const auto prefix = static_cast<std::uint32_t>(core::keyPrefix(key));
    if (m_webOff || !m_view.webEnabled() || m_misses.ask(prefix) != core::RunMisses::Ask::Fetch) {
        m_view.addRow(key, {});
        lookupAnswered();
        return;
    }
    const auto open = m_openFetches.find(prefix);
    if (open != m_openFetches.end()) {
        open->second.keys.push_back({key, dispatched});
        return;
    }
    if (hasIndex()) {
        // The table once more, just before the fetch: another program may have stored the
        // prefix since the index was read.
        const std::vector<core::PrefixTexts> stored = readTable(key);
        if (!stored.empty()) {
            learn(prefix, stored);
            answerWithRecords(key, stored);
            return;
        }
    }
    std::shared_ptr<WebFetchJob> job =
        WebFetchJob::make(key, m_searchUrl.empty() ? core::webLookupSettings().searchUrl : m_searchUrl);
    m_openFetches[prefix] = OpenFetch{job, {{key, dispatched}}};
    ThQueryHq::start(key, QueryMode::Web, dispatched, job);
}

void BatchRun::webFetchEnded(const std::shared_ptr<WebFetchJob>& job)
{
    const Depth depth(*this);
    const std::int32_t prefix = core::keyPrefix(job->key());
    std::vector<WaitingKey> keys;
    const auto open = m_openFetches.find(static_cast<std::uint32_t>(prefix));
    if (prefix >= 0 && open != m_openFetches.end() && open->second.job == job) {
        keys = std::move(open->second.keys);
        m_openFetches.erase(open);
    } else {
        // A web worker started on its own, for its key alone.
        keys.push_back({job->key(), 0});
    }

    core::PageFetch& page = job->page();
    const bool gaveUpNow = m_misses.countFetch(page);
    core::WebOutcome outcome;
    try {
        outcome = core::cutAndStore(page, *m_table, keys.front().key, storeWaitMs());
    } catch (...) {
        // The table could not be asked again: the answer is shown, and not stored.
        outcome = page.answer ? core::unstoredAnswer(*page.answer, {}) : core::WebOutcome();
    }
    countOutcome(page, outcome);
    std::vector<core::PrefixTexts> texts = outcome.rows;
    if (prefix >= 0) {
        texts = m_misses.settle(static_cast<std::uint32_t>(prefix), outcome);
        learn(static_cast<std::uint32_t>(prefix), texts);
    }
    // Every key gets the texts (the fetched one first), or one row of empty texts when the
    // fetch failed or the page held no answer.
    for (const WaitingKey& waiting : keys) {
        if (texts.empty()) {
            m_view.addRow(waiting.key, {});
        }
        for (const core::PrefixTexts& row : texts) {
            m_view.addRow(waiting.key, row);
        }
        --m_pending;
        showPending();
    }
    if (gaveUpNow) {
        giveUpWeb();
    }
    platform::processMessages();
    if (m_pending < 2 && !m_stopped) {
        m_timer2->setEnabled(true);
    }
}

std::vector<core::PrefixTexts> BatchRun::StoreWebResult(const std::string& key, const std::string& answer)
{
    core::WebOutcome outcome;
    try {
        outcome = core::storeAnswer(*m_table, key, answer, storeWaitMs());
    } catch (...) {
        // The table could not be asked again: the answer is shown, and not stored.
        outcome = core::unstoredAnswer(answer, {});
    }
    countOutcome({}, outcome);
    const std::int32_t prefix = core::keyPrefix(key);
    if (prefix >= 0) {
        learn(static_cast<std::uint32_t>(prefix), m_misses.settle(static_cast<std::uint32_t>(prefix), outcome));
    }
    // A prefix stored since the local lookup missed (usually by another program) answers the
    // key with its records; a refused insert still shows its row.
    for (const core::PrefixTexts& row : outcome.rows) {
        m_view.addRow(key, row);
    }
    return outcome.rows;
}

void BatchRun::countOutcome(const core::PageFetch& page, const core::WebOutcome& outcome)
{
    switch (outcome.kind) {
    case core::WebOutcome::Kind::Failed:
    case core::WebOutcome::Kind::NoPageFile:
    case core::WebOutcome::Kind::NoAnswer:
        // A fetch given up by 停止 or the give-up is no failure of the web.
        if (page.outcome == core::PageFetch::Outcome::Cancelled) {
            return;
        }
        ++m_failedFetches;
        break;
    case core::WebOutcome::Kind::Refused:
        ++m_unstoredAnswers;
        break;
    case core::WebOutcome::Kind::Stored:
    case core::WebOutcome::Kind::AlreadyKnown:
        return;
    }
    showProcessed();
}

std::vector<BatchRun::WaitingKey> BatchRun::abandonOpenFetches()
{
    std::vector<WaitingKey> keys;
    for (auto it = m_openFetches.begin(); it != m_openFetches.end();) {
        if (it->second.job->abandon()) {
            keys.insert(keys.end(), it->second.keys.begin(), it->second.keys.end());
            it = m_openFetches.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(keys.begin(), keys.end(),
              [](const WaitingKey& a, const WaitingKey& b) { return a.dispatched < b.dispatched; });
    return keys;
}

void BatchRun::giveUpWeb()
{
    answerAbandoned();
    showProcessed();
}

void BatchRun::webTurnedOff()
{
    const Depth depth(*this);
    m_webOff = true;
    answerAbandoned();
    platform::processMessages();
    if (m_pending < 2 && !m_stopped) {
        m_timer2->setEnabled(true);
    }
}

void BatchRun::answerAbandoned()
{
    const std::vector<WaitingKey> keys = abandonOpenFetches();
    for (const WaitingKey& waiting : keys) {
        m_view.addRow(waiting.key, {});
        --m_pending;
        showPending();
    }
}

void BatchRun::stop()
{
    m_timer1->setEnabled(false);
    m_timer2->setEnabled(false);
    m_stopped = true;
    m_wantTick = false;
    returnTakenLines();
    // The fetch under way and those waiting for their turn are given up; a fetch whose page
    // is in already is answered as usual.
    const std::vector<WaitingKey> keys = abandonOpenFetches();
    for (const WaitingKey& waiting : keys) {
        returnToInput(waiting.key, waiting.dispatched);
    }
    showProcessed();
}

void BatchRun::inputCleared()
{
    m_taken.clear();
}

void BatchRun::abandonFetches()
{
    for (auto& [prefix, open] : m_openFetches) {
        open.job->abandon();
    }
}

bool BatchRun::running() const
{
    return m_timer1->enabled() || m_localOpen > 0 || !m_openFetches.empty();
}

void BatchRun::returnTakenLines()
{
    // After every key put back so far; keys put back later come before them, as they were
    // dispatched before these lines.
    int at = static_cast<int>(m_returned.size());
    for (const std::string& line : m_taken) {
        m_view.insertInputLine(at++, line);
    }
    m_taken.clear();
}

void BatchRun::returnToInput(const std::string& key, std::uint64_t dispatched)
{
    const auto at = std::lower_bound(m_returned.begin(), m_returned.end(), dispatched);
    m_view.insertInputLine(static_cast<int>(at - m_returned.begin()), key);
    m_returned.insert(at, dispatched);
    --m_pending;
    showPending();
}

void BatchRun::lookupAnswered()
{
    --m_pending;
    showPending();
    platform::processMessages();
    if (m_pending < 2 && !m_stopped) {
        m_timer2->setEnabled(true);
    }
}

} // namespace tarvel::app
