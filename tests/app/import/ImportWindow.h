// The import tests' main window, with the input list's first lines kept, and helpers to read
// and write the files the extractor works on.
#pragma once

#include "support/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tarvel::importtest {

class ImportWindow : public testsupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        initialLines = lines();
    }

    // The lines the window started with, followed by added.
    std::vector<std::string> initialPlus(const std::vector<std::string>& added) const
    {
        std::vector<std::string> result = initialLines;
        result.insert(result.end(), added.begin(), added.end());
        return result;
    }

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
