// Each thread has its own run (its own rows and the records' fields it made) over the shared
// index. The turn to write passes in the order the chunks were cut; a thread whose rows
// outgrow the run's buffer waits for its turn and writes part of them early, so memory stays
// bounded however many records a prefix has.
#include "ChunkedLookup.h"

#include "ByteBuffer.h"
#include "InputFiles.h"
#include "OutputSink.h"
#include "Progress.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvel::tools::lookup {
namespace {

// What the threads share: the inputs and the order of writing.
class Chunks {
public:
    Chunks(InputFiles& inputs, OutputSink& out, Progress& progress)
        : m_inputs(inputs)
        , m_out(out)
        , m_progress(progress)
    {
    }

    // The next chunk and its place in the order; false at the end or after a failure.
    bool next(char* buffer, InputFiles::Chunk& chunk, std::uint64_t& ticket)
    {
        const std::lock_guard<std::mutex> lock(m_reading);
        if (m_failed) {
            return false;
        }
        if (!m_inputs.nextChunk(buffer, chunk)) {
            return false;
        }
        ticket = m_cut++;
        return true;
    }

    // Blocks until every chunk before ticket is written. Throws Stopped after a failure.
    void waitForTurn(std::uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock(m_writing);
        m_turn.wait(lock, [&] { return m_written == ticket || m_failed; });
        if (m_failed) {
            throw Stopped();
        }
    }
    // Only the thread whose turn it is writes.
    void write(std::string_view rows) { m_out.writeRows(rows); }
    // Passes the turn on; keys: what the chunk looked up, for the bar.
    void done(std::uint64_t bytesRead, std::uint64_t keys)
    {
        m_keys += keys;
        m_progress.poke(bytesRead, m_keys);
        {
            const std::lock_guard<std::mutex> lock(m_writing);
            ++m_written;
        }
        m_turn.notify_all();
    }

    void fail(std::exception_ptr failure)
    {
        {
            const std::scoped_lock lock(m_reading, m_writing);
            if (!m_failed) {
                m_failed = true;
                m_failure = failure;
            }
        }
        m_turn.notify_all();
    }
    void rethrowFailure() const
    {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

    // Ends a thread that waits after another one failed.
    struct Stopped {};

private:
    InputFiles& m_inputs;
    OutputSink& m_out;
    Progress& m_progress;
    std::mutex m_reading;
    std::uint64_t m_cut = 0;
    std::mutex m_writing;
    std::condition_variable m_turn;
    std::uint64_t m_written = 0;
    std::uint64_t m_keys = 0; // written with the turn held
    bool m_failed = false;    // set with both locks held
    std::exception_ptr m_failure;
};

// One thread's writer: its rows go out in its chunk's turn.
class TurnWriter : public RowWriter {
public:
    explicit TurnWriter(Chunks& chunks)
        : m_chunks(chunks)
    {
    }
    void begin(std::uint64_t ticket)
    {
        m_ticket = ticket;
        m_hasTurn = false;
    }
    void writeRows(std::string_view rows) override
    {
        takeTurn();
        m_chunks.write(rows);
    }
    void end(std::uint64_t bytesRead, std::uint64_t keys)
    {
        takeTurn();
        m_chunks.done(bytesRead, keys);
    }

private:
    void takeTurn()
    {
        if (!m_hasTurn) {
            m_chunks.waitForTurn(m_ticket);
            m_hasTurn = true;
        }
    }

    Chunks& m_chunks;
    std::uint64_t m_ticket = 0;
    bool m_hasTurn = false;
};

void lookupChunk(LookupRun& run, const InputFiles::Chunk& chunk, std::uint64_t& longLines)
{
    run.lookupLines(chunk.begin, chunk.end, InputFiles::kMaxLineBytes, longLines);
}

struct Worker {
    ChunkedCounts counts;
};

void work(Chunks& chunks, PrefixIndex& index, LookupRun::Options options, Worker& worker)
{
    try {
        ByteBuffer buffer(InputFiles::kChunkCapacity);
        TurnWriter writer(chunks);
        LookupRun run(index, writer, options);
        InputFiles::Chunk chunk;
        std::uint64_t ticket = 0;
        while (chunks.next(buffer.data(), chunk, ticket)) {
            writer.begin(ticket);
            const std::uint64_t keysBefore = run.counts().keys;
            lookupChunk(run, chunk, worker.counts.longLines);
            run.flushRows();
            writer.end(chunk.bytesRead, run.counts().keys - keysBefore);
        }
        worker.counts.counts = run.counts();
    } catch (const Chunks::Stopped&) {
    } catch (...) {
        chunks.fail(std::current_exception());
    }
}

} // namespace

ChunkedCounts lookupInParallel(InputFiles& inputs, PrefixIndex& index, OutputSink& out, LookupRun::Options options,
                               unsigned threads, Progress& progress)
{
    options.web = false;
    // A chunk of numbers one per line makes about 4 times its size in rows; one of shorter
    // lines may write part of its rows early, in its turn.
    options.flushAt = 6 * InputFiles::kChunkCapacity;
    Chunks chunks(inputs, out, progress);
    std::vector<Worker> workers(std::max(threads, 1u));
    std::vector<std::thread> started;
    try {
        for (std::size_t i = 1; i < workers.size(); ++i) {
            started.emplace_back(work, std::ref(chunks), std::ref(index), options, std::ref(workers[i]));
        }
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one do the work.
    }
    work(chunks, index, options, workers[0]);
    for (std::thread& thread : started) {
        thread.join();
    }
    chunks.rethrowFailure();
    ChunkedCounts all;
    all.longLines = inputs.longLines();
    for (const Worker& worker : workers) {
        all.counts += worker.counts.counts;
        all.longLines += worker.counts.longLines;
    }
    return all;
}

ChunkedCounts lookupInOrder(InputFiles& inputs, LookupRun& run, Progress& progress)
{
    ByteBuffer buffer(InputFiles::kChunkCapacity);
    ChunkedCounts all;
    InputFiles::Chunk chunk;
    while (inputs.nextChunk(buffer.data(), chunk)) {
        lookupChunk(run, chunk, all.longLines);
        progress.poke(chunk.bytesRead, run.counts().keys);
    }
    run.flushRows();
    all.counts = run.counts();
    all.longLines += inputs.longLines();
    return all;
}

} // namespace tarvel::tools::lookup
