/*
 * Checks that a calibration curve survives being saved as JSON and that a damaged or impossible
 * file is refused with a message naming the fault. Two sample curves, one with every field set and
 * one with standard errors only, feed the tests. They go through the text functions or through
 * real files in a scratch folder, and are compared field by field for exact equality. The refusal
 * tests start from a good text and spoil one thing at a time, so the samples themselves must stay
 * valid.
 */
#include "calibration/curve_file.h"

#include "common/errors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace orbela {
namespace {

using Json = nlohmann::ordered_json;

// A fitted curve: every field set, numbers that need all 17 digits to come back.
CurveFile fittedCurve()
{
    CurveFile curve;
    curve.assay = CurveAssay::Micronuclei;
    curve.form = CurveForm::LinearQuadratic;
    curve.c = 0.0012803277178123457;
    curve.b = 0.021038669241512345;
    curve.a = 0.063032557796912345;
    // In the order varC, covCB, covCA, varB, covBA, varA. The numbers must form a possible
    // covariance matrix, since this curve is the good file of the refusal tests; b and a have a
    // correlation of about -0.82.
    curve.covariance = {2.2221e-7, -1.1e-7, 3.3e-8, 2.66e-5, -1.7e-5, 1.606e-5};
    curve.covarianceKind = CurveCovarianceKind::Full;
    curve.fit = "quasi";
    curve.dispersionApplied = 1.3470812607;
    curve.radiation = "X-rays, 250 kVp";
    curve.doseRate = "0.5 Gy/min";
    // The quotes and the line break have to be escaped in JSON and restored on reading.
    curve.source = "Fitted from \"lab A\" distributions:\n0,7326,174";
    curve.date = "2027-01-04T06:50:00Z";
    curve.program = "ORBELA 1.2.3";
    return curve;
}

// A published linear curve given with standard errors only.
CurveFile publishedLinearCurve()
{
    CurveFile curve;
    curve.assay = CurveAssay::Other;
    curve.form = CurveForm::Linear;
    curve.c = 0;
    curve.b = 0.1;
    curve.a = 0;
    // Only b is uncertain. dispersionApplied is left unset, so this curve also covers the empty
    // optional in the round trip.
    curve.covariance = {0, 0, 0, 1e-4, 0, 0};
    curve.covarianceKind = CurveCovarianceKind::StandardErrorsOnly;
    curve.fit = "typed";
    return curve;
}

// Compares one field at a time so that a failure shows which one changed. A field added to
// CurveFile has to be added here too, or its loss in a save would go unnoticed.
void expectSame(const CurveFile &expected, const CurveFile &read)
{
    EXPECT_EQ(expected.assay, read.assay);
    EXPECT_EQ(expected.form, read.form);
    // Exactly: a curve kept for years must not drift a digit per save.
    EXPECT_EQ(expected.c, read.c);
    EXPECT_EQ(expected.b, read.b);
    EXPECT_EQ(expected.a, read.a);
    EXPECT_EQ(expected.covariance.varC, read.covariance.varC);
    EXPECT_EQ(expected.covariance.covCB, read.covariance.covCB);
    EXPECT_EQ(expected.covariance.covCA, read.covariance.covCA);
    EXPECT_EQ(expected.covariance.varB, read.covariance.varB);
    EXPECT_EQ(expected.covariance.covBA, read.covariance.covBA);
    EXPECT_EQ(expected.covariance.varA, read.covariance.varA);
    EXPECT_EQ(expected.covarianceKind, read.covarianceKind);
    EXPECT_EQ(expected.fit, read.fit);
    EXPECT_EQ(expected.dispersionApplied, read.dispersionApplied);
    EXPECT_EQ(expected.radiation, read.radiation);
    EXPECT_EQ(expected.doseRate, read.doseRate);
    EXPECT_EQ(expected.source, read.source);
    EXPECT_EQ(expected.date, read.date);
    EXPECT_EQ(expected.program, read.program);
}

TEST(CurveFile, SavedAndReadBackUnchanged)
{
    test::ScratchFolder folder("orbela-curve-file");
    // Both curves use the same path, so the second save also has to replace an existing file
    // completely.
    for (const CurveFile &curve : {fittedCurve(), publishedLinearCurve()}) {
        const std::string path = folder.file("curve.orbela-curve");
        writeCurveFile(path, curve);
        expectSame(curve, readCurveFile(path));
    }
    // The save left no temporary file beside it.
    EXPECT_EQ(std::vector<std::string> {"curve.orbela-curve"}, folder.names());
}

// Pins the key names and the spelling of the enum values. A round trip alone would still pass if
// writer and reader were renamed together, while files saved earlier could no longer be read.
TEST(CurveFile, TextNamesItsFields)
{
    const Json json = Json::parse(curveFileText(fittedCurve()));
    EXPECT_EQ("orbela-curve", json.at("format"));
    EXPECT_EQ(1, json.at("version"));
    EXPECT_EQ("micronuclei", json.at("assay"));
    EXPECT_EQ("lq", json.at("form"));
    EXPECT_EQ(0.0012803277178123457, json.at("c").get<double>());
    EXPECT_EQ(-1.7e-5, json.at("covariance").at("cov_ba").get<double>());
    EXPECT_EQ(1.606e-5, json.at("covariance").at("var_a").get<double>());
    EXPECT_EQ("full", json.at("covariance_kind"));
    EXPECT_EQ("quasi", json.at("fit"));
    EXPECT_EQ(1.3470812607, json.at("dispersion_applied").get<double>());
    EXPECT_EQ("0.5 Gy/min", json.at("dose_rate"));
    EXPECT_EQ("2027-01-04T06:50:00Z", json.at("date"));

    const Json linear = Json::parse(curveFileText(publishedLinearCurve()));
    EXPECT_EQ("linear", linear.at("form"));
    EXPECT_EQ("other", linear.at("assay"));
    EXPECT_EQ("standard-errors", linear.at("covariance_kind"));
    // An unset dispersion is written as null, not left out; at() would throw if the key were
    // missing.
    EXPECT_TRUE(linear.at("dispersion_applied").is_null());
}

TEST(CurveFile, OptionalTextsMayBeMissing)
{
    Json json = Json::parse(curveFileText(fittedCurve()));
    for (const char *key :
         {"fit", "radiation", "dose_rate", "source", "date", "program", "dispersion_applied"})
        json.erase(key);
    // Without these keys the texts read as empty and the dispersion as unset, while the numbers
    // are still read. The keys that describe the curve itself have no such default, as the refusal
    // cases show.
    const CurveFile read = parseCurveFile(json.dump());
    EXPECT_EQ("", read.source);
    EXPECT_FALSE(read.dispersionApplied.has_value());
    EXPECT_EQ(fittedCurve().b, read.b);
}

// Each case changes one thing in a good file; the message must name it.
struct RefusedCase
{
    const char *name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*change)(Json &);
    const char *message;
};

