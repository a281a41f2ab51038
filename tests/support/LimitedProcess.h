// Running a built tool under limits of its own (address space, file size) set in the child
// before it starts, and measuring what address space it holds while it waits on a FIFO.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <string>

namespace tarvel::testsupport {

struct ChildLimits {
    rlim_t addressSpace = RLIM_INFINITY; // RLIMIT_AS, bytes
    rlim_t fileSize = RLIM_INFINITY;     // RLIMIT_FSIZE, bytes
};

struct LimitedRun {
    int status = -1;     // the exit status, when it exited
    bool killed = false; // ended by a signal
    int signal = 0;      // which one
    QByteArray out;
    QByteArray err;
};

// Runs program with arguments under limits; input is written to its standard input, which is
// then closed.
LimitedRun runLimited(const QString& program, const QStringList& arguments, const QByteArray& input,
                      const ChildLimits& limits);

// Starts program with arguments, one of which is fifo (a FIFO the caller made); once the
// program has opened the FIFO for reading, reads its address space (VmSize, in bytes), then
// closes the FIFO's writing end so that the program reads its end and finishes. Fails the
// test and returns 0 when the program never opens the FIFO.
rlim_t addressSpaceAtFifo(const QString& program, const QStringList& arguments, const std::string& fifo);

// Whether the test programs are built with AddressSanitizer, which reserves more address
// space than any limit a test would set.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace tarvel::testsupport
