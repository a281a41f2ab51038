// What the index file and index cache tests share: two small prefix tables that answer the
// same prefixes differently, the index read straight from a table, answers as text, and a
// database's state worked out from the file itself.
#pragma once

#include "core/table/IndexFile.h"
#include "core/table/PrefixIndex.h"
#include "platform/sqlite/Database.h"
#include "platform/text/Gbk.h"
#include "support/PrefixFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarvel::core::test {

using tools::prefixes::test::Row;

// A place shared by two ranges, two ranges over one prefix (a list), and a lone prefix.
inline const std::vector<Row> kRows = {
    {1300000, 1300999, "北京市", "北京市", "中国联通"}, {1380000, 1380099, "广东省", "深圳市", "中国移动"},
    {1380050, 1380050, "广东省", "广州市", "中国移动"}, {1390000, 1390009, "北京市", "北京市", "中国联通"},
    {1999999, 1999999, "江苏", " ", "中国电信"},
};
// Other answers for the same prefixes: what a planted file would make a run say.
inline const std::vector<Row> kOtherRows = {
    {1300000, 1300999, "上海市", "上海市", "中国电信"},
    {1380000, 1380099, "上海市", "上海市", "中国电信"},
};

// Prefixes worth comparing: inside, at the edges of and between the ranges above.
inline const std::vector<std::uint32_t> kProbes = {1000000, 1300000, 1300999, 1301000, 1380000,
                                                   1380050, 1380099, 1390005, 1400000, 1999999};

// The records holding prefix, as "Sec|City|Type" in UTF-8 joined by ";".
inline std::string describe(const PrefixIndex& index, std::uint32_t prefix)
{
    std::string text;
    for (const std::uint32_t id : index.find(prefix)) {
        const PlaceTexts place = index.place(id);
        text += (text.empty() ? "" : ";") + platform::gbk::toUtf8(place.sec) + "|" + platform::gbk::toUtf8(place.city) +
                "|" + platform::gbk::toUtf8(place.type);
    }
    return text;
}

inline std::vector<std::string> describeProbes(const PrefixIndex& index)
{
    std::vector<std::string> answers;
    for (const std::uint32_t prefix : kProbes) {
        answers.push_back(std::to_string(prefix) + " " + describe(index, prefix));
    }
    return answers;
}

// The index read from the table itself, as a run without a cache reads it.
inline PrefixIndex tableIndex(const std::string& path)
{
    platform::sqlite::Database database(path, platform::sqlite::Database::Access::ReadOnly, 1000);
    PrefixIndex index;
    index.load(database);
    return index;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::span<const unsigned char> asBytes(const std::string& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// The database's state from stat(2) and its header's change counter, read here by hand.
inline DatabaseState stateOnDisk(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    const std::string header = readBytes(path).substr(0, 100);
    DatabaseState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = static_cast<std::uint64_t>(st.st_size);
    state.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    for (int i = 24; i < 28; ++i) {
        state.changeCounter = (state.changeCounter << 8) | static_cast<unsigned char>(header.at(i));
    }
    return state;
}

} // namespace tarvel::core::test
