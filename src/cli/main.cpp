#include "cli/calc.h"

#include <iostream>

int main(int argc, char **argv)
{
    return orbela::cli::runCalc(argc, argv, std::cout, std::cerr);
}
