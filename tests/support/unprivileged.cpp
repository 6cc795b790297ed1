/*
 * Lets a test that needs permission checks run without root's rights. As root, it copies the
 * running test program into a scratch folder, starts the copy through setpriv with a filter for
 * the current test, and judges the run by exit status and printed summary. In the child the
 * effective user is no longer root, so the same call returns false there and the test body runs.
 * The scratch folder is removed on every return path by a destructor.
 */
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace orbela::test {

namespace {

namespace fs = std::filesystem;

// Removes the scratch folder whatever the child left in it.
struct Scratch
{
    fs::path path;
    ~Scratch()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
};

} // namespace

bool ranAsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return false;
    // Set only while a test is running, so this function must be called from inside one.
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    const passwd *nobody = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    if (!nobody || !nogroup) {
        // Setup failures return true as well: the test is marked as failed, and its body is not
        // run as root, where it would prove nothing.
        ADD_FAILURE() << "no user nobody or group nogroup to run " << name << " as";
        return true;
    }

    // The test program is copied where the user can run it: the build tree may lie in a folder
    // only root can enter.
    Scratch scratch;
    std::string pattern = (fs::temp_directory_path() / "orbela-unprivileged-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return true;
    }
    scratch.path = pattern;
    // mkdtemp makes the folder with mode 0700, which would keep the other user from reaching the
    // program.
    fs::permissions(scratch.path, fs::perms(0755));
    const fs::path program = scratch.path / "tests";
    // /proc/self/exe is a link to the running executable; it is resolved first so that the program
    // file itself is copied.
    fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
    fs::permissions(program, fs::perms(0755));
    const fs::path home = scratch.path / "home";
    fs::create_directory(home);
    if (::chown(home.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
        ADD_FAILURE() << "chown: " << std::strerror(errno);
        return true;
    }
    const fs::path output = scratch.path / "output";

    std::vector<std::string> args
        = {"setpriv", "--reuid=nobody", "--regid=nogroup",       "--clear-groups",
           "--",      program.string(), "--gtest_filter=" + name};
    // These pointers refer to the strings in `args`, which must stay alive and unchanged until the
    // spawn. The list ends with a null pointer, as exec requires.
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // This is the child's whole environment; nothing is inherited. TMPDIR sends its temporary
    // files to the one folder the user owns.
    std::vector<std::string> variables = {"TMPDIR=" + home.string(), "HOME=" + home.string(),
                                          "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    std::vector<char *> envp;
    for (auto &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Opened while the child is still root, before setpriv switches user, so the file can lie in
    // the scratch folder that nobody cannot write to.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open above, so that errors land in the same file as the normal output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        ADD_FAILURE() << "cannot start setpriv: " << std::strerror(error);
        return true;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated. The output is read only
    // after the child has ended, when it is complete.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    std::ifstream in(output);
    const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A filter that matched nothing passes too: the test must have run and passed.
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0
        && shown.find("[  PASSED  ] 1 test.") != std::string::npos;
    EXPECT_TRUE(passed) << name << " as nobody:\n" << shown;
    return true;
}

} // namespace orbela::test
