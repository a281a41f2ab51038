// The index file on its own: what is written reads back as the same index, mapped from a file
// too, and every kind of damage is refused rather than read.
#include "IndexFixtures.h"

#include "core/table/IndexFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QDir>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

using namespace tarvel::core;
using namespace tarvel::core::test;

namespace {

const DatabaseState kState{0x801, 0x1234567, 8192, 1700000000123456789, 42};

class IndexFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        tarvel::tools::prefixes::test::makeDatabase(path("myid.mdb"), kRows);
    }
    std::string path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }

private:
    QTemporaryDir m_dir;
};

template <typename T> void store(std::string& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

void addToCount(std::string& bytes, std::size_t at, std::uint64_t more)
{
    std::uint64_t count = 0;
    std::memcpy(&count, bytes.data() + at, sizeof count);
    store<std::uint64_t>(bytes, at, count + more);
}

// The checksum made right again after a change, so that only the other checks stand between
// the bytes and the reader.
void reseal(std::string& bytes)
{
    store<std::uint64_t>(bytes, kIndexChecksumAt, indexChecksum(asBytes(bytes).subspan(kIndexHeaderSize)));
}

} // namespace

TEST_F(IndexFile, WhatIsWrittenReadsBackAsTheSameIndex)
{
    const PrefixIndex original = tableIndex(path("myid.mdb"));
    const std::string bytes = serializeIndex(original, kState);
    EXPECT_EQ(bytes.size() % 8, 0u);

    const std::optional<IndexFileContents> contents = readIndexBytes(asBytes(bytes));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->state, kState);
    const PrefixIndex adopted = PrefixIndex::adopt(contents->arrays, nullptr);
    ASSERT_EQ(adopted.placeCount(), original.placeCount());
    for (std::uint32_t prefix = PrefixIndex::kFirstPrefix; prefix <= PrefixIndex::kLastPrefix; ++prefix) {
        const PrefixHits a = original.find(prefix);
        const PrefixHits b = adopted.find(prefix);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << prefix;
    }
    for (std::uint32_t id = 0; id < original.placeCount(); ++id) {
        EXPECT_EQ(adopted.place(id).sec, original.place(id).sec);
        EXPECT_EQ(adopted.place(id).city, original.place(id).city);
        EXPECT_EQ(adopted.place(id).type, original.place(id).type);
    }
    EXPECT_EQ(describe(adopted, 1380050), "广东省|深圳市|中国移动;广东省|广州市|中国移动");
    // An empty table is a sound file too.
    EXPECT_TRUE(readIndexBytes(asBytes(serializeIndex(PrefixIndex(), kState))));
}

