#include "cli/calc.h"

#include "cli/subcommand.h"
#include "common/format_settings.h"
#include "common/version.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

ReportDocumentWriters &documentWriters()
{
    static ReportDocumentWriters writers;
    return writers;
}

// The subcommands in the order --help lists them. A new subcommand is its own file and a line
// here (and its factory's declaration in subcommand.h).
constexpr std::unique_ptr<Subcommand> (*kSubcommands[])() = {
    makeFitSubcommand,
    makeDoseSubcommand,
    makeReportSubcommand,
    makePbeSubcommand,
    makeMcellSubcommand,
    makeGfunctionSubcommand,
    makeOddsSubcommand,
    makeUncertaintySubcommand,
    makeDolphinSubcommand,
    makeHeterogeneousSubcommand,
    makeCharacteristicLimitsSubcommand,
    makeTranslocationsSubcommand,
    makeInterlaboratorySubcommand,
    makeMicronucleiSubcommand,
    makeMixedFieldSubcommand,
};

} // namespace

void setReportDocumentWriters(ReportDocumentWriters writers)
{
    documentWriters() = std::move(writers);
}

const ReportDocumentWriters &reportDocumentWriters()
{
    return documentWriters();
}

namespace {

int runCommands(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    // Texts on the command line and in files use the full stop, and output has no grouping.
    setFormatSettings(FormatSettings {'.', ""});

    CLI::App app {"ORBELA's calculations from the command line: the calibration fit, the dose of "
                  "one observation or of a batch of samples, the main report, the partial-body "
                  "exposure of a distribution of aberrations, the dose limits of a suspected "
                  "dose in a number of cells, the G-function correction of a protracted "
                  "exposure, the odds ratio of zero dose against a suspected dose, the methods of "
                  "the Assessment menu and the dose from translocations scored by FISH, with the "
                  "texts the windows show.",
                  "orbela-calc"};
    app.set_version_flag("--version", std::string("orbela-calc ") + kVersion);
    app.require_subcommand(1);

    // The options write into their subcommand, which therefore lives until its run is over.
    struct Added
    {
        std::unique_ptr<Subcommand> subcommand;
        CLI::App *command;
    };
    std::vector<Added> subcommands;
    for (const auto make : kSubcommands) {
        std::unique_ptr<Subcommand> subcommand = make();
        CLI::App *command = subcommand->add(app);
        subcommands.push_back({std::move(subcommand), command});
    }

    Subcommand *given = nullptr;
    try {
        app.parse(argc, argv);
        // Exactly one was given, or the parse would have thrown.
        for (const Added &added : subcommands)
            if (added.command->parsed())
                given = added.subcommand.get();
        given->check();
    } catch (const CLI::ParseError &error) {
        if (error.get_exit_code() == 0) // --help, --version
            return app.exit(error, out, err);
        err << error.what() << "\n\n" << app.help();
        return 2;
    }
    return given->run(out, err);
}

} // namespace

int runCalc(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const int status = runCommands(argc, argv, out, err);
    // A script must not take a lost output for a result: a full disk is a failure.
    if (!out.flush()) {
        err << "orbela-calc: the output could not be written\n";
        return status == 0 ? 1 : status;
    }
    return status;
}

} // namespace orbela::cli
