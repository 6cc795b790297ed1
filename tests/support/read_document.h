#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orbela::test {

// What tests/support/read_document.py reads in a saved file ("odt" or "xlsx"), as JSON; a file it
// cannot read fails the test and gives null.
nlohmann::json readDocument(const std::string &kind, const std::string &path);

// What a program prints on standard output for these arguments, run without a shell's
// expansions; a failure fails the test and gives nothing.
std::string programOutput(const std::vector<std::string> &arguments);

} // namespace orbela::test
