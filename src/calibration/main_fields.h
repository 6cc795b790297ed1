#pragma once

#include "calibration/fit_state.h"
#include "common/fields.h"
#include "common/plain_fields.h"

#include <string>

namespace orbela {

// The main window's fields, the store every command and tool reads and writes.
struct MainFields
{
    TextField &Edit1; // c
    TextField &Edit2; // b
    TextField &Edit3; // a
    TextField &Edit4; // aberrations observed
    TextField &Edit5; // cells scored
    TextField &Edit6; // estimated dose
    TextField &Edit7; // lower 95% limit of the dose
    TextField &Edit8; // upper 95% limit of the dose
    TextField &Edit9; // aberrations per cell
    TextField &Edit10; // lower 95% limit of the aberration count
    TextField &Edit11; // upper 95% limit of the aberration count
    TextField &Edit12; // data file name
    Grid &StringGrid1; // the calibration table: 3 columns, heading row and 20 data rows
    SeriesField &Series1;
    SeriesField &Series2;
    SeriesField &Series3;
    SeriesField &Series4;
    SeriesField &Series5;
    SeriesField &Series6;
    SeriesField &Series7;
    FitState &fit;
};

// The observation and every result of the Count, Edit4 to Edit11, back to "0": what a new curve,
// a cleared table or a tool that borrowed the main window's Count leaves.
inline void clearObservation(MainFields &main)
{
    for (TextField *field : {&main.Edit4, &main.Edit5, &main.Edit6, &main.Edit7, &main.Edit8,
                             &main.Edit9, &main.Edit10, &main.Edit11})
        field->setText("0");
}

// The main window's curve, its observation and its Count's results as its fields hold them (read)
// and written into them (show). Every caller beyond the main window's own commands (the
// Assessment windows, the tools, orbela-calc) goes through these, so that the fields' names stay
// in the window's read and show.
struct CurveTexts
{
    std::string c, b, a;
};
inline CurveTexts readMainCurve(const MainFields &main)
{
    return {main.Edit1.text(), main.Edit2.text(), main.Edit3.text()};
}
inline void showMainCurve(MainFields &main, const CurveTexts &curve)
{
    main.Edit1.setText(curve.c);
    main.Edit2.setText(curve.b);
    main.Edit3.setText(curve.a);
}

struct ObservationTexts
{
    std::string aberrations, cells;
};
inline ObservationTexts readMainObservation(const MainFields &main)
{
    return {main.Edit4.text(), main.Edit5.text()};
}
inline void showMainObservation(MainFields &main, const ObservationTexts &observation)
{
    main.Edit4.setText(observation.aberrations);
    main.Edit5.setText(observation.cells);
}

// What the Count shows: the dose and its 95% limits, the yield and the count's 95% limits.
struct ShownCountTexts
{
    std::string dose, doseLcl, doseUcl, yield, countLcl, countUcl;
};
inline ShownCountTexts readShownCount(const MainFields &main)
{
    return {main.Edit6.text(), main.Edit7.text(),  main.Edit8.text(),
            main.Edit9.text(), main.Edit10.text(), main.Edit11.text()};
}

// A complete set of main-window fields on plain values, for orbela-calc and the tests.
struct PlainMainFields
{
    PlainTextField Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11,
        Edit12;
    PlainGrid StringGrid1 {3, 21};
    PlainSeries Series1, Series2, Series3, Series4, Series5, Series6, Series7;
    FitState fit;

    MainFields fields()
    {
        return {Edit1,   Edit2,   Edit3,   Edit4,   Edit5,   Edit6,       Edit7,
                Edit8,   Edit9,   Edit10,  Edit11,  Edit12,  StringGrid1, Series1,
                Series2, Series3, Series4, Series5, Series6, Series7,     fit};
    }
};

// The same of plain fields, read without a copy (a batch reads its curve for every row).
inline CurveTexts readMainCurve(const PlainMainFields &main)
{
    return {main.Edit1.text(), main.Edit2.text(), main.Edit3.text()};
}

} // namespace orbela
