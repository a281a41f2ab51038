// The window's batch, apart from the widgets: the pump that takes the input list's lines 51 at
// a time, the two timers that pace it, the open and processed counts, the local step that
// answers a key from the run's in-memory prefix index, the web lookups with their queue, the
// run's miss rules, the give-up and 停止. It reaches the window only through BatchView, so
// tests drive it without one.
#pragma once

#include "BatchView.h"
#include "LookupSteps.h"
#include "core/table/PrefixIndex.h"
#include "core/table/PrefixStatements.h"
#include "core/web/RunMisses.h"
#include "core/web/WebOutcome.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::core {
class TableConnection;
}
namespace tarvel::platform {
class Timer;
}

namespace tarvel::app {

class BatchRun : public QObject, public LookupSteps {
    Q_OBJECT
public:
    // How a tick that leaves lines in the input list is followed.
    enum class Pace {
        // By Timer2's second once fewer than two lookups are open, and Timer1's thirty seconds.
        Timers,
        // As Timers while a web lookup of the run is open or waiting; otherwise the next tick
        // comes as soon as the window has handled its pending events and drawn, the keys of
        // the tick before having been answered.
        LocalAtOnce,
    };

    // What 开始 gives the run: the search address from the user's settings, and the table.
    struct StartSettings {
        std::string searchUrl;
        std::string connectionString; // GBK
        std::string databaseFile;     // the system's own spelling
    };

    explicit BatchRun(BatchView& view, QObject* parent = nullptr);
    ~BatchRun() override;
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // 开始: the processed count starts again, the run's miss rules are forgotten, the table is
    // closed and opened again and its index read (or taken from the index cache), one tick
    // runs and Timer1 is switched on. Throws platform::Error when the table cannot be opened;
    // then no tick runs.
    void start(const StartSettings& settings);
    // One pump tick: up to 51 lines off the input list, a local lookup per key.
    void Timer1Timer();
    // Timer2's tick: one pump tick, then Timer2 off.
    void Timer2Timer();
    // The local step of the key dispatched as number dispatched: its rows from the index (or
    // the table's select when the run has no index), or a web lookup when it has none.
    void LookupLocal(const std::string& key, std::uint64_t dispatched = 0);
    // Shows the web answer for key and stores it unless the table knows the prefix by now;
    // returns the texts of the rows it showed (the records found, when it knows the prefix).
    std::vector<core::PrefixTexts> StoreWebResult(const std::string& key, const std::string& answer);

    // 停止: the timers and the web lookups stop; keys not answered, and lines a tick had taken
    // and not yet dispatched, go back to the top of the input list, and 开始 goes on from there.
    void stop();
    // 清空 emptied the input list: lines a tick has taken and not yet dispatched go with it.
    void inputCleared();
    // The window closes: fetches under way are cut off, and nothing they bring is stored.
    void abandonFetches();
    // 联网查询 unticked: the fetch under way and those waiting for their turn are given up and
    // their keys answered with empty texts; nothing more goes to the web until the next 开始.
    void webTurnedOff();

    // 重新查询: the table forgets what the web taught it of prefixes, waiting for another
    // program's write as long as a store does; the table is opened as 开始 opens it when it is
    // closed. The run's index reads the table again before it answers the next key. Throws
    // platform::Error (GBK) when the table cannot be opened or written; nothing is forgotten then.
    void forgetLearned(const std::vector<std::string>& prefixes, const StartSettings& settings);

    // Whether a batch runs: Timer1 is on or a lookup is open.
    bool running() const;
    // Whether this run stopped asking the web after fetches failed without an HTTP answer.
    bool webGaveUp() const { return m_misses.gaveUp(); }
    // Whether local steps answer from the run's in-memory index (else from the table's select).
    bool hasIndex() const;

    void setPace(Pace pace) { m_pace = pace; }
    Pace pace() const { return m_pace; }

    // The counts the window shows: lookups open, and keys dispatched since 开始.
    std::int32_t& pendingCount() { return m_pending; }
    std::int32_t& processedCount() { return m_processed; }
    platform::Timer* timer1() const { return m_timer1; }
    platform::Timer* timer2() const { return m_timer2; }
    core::TableConnection& table() { return *m_table; }

