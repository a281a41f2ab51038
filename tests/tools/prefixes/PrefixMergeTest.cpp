// The merge on real SQLite files: ranges cut and joined, names brought to the table's, web
// answers and overlapping records the file does not touch kept, and one transaction.
#include "support/PrefixFixtures.h"

#include "tools/ToolFailure.h"
#include "tools/prefixes/PhoneDat.h"
#include "tools/prefixes/PrefixImport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel::tools::prefixes;
using namespace tarvel::tools::prefixes::test;

namespace {

class PrefixMerge : public ::testing::Test {
protected:
    std::string db() const { return local(m_dir.path() + QStringLiteral("/myid.mdb")); }

    // Merges the phone.dat the writer holds into db().
    MergeCounts merge(const PhoneDatWriter& w)
    {
        return mergeIntoDatabase(parsePrefixFile("phone.dat", w.bytes()), db());
    }

    QTemporaryDir m_dir;
};

const Row kJinan{1300000, 1300099, "山东省", "济南市", "中国联通"};
const Row kQingdao{1300100, 1300199, "山东省", "青岛市", "中国联通"};

} // namespace

TEST_F(PrefixMerge, RangesAreCutAndJoinedWithOrWithoutTheIndex)
{
    for (const bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "with R*Tree" : "table only");
        QFile::remove(QString::fromStdString(db()));
        makeDatabase(db(), {kJinan, kQingdao}, withIndex);
        PhoneDatWriter w;
        // Inside Jinan's range, a Qingdao prefix as the public files write it.
        w.place(1300050, "山东|青岛|266000|0532", 2);
        // Two prefixes already Qingdao's, and the next one after Qingdao's range.
        w.place(1300100, "山东|青岛|266000|0532", 2);
        w.place(1300101, "山东|青岛|266000|0532", 2);
        w.place(1300200, "山东|青岛|266000|0532", 2);
        const MergeCounts counts = merge(w);
        EXPECT_EQ(dumpTable(db()), (std::vector<std::string>{
                                       "1300000-1300049 山东省|济南市|中国联通",
                                       "1300050-1300050 山东省|青岛市|中国联通",
                                       "1300051-1300099 山东省|济南市|中国联通",
                                       "1300100-1300200 山东省|青岛市|中国联通",
                                   }));
        EXPECT_EQ(counts.added, 1);
        EXPECT_EQ(counts.changed, 1);
        EXPECT_EQ(counts.unchanged, 2);
        EXPECT_EQ(counts.kept, 197);
        EXPECT_EQ(counts.rangesBefore, 2);
        EXPECT_EQ(counts.rangesAfter, 4);
        if (withIndex) {
            EXPECT_EQ(indexMismatches(db()), 0);
        }
    }
}

TEST_F(PrefixMerge, FilePrefixesTakeTheFilesTextsAndTypes)
{
    makeDatabase(db(), {kJinan});
    PhoneDatWriter w;
    const char* const expected[] = {"中国移动",           "中国联通",           "中国电信", "中国电信虚拟运营商",
                                    "中国联通虚拟运营商", "中国移动虚拟运营商", "中国广电", "中国广电虚拟运营商"};
    for (std::uint8_t type = 1; type <= 8; ++type) {
        w.place(1300000 + type * 2, "北京|北京|100000|010", type);
    }
    merge(w);
    const std::vector<std::string> table = dumpTable(db());
    for (int type = 1; type <= 8; ++type) {
        const std::string line = std::to_string(1300000 + type * 2) + "-" + std::to_string(1300000 + type * 2) +
                                 " 北京市|北京市|" + expected[type - 1];
        EXPECT_NE(std::find(table.begin(), table.end(), line), table.end()) << line;
    }
    // Jinan's range survives in the gaps: 1300000..1300001, 1300003, ..., 1300017..1300099.
    EXPECT_EQ(table.front(), "1300000-1300001 山东省|济南市|中国联通");
    EXPECT_EQ(table.back(), "1300017-1300099 山东省|济南市|中国联通");
    EXPECT_EQ(table.size(), 8u + 9u);
}

TEST_F(PrefixMerge, WebAnswersTheFileDoesNotHoldAreKept)
{
    makeDatabase(db(), {
                           {1390000, 1390999, "广东省", "深圳市", "中国移动"},
                           // Learned from the web: one prefix, a blank city.
                           {1391000, 1391000, "广东", " ", "移动全球通卡"},
                           {1391005, 1391005, "广东", " ", "移动全球通卡"},
                       });
    PhoneDatWriter w;
    w.place(1391001, "广东|深圳|518000|0755", 1);
    w.place(1391005, "广东|深圳|518000|0755", 1);
    const MergeCounts counts = merge(w);
    EXPECT_EQ(dumpTable(db()), (std::vector<std::string>{
                                   "1390000-1390999 广东省|深圳市|中国移动",
                                   "1391000-1391000 广东| |移动全球通卡",
                                   "1391001-1391001 广东省|深圳市|中国移动",
                                   "1391005-1391005 广东省|深圳市|中国移动",
                               }));
    EXPECT_EQ(counts.keptWeb, 1);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.changed, 1);
    EXPECT_EQ(indexMismatches(db()), 0);
}

