// The timer's switch: on while on changes nothing, off stops it.
#include "platform/events/Timer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

using tarvel::platform::Timer;

TEST(Timer, SwitchingOnWhileOnKeepsTheRunningPeriod)
{
    Timer timer(400, nullptr);
    EXPECT_FALSE(timer.enabled());
    timer.setEnabled(true);
    QThread::msleep(250);
    timer.setEnabled(true);
    EXPECT_TRUE(timer.enabled());
    // A restart would leave about 400 ms; the running period has about 150 ms left.
    EXPECT_LT(timer.remainingTime(), 300);
    timer.setEnabled(false);
    EXPECT_FALSE(timer.enabled());
    timer.setEnabled(true);
    EXPECT_GT(timer.remainingTime(), 300);
}

TEST(Timer, FiresRepeatedlyUntilSwitchedOff)
{
    Timer timer(10, nullptr);
    QSignalSpy spy(&timer, &Timer::timeout);
    timer.setEnabled(true);
    EXPECT_TRUE(spy.wait(2000));
    EXPECT_TRUE(spy.wait(2000));
    timer.setEnabled(false);
    const auto fired = spy.count();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), fired);
}
