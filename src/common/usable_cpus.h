#pragma once

#include <optional>
#include <string>

namespace orbela {

// The CPUs this process may use: those of its affinity mask (taskset, a container's cpuset),
// fewer where its cgroup's CPU quota allows less time than that (cgroup v2 "cpu.max", v1
// "cpu.cfs_quota_us"), at least 1. A pool sized by it starts no worker that would only wait for
// a CPU.
unsigned usableCpus();

// The whole CPUs a cgroup v2 "cpu.max" text allows ("150000 100000" gives 2: a part of a CPU
// counts as one); none for "max" (no quota) or a text that does not read.
std::optional<unsigned> cpuQuotaOf(const std::string &cpuMax);

} // namespace orbela
