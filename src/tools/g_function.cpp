#include "tools/g_function.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <cmath>

namespace orbela {

namespace {

bool emptyOrZero(const TextField &field)
{
    return field.text().empty() || field.text() == "0";
}

void clearMainResults(MainFields &main)
{
    for (TextField *field :
         {&main.Edit6, &main.Edit7, &main.Edit8, &main.Edit9, &main.Edit10, &main.Edit11})
        field->setText("0");
    for (SeriesField *series :
         {&main.Series1, &main.Series3, &main.Series4, &main.Series5, &main.Series6, &main.Series7})
        series->clear();
}

} // namespace

Extended gFunction(Extended x)
{
    if (x == 0)
        throw Error("t must be greater than 0");
    // Near 0, e^-x + (x - 1) cancels to about x^2/2 and loses the digits G needs (at x = 1e-9 it
    // gave G = 1.08). There G is the series of x - 1 + e^-x, x^2/2 - x^3/6 + x^4/24 - ..., times
    // 2/x^2 term by term: 1 - x/3 + x^2/12 - ..., with no cancellation and no underflowing x^2;
    // for 0 < x its rounded sum 1 + x * (negative) never exceeds 1. The first term left out,
    // x^7/181440 < 6e-27, is far below Extended's last digit. From 1e-3 on the literal formula
    // stands, so the G-function window shows the digits it always has.
    if (std::fabs(x) < 1e-3L) {
        constexpr Extended c1 = -2.0L / 6, c2 = 2.0L / 24, c3 = -2.0L / 120, c4 = 2.0L / 720,
                           c5 = -2.0L / 5040, c6 = 2.0L / 40320;
        return 1 + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * (c5 + x * c6)))));
    }
    const Extended square = x * x;
    // An infinite square would make 2 / (x * x) a silent 0, and G with it.
    if (!std::isfinite(square))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    const Extended g = (std::exp(-x) + (x - 1)) * (2 / square);
    if (!std::isfinite(g))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    return g;
}

bool gFunctionMayOpen(const MainFields &main, CommandUi &ui)
{
    return coefficientsGiven(main, ui);
}

void setUpGFunctionFields(GFunctionFields &gf)
{
    for (TextField *field : {&gf.Edit1, &gf.Edit2, &gf.Edit3, &gf.Edit4, &gf.Edit6, &gf.Edit7,
                             &gf.Edit8, &gf.Edit9, &gf.Edit10, &gf.Edit11, &gf.Edit12, &gf.Edit13,
                             &gf.Edit14, &gf.Edit15, &gf.Edit16, &gf.Edit17, &gf.Edit18})
        field->setText("0");
    gf.Edit5.setText("2");
}

void gFunctionOpen(GFunctionFields &gf, const MainFields &main)
{
    gf.Edit1.setText(main.Edit1.text());
    gf.Edit2.setText(main.Edit2.text());
    gf.Edit3.setText(main.Edit3.text());
    gf.Edit11.setText(main.Edit4.text());
    gf.Edit12.setText(main.Edit5.text());
    gf.Edit16.setText(main.Edit6.text());
    gf.Edit17.setText(main.Edit7.text());
    gf.Edit18.setText(main.Edit8.text());
}

void gFunctionClearCommand(GFunctionFields &gf)
{
    gf.Edit4.setText("0");
    gf.Edit5.setText("2");
    for (TextField *field : {&gf.Edit6, &gf.Edit7, &gf.Edit8, &gf.Edit9, &gf.Edit10, &gf.Edit13,
                             &gf.Edit14, &gf.Edit15})
        field->setText("0");
}

