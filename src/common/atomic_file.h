#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orbela {

// Replaces (or creates) the file at `path` with `bytes`, so that it holds either the old content
// or the whole new one, never a part. The new content is written into an unnamed file of the
// target's folder where the file system allows it (a named hidden one beside the target where it
// does not), synced, and only then given the target's name, so a save killed halfway leaves
// nothing behind. A replaced file keeps its permission bits (and its owner and group where the
// user may set them).
//
// It refuses, throwing FileError naming the file and the reason, and changes nothing:
// - a file the user could not write in place (replacing it by a rename would bypass its mode);
// - an existing target that is not a regular file (a FIFO, a device, a socket, a folder);
// - a symbolic link in a sticky, world-writable folder (the system temporary folder) that is
//   owned neither by the user nor by the folder's owner, as the kernel refuses to follow one.
// Any other symbolic link is followed and its target replaced; the link itself stays.
void writeFileAtomically(const std::string &path, std::string_view bytes);

// The same save for content too large to hold in memory, or written by a library that writes by
// name: the new file is made at once (refused as above), written through descriptor() or
// contentPath(), and becomes the target's content only at commit(). Until then, and when it is
// dropped uncommitted, the old file stays as it was and nothing is left behind (a named hidden
// file is removed; an unnamed one never had a name).
class PendingFile
{
public:
    // Throws FileError as writeFileAtomically does.
    explicit PendingFile(const std::string &path);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // The new file, open for reading and writing.
    int descriptor() const;
    // A path that opens the new file (under /proc/self/fd), for a library that writes by name.
    std::string contentPath() const;
    // A path of the target's folder (under /proc/self/fd), for scratch files on its file system.
    std::string folderPath() const;
    // Throws FileError naming the file and this reason.
    [[noreturn]] void fail(const std::string &reason) const;
    // Gives the new file the old one's mode (and owner), syncs it and gives it the target's
    // name. Throws FileError, leaving the old file, where that fails.
    void commit();

private:
    struct State;
    std::unique_ptr<State> m;
};

// For the tests: while set, every save takes the named hidden file's way, as on a file system
// without unnamed files or without /proc, which the test machine has. Gives the previous setting.
bool forceNamedTemporaryFile(bool force);

} // namespace orbela
