/*
 * Starts a program with posix_spawn, gathers what it writes to standard output and standard error,
 * and returns both with its exit status as a CalcRun. The two public runners share one path: set
 * up the pipes, spawn, close the parent's write ends, poll until both streams end, then wait for
 * the child. A failed pipe, spawn, poll or wait throws, while a child that exits with an error is
 * an ordinary result.
 */
#include "run_calc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace orbela::test {

namespace {

// Takes the reason from errno, so it must be set by the failed call or, as for posix_spawn, which
// returns its error, by hand.
[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes a descriptor once, when it goes or when asked.
class Fd
{
public:
    Fd() = default;
    ~Fd() { close(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int &get() { return m_fd; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Makes a second close a no-op, so the destructor cannot close a number the system has
        // since given to another file.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

class FileActions
{
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
    posix_spawn_file_actions_t *get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

CalcRun runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::optional<std::string> &stdoutPath)
{
    // Both pipes are drained together: a large output on one stream must not block the child
    // while the other is being read.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        fail("pipe");
    // Owned before the second pipe is made, so that a failure there still closes the first pair.
    Fd outRead, outWrite, errRead, errWrite;
    outRead.get() = outPipe[0];
    outWrite.get() = outPipe[1];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        fail("pipe");
    errRead.get() = errPipe[0];
    errWrite.get() = errPipe[1];

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Without O_CREAT the file must already exist. The output pipe then gets no writer in the
    // child, so run.out stays empty.
    if (stdoutPath)
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, stdoutPath->c_str(),
                                         O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), errWrite.get(), STDERR_FILENO);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int error
        = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
        error != 0) {
        errno = error;
        fail("cannot start " + program);
    }
    // While the parent holds a write end, the pipe never reports its end and the loop below would
    // wait forever.
    outWrite.close();
    errWrite.close();

    CalcRun run;
    pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
    std::string *sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up without data too: the read then returns 0 and
            // ends that stream.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1; // closed by the child, or unreadable
                --open;
            }
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    // An exit with 1 gives 1; a child killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace

CalcRun runCalcBinary(const std::vector<std::string> &args,
                      const std::optional<std::string> &stdoutPath)
{
    return runProgram(ORBELA_CALC, args, stdoutPath);
}

CalcRun runCalcAt(const std::string &program, const std::vector<std::string> &args)
{
    return runProgram(program, args, std::nullopt);
}

std::ostream &operator<<(std::ostream &os, const CalcRun &run)
{
    return os << "exit status " << run.status << "\n--- stdout:\n"
              << run.out << "\n--- stderr:\n"
              << run.err;
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and an empty text no lines. A CR before
// the LF stays in the line.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace orbela::test
