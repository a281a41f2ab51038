// Both tools on a Chinese desktop: their help, summary and failure lines in Chinese from the
// catalogue built into them, while what programs read (standard output, the exit status) stays
// byte for byte what the same call gives under LC_ALL=C, whose texts stay English.
#include "support/LookupTool.h"
#include "support/PrefixFixtures.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <functional>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

// Status stays -1 when the tool timed out or did not exit normally, so such a run matches none of
// the tools::kExit values; out and err hold raw bytes, compared without decoding.
struct LanguageRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built tool with the locale settings given ("NAME=value" sets, "NAME" removes), on a
// clean slate: none of the variables that choose the language is inherited.
LanguageRun runIn(const char* tool, const QStringList& arguments, const QStringList& settings)
{
    // Other variables of the test's environment stay inherited. The five that choose the language
    // are all stripped first, so a developer's own locale cannot leak into a run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    // Settings apply in order after the strip. A bare name removes the variable. Otherwise the
    // setting splits at its first '=': "LC_MESSAGES=zh_CN.UTF-8" sets LC_MESSAGES to
    // "zh_CN.UTF-8", and a value may itself contain '='.
    for (const QString& setting : settings) {
        const qsizetype eq = setting.indexOf(u'=');
        if (eq < 0) {
            environment.remove(setting);
        } else {
            environment.insert(setting.left(eq), setting.mid(eq + 1));
        }
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("TARVEL_BUILD_DIR") + u'/' + QString::fromLatin1(tool), arguments);
    // Closing the write channel gives the tool an empty standard input at once, so a call that
    // reads standard input sees end of file instead of waiting.
    process.closeWriteChannel();
    LanguageRun run;
    // On timeout the failure is recorded and the process is killed and reaped. The returned run
    // keeps status -1 and empty outputs, so the caller's expectations fail instead of the test
    // hanging.
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << tool << " did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash maps to -1 rather than to its exit code, so it can never pass for a kExit status.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// LC_ALL outranks every other locale variable, so this alone gives the English reference run.
const QStringList kEnglish = {QStringLiteral("LC_ALL=C")};

// Every way a desktop names Chinese: the variables Qt reads, in their order of precedence. The
// character set stays C's where only the messages are Chinese.
const QList<QStringList> kChinese = {
    {QStringLiteral("LC_ALL=zh_CN.UTF-8")},
    {QStringLiteral("LANG=C"), QStringLiteral("LC_MESSAGES=zh_CN.UTF-8")},
    {QStringLiteral("LANG=zh_CN.UTF-8")},
};

// Joins the settings for SCOPED_TRACE, e.g. {"LANG=C", "LC_MESSAGES=zh_CN.UTF-8"} gives "LANG=C
// LC_MESSAGES=zh_CN.UTF-8".
QString shown(const QStringList& settings)
{
    return settings.join(u' ');
}

// Each test gets a folder of its own and a prefix database with one indexed range, 1380000 to
// 1389999, as a hit for the lookups.
class ToolLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = folder.makeDatabase(std::string(kIndexedSchema) +
                                   "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
    }

    FixtureFolder folder;
    QString m_db;
};