// Several cases work only because of what fittedCurve holds: "linear with a" needs its nonzero a,
// and "covariance without variance" and "standard errors with covariances" need its nonzero
// covariances.
const RefusedCase kRefused[] = {
    {"newer version", [](Json &j) { j["version"] = 2; }, "newer version"},
    {"version not whole", [](Json &j) { j["version"] = 1.5; }, "\"version\" is not a whole number"},
    {"version zero", [](Json &j) { j["version"] = 0; }, "below 1"},
    {"other format", [](Json &j) { j["format"] = "orbela-data"; }, "\"format\""},
    {"no format", [](Json &j) { j.erase("format"); }, "\"format\""},
    {"c a text", [](Json &j) { j["c"] = "0.001"; }, "\"c\" is not a number"},
    {"b a boolean", [](Json &j) { j["b"] = true; }, "\"b\" is not a number"},
    {"a null", [](Json &j) { j["a"] = nullptr; }, "\"a\" is not a number"},
    {"a missing", [](Json &j) { j.erase("a"); }, "has no \"a\""},
    {"var_b a text", [](Json &j) { j["covariance"]["var_b"] = "x"; }, "\"var_b\" is not a number"},
    {"cov_ca missing", [](Json &j) { j["covariance"].erase("cov_ca"); }, "has no \"cov_ca\""},
    {"covariance a list",
     [](Json &j) {
         j["covariance"] = Json::array({1, 2});
     },
     "\"covariance\" is not an object"},
    {"dispersion a text", [](Json &j) { j["dispersion_applied"] = "1.3"; },
     "\"dispersion_applied\" is not a number"},
    {"dispersion zero", [](Json &j) { j["dispersion_applied"] = 0; }, "not above 0"},
    {"negative variance", [](Json &j) { j["covariance"]["var_a"] = -1e-6; },
     "\"var_a\" is negative"},
    {"correlation beyond 1",
     [](Json &j) {
         j["covariance"]["var_b"] = 1e-4;
         j["covariance"]["var_a"] = 1e-4;
         // Gives a correlation of 1.01e-4 / sqrt(1e-4 * 1e-4) = 1.01, just past the limit.
         j["covariance"]["cov_ba"] = 1.01e-4;
     },
     "correlation of b and a"},
    {"negative eigenvalue",
     // Each correlation is possible alone (0.9, 0.9, -0.9), not together.
     [](Json &j) {
         // The eigenvalues of this matrix are 1.9, 1.9 and -0.8, so some combination of the
         // coefficients would have a negative variance. Checking the correlations pair by pair
         // cannot find this.
         j["covariance"] = {{"var_c", 1.0}, {"cov_cb", 0.9},  {"cov_ca", 0.9},
                            {"var_b", 1.0}, {"cov_ba", -0.9}, {"var_a", 1.0}};
     },
     "negative eigenvalue"},
    {"covariance without variance", [](Json &j) { j["covariance"]["var_c"] = 0; },
     "c and b have a covariance"},
    {"unknown assay", [](Json &j) { j["assay"] = "fish"; }, "\"assay\" is \"fish\""},
    {"unknown form", [](Json &j) { j["form"] = "quadratic"; }, "\"form\" is \"quadratic\""},
    {"unknown kind", [](Json &j) { j["covariance_kind"] = "partial"; }, "\"covariance_kind\""},
    {"linear with a", [](Json &j) { j["form"] = "linear"; }, "a linear curve has a = 0"},
    {"standard errors with covariances", [](Json &j) { j["covariance_kind"] = "standard-errors"; },
     "standard errors only has no covariances"},
    {"source a number", [](Json &j) { j["source"] = 3; }, "\"source\" is not a text"},
};

