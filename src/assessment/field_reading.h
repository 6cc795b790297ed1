#pragma once

#include "common/extended.h"
#include "common/fields.h"

#include <cstdint>
#include <string>

namespace orbela {

// How the Assessment windows read a number from a field: a bad one is a BadField whose message
// names the field by its label, and the command says it and stops.

// The label of the cells scored in every window that counts them.
inline const char *const kLabelCells = "Cells scored:";

struct BadField
{
    std::string message;
};

// The label in quotes, as a message names its field: "c =".
std::string quoted(const std::string &label);

// A real number, finite in double: "Please, enter a number in "label"." where it is empty.
Extended realOf(const TextField &field, const std::string &label);

// A whole number of 0 or more that the 32 bits of the main Count hold.
std::int64_t countOf(const std::string &text, const std::string &label);

} // namespace orbela
