// The real main window for the tests that drive it: created, made the process's FMain, shown
// on the offscreen platform; a temporary folder of the test's own for the user's temporary
// files (page files, the post page) and, when asked, for the program's folder; the web lookup's
// settings put back afterwards; helpers to fill the input list and read the result list.
#pragma once

#include "app/TFMain.h"
#include "core/web/WebLookup.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvel::testsupport {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tempFolder.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tempFolder.path()));
        m_oldSettings = core::webLookupSettings();
        if (m_ownProgramFolder) {
            ASSERT_TRUE(m_programFolder.isValid());
            platform::overrideApplicationFolder(m_programFolder.path());
        }
        form = std::make_unique<TFMain>();
        FMain = form.get();
        if (m_showWindow) {
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        }
    }
    void TearDown() override
    {
        // Workers still queued finish against this window before it goes.
        EXPECT_TRUE(workersDone());
        QCoreApplication::processEvents();
        form.reset();
        FMain = nullptr;
        core::webLookupSettings() = m_oldSettings;
        if (m_ownProgramFolder) {
            platform::overrideApplicationFolder({});
        }
        if (m_oldTmp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_oldTmp);
        }
    }

    // Called from a derived fixture's constructor.
    void useOwnProgramFolder() { m_ownProgramFolder = true; }
    void keepWindowHidden() { m_showWindow = false; }

    // The program's folder (useOwnProgramFolder) and the temporary folder, with a trailing '/'.
    QString programFolder() const { return m_programFolder.path() + u'/'; }
    QString tempFolder() const { return m_tempFolder.path() + u'/'; }

    // Runs sql on myid.mdb in the program's folder, creating the file.
    void makeDatabase(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(programFolder() + QStringLiteral("myid.mdb")).constData(), &db),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The texts (GBK) the program folder's table holds for the key's prefix, one record's after
    // the other's.
    std::vector<std::string> storedTexts(const std::string& key) const
    {
        std::vector<std::string> texts;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(programFolder() + QStringLiteral("myid.mdb")).constData(), &db,
                            SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return texts;
        }
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select Sec, City, Type from TMobile where ?1 between HB and HE", -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, std::stoll(key.substr(0, 7)));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < 3; ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                texts.push_back(platform::gbk::fromUtf8(text != nullptr ? text : ""));
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return texts;
    }

    // Lets the event loop run until every worker started so far has ended.
    static bool workersDone(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, timeoutMs);
    }

    platform::ListModel& list() const { return *form->LVUsers->items(); }

    // A row as the lookup engine adds it (texts in UTF-8): append, set the number (the list
    // sorts), then the sub-texts.
    void addRow(const std::string& number, const std::vector<std::string>& subs) const
    {
        int row = list().add();
        row = list().setCaption(row, platform::gbk::fromUtf8(number));
        for (const std::string& s : subs) {
            list().addSubItem(row, platform::gbk::fromUtf8(s));
        }
    }

    // The input list's text: one line per entry.
    void setLines(const std::vector<std::string>& lines) const
    {
        std::string text;
        for (const std::string& l : lines) {
            text += l + "\n";
        }
        form->Memo1->setLines(text);
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < form->Memo1->lineCount(); ++i) {
            result.push_back(form->Memo1->line(i));
        }
        return result;
    }

    std::unique_ptr<TFMain> form;

private:
    bool m_ownProgramFolder = false;
    bool m_showWindow = true;
    QTemporaryDir m_tempFolder;
    QTemporaryDir m_programFolder;
    QByteArray m_oldTmp;
    core::WebLookupSettings m_oldSettings;
};

} // namespace tarvel::testsupport