TEST_F(ToolLanguage, CallsAnswerInChineseWithTheSameOutputAndStatus)
{
    // 1,003 numbers (grouped as in English), a miss, a key that is no number, a line without a
    // key and one longer than 4 KiB.
    QByteArray numbers;
    // The summary expected below counts this input. 13800001234 (1,000 times) and 13812345678 fall
    // in the one range, giving 1,001 hits. 13900001234 is the 1 not found, so rows are 1,001 + 1 =
    // 1,002. "1ab" is the 1,003rd number, the one without a number prefix. "xyz" is the skipped
    // line, and the 5,000 sevens are the long line.
    for (int i = 0; i < 1000; ++i) {
        numbers += "13800001234\n";
    }
    numbers += "13900001234\n1ab\nxyz\n" + QByteArray(5000, '7') + "\n13812345678\n";
    const QString input = folder.writeFile(QStringLiteral("numbers.txt"), numbers);
    // A path that is never created, so opening it fails.
    const QString missing = folder.path(QStringLiteral("none.mdb"));
    // A real SQLite file whose only table is Other, so it opens but lacks TMobile.
    const QString notPrefixes = folder.makeDatabase("create table Other(a);", QStringLiteral("other.mdb"));
    // Line 3 is GBK in a file that line 2 made UTF-8.
    const QString mixedCsv =
        folder.writeFile(QStringLiteral("mixed.csv"),
                         "prefix,province,city,type\n1300100,山东,济南,联通\n1300101," + gbkBytes("山东") + ",x,1\n");
    // Three bytes, fewer than the 8-byte header named in the expected message.
    const QString shortDat = folder.writeFile(QStringLiteral("short.dat"), "abc");
    // One index entry for prefix 1300000 with card type 9, the value the expected message reports
    // as outside 1 to 8.
    tarvel::tools::prefixes::test::PhoneDatWriter badType;
    badType.place(1300000, "北京|北京|100000|010", 9);
    const QString badTypeDat = folder.writeFile(QStringLiteral("type.dat"), QByteArray::fromStdString(badType.bytes()));
    // A single data line with no header row, imported into a fresh table each run.
    const QString goodCsv = folder.writeFile(QStringLiteral("good.csv"), "1300100,山东,济南,联通\n");
    // An import changes its table: each run gets a table of its own, made alike.
    int imports = 0;
    // Each call makes a new file: import1.mdb, import2.mdb, and so on. The import case calls it
    // once per run (one English, three Chinese), so its four runs write import1.mdb to import4.mdb
    // and never see one another's changes.
    const auto freshTable = [&] {
        return folder.makeDatabase(std::string(kIndexedSchema) +
                                       "insert into TMobile values(1300000, 1300099, '山东省', '济南市', '中国联通');",
                                   QStringLiteral("import%1.mdb").arg(++imports));
    };

    // arguments is a function rather than a list so that each run builds its own; that is what
    // lets the import case take a fresh table per run.
    const struct {
        const char* name;
        const char* tool;
        std::function<QStringList()> arguments;
        int status;
        QByteArray english; // standard error under C, as it always was
        QByteArray chinese;
    } cases[] = {
        {"a summary line", "tarvel-lookup",
         // The encoding is named: by default it follows the locale's character set.
         [&] {
             return QStringList{QStringLiteral("--db"), m_db, QStringLiteral("--encoding"), QStringLiteral("gbk"),
                                input};
         },
         tools::kExitOk,
         "tarvel-lookup: 1,003 numbers, 1,002 rows, 1 not found, 1 without a number prefix, 1 lines skipped, 1 line "
         "longer than 4 KiB skipped\n",
         "tarvel-lookup: 1,003 个号码，1,002 行结果，1 个未找到，1 个号段不是数字，跳过 1 行，跳过 1 个超过 4 KiB "
         "的长行\n"},
        {"an unknown option", "tarvel-lookup", [&] { return QStringList{QStringLiteral("--frobnicate")}; },
         tools::kExitUsage, "tarvel-lookup: Unknown option 'frobnicate'. (see --help)\n",
         "tarvel-lookup: 未知选项“frobnicate”。（参见 --help）\n"},
        {"an encoding it does not know", "tarvel-lookup",
         [&] {
             return QStringList{QStringLiteral("--db"), m_db, QStringLiteral("--encoding"), QStringLiteral("latin1")};
         },
         tools::kExitUsage, "tarvel-lookup: --encoding takes gbk or utf-8, not latin1 (see --help)\n",
         "tarvel-lookup: --encoding 只能是 gbk 或 utf-8，不能是 latin1（参见 --help）\n"},
        {"an output that is its input", "tarvel-lookup",
         [&] {
             // The same path is given as -o and as the input, which the tool refuses before
             // writing.
             return QStringList{QStringLiteral("--db"), m_db, QStringLiteral("-o"), input, input};
         },
         tools::kExitUsage,
         "tarvel-lookup: the output " + input.toUtf8() + " is the input " + input.toUtf8() +
             ": writing it would destroy what is read (see --help)\n",
         "tarvel-lookup: 输出 " + input.toUtf8() + " 就是输入 " + input.toUtf8() +
             "：写入它会毁掉正在读取的内容（参见 --help）\n"},
        {"a missing database", "tarvel-lookup",
         [&] {
             return QStringList{QStringLiteral("--db"), missing, input};
         },
         tools::kExitDatabase,
         "tarvel-lookup: Cannot open the database " + missing.toUtf8() + ": unable to open database file\n",
         "tarvel-lookup: 无法打开数据库 " + missing.toUtf8() + ": unable to open database file\n"},
        {"a database without the prefix table", "tarvel-lookup",
         [&] {
             return QStringList{QStringLiteral("--db"), notPrefixes, input};
         },
         tools::kExitDatabase, "tarvel-lookup: " + notPrefixes.toUtf8() + ": no table TMobile: not a prefix database\n",
         "tarvel-lookup: " + notPrefixes.toUtf8() + ": 没有 TMobile 表：不是号段数据库\n"},
        {"no command", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("--db"), m_db};
         },
         tools::kExitUsage, "tarvel-prefixes: no command given: import FILE, stats or forget (see --help)\n",
         "tarvel-prefixes: 未指定命令：应为 import FILE、stats 或 forget（参见 --help）\n"},
        {"import without its file", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("import"), QStringLiteral("--db"), m_db};
         },
         tools::kExitUsage, "tarvel-prefixes: import takes exactly one FILE (see --help)\n",
         "tarvel-prefixes: import 只接受一个 FILE（参见 --help）\n"},
        {"stats of a missing database", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("stats"), QStringLiteral("--db"), missing};
         },
         tools::kExitDatabase,
         "tarvel-prefixes: " + missing.toUtf8() + ": cannot open the database: unable to open database file\n",
         "tarvel-prefixes: " + missing.toUtf8() + ": 无法打开数据库: unable to open database file\n"},
        {"stats of a database without the prefix table", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("stats"), QStringLiteral("--db"), notPrefixes};
         },
         tools::kExitDatabase, "tarvel-prefixes: " + notPrefixes.toUtf8() + ": the database has no table TMobile\n",
         "tarvel-prefixes: " + notPrefixes.toUtf8() + ": 数据库中没有 TMobile 表\n"},
        {"a CSV file that changes its encoding", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("import"), mixedCsv, QStringLiteral("--db"), m_db};
         },
         tools::kExitData,
         "tarvel-prefixes: " + mixedCsv.toUtf8() +
             ": line 3: the text is not UTF-8, while line 2 made the file UTF-8; nothing was changed\n",
         "tarvel-prefixes: " + mixedCsv.toUtf8() +
             ": 第 3 行：文本不是 UTF-8，而第 2 行已确定文件为 UTF-8；未做任何更改\n"},
        {"a truncated phone.dat", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("import"), shortDat, QStringLiteral("--db"), m_db};
         },
         tools::kExitData,
         "tarvel-prefixes: " + shortDat.toUtf8() +
             ": the file is truncated: 3 bytes, shorter than its 8-byte header; nothing was changed\n",
         "tarvel-prefixes: " + shortDat.toUtf8() + ": 文件不完整：只有 3 字节，比 8 字节的文件头还短；未做任何更改\n"},
        {"a phone.dat card type out of range", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("import"), badTypeDat, QStringLiteral("--db"), m_db};
         },
         tools::kExitData,
         "tarvel-prefixes: " + badTypeDat.toUtf8() +
             ": index entry 0 (prefix 1300000): card type 9 outside 1 to 8; nothing was changed\n",
         "tarvel-prefixes: " + badTypeDat.toUtf8() +
             ": 索引条目 0（号段 1300000）：卡类型 9 不在 1 到 8 之间；未做任何更改\n"},
        {"an import's report, which is standard output", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("import"), goodCsv, QStringLiteral("--db"), freshTable()};
         },
         tools::kExitOk, "", ""},
        {"stats, which is standard output", "tarvel-prefixes",
         [&] {
             return QStringList{QStringLiteral("stats"), QStringLiteral("--db"), m_db};
         },
         tools::kExitOk, "", ""},
    };
    // Per case, the English run is checked against the fixed text. It then serves as the reference
    // for status and standard output in each of the three Chinese settings, while standard error
    // must match the catalogue's Chinese text exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LanguageRun english = runIn(c.tool, c.arguments(), kEnglish);
        EXPECT_EQ(english.status, c.status);
        EXPECT_EQ(english.err, c.english);
        for (const QStringList& chinese : kChinese) {
            SCOPED_TRACE(shown(chinese).toStdString());
            const LanguageRun run = runIn(c.tool, c.arguments(), chinese);
            // Compared with the English run rather than c.status, so a Chinese run matches
            // whatever English gave even where 398 already failed.
            EXPECT_EQ(run.status, english.status);
            EXPECT_EQ(run.err, c.chinese);
            // The import's report names the table, a file of its own for each run.
            EXPECT_EQ(
                QString::fromUtf8(run.out).replace(QRegularExpression(QStringLiteral("import\\d+\\.mdb")), {}),
                QString::fromUtf8(english.out).replace(QRegularExpression(QStringLiteral("import\\d+\\.mdb")), {}));
        }
    }
}