void gFunctionCountCommand(GFunctionFields &gf, MainFields &main, CommandUi &ui, CommandUi *mainUi)
{
    // The results of t and t0, in the order the Count writes them. When it stops with a message,
    // those it did not come to show "0", so no result of earlier inputs stands beside the new ones
    // (nor goes into the report). The dose without the G-function depends only on the copies
    // taken at opening, which the window never changes: it is never stale.
    TextField *const results[] = {&gf.Edit6,  &gf.Edit7,  &gf.Edit8,  &gf.Edit9,
                                  &gf.Edit10, &gf.Edit13, &gf.Edit14, &gf.Edit15};
    std::size_t written = 0;
    auto write = [&](const std::string &text) { results[written++]->setText(text); };
    auto clearUnwritten = [&] {
        for (std::size_t i = written; i < std::size(results); ++i)
            results[i]->setText("0");
    };
    auto refuse = [&](const char *message) {
        clearUnwritten();
        ui.message(message);
    };

    if (emptyOrZero(gf.Edit4))
        return refuse(kGfNoTimeMessage);
    if (emptyOrZero(gf.Edit5))
        return refuse(kGfNoLifetimeMessage);
    if (emptyOrZero(gf.Edit12) || gf.Edit11.text().empty())
        return refuse(kGfNoObservationMessage);

    CommandUi &mainCount = mainUi ? *mainUi : ui;
    ui.setBusy(true);
    bool correctedRun = false;
    try {
        const Extended t = toReal(gf.Edit4.text());
        const Extended t0 = toReal(gf.Edit5.text());
        if (t0 == 0)
            throw Error("t0 must be greater than 0");
        const Extended x = t / t0;
        if (!std::isfinite(x))
            throw FloatingPointError(FloatingPointError::Kind::Overflow);
        write(formatGeneral(x));
        toReal(gf.Edit11.text());
        toReal(gf.Edit12.text());
        const Extended a = toReal(gf.Edit3.text());
        const Extended b = toReal(gf.Edit2.text());
        const Extended c = toReal(gf.Edit1.text());
        const Extended G = gFunction(x);
        write(formatGeneral(G));
        write(formatGeneral(c));
        write(formatGeneral(b));
        write(formatGeneral(a * G));

        // The dose with the corrected curve, then with the saved one.
        correctedRun = true;
        main.Edit1.setText(gf.Edit8.text());
        main.Edit2.setText(gf.Edit9.text());
        main.Edit3.setText(gf.Edit10.text());
        countCommand(main, mainCount);
        write(main.Edit6.text());
        write(main.Edit7.text());
        write(main.Edit8.text());
        correctedRun = false;

        main.Edit1.setText(gf.Edit1.text());
        main.Edit2.setText(gf.Edit2.text());
        main.Edit3.setText(gf.Edit3.text());
        countCommand(main, mainCount);
        gf.Edit16.setText(main.Edit6.text());
        gf.Edit17.setText(main.Edit7.text());
        gf.Edit18.setText(main.Edit8.text());
    } catch (const std::exception &error) {
        // The main window gets its own coefficients back, and never shows the corrected run's
        // results beside them.
        main.Edit1.setText(gf.Edit1.text());
        main.Edit2.setText(gf.Edit2.text());
        main.Edit3.setText(gf.Edit3.text());
        if (correctedRun)
            clearMainResults(main);
        clearUnwritten();
        ui.setBusy(false);
        ui.message(kGfFailedMessage + sentenceEnd(error));
        return;
    }
    ui.setBusy(false);
}

void writeGFunctionReport(const GFunctionFields &gf, const std::string &mainCaption, ReportView &r)
{
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine("");
    r.addLine("Dose estimated without G-funtion");
    r.addLine("\tEstimated dose [Gy]:   " + gf.Edit16.text());
    r.addLine("\t95% LCL (Gy):  " + gf.Edit17.text());
    r.addLine("\t95% UCL (Gy):  " + gf.Edit18.text());
    r.addLine("");
    r.addLine("Input");
    r.addLine("\tt = " + gf.Edit4.text() + "h");
    r.addLine("\tt0 = " + gf.Edit5.text() + "h");
    r.addLine("");
    r.addLine("Data on observed aberrations");
    r.addLine("\tAberrations observed:  " + gf.Edit11.text());
    r.addLine("\tCells scored:  " + gf.Edit12.text());
    r.addLine("");
    r.addLine("Fit coefficients calculated with G-function");
    r.addLine("Y = aD^2+bD+c");
    r.addLine("\tc =   " + gf.Edit8.text());
    r.addLine("\tb =   " + gf.Edit9.text());
    r.addLine("\ta =   " + gf.Edit10.text());
    r.addLine("");
    r.addLine("Values of G-function");
    r.addLine("Y = aG(x)D^2 + bD + c");
    r.addLine("\tx =  " + gf.Edit6.text());
    r.addLine("\tG(x) =  " + gf.Edit7.text());
    r.addLine("");
    r.addLine("Dose estimated with G-function");
    r.addLine("\tEstimated dose [Gy]:   " + gf.Edit13.text());
    r.addLine("\t95% LCL (Gy):  " + gf.Edit14.text());
    r.addLine("\t95% UCL (Gy):  " + gf.Edit15.text());
    r.addLine("");
}

} // namespace orbela
