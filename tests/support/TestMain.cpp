// The shared main of the test programs: a temporary folder of their own, the application object
// on the offscreen platform with a desktop-sized screen, the recording dialogs, and an
// unthrottled message helper so tests see every pass.
#include "OwnTempFolder.h"
#include "RecordingDialogs.h"

#include "platform/events/Messages.h"
#include "platform/widgets/Application.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvel::testsupport {
namespace {

RecordingDialogs* g_dialogs = nullptr;

class ResetDialogs : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_dialogs->boxes.clear();
        g_dialogs->proposedNames.clear();
        g_dialogs->opened.clear();
        g_dialogs->saveAnswers.clear();
        g_dialogs->openAnswers.clear();
        g_dialogs->openDialogs = 0;
        g_dialogs->openFilters.clear();
        g_dialogs->questionAnswers.clear();
    }
};

} // namespace

RecordingDialogs& dialogs()
{
    return *g_dialogs;
}

} // namespace tarvel::testsupport

int main(int argc, char** argv)
{
    const tarvel::testsupport::OwnTempFolder tempFolder;
    // A desktop's screen rather than the platform's own 800 by 800 pixels, on which the windows
    // would be moved from their designed places. The placement tests bring screens of their own.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TARVEL_TEST_SCREENS "/desktop.json");
    }
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tarvel::platform::Application app(argc, argv);
    app.setTitle("Tarvel");
    auto recording = std::make_unique<tarvel::testsupport::RecordingDialogs>();
    tarvel::testsupport::g_dialogs = recording.get();
    tarvel::platform::setDialogs(std::move(recording));
    tarvel::platform::setMessageThrottle(false);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tarvel::testsupport::ResetDialogs);
    return RUN_ALL_TESTS();
}
