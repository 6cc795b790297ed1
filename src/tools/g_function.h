#pragma once

#include "calibration/main_fields.h"
#include "common/fields.h"
#include "reports/report_text.h"

#include <string>

namespace orbela {

// Protracted exposure: the quadratic coefficient of the curve scaled by the time factor
// G(x) = (e^-x + x - 1) * 2 / x^2, x = t / t0, and the dose estimated with and without it by the
// main window's Count.

inline const char *const kGfNoTimeMessage
    = "Please enter a value for t (time in h over which exposure occurred).";
inline const char *const kGfNoLifetimeMessage
    = "Please enter a value for t0 (lifetime of breaks in h, default is 2).";
inline const char *const kGfNoObservationMessage
    = "Please enter the number of observed aberrations and scored cells on the main menu.";
// Begins the message of a calculation that could not be done; the reason follows.
inline const char *const kGfFailedMessage
    = "The calculation with the G-function could not be done: ";

struct GFunctionFields
{
    TextField &Edit1; // saved c, not displayed
    TextField &Edit2; // saved b, not displayed
    TextField &Edit3; // saved a, not displayed
    TextField &Edit4; // t
    TextField &Edit5; // t0
    TextField &Edit6; // x
    TextField &Edit7; // G(x)
    TextField &Edit8; // c
    TextField &Edit9; // b
    TextField &Edit10; // a G(x)
    TextField &Edit11; // aberrations observed, copied
    TextField &Edit12; // cells scored, copied
    TextField &Edit13; // dose with the G-function
    TextField &Edit14;
    TextField &Edit15;
    TextField &Edit16; // dose without it
    TextField &Edit17;
    TextField &Edit18;
};

// The window's read of its times and show of its results as texts, for a caller that runs its
// commands on its fields (orbela-calc), so the fields' names stay here.
inline void showGFunctionTimes(GFunctionFields &f, const std::string &t, const std::string &t0)
{
    f.Edit4.setText(t);
    f.Edit5.setText(t0);
}
struct GFunctionShown
{
    std::string x, g, c, b, aG, doseWithG, doseWithGLcl, doseWithGUcl, doseWithoutG,
        doseWithoutGLcl, doseWithoutGUcl;
};
inline GFunctionShown readGFunctionShown(const GFunctionFields &f)
{
    return {f.Edit6.text(),  f.Edit7.text(),  f.Edit8.text(),  f.Edit9.text(),
            f.Edit10.text(), f.Edit13.text(), f.Edit14.text(), f.Edit15.text(),
            f.Edit16.text(), f.Edit17.text(), f.Edit18.text()};
}

// G(x), in Extended: for |x| < 1e-3 by its series 1 - x/3 + x^2/12 - ..., otherwise in the order
// (e^-x + (x - 1)) * (2 / (x * x)). Throws for x = 0 (the window's "t must be greater than 0").
Extended gFunction(Extended x);

// The opener's checks: the coefficients present and not all three exactly "0".
bool gFunctionMayOpen(const MainFields &main, CommandUi &ui);

// The start texts, and what the opener copies from the main window.
void setUpGFunctionFields(GFunctionFields &gf);
void gFunctionOpen(GFunctionFields &gf, const MainFields &main);

// "Count". The main window's coefficients are put back from the saved texts however it ends; an
// error after the checks ends it with one message saying why (and, when it came in the run with
// the corrected curve, with the main window's results and marks cleared).
void gFunctionCountCommand(GFunctionFields &gf, MainFields &main, CommandUi &ui,
                           CommandUi *mainUi = nullptr);

// "Clear".
void gFunctionClearCommand(GFunctionFields &gf);

// The report of the window's texts.
void writeGFunctionReport(const GFunctionFields &gf, const std::string &mainCaption,
                          ReportView &report);

struct PlainGFunctionFields
{
    PlainTextField Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11,
        Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18;

    GFunctionFields fields()
    {
        return {Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,
                Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18};
    }
};

} // namespace orbela
