// The export tests' main window: dialogs that record what the user would see in the order it
// happens, a folder of the test's own for the exported files, and file helpers.
#pragma once

#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::exporttest {

// The recording dialogs plus one log of boxes, errors and opens in the order they came, and
// hooks that run when the save dialog answers and while a message box is up.
class OrderedDialogs : public testsupport::RecordingDialogs {
public:
    void messageBox(QWidget* owner, const std::string& text, const std::string& caption,
                    platform::MessageIcon icon) override
    {
        RecordingDialogs::messageBox(owner, text, caption, icon);
        events.push_back("box " + caption);
        if (whileBoxIsUp) {
            whileBoxIsUp();
        }
    }
    void showException(const std::string& text) override
    {
        RecordingDialogs::showException(text);
        events.push_back("error");
    }
    std::optional<QString> saveFileName(QWidget* parent, const QString& proposedName) override
    {
        std::optional<QString> answer = RecordingDialogs::saveFileName(parent, proposedName);
        if (answer && afterSaveAnswer) {
            // Once: a nested export must not start yet another one.
            std::function<void()> hook = std::move(afterSaveAnswer);
            afterSaveAnswer = nullptr;
            hook();
        }
        return answer;
    }
    void shellOpen(const QString& path) override
    {
        RecordingDialogs::shellOpen(path);
        events.push_back("open " + path.toStdString());
    }

    std::vector<std::string> events;
    std::function<void()> afterSaveAnswer;
    std::function<void()> whileBoxIsUp;
};

class ExportWindow : public testsupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        auto ordered = std::make_unique<OrderedDialogs>();
        dialogs = ordered.get();
        previousDialogs = platform::setDialogs(std::move(ordered));
        ASSERT_TRUE(folder.isValid());
        MainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        platform::setDialogs(std::move(previousDialogs));
    }

    // A row as the lookup engine adds it, texts in UTF-8.
    void addRow(const std::string& number, const std::string& sec, const std::string& city, const std::string& type)
    {
        MainWindowFixture::addRow(number, {sec, city, type});
    }

    QString pathOf(const QString& name) const { return folder.filePath(name); }

    // Clicks the button with the save dialog answering answer (a null text cancels).
    void exportWith(QPushButton* button, const QString& answer)
    {
        dialogs->saveAnswers = {answer};
        QTest::mouseClick(button, Qt::LeftButton);
    }

    OrderedDialogs* dialogs = nullptr;
    std::unique_ptr<platform::Dialogs> previousDialogs;
    QTemporaryDir folder;
};

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray fixture(const char* name)
{
    const QString path =
        qEnvironmentVariable("TARVEL_TEST_DATA") + QStringLiteral("/export/") + QString::fromLatin1(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace tarvel::exporttest
