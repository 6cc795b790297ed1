#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace orbela::test {

// What tests/support/read_document.py reads in a saved file ("odt" or "xlsx"), as JSON; a file it
// cannot read fails the test and gives null.
nlohmann::json readDocument(const std::string &kind, const std::string &path);

} // namespace orbela::test
