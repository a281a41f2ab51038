// The real main window for the import tests, and helpers to wait for the extractor and to
// read and write the files it works on.
#pragma once

#include "app/TFMain.h"
#include "platform/widgets/LineMemo.h"
#include "platform/events/WorkerThread.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tarvel::importtest {

class ImportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TFMain>();
        FMain = form.get();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        initialLines = lines();
    }
    void TearDown() override
    {
        EXPECT_TRUE(workersDone());
        form.reset();
    }

    // Lets the event loop run until every extractor started so far has ended.
    static bool workersDone()
    {
        return QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 20000);
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < form->Memo1->lineCount(); ++i) {
            result.push_back(form->Memo1->line(i));
        }
        return result;
    }

    // The lines the window started with, followed by added.
    std::vector<std::string> initialPlus(const std::vector<std::string>& added) const
    {
        std::vector<std::string> result = initialLines;
        result.insert(result.end(), added.begin(), added.end());
        return result;
    }

    std::unique_ptr<TFMain> form;
    std::vector<std::string> initialLines;
};

inline QByteArray readBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

} // namespace tarvel::importtest
