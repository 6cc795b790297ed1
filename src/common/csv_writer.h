#pragma once

#include <string>

namespace orbela {

// The one rule of every CSV the program writes (the batch window's "Save CSV...", orbela-calc's
// --samples), RFC 4180 as R's read.csv, Python's csv module and spreadsheets read it.

// One field: quoted when it holds a comma, a double quote or a line end, or a blank at either
// edge (which a reader may trim); a quote inside is doubled.
std::string csvField(const std::string &text);

// A text copied from the input (a sample name, a count that is no whole number) or a message: one
// that begins with "=", "+", "-", "@", a tab or a carriage return would be taken for a formula,
// so it gets a leading apostrophe, inside quotes so that every reader keeps it in the field.
std::string csvTextField(const std::string &text);

// A count as typed: written as the integer read ("+5" as 5, "007" as 7), so the column stays
// numeric and reads back as the same count; anything else is a text (csvTextField).
std::string csvCount(const std::string &typed);

} // namespace orbela
