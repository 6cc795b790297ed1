#pragma once

namespace orbela::test {

// Headless, quiet and away from the user's files: sets QT_QPA_PLATFORM=offscreen when it is
// unset, and points XDG_RUNTIME_DIR and HOME (with the XDG directories) at fresh private
// directories, removed again by cleanupTestEnvironment().
void prepareTestEnvironment();
void cleanupTestEnvironment();

// The private home of this run, where anything that writes settings would write.
const char *testHome();

} // namespace orbela::test
