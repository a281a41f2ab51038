// tarvel-lookup --web runs in tests: a private temporary folder for the page files (TMPDIR),
// a prefix database, the runs against a search address, and what the runs leave behind.
#pragma once

#include "support/LookupTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace tarvel::testsupport {

class WebRunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_db = folder.makeDatabase(std::string(kIndexedSchema) +
                                   "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTmp); }

    // Runs with --db and --search-url added to extra.
    ToolRun runWeb(const QByteArray& input, const std::string& searchUrl,
                   QStringList extra = {QStringLiteral("--web")}) const
    {
        extra << QStringLiteral("--db") << m_db << QStringLiteral("--search-url") << QString::fromStdString(searchUrl);
        return runLookupTool(extra, input);
    }

    // The records stored for a prefix, as "Sec|City|Type" in UTF-8.
    std::vector<std::string> stored(int prefix) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(m_db).constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select Sec, City, Type from TMobile where HB <= ?1 and HE >= ?1 order by rowid", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, prefix);
        std::vector<std::string> records;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string text;
            for (int c = 0; c < 3; ++c) {
                text += (c > 0 ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            }
            records.push_back(text);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return records;
    }

    // The test's own temporary folder (TMPDIR of the runs) and the user's folder inside it.
    QString tmpPath() const { return m_tmp.path(); }
    QString pageFolder() const { return m_tmp.path() + QStringLiteral("/tarvel-") + QString::number(getuid()); }

    // Every file in the folders inside the temporary folder: page files left behind.
    QStringList pageFiles() const
    {
        QStringList files;
        for (const QString& dir : QDir(m_tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            files += QDir(m_tmp.path() + u'/' + dir).entryList(QDir::Files | QDir::System);
        }
        return files;
    }

    FixtureFolder folder;
    QString m_db;

private:
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

} // namespace tarvel::testsupport
