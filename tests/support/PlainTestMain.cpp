// The main of the test programs that need no window: a temporary folder of their own, a core
// application object (Qt Core's event loop, file names, processes) and an unthrottled message
// helper.
#include "OwnTempFolder.h"

#include "platform/events/Messages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const tarvel::testsupport::OwnTempFolder tempFolder;
    QCoreApplication app(argc, argv);
    tarvel::platform::setMessageThrottle(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
