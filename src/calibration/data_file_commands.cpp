/*
 * Loads, saves and clears the calibration table in StringGrid1, and sets up the main fields before
 * first use. Loading passes each value that readDataFile places straight into the grid as text,
 * then records a point count and the file's name. Saving goes the other way, turning the grid's
 * cells into one text that is written to the chosen path. Row 0 holds the headings, so data
 * handling begins at row 1.
 */
#include "calibration/data_file_commands.h"

#include "calibration/data_file.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/file_input.h"
#include "common/number_format.h"

#include <filesystem>

namespace orbela {

namespace {

// Uses the error-code form of absolute, so a path that cannot be resolved is shown as given
// instead of raising a filesystem error.
std::string fileNameText(const std::string &path)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return "File Name: " + (ec ? path : absolute.string());
}

} // namespace

void clearDataCells(Grid &table)
{
    for (int row = 1; row <= kDataRows; ++row)
        for (int column = 0; column < kDataColumns; ++column)
            table.setCell(column, row, "");
}

void setUpMainFields(MainFields &main)
{
    main.StringGrid1.setCell(0, 0, "Dose[Gy]");
    main.StringGrid1.setCell(1, 0, "Aberrations");
    main.StringGrid1.setCell(2, 0, "Cells");
    clearDataCells(main.StringGrid1);
    for (TextField *field :
         {&main.Edit1, &main.Edit2, &main.Edit3, &main.Edit4, &main.Edit5, &main.Edit6, &main.Edit7,
          &main.Edit8, &main.Edit9, &main.Edit10, &main.Edit11})
        field->setText("0");
    main.Edit12.setText("File Name");
    main.fit.CalibPointCount = 0;
}

void loadDataFileCommand(MainFields &main, CommandUi &ui)
{
    // Emptied before the dialog shows, so a cancel leaves an empty table too.
    clearDataCells(main.StringGrid1);
    main.Edit1.setText("");
    main.Edit2.setText("");
    main.Edit3.setText("");

    const auto path = ui.chooseOpenFile(dataFileOpenDialog());
    if (!path)
        return;

    FileInput file(*path);
    DataFileRead read;
    try {
        read = readDataFile(file.stream(), [&](int column, int row, Extended value) {
            main.StringGrid1.setCell(column, row, formatGeneral(value));
        });
    } catch (const FileError &) {
        // A file that fails halfway must not look loaded.
        clearDataCells(main.StringGrid1);
        throw;
    }
    // Values reach the grid while the file is still being read, so a refusal at the tenth number
    // can find nine cells filled. Each refusing branch therefore empties the grid and returns
    // before the count and file name are set.
    switch (read.outcome) {
    case DataFileRead::Outcome::FormatError:
        ui.message(kDataFormatMessage);
        clearDataCells(main.StringGrid1);
        return;
    case DataFileRead::Outcome::NoData:
        ui.message(kNoDataMessage);
        clearDataCells(main.StringGrid1); // rows 1 and 2; the others are still empty
        return;
    case DataFileRead::Outcome::NumberTooLong:
        ui.message(numberTooLongMessage(*path));
        clearDataCells(main.StringGrid1);
        return;
    case DataFileRead::Outcome::FileTooLarge:
        ui.message(fileTooLargeMessage(*path));
        clearDataCells(main.StringGrid1);
        return;
    case DataFileRead::Outcome::Loaded:
        break;
    }
    // Three placed values make one point: 21 values give 7. The full table's 60 give 20, well
    // within the eight-bit count.
    main.fit.CalibPointCount = static_cast<std::uint8_t>(read.placedValues / kDataColumns);
    main.Edit12.setText(fileNameText(*path));
}

void saveDataFileCommand(MainFields &main, CommandUi &ui)
{
    const auto path = ui.chooseSaveFile(dataFileSaveDialog());
    if (!path)
        return;
    // An empty second cell in row 5 ends the text after 13 values. The name is set last, so an
    // exception from writing leaves the old one showing.
    writeFileAtomically(*path, dataFileText(main.StringGrid1));
    main.Edit12.setText(fileNameText(*path));
}

void clearDataCommand(MainFields &main)
{
    main.Edit1.setText("");
    main.Edit2.setText("");
    main.Edit3.setText("");
    main.Edit12.setText("File Name");
    clearDataCells(main.StringGrid1);
    clearObservation(main);
    for (SeriesField *series : {&main.Series1, &main.Series2, &main.Series3, &main.Series4,
                                &main.Series5, &main.Series6, &main.Series7})
        series->clear();
}

} // namespace orbela
