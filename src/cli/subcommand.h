#pragma once

#include <iosfwd>
#include <memory>

namespace CLI {
class App;
}

namespace orbela::cli {

// One subcommand of orbela-calc: its options, the usage checks CLI11 cannot express, and its run.
// The options write into the object, so it outlives the parse.
class Subcommand
{
public:
    virtual ~Subcommand() = default;

    // Adds the subcommand and its options to the program.
    virtual CLI::App *add(CLI::App &app) = 0;

    // After a parse that chose this subcommand: a usage mistake throws a CLI::ParseError.
    virtual void check() { }

    // Returns the exit status: 0, or 1 when the window would have shown a message or an error.
    virtual int run(std::ostream &out, std::ostream &err) = 0;
};

// Each defined in its own <name>_subcommand.cpp; calc.cpp lists them in the order of --help.
std::unique_ptr<Subcommand> makeFitSubcommand();
std::unique_ptr<Subcommand> makeDoseSubcommand();
std::unique_ptr<Subcommand> makeReportSubcommand();
std::unique_ptr<Subcommand> makePbeSubcommand();
std::unique_ptr<Subcommand> makeMcellSubcommand();
std::unique_ptr<Subcommand> makeGfunctionSubcommand();
std::unique_ptr<Subcommand> makeOddsSubcommand();
std::unique_ptr<Subcommand> makeUncertaintySubcommand();
std::unique_ptr<Subcommand> makeDolphinSubcommand();
std::unique_ptr<Subcommand> makeHeterogeneousSubcommand();
std::unique_ptr<Subcommand> makeCharacteristicLimitsSubcommand();
std::unique_ptr<Subcommand> makeTranslocationsSubcommand();
std::unique_ptr<Subcommand> makeInterlaboratorySubcommand();
std::unique_ptr<Subcommand> makeMicronucleiSubcommand();
std::unique_ptr<Subcommand> makeMixedFieldSubcommand();

} // namespace orbela::cli