// Collects each option-like word of a help text as a set, so order and repeats do not matter. The
// lookbehind skips dashes inside words. In "tarvel-lookup", "-lookup" follows the letter 'l' and
// is not taken, while "--db" after a blank is.
QSet<QString> optionsIn(const QByteArray& help)
{
    QSet<QString> options;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z0-9-]*"));
    for (auto match = option.globalMatch(QString::fromUtf8(help)); match.hasNext();) {
        options.insert(match.next().captured());
    }
    return options;
}

TEST_F(ToolLanguage, HelpIsChineseWithTheSameOptionsAndExitStatuses)
{
    // Lines that must appear as substrings of the help, some whole lines, some only their start.
    const struct {
        const char* tool;
        QStringList english; // lines of the help under C
        QStringList chinese;
    } cases[] = {
        {"tarvel-lookup",
         {QStringLiteral("Usage: "), QStringLiteral("  -h, --help              Show this help and exit."),
          QStringLiteral("Exit status: 0 done; 2 wrong call; 3 database error; 4 input or output error (a full disk")},
         {QStringLiteral("用法："), QStringLiteral("选项："), QStringLiteral("参数："),
          QStringLiteral("  -h, --help              显示本帮助并退出。"),
          QStringLiteral("  --db <PATH>             号段数据库（默认与窗口程序相同：程序旁的 myid.mdb，"),
          QStringLiteral("                          或 $XDG_DATA_HOME/tarvel 中的个人副本）。"),
          QStringLiteral("退出状态：0 完成；2 调用错误；3 数据库错误；4 输入或输出错误（包括磁盘已满）；"),
          QStringLiteral("6 有网络查询失败（--web），输出仍然完整；7 内存不足。")}},
        {"tarvel-prefixes",
         {QStringLiteral("Usage: "), QStringLiteral("  -h, --help   Show this help and exit."),
          QStringLiteral("Exit status: 0 done, 2 wrong call, 3 database error (the table locked by another program")},
         {QStringLiteral("用法："),
          QStringLiteral("  import FILE        合并 phone.dat 文件（或 .csv 文件，每行：号段,省份,城市,类型）"),
          QStringLiteral("  forget PREFIX...   删除这些七位号段从网上学到的记录"),
          QStringLiteral("  -h, --help   显示本帮助并退出。"), QStringLiteral("  command      import、stats 或 forget"),
          QStringLiteral("4 输入或输出错误（包括磁盘已满），5 数据文件格式错误或大于 64 MiB，7 内存不足；")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // Help goes to standard output and exits with kExitOk in either language.
        const LanguageRun english = runIn(c.tool, {QStringLiteral("--help")}, kEnglish);
        EXPECT_EQ(english.status, tools::kExitOk);
        const QString englishText = QString::fromUtf8(english.out);
        for (const QString& line : c.english) {
            EXPECT_TRUE(englishText.contains(line)) << englishText.toStdString() << "\nlacks " << line.toStdString();
        }
        for (const QStringList& chinese : kChinese) {
            SCOPED_TRACE(shown(chinese).toStdString());
            const LanguageRun run = runIn(c.tool, {QStringLiteral("--help")}, chinese);
            EXPECT_EQ(run.status, tools::kExitOk);
            // Nothing may go to standard error while help is shown.
            EXPECT_EQ(run.err, QByteArray());
            const QString text = QString::fromUtf8(run.out);
            for (const QString& line : c.chinese) {
                EXPECT_TRUE(text.contains(line)) << text.toStdString() << "\nlacks " << line.toStdString();
            }
            // Guards against a run falling back to the English help while also holding the Chinese
            // lines.
            EXPECT_FALSE(text.contains(QStringLiteral("Show this help"))) << text.toStdString();
            // Options, placeholders and exit statuses are the same words in both languages.
            EXPECT_EQ(optionsIn(run.out), optionsIn(english.out));
            // A single digit followed by a blank, at a line start or after a full-width colon,
            // semicolon or comma. "退出状态：0 完成；2 调用错误；" gives 0 and 2. The 64 in "大于 64 MiB" follows
            // a blank and is not taken.
            static const QRegularExpression status(QStringLiteral("(?:^|[：；，])(\\d) "),
                                                   QRegularExpression::MultilineOption);
            QStringList statuses;
            for (auto match = status.globalMatch(text); match.hasNext();) {
                statuses += match.next().captured(1);
            }
            // The statuses must appear in this order. Only tarvel-lookup lists 6 and only
            // tarvel-prefixes lists 5.
            EXPECT_EQ(statuses.join(u' '),
                      QString::fromLatin1(std::string_view(c.tool) == "tarvel-lookup" ? "0 2 3 4 6 7" : "0 2 3 4 5 7"));
        }
    }
}

TEST_F(ToolLanguage, ACLocaleKeepsEnglishWhateverLanguageLists)
{
    // A Chinese desktop session sets LANGUAGE; a script's LC_ALL=C still gets the English lines.
    for (const QStringList& settings :
         {QStringList{QStringLiteral("LC_ALL=C"), QStringLiteral("LANGUAGE=zh_CN:zh")},
          QStringList{QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("LANG=zh_CN.UTF-8"),
                      QStringLiteral("LANGUAGE=zh_CN")},
          QStringList{QStringLiteral("LANGUAGE=zh_CN")}}) {
        SCOPED_TRACE(shown(settings).toStdString());
        // "import" without its FILE is a usage error whose English line is fixed, so the message's
        // language alone shows which catalogue was chosen.
        const LanguageRun run =
            runIn("tarvel-prefixes", {QStringLiteral("import"), QStringLiteral("--db"), m_db}, settings);
        // The language variables change the text only, never the status.
        EXPECT_EQ(run.status, tools::kExitUsage);
        EXPECT_EQ(run.err, "tarvel-prefixes: import takes exactly one FILE (see --help)\n");
    }
}

} // namespace
