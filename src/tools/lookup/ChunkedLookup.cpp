// Each thread has its own run (its own rows and the records' fields it made) over the shared
// index. Chunks are written in the order they were cut: a thread leaves a finished chunk's rows
// and goes on, and the thread that finishes the chunk next in turn writes it and the finished
// ones after it. A thread whose rows outgrow the run's buffer within a chunk waits for its
// turn and writes part of them early, so memory stays bounded however many records a prefix
// has.
#include "ChunkedLookup.h"

#include "ByteBuffer.h"
#include "InputFiles.h"
#include "OutputSink.h"
#include "Progress.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvel::tools::lookup {
namespace {

// A chunk's finished rows, waiting for their turn.
struct Rows {
    ByteBuffer bytes;
    std::size_t size = 0;
    std::uint64_t bytesRead = 0; // for the bar
    std::uint64_t keys = 0;
};

// What the threads share: the inputs, and the order of writing. A thread that finishes a
// chunk before the chunks ahead of it are written leaves its rows and goes on with the next
// chunk in another buffer; whichever thread completes the chunk whose turn it is writes it and
// every finished chunk after it. The buffers are few (two a thread), so memory stays bounded.
class Chunks {
public:
    Chunks(InputFiles& inputs, OutputSink& out, Progress& progress, std::size_t rowsCapacity, std::size_t buffers)
        : m_inputs(inputs)
        , m_out(out)
        , m_progress(progress)
        , m_rowsCapacity(rowsCapacity)
        , m_buffersLeft(buffers)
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

    // A buffer for a chunk's rows: a free one, a new one while there may be more, or the next
    // one freed. Throws Stopped after a failure.
    ByteBuffer takeBuffer()
    {
        std::unique_lock<std::mutex> lock(m_writing);
        m_changed.wait(lock, [&] { return !m_free.empty() || m_buffersLeft > 0 || m_failed; });
        if (m_failed) {
            throw Stopped();
        }
        if (!m_free.empty()) {
            ByteBuffer buffer = std::move(m_free.back());
            m_free.pop_back();
            return buffer;
        }
        --m_buffersLeft;
        lock.unlock();
        return ByteBuffer(m_rowsCapacity);
    }

    // Leaves the finished rows of ticket; writes them, and the finished chunks after them, if
    // it is their turn and no one else is writing. Throws what the write throws.
    void finish(std::uint64_t ticket, Rows rows)
    {
        std::unique_lock<std::mutex> lock(m_writing);
        m_finished.emplace(ticket, std::move(rows));
        if (m_writing_now) {
            return;
        }
        m_writing_now = true;
        for (;;) {
            const auto due = m_finished.find(m_written);
            if (due == m_finished.end() || m_failed) {
                break;
            }
            Rows next = std::move(due->second);
            m_finished.erase(due);
            lock.unlock();
            try {
                m_out.writeRows(std::string_view(next.bytes.data(), next.size));
            } catch (...) {
                lock.lock();
                m_writing_now = false;
                throw;
            }
            m_keys += next.keys;
            m_progress.poke(next.bytesRead, m_keys);
            lock.lock();
            m_free.push_back(std::move(next.bytes));
            ++m_written;
        }
        m_writing_now = false;
        lock.unlock();
        m_changed.notify_all();
    }

    // Writes part of ticket's rows early (a chunk whose rows outgrow their buffer): waits until
    // every chunk before it is written and no one else writes. Throws Stopped after a
    // failure, or what the write throws.
    void writeEarly(std::uint64_t ticket, std::string_view rows)
    {
        {
            std::unique_lock<std::mutex> lock(m_writing);
            m_changed.wait(lock, [&] { return (m_written == ticket && !m_writing_now) || m_failed; });
            if (m_failed) {
                throw Stopped();
            }
            m_writing_now = true;
        }
        try {
            m_out.writeRows(rows);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m_writing);
            m_writing_now = false;
            throw;
        }
        {
            const std::lock_guard<std::mutex> lock(m_writing);
            m_writing_now = false;
        }
        m_changed.notify_all();
    }

    void fail(std::exception_ptr failure)
    {
        {
            const std::scoped_lock lock(m_reading, m_writing);
            if (!m_failed) {
                m_failed = true;
                m_failure = std::move(failure);
            }
        }
        m_changed.notify_all();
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
    const std::size_t m_rowsCapacity;
    std::mutex m_reading;
    std::uint64_t m_cut = 0;
    std::mutex m_writing;
    std::condition_variable m_changed;
    std::map<std::uint64_t, Rows> m_finished; // by ticket
    std::vector<ByteBuffer> m_free;
    std::size_t m_buffersLeft;   // still to be made
    std::uint64_t m_written = 0; // tickets written
    bool m_writing_now = false;
    std::uint64_t m_keys = 0; // written, for the bar
    bool m_failed = false;    // set with both locks held
    std::exception_ptr m_failure;
};

// One thread's writer for the rows that outgrow their buffer within a chunk.
class EarlyWriter : public RowWriter {
public:
    explicit EarlyWriter(Chunks& chunks)
        : m_chunks(chunks)
    {
    }
    void begin(std::uint64_t ticket) { m_ticket = ticket; }
    void writeRows(std::string_view rows) override { m_chunks.writeEarly(m_ticket, rows); }

private:
    Chunks& m_chunks;
    std::uint64_t m_ticket = 0;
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
        EarlyWriter writer(chunks);
        LookupRun run(index, writer, options);
        InputFiles::Chunk chunk;
        std::uint64_t ticket = 0;
        while (chunks.next(buffer.data(), chunk, ticket)) {
            writer.begin(ticket);
            const std::uint64_t keysBefore = run.counts().keys;
            lookupChunk(run, chunk, worker.counts.longLines);
            // The rows leave first: the buffer the run goes on with may be one that only their
            // writing frees.
            Rows rows;
            run.exchangeRows(rows.bytes, rows.size);
            rows.bytesRead = chunk.bytesRead;
            rows.keys = run.counts().keys - keysBefore;
            chunks.finish(ticket, std::move(rows));
            ByteBuffer next = chunks.takeBuffer();
            std::size_t none = 0;
            run.exchangeRows(next, none);
        }
        worker.counts.takeFrom(run);
    } catch (const Chunks::Stopped&) {
    } catch (...) {
        chunks.fail(std::current_exception());
    }
}

} // namespace

void ChunkedCounts::takeFrom(const LookupRun& run)
{
    counts = run.counts();
    placeRows = run.placeRows();
}

ChunkedCounts lookupInParallel(InputFiles& inputs, PrefixIndex& index, OutputSink& out, LookupRun::Options options,
                               unsigned threads, Progress& progress)
{
    options.web = false;
    // A chunk of numbers one per line makes about 4 times its size in rows; one of shorter
    // lines may write part of its rows early, in its turn.
    options.flushAt = 6 * InputFiles::kChunkCapacity;
    std::vector<Worker> workers(std::max(threads, 1u));
    Chunks chunks(inputs, out, progress, LookupRun::rowsCapacity(options), workers.size());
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
        const std::vector<std::uint64_t>& places = worker.counts.placeRows;
        all.placeRows.resize(std::max(all.placeRows.size(), places.size()));
        for (std::size_t place = 0; place < places.size(); ++place) {
            all.placeRows[place] += places[place];
        }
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
    all.takeFrom(run);
    all.longLines += inputs.longLines();
    return all;
}

} // namespace tarvel::tools::lookup
