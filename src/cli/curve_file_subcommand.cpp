// orbela-calc curve-file: a curve file written from typed values (a published curve, often given
// with standard errors only).
#include "calibration/cell_distributions.h"
#include "calibration/curve_file.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/version.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace orbela::cli {

namespace {

// Numbers are bound as text and read by toReal, not by CLI11's own conversion to double.
double typed(const std::string &text)
{
    return static_cast<double>(toReal(text));
}

// A curve comes with six covariance elements or with three standard errors, never a mixture. add
// and check enforce this together, and run relies on it when it looks at one option to tell the
// two apart.
class CurveFileSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "curve-file",
            "Write a curve file from typed values: the coefficients with their covariance, or with "
            "their standard errors only");
        m_command->add_option("--c", m_c, "Coefficient c")->required();
        m_command->add_option("--b", m_b, "Coefficient b")->required();
        m_command->add_option("--a", m_a, "Coefficient a (0 for the linear form)")->required();
        // The order has to match elements in run, which pairs the texts with the fields by index:
        // 0 is varC, 3 is varB and 5 is varA.
        const char *names[] = {"--var-c", "--cov-cb", "--cov-ca", "--var-b", "--cov-ba", "--var-a"};
        for (int i = 0; i < 6; ++i)
            m_covarianceOptions[i]
                = m_command->add_option(names[i], m_covariance[i], "Covariance element");
        const char *seNames[] = {"--se-c", "--se-b", "--se-a"};
        // Each standard error excludes all six covariance options, so --se-b with --cov-cb already
        // fails in parsing and check has no mixture to handle.
        for (int i = 0; i < 3; ++i) {
            m_seOptions[i]
                = m_command->add_option(seNames[i], m_se[i], "Standard error (no covariance)");
            for (CLI::Option *o : m_covarianceOptions)
                m_seOptions[i]->excludes(o);
        }
        m_command->add_option("--form", m_form, "lq or linear")
            ->check(CLI::IsMember({"lq", "linear"}));
        m_command
            ->add_option("--assay", m_assay, "dicentrics, translocations, micronuclei or other")
            ->check(CLI::IsMember({"dicentrics", "translocations", "micronuclei", "other"}));
        m_command->add_option("--dispersion-applied", m_dispersion,
                              "What the typed covariance was multiplied by, for the record");
        m_command->add_option("--source", m_source,
                              "The publication, or the data it was fitted from");
        m_command->add_option("--out", m_out, "The curve file to write")->required();
        return m_command;
    }

    // Counts how many options of each group were given. Four covariance elements fail the first
    // test; none, with two standard errors, fail the second. Six pass both, and the exclusions
    // then guarantee that no standard error was given.
    void check() override
    {
        int covariance = 0, se = 0;
        for (CLI::Option *o : m_covarianceOptions)
            covariance += o->count() > 0;
        for (CLI::Option *o : m_seOptions)
            se += o->count() > 0;
        if (covariance != 0 && covariance != 6)
            throw CLI::ValidationError("curve-file", "give all six covariance elements, or none");
        if (covariance == 0 && se != 3)
            throw CLI::ValidationError(
                "curve-file", "give the six covariance elements, or --se-c, --se-b and --se-a");
    }

    int run(std::ostream &, std::ostream &err) override
    {
        try {
            CurveFile curve;
            // IsMember admits just "lq" and "linear", so whatever is not "linear" here is "lq".
            curve.form = m_form == "linear" ? CurveForm::Linear : CurveForm::LinearQuadratic;
            // The assay is found by comparing names, so the words admitted by --assay must equal
            // those of curveAssayName; without a match curve.assay would keep its initial value.
            for (CurveAssay assay : {CurveAssay::Dicentrics, CurveAssay::Translocations,
                                     CurveAssay::Micronuclei, CurveAssay::Other})
                if (curveAssayName(assay) == m_assay)
                    curve.assay = assay;
            curve.c = typed(m_c);
            curve.b = typed(m_b);
            curve.a = typed(m_a);
            // After check, the first standard error being present means that all three are.
            if (m_seOptions[0]->count() > 0) {
                curve.covarianceKind = CurveCovarianceKind::StandardErrorsOnly;
                double se[3];
                for (int i = 0; i < 3; ++i) {
                    se[i] = typed(m_se[i]);
                    // Written as a negated comparison so that NaN is refused too: NaN >= 0 is
                    // false, as is -0.1 >= 0.
                    if (!(se[i] >= 0))
                        throw Error("A standard error is 0 or more; '" + m_se[i] + "' is not.");
                }
                // The file stores variances, so a standard error of 0.02 becomes 0.0004. The
                // covariances are not set; covarianceKind records that just standard errors were
                // known.
                curve.covariance.varC = se[0] * se[0];
                curve.covariance.varB = se[1] * se[1];
                curve.covariance.varA = se[2] * se[2];
            } else {
                double *elements[]
                    = {&curve.covariance.varC, &curve.covariance.covCB, &curve.covariance.covCA,
                       &curve.covariance.varB, &curve.covariance.covBA, &curve.covariance.varA};
                for (int i = 0; i < 6; ++i)
                    *elements[i] = typed(m_covariance[i]);
            }
            // The factor is only recorded. The covariance typed above is stored as it is, not
            // multiplied again.
            if (!m_dispersion.empty())
                curve.dispersionApplied = typed(m_dispersion);
            curve.fit = "typed";
            curve.source = m_source;
            curve.date = utcTimestamp();
            curve.program = std::string("ORBELA ") + kVersion;
            // The last step of the try, so a value that fails to read ends the run before the
            // output file is touched.
            writeCurveFile(m_out, curve);
        } catch (const std::exception &error) {
            err << error.what() << '\n';
            return 1;
        }
        return 0;
    }

private:
    CLI::App *m_command = nullptr;
    // The initial form and assay apply when their options are absent, and have to be among the
    // words IsMember admits.
    std::string m_c, m_b, m_a, m_covariance[6], m_se[3], m_form = "lq", m_assay = "dicentrics",
                                                         m_dispersion, m_source, m_out;
    // Null until add fills them; check and run dereference them without a test.
    CLI::Option *m_covarianceOptions[6] {};
    CLI::Option *m_seOptions[3] {};
};

} // namespace

std::unique_ptr<Subcommand> makeCurveFileSubcommand()
{
    return std::make_unique<CurveFileSubcommand>();
}

} // namespace orbela::cli
