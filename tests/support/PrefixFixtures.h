// Fixtures of the prefix import tests: a writer of the phone.dat format, small prefix
// databases in temporary folders, their contents as text, and a run of the built tool.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::tools::prefixes::test {

// Builds phone.dat bytes: version, index offset, records, 9-byte index entries. Every part can
// be given wrong on purpose.
class PhoneDatWriter {
public:
    std::string version = "2302";
    // Written instead of the true index offset when set.
    std::optional<std::uint32_t> indexOffset;

    // Appends a record's text and its zero byte; returns its offset. The same text twice is
    // stored once.
    std::uint32_t record(const std::string& text)
    {
        const auto found = m_offsets.find(text);
        if (found != m_offsets.end()) {
            return found->second;
        }
        const auto offset = static_cast<std::uint32_t>(8 + m_records.size());
        m_records += text;
        m_records += '\0';
        m_offsets.emplace(text, offset);
        return offset;
    }
    // Raw bytes in the record area, no zero byte added.
    void rawRecordBytes(const std::string& bytes) { m_records += bytes; }

    void entry(std::uint32_t prefix, std::uint32_t offset, std::uint8_t type)
    {
        appendLe32(m_index, prefix);
        appendLe32(m_index, offset);
        m_index += static_cast<char>(type);
    }
    // An entry pointing at the record text, written once.
    void place(std::uint32_t prefix, const std::string& text, std::uint8_t type) { entry(prefix, record(text), type); }
    void rawIndexBytes(const std::string& bytes) { m_index += bytes; }

    std::string bytes() const
    {
        std::string out = version.substr(0, 4);
        out.resize(4, ' ');
        appendLe32(out, indexOffset.value_or(static_cast<std::uint32_t>(8 + m_records.size())));
        return out + m_records + m_index;
    }

private:
    static void appendLe32(std::string& out, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }

    std::string m_records;
    std::string m_index;
    std::map<std::string, std::uint32_t> m_offsets;
};

// One record of TMobile.
struct Row {
    long long hb;
    long long he;
    std::string sec;
    std::string city;
    std::string type;
};

// The generated database's schema: the table and the R*Tree kept in step by triggers.
inline const char* const kSchemaWithIndex =
    "create table TMobile(HB INTEGER, HE INTEGER, Sec TEXT, City TEXT, Type TEXT);"
    "create virtual table TMobile_index using rtree_i32(id, lo, hi);"
    "create trigger TMobile_index_insert after insert on TMobile begin"
    "  insert into TMobile_index(id, lo, hi) values (new.rowid, new.HB, new.HE); end;"
    "create trigger TMobile_index_delete after delete on TMobile begin"
    "  delete from TMobile_index where id = old.rowid; end;"
    "create trigger TMobile_index_update after update of HB, HE on TMobile begin"
    "  delete from TMobile_index where id = old.rowid;"
    "  insert into TMobile_index(id, lo, hi) values (new.rowid, new.HB, new.HE); end;";
inline const char* const kSchemaPlain = "create table TMobile(HB INTEGER, HE INTEGER, Sec TEXT, City TEXT, Type TEXT);";

inline void execSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

inline void makeDatabase(const std::string& path, const std::vector<Row>& rows, bool withIndex = true)
{
    std::string sql = withIndex ? kSchemaWithIndex : kSchemaPlain;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into TMobile values(?,?,?,?,?)", -1, &insert, nullptr), SQLITE_OK);
    for (const Row& r : rows) {
        sqlite3_bind_int64(insert, 1, r.hb);
        sqlite3_bind_int64(insert, 2, r.he);
        sqlite3_bind_text(insert, 3, r.sec.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, r.city.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, r.type.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// The table as sorted lines "HB-HE Sec|City|Type" (NULL shown as <null>).
inline std::vector<std::string> dumpTable(const std::string& path)
{
    std::vector<std::string> lines;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<cannot open>"};
    }
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "select HB, HE, Sec, City, Type from TMobile order by HB, HE, Sec, City, Type", -1,
                           &select, nullptr) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::string line = std::to_string(sqlite3_column_int64(select, 0)) + "-" +
                               std::to_string(sqlite3_column_int64(select, 1)) + " ";
            for (int c = 2; c < 5; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
                line += text != nullptr ? text : "<null>";
                line += c < 4 ? "|" : "";
            }
            lines.push_back(line);
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return lines;
}

// Records whose R*Tree entry is missing or holds another range, plus index entries without a
// record: 0 when the index is in step with the table.
inline long long indexMismatches(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db,
                           "select (select count(*) from TMobile t left join TMobile_index i on i.id = t.rowid "
                           "where i.id is null or i.lo != t.HB or i.hi != t.HE) + "
                           "(select count(*) from TMobile_index i left join TMobile t on t.rowid = i.id "
                           "where t.rowid is null)",
                           -1, &select, nullptr) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        n = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return n;
}

inline void writeFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline QString builtTool()
{
    return QString::fromLocal8Bit(qgetenv("TARVEL_BUILD_DIR")) + QStringLiteral("/tarvel-prefixes");
}

// Runs a tarvel-prefixes executable (the built one unless program is given) to its end.
inline ToolRun runTool(const QStringList& arguments, const QString& program = builtTool())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The English texts these tests know; their Chinese is tested on its own.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tarvel-prefixes did not run to its end: " << program.toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

inline std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace tarvel::tools::prefixes::test
