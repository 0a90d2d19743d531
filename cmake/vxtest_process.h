// Starting processes from a test: one place for every test folder that runs a tool of the build
// or an independent one, or that runs a call in a child of its own.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vxtest {

// What Run and RunInChild give when the process did not end within its time.
constexpr int kTimedOut = -2;

namespace detail {

// Reads `fd` to its end into *text; false when `timeoutMs` (above 0) passed first.
inline bool ReadToEnd(int fd, int timeoutMs, std::string* text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        int wait = -1;
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            wait = static_cast<int>(left.count());
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0)
            continue; // interrupted, or the deadline: looked at above
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        text->append(buf, static_cast<size_t>(n));
    }
}

// Waits for the process whose output has ended (or kills it after a time-out) and gives its status.
inline int Finish(pid_t pid, int readFd, bool inTime, const std::string& text, std::string* out)
{
    close(readFd);
    if (out)
        *out = text;
    int status = 0;
    if (!inTime) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return kTimedOut;
    }
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace detail

// Runs a program with an argument vector (no shell; a bare name is looked up in PATH) and returns
// its exit status, or -1 when it could not start or was ended by a signal. Its standard output
// goes to *out; without `out` its standard error is dropped as well. With `timeoutMs` above 0 a
// program that has not closed its output by then is killed and kTimedOut returned.
inline int Run(const std::vector<std::string>& argv, std::string* out = nullptr, int timeoutMs = 0)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    if (!out)
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    std::string text;
    const bool inTime = detail::ReadToEnd(pipefd[0], timeoutMs, &text);
    return detail::Finish(pid, pipefd[0], inTime, text, out);
}

// Runs `work` in a child process of the test and gives what it returned (the child's exit
// status) and what it put in *said; kTimedOut when it did not end within `timeoutMs`. For calls
// that would hang if the fault under test came back: the test fails instead of waiting for ever.
inline int RunInChild(const std::function<int(std::string* said)>& work, int timeoutMs, std::string* said = nullptr)
{
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return -1;
    }
    if (pid == 0) {
        close(pipefd[0]);
        std::string text;
        const int code = work(&text);
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(pipefd[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        _exit(code);
    }
    close(pipefd[1]);
    std::string text;
    const bool inTime = detail::ReadToEnd(pipefd[0], timeoutMs, &text);
    return detail::Finish(pid, pipefd[0], inTime, text, said);
}

} // namespace vxtest