    void localStep(const std::string& key, std::uint64_t dispatched) override;
    void webFetchEnded(const std::shared_ptr<WebFetchJob>& job) override;

private:
    class Depth;
    // Opens the table named by settings, reads waiting for no one.
    void openTable(const StartSettings& settings);
    struct WaitingKey {
        std::string key;
        std::uint64_t dispatched;
    };
    // A fetch under way and the keys that wait for its prefix, the fetched one first.
    struct OpenFetch {
        std::shared_ptr<WebFetchJob> job;
        std::vector<WaitingKey> keys;
    };

    // Reads the table's index for the run; without one (the table cannot be read now) local
    // steps ask the table's select, and the next tick tries again.
    void readIndex();
    // The records that answer key from the index or the table: false when they cannot be read.
    bool readLocal(const std::string& key, std::uint32_t prefix, std::vector<core::PrefixTexts>& records);
    // The table's records for key, read without waiting; none when it cannot be read now.
    std::vector<core::PrefixTexts> readTable(const std::string& key);
    // A row per record for key, each lowering the open count as it is added.
    void answerWithRecords(const std::string& key, const std::vector<core::PrefixTexts>& records);
    // Adds the records of a prefix the run's index lacks to it (no index: nothing).
    void learn(std::uint32_t prefix, const std::vector<core::PrefixTexts>& records);
    // A key whose prefix the run does not know: fetched, joined to the open fetch of its
    // prefix, or answered with empty texts when the web is off or left its prefix unanswered.
    void webLookup(const std::string& key, std::uint64_t dispatched);
    // One lookup fewer is open: the count, its text, messages let through, and Timer2 armed
    // when fewer than two remain (unless the batch was stopped).
    void lookupAnswered();
    void showPending();
    // Status panel 0: the processed count, then what went wrong on the web in this run (fetches
    // failed, answers not stored, the give-up) and 已停止, until the next 开始.
    void showProcessed();
    // Counts a web lookup that failed or whose answer could not be stored, and shows it.
    void countOutcome(const core::PageFetch& page, const core::WebOutcome& outcome);
    // The input list as the pump sees it: lines taken by a tick and not yet dispatched first.
    int inputLines() const;
    // Lines taken and not yet dispatched go back to the input list, below the keys put back.
    void returnTakenLines();
    // Puts a key back at the top of the input list, among the keys put back since the last
    // 停止 in the order they were dispatched.
    void returnToInput(const std::string& key, std::uint64_t dispatched);
    // Gives up every fetch whose page is not in yet; their keys, in the order dispatched.
    std::vector<WaitingKey> abandonOpenFetches();
    // The run gives up on the web: fetches still waiting are abandoned and their keys answered
    // with empty texts.
    void giveUpWeb();
    // Gives up every fetch whose page is not in yet and answers its keys with empty texts.
    void answerAbandoned();
    // With the pace LocalAtOnce: queues the next tick when the last one left lines, nothing is
    // open on the web and every key dispatched has been answered or sent on.
    void nextTickWhenDue();
    bool nextTickDue() const;
    void runDueTick();

    BatchView& m_view;
    std::unique_ptr<core::TableConnection> m_table;
    platform::Timer* m_timer1;
    platform::Timer* m_timer2;
    Pace m_pace = Pace::LocalAtOnce;
    std::int32_t m_pending = 0;
    std::int32_t m_processed = 0;
    int m_failedFetches = 0;   // web lookups of this run that brought no answer
    int m_unstoredAnswers = 0; // web answers of this run the table did not take
    bool m_webOff = false;     // 联网查询 was unticked during this run
    std::string m_databaseFile;
    std::string m_searchUrl;
    // This run's index, updated with every answer the run learns; none when it cannot be read.
    std::unique_ptr<core::PrefixIndex> m_index;
    unsigned m_indexGeneration = 0; // the table's open the index was read from
    core::RunMisses m_misses;
    std::map<std::uint32_t, OpenFetch> m_openFetches; // by prefix
    std::deque<std::string> m_taken;                  // lines a tick took off the input list, not yet dispatched
    bool m_stopped = false;
    int m_localOpen = 0;                   // local steps dispatched and not yet run
    std::uint64_t m_dispatchCount = 0;     // keys dispatched since the program began
    std::vector<std::uint64_t> m_returned; // dispatch numbers of the keys put back, in order
    int m_depth = 0;                       // ticks and steps running, nested
    bool m_wantTick = false;               // a tick left lines in the input list
    bool m_tickQueued = false;
};

} // namespace tarvel::app
