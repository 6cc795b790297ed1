#pragma once

namespace orbela::test {

// Permission bits do not stop root, and the suite runs as root on the build machines. A test of
// what they refuse starts with
//
//     if (ranAsUnprivilegedUser())
//         return;
//
// Run as root, this runs the current test again in a child process as the user "nobody"
// (setpriv from util-linux), in a scratch folder that user can reach, records a failure unless
// the child's run of the test passes, and returns true. Run as any other user, it returns false
// and the test goes on here.
bool ranAsUnprivilegedUser();

} // namespace orbela::test
