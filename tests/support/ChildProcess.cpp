#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace dbu::test {

Child startChild(const std::function<void(int out)> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("Cannot create a pipe for a child process");
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("Cannot start a child process");
    }
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

ChildResult finishChild(const Child &child)
{
    ChildResult r;
    char buffer[65536];
    for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) > 0;)
        r.output.append(buffer, n);
    close(child.output);
    int status = 0;
    waitpid(child.pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ChildResult inChild(const std::function<void(int out)> &body) { return finishChild(startChild(body)); }

bool writeAll(int out, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = write(out, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace dbu::test
