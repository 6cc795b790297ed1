/*
 * Takes the CPU count from the affinity mask and lowers it to the cgroup's CPU quota where one
 * reads. The v2 files are tried first, from the process's own group up to the root, and the v1
 * pair only if they gave no quota.
 */
#include "common/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace orbela {

namespace {

// A file that cannot be opened gives an empty text, which the parsers take as no quota.
std::string firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The process's own cgroup (v2: the line "0::/path" of /proc/self/cgroup), or none.
std::optional<std::string> cgroupPath()
{
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("0::", 0) == 0)
            return line.substr(3);
    return std::nullopt;
}

std::optional<unsigned> quotaOfCgroup()
{
    // v2: the quota of the process's cgroup and of each above it; the tightest holds.
    if (const std::optional<std::string> path = cgroupPath()) {
        std::optional<unsigned> tightest;
        std::string folder = *path;
        while (true) {
            const std::optional<unsigned> quota
                = cpuQuotaOf(firstLine("/sys/fs/cgroup" + folder + "/cpu.max"));
            if (quota)
                tightest = tightest ? std::min(*tightest, *quota) : *quota;
            if (folder.empty() || folder == "/")
                break;
            // Cuts one level off: "/a/b" becomes "/a", then the empty text, which reads the root's
            // own file and ends the loop.
            folder = folder.substr(0, folder.find_last_of('/'));
        }
        if (tightest)
            return tightest;
    }
    // v1, where its controller is mounted in the usual place.
    std::istringstream quota(firstLine("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"));
    std::istringstream period(firstLine("/sys/fs/cgroup/cpu/cpu.cfs_period_us"));
    long long q = 0, p = 0;
    // Rounds up: 250000 over 100000 gives 3. A v1 quota of -1 means no limit and fails the q > 0
    // test.
    if (quota >> q && period >> p && q > 0 && p > 0)
        return static_cast<unsigned>(std::max<long long>(1, (q + p - 1) / p));
    return std::nullopt;
}

} // namespace

std::optional<unsigned> cpuQuotaOf(const std::string &cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return std::nullopt;
    long long q = 0;
    std::istringstream number(quota);
    // The number must use up its whole word, so "15x" is no quota rather than 15.
    if (!(number >> q) || q <= 0 || !number.eof())
        return std::nullopt;
    return static_cast<unsigned>(std::max<long long>(1, (q + period - 1) / period));
}

unsigned usableCpus()
{
    unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // If the call fails, the hardware count above stands.
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        cpus = std::max(1, CPU_COUNT(&mask));
    if (const std::optional<unsigned> quota = quotaOfCgroup())
        cpus = std::min(cpus, *quota);
    return std::max(1u, cpus);
}

} // namespace orbela
