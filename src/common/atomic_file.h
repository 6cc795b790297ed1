#pragma once

#include <string>
#include <string_view>

namespace orbela {

// Replaces (or creates) the file at `path` with `bytes`, so that it holds either the old content
// or the whole new one, never a part: written to a temporary file beside it, flushed, renamed.
// A symbolic link is followed and its target replaced. Throws FileError naming the file.
void writeFileAtomically(const std::string &path, std::string_view bytes);

} // namespace orbela