TEST_F(PrefixMerge, OverlappingRecordsKeepTheirPrefixesOutsideTheFile)
{
    makeDatabase(db(), {
                           {1300000, 1300009, "山东省", "济南市", "中国联通"},
                           {1300005, 1300005, "山东", " ", "联通"},
                           {1300007, 1300007, "山东", " ", "联通"},
                           // Two equal records on one prefix: after the merge it has one.
                           {1300020, 1300020, "山东省", "济南市", "中国联通"},
                           {1300020, 1300020, "山东省", "济南市", "中国联通"},
                       });
    PhoneDatWriter w;
    w.place(1300005, "山东|济南|250000|0531", 2);
    w.place(1300020, "山东|济南|250000|0531", 2);
    const MergeCounts counts = merge(w);
    EXPECT_EQ(dumpTable(db()), (std::vector<std::string>{
                                   "1300000-1300009 山东省|济南市|中国联通",
                                   "1300007-1300007 山东| |联通",
                                   "1300020-1300020 山东省|济南市|中国联通",
                               }));
    // 1300005 had two answers and 1300020 two rows: both changed.
    EXPECT_EQ(counts.changed, 2);
    EXPECT_EQ(counts.unchanged, 0);
    EXPECT_EQ(counts.kept, 9);
    EXPECT_EQ(counts.keptWeb, 1);
}

TEST_F(PrefixMerge, RecordsOutsideTheFileStayAsTheyAreEvenWhenTheyMeet)
{
    // Two equal records that meet were never joined by anyone; an import that touches neither
    // leaves them, and NULL texts of a cut record stay NULL, empty ones empty. Records that are
    // no range (the R*Tree would refuse them) are left alone.
    makeDatabase(
        db(), {{1300000, 1300004, "山东省", "济南市", "中国联通"}, {1300005, 1300009, "山东省", "济南市", "中国联通"}},
        false);
    execSql(db(), "insert into TMobile values(1310000, 1310009, '山东省', NULL, NULL);"
                  "insert into TMobile values(1311000, 1311009, '山东省', '', '');"
                  "insert into TMobile values(1320009, 1320000, 'reversed', '', '');"
                  "insert into TMobile values('x', 'y', 'not numbers', '', '');");
    PhoneDatWriter w;
    w.place(1310005, "山东|济南|250000|0531", 2);
    w.place(1311005, "山东|济南|250000|0531", 2);
    const MergeCounts counts = merge(w);
    EXPECT_EQ(dumpTable(db()),
              (std::vector<std::string>{
                  "1300000-1300004 山东省|济南市|中国联通", "1300005-1300009 山东省|济南市|中国联通",
                  "1310000-1310004 山东省|<null>|<null>", "1310005-1310005 山东省|济南市|中国联通",
                  "1310006-1310009 山东省|<null>|<null>", "1311000-1311004 山东省||",
                  "1311005-1311005 山东省|济南市|中国联通", "1311006-1311009 山东省||", "1320009-1320000 reversed||",
                  "0-0 not numbers||", // text sorts after numbers
              }));
    EXPECT_EQ(counts.rangesAfter, 10);
}

TEST_F(PrefixMerge, HundredsOfRangesAreWrittenWholeAndIndexed)
{
    // Ranges are deleted and written many to a statement, and the rest one by one: 100 records
    // cut, 300 ranges written, neither a multiple of a statement's rows.
    std::vector<Row> rows;
    PhoneDatWriter w;
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        const long long hb = 1300000 + i * 10;
        const std::string city = "城" + std::to_string(i) + "市";
        rows.push_back({hb, hb + 9, "山东省", city, "中国联通"});
        w.place(static_cast<std::uint32_t>(hb + 5), "河北|石家庄|050000|0311", 1);
        expected.push_back(std::to_string(hb) + "-" + std::to_string(hb + 4) + " 山东省|" + city + "|中国联通");
        expected.push_back(std::to_string(hb + 5) + "-" + std::to_string(hb + 5) + " 河北省|石家庄市|中国移动");
        expected.push_back(std::to_string(hb + 6) + "-" + std::to_string(hb + 9) + " 山东省|" + city + "|中国联通");
    }
    makeDatabase(db(), rows);
    const MergeCounts counts = merge(w);
    EXPECT_EQ(dumpTable(db()), expected);
    EXPECT_EQ(counts.rangesAfter, 300);
    EXPECT_EQ(indexMismatches(db()), 0);
}

TEST_F(PrefixMerge, AFailureWhileWritingChangesNothing)
{
    makeDatabase(db(), {kJinan, kQingdao});
    // The database refuses the last range the merge writes.
    execSql(db(), "create trigger refuse before insert on TMobile when new.HB = 1300200 "
                  "begin select raise(abort, 'refused'); end;");
    const std::vector<std::string> before = dumpTable(db());
    PhoneDatWriter w;
    w.place(1300050, "山东|青岛|266000|0532", 2);
    w.place(1300200, "北京|北京|100000|010", 1);
    EXPECT_THROW(merge(w), tarvel::tools::ToolError);
    EXPECT_EQ(dumpTable(db()), before);
    EXPECT_EQ(indexMismatches(db()), 0);
}

TEST_F(PrefixMerge, ANameOfTheFileMeetsTheSameNameOfTheTable)
{
    // The public file writes 延边 and 伊犁; the table's names are kept, so the ranges join.
    makeDatabase(db(), {{1300000, 1300009, "吉林省", "延边朝鲜族自治州", "中国联通"},
                        {1300020, 1300029, "新疆", "伊犁哈萨克自治州", "中国联通"}});
    PhoneDatWriter w;
    w.place(1300010, "吉林|延边|133000|0433", 2);
    w.place(1300030, "新疆|伊犁|835000|0999", 2);
    merge(w);
    EXPECT_EQ(dumpTable(db()), (std::vector<std::string>{"1300000-1300010 吉林省|延边朝鲜族自治州|中国联通",
                                                         "1300020-1300030 新疆|伊犁哈萨克自治州|中国联通"}));
}
