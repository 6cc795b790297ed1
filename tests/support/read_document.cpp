/*
 * Runs a program through the shell and collects its standard output; on top of that, a Python
 * script turns a saved file into JSON. Each argument is quoted before the command line is joined,
 * so the shell passes it on as written.
 */
#include "support/read_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace orbela::test {

namespace {

// For the shell: in single quotes, each single quote closed, escaped and opened again.
std::string quoted(const std::string &text)
{
    // For example, it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string programOutput(const std::vector<std::string> &arguments)
{
    std::string command;
    for (const auto &argument : arguments) {
        if (!command.empty())
            command += ' ';
        command += quoted(argument);
    }
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // The pipe has been read to its end by now, so the program cannot be stuck writing while
    // pclose waits for it.
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << command << " failed";
        return {};
    }
    return out;
}

nlohmann::json readDocument(const std::string &kind, const std::string &path)
{
    const std::string out = programOutput({ORBELA_PYTHON, ORBELA_READ_DOCUMENT, kind, path});
    if (out.empty())
        return nullptr;
    // With exceptions off, malformed output gives a discarded value instead of a throw.
    return nlohmann::json::parse(out, nullptr, false);
}

} // namespace orbela::test