TEST(CurveFile, RefusesWithAMessageNamingTheFault)
{
    const Json good = Json::parse(curveFileText(fittedCurve()));
    // If the unchanged text were refused, the cases below could fail for a reason other than their
    // own change, so the test stops here.
    ASSERT_NO_THROW(parseCurveFile(good.dump()));
    for (const RefusedCase &refused : kRefused) {
        SCOPED_TRACE(refused.name);
        // A fresh copy for each case keeps one fault from carrying over into the next.
        Json changed = good;
        refused.change(changed);
        try {
            parseCurveFile(changed.dump());
            ADD_FAILURE() << "read without a message";
        } catch (const Error &error) {
            EXPECT_NE(std::string(error.what()).find(refused.message), std::string::npos)
                << error.what();
        }
    }
}

TEST(CurveFile, RefusesWhatIsNotJson)
{
    // The list and the bare string are valid JSON but not objects. All of these must surface as
    // the program's own Error, not as an exception of the JSON library.
    for (const char *text : {"", "{", "[1, 2]", "\"orbela-curve\"", "{\"c\": 1e999}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseCurveFile(text), Error);
    }
    // A number JSON can write but a double cannot hold.
    std::string text = curveFileText(publishedLinearCurve());
    const std::string b = "\"b\": 0.1";
    // The replacement depends on how the writer spaces and prints this number. Without the match,
    // replace would be given npos and throw std::out_of_range.
    ASSERT_NE(text.find(b), std::string::npos);
    text.replace(text.find(b), b.size(), "\"b\": 1e999");
    EXPECT_THROW(parseCurveFile(text), Error);
}

TEST(CurveFile, RefusesToWriteWhatItCouldNotRead)
{
    test::ScratchFolder folder("orbela-curve-file");
    const std::string path = folder.file("kept.orbela-curve");
    writeCurveFile(path, fittedCurve());
    CurveFile bad = fittedCurve();
    bad.covariance.varB = -1;
    EXPECT_THROW(writeCurveFile(path, bad), Error);
    // Starts again from the good curve, so that the NaN is the only fault in the second attempt.
    bad = fittedCurve();
    // JSON has no NaN, and the library writes it as null, which the reader refuses as not a
    // number. The fault therefore has to stop the save.
    bad.b = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(writeCurveFile(path, bad), Error);
    // The old file is still there, whole.
    expectSame(fittedCurve(), readCurveFile(path));
}

TEST(CurveFile, FileErrorsNameTheFile)
{
    test::ScratchFolder folder("orbela-curve-file");
    const std::string missing = folder.file("missing.orbela-curve");
    try {
        readCurveFile(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const FileError &error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    // The folder in this path does not exist, and saving is expected to fail, not to create it.
    const std::string nowhere = folder.file("no folder/curve.orbela-curve");
    EXPECT_THROW(writeCurveFile(nowhere, fittedCurve()), FileError);

    // The text has a format and a version but no coefficients. The message must speak of version
    // 7, so the version has to be judged before the missing fields are.
    const std::string newer
        = folder.write("newer.orbela-curve", "{\"format\": \"orbela-curve\", \"version\": 7}");
    try {
        readCurveFile(newer);
        ADD_FAILURE() << "a newer file was read";
    } catch (const FileError &) {
        ADD_FAILURE() << "a readable file gave a file error";
    } catch (const Error &error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(newer), std::string::npos) << message;
        EXPECT_NE(message.find("version 7"), std::string::npos) << message;
    }
}

} // namespace
} // namespace orbela