TEST_F(IndexFile, DamagedBytesAreRefused)
{
    const std::string sound = serializeIndex(tableIndex(path("myid.mdb")), kState);
    ASSERT_TRUE(readIndexBytes(asBytes(sound)));
    const std::size_t slots = kIndexHeaderSize;
    const std::size_t slot1380000 = slots + 4 * (1380000 - PrefixIndex::kFirstPrefix);
    const std::size_t lists = slots + 4 * PrefixIndex::kSlotCount;

    const struct {
        const char* name;
        void (*damage)(std::string&);
    } cases[] = {
        {"nothing", [](std::string& b) { b.clear(); }},
        {"a truncated header", [](std::string& b) { b.resize(50); }},
        {"the header alone", [](std::string& b) { b.resize(kIndexHeaderSize); }},
        {"truncated arrays", [](std::string& b) { b.resize(b.size() - 8); }},
        {"a byte more", [](std::string& b) { b += '\0'; }},
        {"a flipped byte in the slots", [](std::string& b) { b[kIndexHeaderSize + 4 * 380000 + 1] ^= 0x01; }},
        {"a flipped byte in the text", [](std::string& b) { b[b.size() - 9] ^= 0x40; }},
        {"a wrong magic", [](std::string& b) { b[0] = 'X'; }},
        {"another format version", [](std::string& b) { store<std::uint32_t>(b, 8, kIndexFormatVersion + 1); }},
        {"the other byte order", [](std::string& b) { store<std::uint32_t>(b, 12, 0x04030201); }},
        {"the spare field set", [](std::string& b) { store<std::uint32_t>(b, 52, 1); }},
        {"a slot count one too many", [](std::string& b) { store<std::uint64_t>(b, 56, PrefixIndex::kSlotCount + 1); }},
        {"a text length past the end", [](std::string& b) { store<std::uint64_t>(b, 80, 1u << 20); }},
        // 2^62 more entries of 4 bytes take 2^64 bytes more: a size that wraps around to the
        // true one.
        {"a list length whose size wraps", [](std::string& b) { addToCount(b, 64, 1ull << 62); }},
        {"a text end count whose size wraps", [](std::string& b) { addToCount(b, 72, 1ull << 62); }},
        {"a text length whose size wraps", [](std::string& b) { addToCount(b, 80, 0ull - 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        c.damage(bytes);
        EXPECT_FALSE(readIndexBytes(asBytes(bytes)));
    }

    // Arrays that point outside themselves, with a checksum that fits them: checkArrays
    // stands between them and the reader.
    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    } pointers[] = {
        {"a slot naming a place past the last", slot1380000, 1000},
        {"a slot naming a list past the end", slot1380000, PrefixIndex::kShared | 0x7FFF},
        {"a slot naming the middle of a list", slots + 4 * (1380050 - PrefixIndex::kFirstPrefix),
         PrefixIndex::kShared | 1},
        {"a list longer than the lists", lists, 0x7FFFFFFF},
    };
    for (const auto& c : pointers) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        store<std::uint32_t>(bytes, c.at, c.value);
        reseal(bytes);
        EXPECT_FALSE(readIndexBytes(asBytes(bytes)));
    }
    // The same resealing keeps a harmless change readable: the refusals above are the
    // pointers', not the resealing's.
    std::string harmless = sound;
    store<std::uint32_t>(harmless, slots, 0);
    reseal(harmless);
    EXPECT_TRUE(readIndexBytes(asBytes(harmless)));

    // Arrays read in place need aligned bytes; others are refused, not read askew.
    std::string shifted = std::string(1, '\0') + sound;
    EXPECT_FALSE(readIndexBytes(asBytes(shifted).subspan(1)));
}

TEST_F(IndexFile, AFileIsReadOnlyForTheStateItWasMadeFromAndNothingDoneToItLaterReachesTheIndex)
{
    writeBytes(path("made.index"), serializeIndex(tableIndex(path("myid.mdb")), kState));
    std::optional<PrefixIndex> read;
    {
        const int fd = open(path("made.index").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        DatabaseState later = kState;
        later.changeCounter += 1;
        EXPECT_FALSE(readIndexFile(fd, later));
        read = readIndexFile(fd, kState);
        close(fd);
    }
    ASSERT_TRUE(read);
    const std::vector<std::string> expected = describeProbes(tableIndex(path("myid.mdb")));
    // Cut short, written over, removed: a mapping of the file would die at its next read past
    // the new end (SIGBUS), or answer from the new bytes.
    ASSERT_EQ(truncate(path("made.index").c_str(), 0), 0);
    EXPECT_EQ(describeProbes(*read), expected);
    writeBytes(path("made.index"), std::string(4 << 20, '\xff'));
    EXPECT_EQ(describeProbes(*read), expected);
    ASSERT_EQ(unlink(path("made.index").c_str()), 0);
    // The memory outlives the descriptor and the file, and moves with the index.
    const PrefixIndex moved = std::move(*read);
    read.reset();
    EXPECT_EQ(describeProbes(moved), expected);
}

TEST_F(IndexFile, TheFuzzSeedsAreSoundFiles)
{
    // A seed the reader refuses would leave the fuzz run knocking at the first check only.
    const QDir seeds(QString::fromLocal8Bit(qgetenv("TARVEL_SOURCE_DIR")) + QStringLiteral("/fuzz/corpus/index-file"));
    const QStringList names = seeds.entryList({QStringLiteral("*.gz")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << seeds.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const gzFile in = gzopen(QFile::encodeName(seeds.filePath(name)).constData(), "rb");
        ASSERT_NE(in, nullptr);
        std::string bytes;
        char buffer[65536];
        int n = 0;
        while ((n = gzread(in, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        gzclose(in);
        EXPECT_TRUE(readIndexBytes(asBytes(bytes)));
    }
}
