/*
 * Sets the process environment for a test run and removes its folders afterwards. The two paths
 * are kept in globals shared by setup, cleanup and the home lookup, so setup has to run first, and
 * before Qt starts and reads the variables.
 */
#include "support/test_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace orbela::test {

namespace {

std::string g_runtime;
std::string g_home;

std::string makePrivateDirectory(const char *pattern)
{
    std::string path = (std::filesystem::temp_directory_path() / pattern).string();
    if (!mkdtemp(path.data())) // mode 0700
        return {};
    return path;
}

} // namespace

void prepareTestEnvironment()
{
    // Test discovery runs every executable too, so each one sets this itself.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_runtime = makePrivateDirectory("orbela-test-runtime-XXXXXX");
    // Replaces an inherited value, while the platform above keeps one that is already set.
    if (!g_runtime.empty())
        setenv("XDG_RUNTIME_DIR", g_runtime.c_str(), 1);
    g_home = makePrivateDirectory("orbela-test-home-XXXXXX");
    if (!g_home.empty()) {
        setenv("HOME", g_home.c_str(), 1);
        // An inherited XDG variable would take precedence over HOME, so these are set as well.
        setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
    }
}

void cleanupTestEnvironment()
{
    std::error_code ignored;
    // Empty means that no directory was made, so there is nothing to remove.
    if (!g_runtime.empty())
        std::filesystem::remove_all(g_runtime, ignored);
    if (!g_home.empty())
        std::filesystem::remove_all(g_home, ignored);
}

const char *testHome()
{
    // The pointer stays valid only while g_home is unchanged.
    return g_home.c_str();
}

} // namespace orbela::test
