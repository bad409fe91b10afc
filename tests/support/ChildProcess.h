#pragma once

// Work done in a child process of the test, on POSIX systems: a child that
// ends without its session's end leaves the database as a crash would, and
// children run beside each other where one process holds one fault counter.

#include <QByteArray>

#include <functional>

#include <sys/types.h>

namespace dbu::test {

// A started child: its process, and the reading end of what it writes.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

// What a child wrote, and its exit code (-1 when it did not exit by itself).
struct ChildResult {
    QByteArray output;
    int exitCode = -1;
};

// Starts `body` in a forked child, which writes to the file descriptor it is
// given and ends with _exit(0) when the body returns (no destructors, no
// session end); a body may end it itself. Throws std::runtime_error when no
// child can be started.
Child startChild(const std::function<void(int out)> &body);

// Reads all the child wrote and waits for its end.
ChildResult finishChild(const Child &child);

// The two at once: `body` run in a child to its end.
ChildResult inChild(const std::function<void(int out)> &body);

// Writes all of `bytes` to `out`; false when the pipe would not take them.
bool writeAll(int out, const QByteArray &bytes);

} // namespace dbu::test
