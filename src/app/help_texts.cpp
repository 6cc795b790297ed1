/*
 * Holds the help prose as three fixed lists of paragraphs, each tagged with a kind, and lays such
 * a list out in a QTextDocument. The list functions know nothing of fonts or margins: they only
 * say what a paragraph is, and writeHelpText turns the kind into spacing, indent and typeface,
 * measured from the font and colour in the HelpLook it is given. The lists are built on first use
 * and shared from then on, while the document is emptied and written anew on each call. The bytes
 * of the prose are read as UTF-8, and an asterisk in it switches italics instead of being printed.
 */
#include "app/help_texts.h"

#include <QFontMetricsF>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace orbela {

namespace {

using K = HelpParagraph::Kind;

} // namespace

// Gives the general description as plain body paragraphs, so writeHelpText sets it in one typeface
// with a quarter of a line between paragraphs. The text points to section III.9 for
// translocations; that number is typed here and in the heading in workingText, and nothing ties
// the two together, so renumbering the sections there means changing it here too. Formulas such as
// aD^2+bD+c reach the reader with the caret as typed, since no format here makes superscripts.
const std::vector<HelpParagraph> &descriptionText()
{
    // A function-local static is built the first time control passes here and not again, and the
    // language makes that first call safe from several threads at once. Callers share this one
    // const list. Within an entry, neighbouring string literals are joined by the compiler with
    // nothing between them, so each piece carries its own space at the end: "It fits a " followed
    // by "linear-quadratic" reads correctly only because of that trailing space. When lines are
    // rewrapped, the space has to move with the break.
    static const std::vector<HelpParagraph> text {
        {K::Body,
         "ORBELA is a program for biological dosimetry from chromosome aberrations. It fits a "
         "linear-quadratic dose-response curve, aberrations/cell = aD^2+bD+c, by the method of "
         "maximum likelihood under the Poisson model, to the calibration data of a laboratory: "
         "the dicentrics and rings scored on Giemsa-stained slides of lymphocytes irradiated with "
         "known doses. Translocations can be fitted in the same way, but the main window takes "
         "the aberrations as they were counted: aberrations scored in painted chromosomes are "
         "not scaled to the whole genome there. The window \"Translocations (FISH)...\" of the "
         "Assessment menu converts them (III.9)."},
        {K::Body,
         "From the curve ORBELA gives the coefficients c, b and a with their standard deviations "
         "and the chi-square goodness of fit, and from the aberrations found in the scored cells "
         "of a person the estimated dose with its 95% confidence limits. Its tools estimate the "
         "percentage of the body exposed and the dose to the exposed part in a partial-body "
         "exposure, the minimum number of cells to score to detect a given dose, the dose after a "
         "protracted or fractionated exposure corrected with the G-function, and the odds ratio "
         "of zero dose against a suspected dose."},
        {K::Body,
         "ORBELA is meant for low-LET radiation, such as X rays and gamma rays. Aberrations "
         "induced by high-LET radiation, such as neutrons and alpha particles, are not Poisson "
         "distributed among the cells, and for such data the confidence limits that ORBELA "
         "computes come out too narrow."},
    };
    // Hands out a reference to the static list, so a call after the first costs no copying and the
    // reference stays good until the program's statics are destroyed at exit. A version without
    // the static would return a reference to a dead local.
    return text;
}

// Gives the installation instructions: a body paragraph, three command lines and a closing body
// paragraph. Everything in it is typed prose that no build setting fills in. The package name in
// the first paragraph carries its version number written out, while the "make package" line uses
// the placeholder <version>; a new release therefore needs the first changed and leaves the second
// alone. The list of Debian packages likewise changes only when it is edited here.
const std::vector<HelpParagraph> &installationText()
{
    // The command entries depend on being shown in a fixed-width font. Each pads its command with
    // blanks so that the explanation starts in the same column: "make run" is 8 characters plus 7
    // blanks, "make test" 9 plus 6, "make package" 12 plus 3, which is 15 each time. A new command
    // line keeps the column by padding to 15 as well, and one longer than 14 characters means
    // padding the others further. In a proportional font the columns would not line up.
    static const std::vector<HelpParagraph> text {
        {K::Body,
         "ORBELA runs on Debian GNU/Linux 12, or a later Debian or Ubuntu with Qt 6.4 or newer. "
         "From its Debian package, type in a terminal \"sudo apt install "
         "./orbela_2.0.0_amd64.deb\" "
         "(apt adds the Qt 6 libraries and fonts it needs); ORBELA then stands in the desktop's "
         "menu under Science, and orbela-calc, its calculations for scripts, is a command "
         "(\"man orbela-calc\"). From its source folder, open a terminal there and type:"},
        {K::Command, "make run       install what is missing, build, start the program"},
        {K::Command, "make test      install what is missing, build, run every test"},
        {K::Command, "make package   build the Debian package, build/orbela_<version>_amd64.deb"},
        {K::Body,
         "The first run installs the missing Debian packages, with sudo when you are not root: "
         "cmake, make, g++, qt6-base-dev, qt6-charts-dev, libqt6opengl6-dev, fonts-liberation2, "
         "libcli11-dev, nlohmann-json3-dev, and for the tests and the package libgtest-dev, "
         "libgmock-dev, libbenchmark-dev, clang-format, poppler-utils, dpkg-dev, "
         "desktop-file-utils, appstream, man-db. ORBELA keeps no settings."},
    };
    // The entries are shown in the order they stand in the list, as writeHelpText neither sorts
    // nor groups them; the command lines read as one block only because they are neighbours here.
    return text;
}

// Gives the working manual, the longest of the three texts: sections III.1 to III.13 and then the
// references. It is the one text that uses all the kinds writeHelpText handles. The section
// numbers are part of the heading strings, and the prose refers to them by hand ("as in III.6",
// "see III.1", "see 5" for the fifth subheading of III.1). Inserting or moving a section thus
// means searching all the paragraphs here, and descriptionText, for the numbers that shift.
const std::vector<HelpParagraph> &workingText()
{
    // Limits, messages, button names and results are quoted as literals, so a change in the
    // program's behaviour shows here only if the text is edited too. The numbers can be checked by
    // hand. For the sample 302, 28, 22, 8, 1 there are 100 aberrations in 59 aberrant cells, and
    // λ/(1 - e^-λ) = 100/59 = 1.6949 gives λ of about 1.1676. On the curve c = 0.00128, b =
    // 0.02104, a = 0.06303, the quoted 4.1379 Gy gives 0.0013 + 0.0871 + 1.0793 = 1.1676, the same
    // yield.
    static const std::vector<HelpParagraph> text {
        {K::Body,
         "ORBELA opens in its main window. On the left are the fit coefficients, the calibration "
         "table and the chart; on the right the aberration data of the person and the dose "
         "estimate. The toolbar holds, from the left, \"Select file\", \"Save data as...\" and "
         "\"Print this form\" (the three pictures; rest the mouse on one to see its name), \"Clear "
         "data\", and the tools \"PBE\", \"MCELL\", \"GF\" and \"OR\". While a tool, report, help "
         "or About window is open, the main window takes no input: close that window to come "
         "back."},

        {K::Heading,
         "III.1. Fitting the calibration curve and calculating the dose on the basis of an "
         "observed aberration frequency"},

        {K::Subheading, "1. Entering the data"},
        {K::Body,
         "Type the calibration data into the table: one row per dose, with the dose in Gy under "
         "\"Dose[Gy]\", the number of aberrations (dicentrics, or dicentrics and rings) under "
         "\"Aberrations\" and the number of cells scored under \"Cells\". The table holds at most "
         "20 doses. Start in the first row, usually the control at dose 0, and fill the rows "
         "downwards without a gap. The Tab key moves to the next cell; rows can be dragged into "
         "another order by their narrow handles on the left."},
        {K::Body,
         "Numbers that you type take the decimal sign of your system's language settings (the "
         "locale): a full stop for English, a comma for many other languages. Both keys are let "
         "through, but a number typed with the other sign, or with a thousands separator, is not "
         "read: ORBELA then shows an error such as '1,5' is not a valid floating point value. The "
         "table and the coefficient fields take only digits, \",\", \".\" and Backspace; the "
         "numbers of aberrations and cells are whole numbers, and their fields take digits only."},
        {K::Body,
         "Instead of typing the table you can load a data file with \"Select file\" in the File "
         "menu or on the toolbar. A data file is a plain text file, usually named .dat or .txt, "
         "with one row per dose and three columns separated by tabs: the dose, the number of "
         "aberrations and the number of cells (blanks and line ends separate the numbers as "
         "well). In a data file the decimal mark is always a full stop, whatever the locale, and "
         "only the dose column has decimals. At most 20 rows are read. For example:"},
        {K::Command, "0\t1\t507"},
        {K::Command, "0.18\t7\t480"},
        {K::Command, "0.37\t6\t535"},
        {K::Body,
         "A comma or anything else that is not a number gives the message \"Error in data format! "
         "Change commas(,) to dots(.) in the data file. Please refer to the help menu for more "
         "details.\" and leaves the table empty. The second row must be complete and hold no 0: "
         "otherwise ORBELA says \"There is not of data in file. Please select other file.\" A 0 "
         "after the second row is left out as an empty cell; type it into the table before "
         "fitting. Loading empties the table and the coefficient fields first, also when you "
         "cancel the dialog, and shows the file's name above the table. The file "
         "examples/calibration-example.dat in ORBELA's folder is such a file; after installing "
         "the package it is in the folder /usr/share/orbela/examples. ORBELA ends each row of the "
         "data files it writes with a carriage return only (some editors show such a file as one "
         "long line); it reads files with any line ends. The message \"There is not of data in "
         "file. "
         "Please select other file.\" means that the table (or the file) has fewer than two "
         "complete rows: fill at least three rows, or choose another file."},
        {K::Body,
         "\"Save data as...\" writes the table as a data file, with tabs between the columns and "
         "full stops as decimal marks, up to the first empty cell; an existing file of that name "
         "is replaced. \"Clear data\" empties the table, the coefficients, the file name and the "
         "chart, and sets the aberration data and the results to 0."},

        {K::Subheading, "2. Calculating the coefficients"},
        {K::Body,
         "Method 1: with the table filled, press \"Fit coefficients / Plot graph\". ORBELA takes "
         "the rows from the first one down to the first empty \"Cells\" cell (at least two), fits "
         "c, b and a of aberrations/cell = aD^2+bD+c by maximum likelihood (iteratively reweighted "
         "least squares under the Poisson model), shows them in \"c =\", \"b =\" and \"a =\" with "
         "at most 14 decimals, and draws the curve on the chart. A dose other than 0 with no "
         "aberrations takes no part in the fit, but it still counts in the chi-square test, with "
         "the number of aberrations the curve expects in its cells, and in the degrees of freedom. "
         "A control row (dose 0) with no aberrations is fitted; c then comes out as 0. When the "
         "fit has not settled after 30 refinement passes, ORBELA keeps the coefficients it has "
         "and says that they may be inaccurate; check the table. The fit needs at least three "
         "different doses among "
         "the rows it takes, and a number of cells in each of them; otherwise a message says what "
         "is missing. A table of one row gives \"There is not of data in file. Please select "
         "other file.\" The standard deviations of the coefficients and the chi-square test of "
         "the fit are given in the report (see 5)."},
        {K::Body,
         "Method 2: if you know the coefficients of your laboratory's curve, leave the table "
         "empty, type c, b and a into their fields and press the same button: ORBELA only draws "
         "the curve. The report then shows the standard deviations and the chi-square of the last "
         "fit made since ORBELA started, or 0 if there was none (and none after a fit that was "
         "refused). A coefficient typed with the other decimal mark is not read: ORBELA names it "
         "in an error and leaves it as typed. The coefficient fields take no minus sign from the "
         "keyboard: paste a negative coefficient (Ctrl+V is not taken either; use the field's "
         "context menu)."},
        {K::Body,
         "Either way the button sets the aberration data and the results on the right to 0, so "
         "enter the aberrations of the person after the curve. The chart shows doses from 0 to 6.5 "
         "Gy and 0 to 1.3 aberrations per cell; drag a rectangle towards the bottom right to "
         "enlarge it, and drag upwards to see the whole chart again."},

        {K::Subheading, "3. Estimating the dose"},
        {K::Body,
         "Type the number of aberrations found in the person's cells into \"Aberrations "
         "observed:\" and the number of cells scored into \"Cells scored:\", and press \"Count\". "
         "ORBELA shows the aberrations per cell, the 95% lower and upper confidence limits of the "
         "number of aberrations (exact Poisson limits, Garwood 1936), the estimated dose and its "
         "95% lower and upper limits in Gy: the doses at which the curve reaches the observed "
         "yield and the yields of the two limits. The chart marks the dose with a red cross-hair "
         "and the limits with green ones. A dose below 0 is shown as 0."},
        {K::Body,
         "The limits are computed for 0 to 300 aberrations. With more, ORBELA says \"The number of "
         "aberrations observed is too high. Please enter a number of aberrations smaller than "
         "301.\" and gives no yield and no dose (all shown as 0): score fewer cells, so that the "
         "count stays at 300 or less, and count again. Other messages: "
         "\"Please first fit the coefficients to the calibration curve.\" when a coefficient "
         "field is empty or all three are 0; \"The number of cells observed is too "
         "small.Please, change the number "
         "of cells.\" when no cells were scored; \"The data are too small. Please, change it.\" "
         "when the curve never reaches the observed yield. When the curve does not reach one of "
         "the limits, a message says so and that limit is shown as 0."},

        {K::Subheading, "4. Printing the form "},
        {K::Body,
         "\"Print this form\", in the Report menu or on the toolbar, prints the main window as it "
         "shows at that moment, with its values and its chart, on one page of the printer that "
         "you choose in the print dialog."},

        {K::Subheading, "5. Saving and printing a report "},
        {K::Body,
         "\"View report\" in the Report menu opens the report window with the data file's name, "
         "the table, the coefficients with their standard deviations, the aberration data, the "
         "limits of the aberrations, the dose with its limits, and the goodness of fit: the "
         "chi-square, its degrees of freedom (the number of table rows fitted less 3) and the 5% "
         "critical "
         "value, with which the chi-square is compared. The report copies what the window shows, "
         "so press \"Count\" first. The report window's toolbar opens a saved report (Rich Text "
         "Format or plain text), saves the report, and prints it; \"Close\" closes the window. "
         "The save dialog's type says what is written: Rich Text Format (also under the types "
         "Text file and Excel file, whatever extension you give it, so that a word processor "
         "opens it), PDF (text that can be searched and copied, on A4 pages, its font embedded) "
         "or OpenDocument Text; under \"All files\" the name's extension .pdf or .odt says which, "
         "else Rich Text Format. A name without an extension gets the type's; a name whose "
         "extension is another of these types' asks which is meant. Every chart of the program "
         "has \"Save chart as...\" in its context menu (the right mouse button): a PNG picture "
         "at twice the screen's resolution, or an SVG drawing, as the type chosen says (a name "
         "with the other's extension asks which is meant). Rest the mouse on a picture to see "
         "its name. The tools "
         "PBE, GF and OR write their own reports into the same window."},

        {K::Heading, "III.2. Calculating the dose in the case of partial body exposure "},
        {K::Body,
         "Fit the curve first (or type its coefficients), then press \"PBE\". In the table, enter "
         "for each class of 0 to 10 aberrations per cell the number of cells that carry that many; "
         "the first row must stay the cells without aberrations. D0, the dose in Gy that leaves "
         "37% of the irradiated lymphocytes alive, is 2.7 Gy by default; type another value if "
         "you have one. Press \"Count\"."},
        {K::Body,
         "ORBELA shows the sum of aberrations, the mean per cell, the numbers of aberrant and "
         "non-aberrant cells, the dispersion index (variance over mean) and the u-value of the "
         "u-test (Papworth 1970), and the dose to the whole body, which the main window estimates "
         "for all aberrations in all cells. When u lies between -1.96 and 1.96 the distribution is "
         "Poissonian: ORBELA says that no partial-body exposure occurred and hides the results. "
         "When u is below -1.96 the distribution is underdispersed and no partial-body dose can be "
         "calculated. Only when u is above 1.96 (overdispersed) does ORBELA apply Dolphin's method "
         "(Dolphin 1969): the yield Y in the exposed fraction from Y/(1-exp(-Y)) = aberrations per "
         "aberrant cell, the partial body dose from the curve, and the percent of the body "
         "exposed, "
         "corrected with D0 for the irradiated lymphocytes lost."},
        {K::Body,
         "Messages: \"Mistake! No data entered.\" for an empty table; \"Mistake! Number of scored "
         "cells must be larger than the number of cells without aberrations.\" when no cell "
         "carries an aberration; \"Number of aberrations is too large!\" when the aberrant cells "
         "carry more than 4.5 aberrations on average. When Dolphin's method puts all the scored "
         "cells or more in the exposed fraction (the mean per cell reaches the yield of the "
         "exposed fraction, or the percent of the body comes out above 100), the method does not "
         "apply to the distribution: ORBELA says so and shows no partial body dose or percent. "
         "The whole-body dose of more than 300 aberrations cannot be estimated (see III.1); the "
         "window says so and shows it as 0. \"Clear\" sets the counts and results to 0, "
         "\"View report\" writes them into the report window, \"Minimized\" puts this window and "
         "the main window out of sight, and \"Close\" closes the window. After each Count the main "
         "window shows no aberration data or dose."},

        {K::Heading,
         "III.3. Estimating the minimum number of cells necessary to detect a given dose of "
         "radiation"},
        {K::Body,
         "Fit the curve first, then press \"MCELL\". Type the suspected dose into \"Dose [Gy]:\" "
         "and a number of cells into \"Number of cells scored: \", and press \"Count\". ORBELA "
         "computes the aberrations per cell that the curve expects at that dose, the whole number "
         "of aberrations that so many cells would then show, and the 95% limits of dose that the "
         "main window would give for such an observation; the chart marks the dose and its "
         "limits. Change the number of cells and count again until the limits are as narrow as "
         "you need: when the lower limit lies above 0, that many cells are enough to tell the dose "
         "from no dose."},
        {K::Body,
         "The expected number of aberrations must stay below 301; otherwise ORBELA says \"Either "
         "the dose or the number of cells is too high. Please use Method 1 to estimate.\" More "
         "than 1999999999 cells give \"Number of cells is too large!\". \"Please use Method 1\" "
         "means that the dose limits of so many aberrations cannot be computed: choose fewer "
         "cells (or a smaller dose) until the expected number stays at 300 or less. \"Clear\" "
         "sets the fields to 0. This tool has no report."},

        {K::Heading,
         "III.4. Estimating the dose in the case of a protracted or fractionated "
         "exposure "},
        {K::Body,
         "When the dose was received over several hours or in fractions, fewer dicentrics form "
         "than the acute curve predicts. Fit the curve, enter the person's aberrations and cells "
         "in the main window, then press \"GF\". Type the time over which the exposure occurred, "
         "t, and the mean lifetime of chromosome breaks, t0 (2 hours by default), both in hours, "
         "and press \"Count\". ORBELA computes x = t/t0, the G-function G(x) = 2(x - 1 + "
         "exp(-x))/x^2 "
         "(Lea and Catcheside 1942), the corrected coefficient a times G(x), and the dose with its "
         "95% limits twice: with the corrected curve Y = aG(x)D^2 + bD + c and, for comparison, "
         "with the acute curve."},
        {K::Body,
         "Messages ask for t, for t0 and, when the main window had no aberrations or cells, for "
         "\"the number of observed aberrations and scored cells on the main menu\"; when the "
         "calculation cannot be done, a message says why, and the results of the G-function that "
         "were not reached show 0. \"Clear\" sets "
         "t to 0 and t0 to 2; \"View report\" writes the inputs and both doses into the report "
         "window."},

        {K::Heading, "III.5. Estimating the odds ratio of zero dose versus a suspected dose"},
        {K::Body,
         "When a person is suspected of a small dose but has no more dicentrics than unexposed "
         "people, this tool compares two chances of finding the observed number of dicentrics per "
         "1000 cells. Fit the curve, enter the aberrations and cells in the main window, then "
         "press \"OR\"; the window shows the observed dicentrics per 1000 cells. Type the "
         "suspected dose in Gy and press \"Count\". ORBELA shows the dicentrics per 1000 cells "
         "that the curve expects at that dose, the Poisson chance of observing the found number "
         "when the expected number is the observed one, the chance when it is the number expected "
         "at the suspected dose, and their ratio, the odds ratio: the larger it is, the less the "
         "observation agrees with the suspected dose. The chart shows, over doses from 0 to 2.5 "
         "Gy, the chance of observing the found number if the true dose were D."},
        {K::Body,
         "The tool needs the coefficients (not all three 0) and a number of cells scored in the "
         "main window; otherwise ORBELA says \"Please first fit the coefficients to the "
         "calibration curve.\" or \"Please, enter the number of observed cells.\" \"Clear\" sets "
         "the results to 0 and \"View report\" writes them into the report window."},
        {K::Body,
         "The Count says why when it cannot finish, and then shows 0 for the results it did not "
         "reach: an empty suspected dose asks for the dose, one that cannot be read (the other "
         "decimal mark) is named; a dose at which the curve gives a negative number of "
         "dicentrics is refused; when the chance at the suspected dose is too small to be held as "
         "a number (a large expected count), the chances are shown but the odds ratio is not. "
         "Observations of more than 1754 dicentrics per 1000 cells are beyond the range of the "
         "numbers the program computes with."},

        {K::Heading, "III.6. Dose with the calibration curve's uncertainty"},
        {K::Body,
         "The windows of the Assessment menu (III.6 to III.13) work alike. Esc closes the "
         "window (in the batch, while a Count runs, it cancels the Count), Enter in a field "
         "counts, and Alt with a button's underlined letter presses it. Results belong to the "
         "inputs they were counted from: when an input changes after a Count they are greyed "
         "under the line \"The inputs changed after this Count: press Count for new results.\", "
         "and \"View report\" makes no report until the next Count. In the batch a changed row "
         "loses its own results at once, and new band limits only sort the rows again. A Count "
         "that refuses clears the results first, so no earlier ones stay in view."},
        {K::Body,
         "These windows can be resized and maximised; each keeps the size given it while the "
         "program runs. Their fields take Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z, and what is "
         "pasted passes the field's filter. Rest the mouse on a field, a result or a column "
         "heading to see what it holds. A results table copies the cells selected with their "
         "headings (Ctrl+C, or \"Copy\" in its context menu) and the whole table with \"Copy "
         "table\", as tab-separated text that a spreadsheet pastes as rows and columns; Tab "
         "leaves the table, the arrow keys move in it. The context menu of a chart offers "
         "\"Save chart as...\", which writes it as PNG (at twice its pixels on the screen) or "
         "SVG."},
        {K::Body,
         "The dose limits of III.1 take the calibration curve as exact and carry only the "
         "Poisson uncertainty of the count. To carry the curve's own uncertainty as well, fit "
         "the curve, then choose Assessment, \"Dose with curve uncertainty...\". The window "
         "copies the coefficients, the observation and, while the coefficients are still the "
         "ones the fit wrote, the fit's covariance of c, b and a and its overdispersion "
         "(chi-square per degree of freedom). Coefficients typed by hand, read from a file or "
         "cleared come without a covariance: the window says so, and a curve from a "
         "publication is typed with its covariance, each field taking a sign and an exponent "
         "(-2.2E-7). The window never changes the main window."},
        {K::Body,
         "The observation is either its totals or, in the table, the number of cells with 0, "
         "1, 2, ... 10 aberrations (Tab moves from count to count); a filled table replaces the "
         "totals and gives the dispersion index and the u-value of the sample. For a protracted "
         "exposure give t and t0 in hours, as in III.4; both empty, or t = 0, means an acute one. "
         "The overdispersion choice: \"Automatic\" scales the covariance by the overdispersion "
         "when it is above 1 (quasi-Poisson), \"Poisson\" never, \"Quasi-Poisson\" always. With "
         "three calibration points the overdispersion is not defined and nothing is scaled."},
        {K::Body,
         "\"Count\" shows the dose and a table of the lower limit, the dose and the upper limit "
         "of four methods: Poisson only (the main window's Count, the same digits; beyond its 300 "
         "aberrations the exact limits of the count by the closed form, with a note); Merkle's "
         "method at 83 %/83 % (the IAEA manual's choice) and at 95 %/95 %, where the curve's "
         "confidence band is crossed with the confidence limits of the yield; and the delta "
         "method at 95 %, normal limits from the covariance and the variance of the yield (the "
         "sample's own variance when its dispersion index is at least 1). The chart shows the "
         "curve with its band at the level chosen beside it, the yield and its limits across "
         "and the dose and its limits up: the band meets the yield's limits at the dose's "
         "limits. Merkle's limits bound a confidence set: the doses D up to 100 Gy at which the "
         "band still holds a yield between the yield's limits (the lower band at most the upper "
         "limit, the upper band at least the lower limit). They need no dose of the yield "
         "itself: a yield below the curve's lowest value on doses of 0 or more (c, or "
         "c - b^2/(4a) where b < 0 and the curve dips below c at low doses), for which the curve "
         "gives no dose, gets the estimate 0 Gy (the notes say so) and Merkle's limits from the "
         "set, while the delta method, which needs the curve's dose, gives none; a yield that a "
         "dipping curve reaches twice gets the larger of the two doses, and a note. Where the "
         "band is wide enough to turn back, the set can fall into pieces: the table shows the "
         "set's lowest and highest doses, so the limits hold every piece (\"none\" above where "
         "the last piece reaches 100 Gy), and the notes list the pieces and the doses between "
         "them that lie outside the set (\"The curve's band allows the doses from 0.0298 to "
         "0.4214 Gy and from 1.5945 Gy on ...: the curve is too uncertain here for one "
         "interval.\"); such a set says that the curve cannot bound this dose, and a piece "
         "alone, which may leave out the estimate, is no interval of it; "
         "where the yield's upper limit lies below the band at every dose, no dose is "
         "compatible with the band, and the notes say that. "
         "Where the band never reaches a limit up to 100 Gy, or with no aberration for "
         "the delta method, the table shows \"none\" and the notes say why; where the u-test "
         "rejects the Poisson distribution, the notes say that a whole-body estimate may not "
         "apply. This follows ISO 19238:2023 (Annex D), the IAEA manual (2011) and Merkle "
         "(1983)."},
        {K::Body,
         "With a filled distribution the window also gives a partial-body estimate, in the "
         "group \"Partial-body (Dolphin)\". After an exposure of part of the body only a "
         "fraction f of the cells scored was irradiated, with the yield λ; the other cells "
         "carry no aberration, so the cells without aberrations are too many for a Poisson "
         "distribution of the whole-body yield. Dolphin's method finds λ and f by maximum "
         "likelihood from the cells with aberrations (λ/(1 - e^-λ) = X/(N - C0), f = X/(λN)), "
         "their covariance from the likelihood's curvature at its maximum; the dose is the "
         "curve's dose of λ, with 95% limits by the delta method from the curve's covariance "
         "and the variance of λ; F, the fraction of the body irradiated, corrects f for the "
         "irradiated cells that did not reach division, with the survival e^(-D/D0) (D0 the "
         "mean lethal dose, 2.7 Gy unless typed), and carries the variances of D and f. The "
         "window of III.2 finds the yield on a grid of 0.01 and writes the same survival as "
         "0.37^(D/D0), so its results differ slightly: for the sample of 302, 28, 22, 8 and 1 "
         "cells it shows 4.1423 Gy and 58.78 %, this window 4.1379 Gy and 59.02 %. Dolphin's "
         "method needs a cell with two or more aberrations, and where f comes out at 1 or more "
         "the distribution is not over-dispersed enough for a partial-body exposure: the group "
         "says so and shows no result."},
        {K::Body,
         "Which estimate applies: a whole-body exposure gives a Poisson distribution of the "
         "aberrations, a partial-body one an over-dispersed distribution. The group says which "
         "estimate the u-test of the distribution supports: the whole-body one where |u| is at "
         "most 1.96, the partial-body one where u is above 1.96; an under-dispersed "
         "distribution (u below -1.96) supports neither, and its scoring should be checked. "
         "Both estimates are shown, and the report writes both (Dolphin 1969; IAEA 2011)."},
        {K::Body,
         "Two doses at once. A person partly shielded, or exposed twice, shows a mixture of two "
         "Poisson distributions: a share ω of the cells with the yield λ1 and the rest with "
         "λ2, P(k) = ω Pois(k; λ1) + (1 - ω) Pois(k; λ2), λ1 ≥ λ2 ≥ 0 (Pujol et al. 2016). "
         "With a filled distribution, the group \"Heterogeneous (two doses)\" under the "
         "partial-body one fits it by maximum likelihood, as orbela-calc heterogeneous does for "
         "a distribution of up to 50 classes (EM from several starts, then Newton on the score to "
         "12 digits), with the full log-likelihood, ln k! terms included. Its two nested models "
         "are boundaries of "
         "it, and the maximum may lie on either: λ2 = 0 is Dolphin's partial-body fit (the "
         "others unexposed), which it then is and says; ω = 1 with λ1 = λ2 is the whole body, "
         "and then it says there is no evidence of two doses. The 95% limits of ω, λ1 and λ2 "
         "are by profile likelihood: the values where twice the fall of the log-likelihood, "
         "maximised over the other two, reaches χ²₁(0.95) = 3.8415 (a lower limit of λ2 of 0 "
         "where the profile stays within it). Each profile is maximised globally over 0 ≤ ω ≤ 1, "
         "λ1 ≥ λ2 ≥ 0: with λ1 or λ2 held, by a scan of the other yield (ω at its best for each, "
         "the log-likelihood being concave in ω) refined by Brent's method; with ω held, by "
         "climbs from several starts and the maxima of the faces λ2 = 0 and λ1 = λ2. Each limit "
         "is bracketed by evaluating the profile afresh at both ends of an interval widened "
         "until the deviance crosses the bound, then found by TOMS 748; a limit is missing, "
         "with a message, only where no bracket exists within the range. λ1's upper limit does "
         "not exist where the whole body's deviance, 2(ℓ̂ - ℓ_Poisson), is below 3.8415 (a "
         "share of cells vanishing at an ever larger λ1 then stays within the bound; about half "
         "of realistic samples): the fit says so in a note, and orbela-calc exits 0. The fit "
         "and its limits take some 10 to 40 ms, off the window's thread. D1 and D2 are the "
         "curve's doses of λ1 and λ2 (0 at or below c; with G of t and t0 as the window's "
         "other methods), their limits the doses of the yield's limits; F1, the fraction of the "
         "body at D1, is ω/(ω + (1 - ω) e^(-(D1 - D2)/D0)), without limits. Two tests say "
         "which model the data support at 5%: Dolphin's against the whole body, deviance "
         "2(ℓ_Dolphin - ℓ_Poisson), and two doses against Dolphin's, deviance 2(ℓ̂ - "
         "ℓ_Dolphin); each smaller model lies on the boundary of the larger, so the p-value is "
         "half the χ²₁ tail (Self and Liang 1987). These tests are approximate, and the verdict "
         "says so: on 2 000 simulated whole-body samples per setting (Poisson, through this "
         "program's own fit; bench/heterogeneous_verdict_rates reproduces them) the verdict is "
         "not \"whole body\" in 6.4 % of samples at λ 0.5 in 500 cells, 8.3 % at λ 1.5 in 500 "
         "cells and 10.9 % at λ 3 in 2 000 cells (standard errors 0.55 to 0.70 %), where 5 % is "
         "nominal: the test against Dolphin is non-regular where Dolphin's fit reaches ω = 1, "
         "and the two tests are made one after the other. Read a verdict of two doses or of a "
         "partial-body exposure near 5 % with that in mind. A distribution with fewer than two "
         "non-empty "
         "classes, without a cell of two or more aberrations, or with more than 2147483647 "
         "cells or aberrations in all gets no fit, with a message that says why. Use it where "
         "the u-test finds the distribution over-dispersed and the history allows two doses; a "
         "mixture fitted to a small sample is uncertain, as its wide limits show. The report "
         "writes the fit's numbers and what it says after the other methods."},
        {K::Body,
         "The posterior distribution of the dose (the Bayesian row and its own group). The "
         "limits above answer \"which doses are compatible with this count\"; a physician "
         "sorting people asks \"how likely is it that this person got more than 1 Gy, or "
         "2 Gy?\". The posterior answers that directly. At each dose D the curve's uncertainty "
         "makes the yield gamma distributed, with the curve's value c + bD + aGD^2 as its mean "
         "and the curve's variance (the covariance, scaled by k as above) as its variance; the "
         "count X in N cells then has a negative binomial likelihood (a Poisson one where the "
         "covariance is 0). The prior takes every dose from 0 to D_max (10 Gy unless typed, 1 to "
         "100) as equally likely; the posterior is the likelihood times the prior, normalised "
         "(Higueras et al. 2015). The group shows its mode (the row's dose: the highest peak "
         "where the posterior has two, as a curve that falls before it rises gives), mean, "
         "standard deviation and median; the highest-posterior-density (HPD) region, the "
         "smallest set of doses holding the level (95 % unless typed, 50 to 99.9 % as typed; "
         "it starts at 0 when the mode is 0), whose lowest and highest doses give the row's "
         "limits; the equal-tailed interval between the quantiles (1 - level)/2 and "
         "(1 + level)/2; and P(D > t) for each threshold typed, \"1; 2\" unless changed, at "
         "most six, separated by \";\". Where the posterior has two peaks apart, the HPD region "
         "is in pieces, one a peak: the notes list them and the doses between them that lie "
         "outside it, and the limits hold those doses too. The chart draws the density with the "
         "HPD region shaded and the thresholds dashed."},
        {K::Body,
         "How to read it: P(D > 2 Gy) = 0.28 says that, given this count, this curve with its "
         "uncertainty and the prior, the chance that the dose exceeded 2 Gy is 28 %. That is a "
         "statement about the dose; a confidence limit is a statement about the method (the "
         "limits it gives cover the true dose in 95 % of samples), so an HPD region and "
         "Merkle's limits answer different questions even where their numbers lie close. The "
         "prior matters where the count says little: with few aberrations the posterior spreads "
         "towards D_max, and a smaller D_max moves its mean and upper limits down; where the "
         "likelihood still rises at D_max, or where under a prior to 100 Gy the HPD region would "
         "reach beyond D_max, the notes say the prior cuts it off (and how far the region would "
         "reach). No posterior is "
         "given, with the reason, for a covariance that gives the curve a negative variance, "
         "for one under which the curve's variance exceeds the largest double (about 1.8E308) "
         "somewhere between 0 and 100 Gy (no method takes it, the message names the covariance, "
         "and orbela-calc uncertainty --samples refuses it before its first row), or "
         "for a count so far beyond the curve at D_max that the likelihood vanishes (raise "
         "D_max). orbela-calc uncertainty gives the same figures (--prior-max, --thresholds, "
         "--posterior-level)."},
        {K::Body,
         "A field that is empty or not a number, no cells, or a negative count gets a message "
         "naming the field. \"Clear\" empties the results, the table of the distribution and "
         "the chart; the curve, its covariance and D0 stay. \"View report\" writes the inputs, "
         "the covariance, the overdispersion, the table of methods, the partial-body estimate "
         "and their sources into the report window."},

        {K::Heading, "III.7. Decision threshold and detection limit"},
        {K::Body,
         "At low doses the first question is whether the count differs from the background at "
         "all. Fit the curve, then choose Assessment, \"Decision threshold and detection "
         "limit...\" (the window reads the doses off the main window's curve, or off a curve "
         "file's "
         "c, b and a with \"Open curve file...\"). Give the background as a control count (its "
         "aberrations and cells) or as "
         "a background rate per cell, alpha (0.05) and beta (0.1), and the numbers of cells to "
         "tabulate, separated by commas; press \"Count\". For each number of cells n the table "
         "shows the decision threshold, the highest count in n cells still consistent with no "
         "exposure; the detection limit, the true mean count that exceeds the decision threshold "
         "with probability 1 - beta; and both as doses on the curve: the minimum resolvable "
         "dose, at the yield (threshold + 1)/n, and the dose at the detection limit (0 where the "
         "yield is at most c). The chart shows both doses against the number of cells."},
        {K::Body,
         "The test is exact and two-sided: against a control of y0 aberrations in n0 cells, the "
         "binomial test of y in y + y0 trials with probability n/(n + n0); against a rate, the "
         "Poisson test of y with mean rate times n. Its p-value sums the probabilities of all "
         "outcomes at most as probable as the observed one. The decision threshold is one less "
         "than the smallest count y above the background with a p-value below alpha, however "
         "large; only where no count up to 2147483647, the most the program counts, will do "
         "(a background of billions of aberrations) does the table say \"none up to "
         "2147483647\". As only counts above the background count, this is a one-sided test at "
         "about alpha/2. "
         "The detection limit is half the chi-squared quantile 1 - beta with 2(threshold + 1) "
         "degrees of freedom. It takes the control's rate as known: the control's own "
         "uncertainty is not carried. The line below the table tests the main window's "
         "observation: whether it exceeds the decision threshold for its number of cells, with "
         "its exact p-value. This follows ISO 19238:2023 (Annex F) and ISO 11929-1:2019."},
        {K::Body,
         "A control of 0 cells, alpha or beta outside 0 to 1, or a number of cells that is not "
         "whole gets a message naming the field. \"Clear\" empties the table; \"View report\" "
         "writes the inputs and the table into the report window."},

        {K::Heading, "III.8. Many samples at once: the batch of samples (triage)"},
        {K::Body,
         "After an accident, many people must be sorted quickly into dose bands. Fit the curve "
         "in the main window, then choose Assessment, \"Batch of samples...\". Its group "
         "\"Calibration curve\" holds the curve the samples are counted on, as in the other "
         "windows that take a curve: the main window's coefficients with the last fit's "
         "covariance (\"Take the main window's curve\" takes them again), a curve typed, or one "
         "read by \"Open curve file...\"; what was typed stays for the next batch window. The "
         "covariance may be left empty: the rows then have no Merkle limits. Type the samples "
         "into the table (name, aberrations, cells), paste them from a spreadsheet (Ctrl+V fills "
         "the rows downward from the selected cell; a heading row is left out), or press \"Open "
         "samples...\" to read a CSV file with the columns sample, aberrations and cells, as "
         "orbela-calc dose --samples reads it. Press \"Count\": every row gets the yield, the dose "
         "and its 95% limits with the same digits as the main window's Count. That Count takes at "
         "most 300 aberrations; a row with more gets the exact limits of its count by the closed "
         "form (the regularized gamma function) and a note saying so, as orbela-calc dose "
         "--samples does. The closed form differs slightly from the main window's search over a "
         "grid of means, so the limits step a little between 300 and 301 aberrations. A row that "
         "cannot be estimated shows its message in the Error column; the others are counted. A "
         "long batch shows a progress bar; \"Cancel\" stops it."},
        {K::Body,
         "The band limits (default \"1; 2\": [0, 1) Gy, [1, 2) Gy and [2, \u221e) Gy) may be "
         "changed. Each row shows its band by its dose as computed (not as rounded), its band by "
         "its upper limit (the cautious choice) and whether its interval reaches across a band "
         "limit; the line above the table counts the rows of each band. The chart shows the "
         "doses sorted, each with its interval, and the band limits as dashed lines. Merkle's 83% "
         "limits are given where the group holds a covariance of the coefficients; otherwise they "
         "stay empty with a note. "
         "Click a heading to sort by it. \"Save CSV...\" writes the table in the order shown: "
         "a header line naming the columns, then one line per sample, with the full stop in "
         "every number, so that R, Python and spreadsheets read it as it stands and \"Open "
         "samples...\" reads it back. Its type \"Excel workbook (*.xlsx)\" writes a spreadsheet "
         "instead: the sheet Samples with the same columns as typed cells (numbers as numbers, "
         "texts as text, never a formula) under a frozen header row, and the sheet Calibration "
         "with the curve, its covariance, phi and k, the band limits and the rule they were "
         "assigned by (by dose or by probability), the date and the "
         "program's version; a name is written as the table shows it, and a workbook that could "
         "not be written whole (a full disk) is not saved: the old file stays, and a message "
         "says so. Either file counts as saving the batch. \"View report\" writes "
         "the same rows into the report "
         "window, headed by lines that record the curve (its coefficients, covariance, phi and "
         "k), the bands and their rule; a large batch's report is prepared with a progress bar "
         "first, and "
         "\"Cancel\" (or Esc) stops it. Closing the window while it holds rows or results not "
         "saved since they changed asks \"Save the batch before closing?\": \"Save CSV...\" "
         "saves them first, \"Discard\" closes without saving, \"Cancel\" keeps the window."},

        {K::Body,
         "Where the covariance is known, each row also gets the probability that the dose "
         "exceeds each band limit, \"P(D > 1 Gy)\", \"P(D > 2 Gy)\", ..., from the dose's "
         "posterior as the uncertainty window computes it (III.6; uniform prior on [0, 10] Gy), "
         "in columns after the others, in the export (p_above_1, p_above_2, ... and "
         "band_by_probability, after the other columns) and in the report. \"Bands by "
         "probability (median rule)\" assigns each such row its band by the posterior instead "
         "of its dose: a sample is in [1, 2) when P(D > 1) >= 0.5 and P(D > 2) < 0.5, that is "
         "the band of the posterior's median; a row without a posterior keeps its dose's band. "
         "New band limits take their probabilities from each row's posterior at once, without "
         "a Count."},
        {K::Body,
         "The batch and orbela-calc's --samples take dicentrics only, whose cells are Poisson: "
         "a micronucleus sample, over-dispersed, is counted one at a time in the window of "
         "III.11, with its distribution."},

        {K::Heading, "III.9. Translocations by FISH"},
        {K::Body,
         "Dicentrics are lost as the blood cells renew: months or years after an exposure, or to "
         "check a dicentric estimate, laboratories score stable translocations instead, by "
         "fluorescence in situ hybridisation (FISH) of a few painted chromosomes. Only exchanges "
         "between a painted and an unpainted chromosome, or between chromosomes of two colours, "
         "can be seen, so the count stands for a fraction of the translocations of the whole "
         "genome. Choose Assessment, \"Translocations (FISH)...\". The window copies the main "
         "window's curve, with the fit's covariance while the coefficients are the fit's; the "
         "curve must be a full-genome translocation curve (the laboratory's own, fitted from "
         "full-genome yields, or a published one typed with its covariance). The main window's "
         "observation is not copied: it counts dicentrics."},
        {K::Body,
         "The genome factor. Give the chromosomes of each colour, up to three colours, as 1 to "
         "22, X and Y separated by commas (\"1, 2, 4\" and \"3, 5, 6\"), the sex and the table "
         "of DNA contents; or choose \"Typed F\" and type F. ORBELA computes, after Lucas et al. "
         "(1992), F = Fp/FG = (2/0.974)[sum of fi(1 - fi) - sum of fi fj over pairs of colours], "
         "where fi is the fraction of the genome's DNA painted in colour i: two copies of each "
         "autosome, X once in a male and twice in a female, Y once in a male. 2 fi(1 - fi) is the "
         "chance that an exchange between two points of the genome joins colour i to a "
         "chromosome of another colour or none; the second sum keeps an exchange between two "
         "colours from being counted twice; 0.974 is the constant of Lucas et al. that goes "
         "with it (2/0.974 is about 2.05). The DNA contents are Morton's "
         "(1991), as the IAEA manual uses them (1, 2, 4 and 3, 5, 6 in a male give F = 0.584734, "
         "the manual's 0.585), or the chromosome lengths of the GRCh38 assembly. A chromosome "
         "named twice, Y painted for a female, no chromosome at all, or a typed F outside 0 to 1 "
         "gets a message naming it."},
        {K::Body,
         "The expected background. Translocations accumulate with age, and a person carries "
         "them before any exposure. Choose none; the laboratory's own background per cell of the "
         "full genome, with its standard deviation, from its controls; or the age model of "
         "the international study of Sigurdson et al. (2008), the pooled e^(-7.925) + e^(-9.284) "
         "age e^(0.01062 age) per cell, times 0.92 for a female and 1.19 for an ever-smoker (the "
         "age from 0 to 120 years). The model describes populations and takes no account of "
         "the laboratory's own scoring; it is given without an uncertainty (the notes say so), "
         "so a laboratory's own background, matched for age and with its standard deviation, is "
         "better where there is one (ISO 20046:2019)."},
        {K::Body,
         "Type the translocations X and the cells N scored and press \"Count\". The full-genome "
         "yield is y = X/(N F) - r, with N F the cell equivalents of the full genome and r the "
         "background; where the background is above the count, y is negative, the dose is 0 Gy "
         "and the notes say that the count does not exceed the expected background (a normal "
         "unexposed person, no fault). Where a background r is subtracted, the dose is read off "
         "the curve's induced part b D + a D^2 = y: the curve's own c is a background too, and "
         "taking both off would count the background twice, so r takes c's place and c's "
         "variance and covariances are left out (ISO 20046:2019; IAEA EPR-Biodosimetry 2011, "
         "section 7); with no background the curve's c is the background, as the notes say. "
         "The dose is the curve's dose of y, and the table gives the limits of the yield and of "
         "the dose "
         "by Merkle's method at 83 %/83 % and 95 %/95 % and by the delta method at 95 %, as in "
         "III.6: Merkle's yield limits are the exact limits of the count converted as y is "
         "(divided by N F, r taken off, a negative limit 0), crossed with the curve's band; "
         "they take r as known, and the notes say so when it has a standard deviation. The delta "
         "method's variance of the yield is X/(N F)^2 plus the square of the background's "
         "standard deviation, so the painted fraction scales the error as it scales the yield. "
         "The chart shows the curve with its band, the yield's limits and the dose's. \"View "
         "report\" writes the painting, the background, the curve, the table and the notes into "
         "the report window; orbela-calc translocations gives the same numbers."},

        {K::Heading, "III.10. Interlaboratory comparisons"},
        {K::Body,
         "An accredited laboratory takes part in proficiency tests (ISO/IEC 17025, ISO "
         "19238:2023): blood irradiated to a dose the participants do not know is sent to every "
         "laboratory, each reports a dose with its standard uncertainty, and the organiser scores "
         "them by ISO 13528:2022. Choose Assessment, \"Interlaboratory comparison...\". Type the "
         "laboratories' codes, doses and standard uncertainties into the table, paste them from a "
         "spreadsheet (Ctrl+V pastes rows from the current cell), or open a CSV file of lines "
         "laboratory,dose,uncertainty (an empty uncertainty is none). A laboratory that reports "
         "an expanded uncertainty U with its coverage factor k types U/k. The assigned value is "
         "the reference dose with its standard uncertainty, or the consensus of the results: "
         "their robust mean with its uncertainty. At least 3 laboratories are needed; a code "
         "given twice, a negative dose or uncertainty gets a message naming it."},
        {K::Body,
         "The robust mean x* and standard deviation s* come from Algorithm A of ISO 13528 "
         "(Annex C): from the median and 1.483 times the median absolute deviation, each result "
         "is clipped to x* +/- 1.5 s*, x* becomes the mean of the clipped results and s* 1.134 "
         "times their standard deviation, until neither moves in the fourteenth digit. One "
         "outlying result thus moves neither much. u(x*) = 1.25 s*/sqrt(p) for p laboratories. "
         "With fewer than 12 laboratories the robust statistics are themselves uncertain, and "
         "the notes say so. When more than half of the laboratories report the same dose (triage "
         "doses given to 0.1 Gy), s* is 0: there is then no z or z' from it, the notes say so, "
         "and the z from sigma_pt is the score to read; no score is then divided by 0."},
        {K::Body,
         "Each score answers its own question, all for the deviation x - x_pt of a laboratory's "
         "dose from the assigned value. z = (x - x_pt)/s* asks whether the laboratory is far "
         "from the others; z' = (x - x_pt)/sqrt(s*^2 + u(x_pt)^2) does the same when the "
         "assigned value is itself uncertain (ISO 13528 §9.5). z from sigma_pt uses the standard "
         "deviation for proficiency assessment the organiser fixed, the same yardstick for every "
         "round. zeta = (x - x_pt)/sqrt(u_i^2 + u(x_pt)^2) asks whether the deviation is within "
         "what the laboratory's own uncertainty claims: use it to check the uncertainties a "
         "laboratory reports. En = (x - x_pt)/sqrt((2 u_i)^2 + (2 u(x_pt))^2) does the same with "
         "expanded uncertainties (k = 2). A laboratory without an uncertainty gets no zeta or En. "
         "The z-type scores are satisfactory (S) for |z| <= 2, questionable (Q) for 2 < |z| < 3 "
         "and unsatisfactory (U) for |z| >= 3; En is S for |En| < 1 and U otherwise (a signal, "
         "§9.7). A verdict judges the score rounded to 12 significant digits, so that a score "
         "the decimal inputs put on a boundary, (0.6 - 1.1)/0.25 = -2, is judged as -2."},
        {K::Body,
         "The triage categories, by default low below 1 Gy, medium from 1 to 2 Gy and high from "
         "2 Gy (other limits are typed separated by semicolons, a dose at a limit counting above "
         "it), show whether each laboratory would have sorted the person as the assigned value "
         "does. The chart shows one score per laboratory, with lines at +/-2 and +/-3 (+/-1 for "
         "En), the unsatisfactory ones in red. \"Save table...\" writes the table as CSV or, "
         "by the type chosen, as an Excel workbook (its numbers as numbers, with a second sheet "
         "of the settings and the robust statistics); "
         "\"View report\" writes the settings, the robust statistics, the notes and the scores "
         "with their verdicts into the report window; orbela-calc interlaboratory gives the same "
         "numbers."},

        {K::Heading, "III.11. The micronucleus assay (CBMN)"},
        {K::Body,
         "In the cytokinesis-block micronucleus assay (ISO 17099:2024; IAEA EPR-Biodosimetry "
         "2011, ch. 9) cytochalasin B stops the lymphocytes after their first division, and the "
         "laboratory counts the micronuclei in binucleated cells. It is quicker to score than "
         "dicentrics and can be automated, so it serves for triage. Choose Assessment, \"Dose "
         "from micronuclei (CBMN)...\". The curve is a micronucleus curve with its covariance: "
         "typed (a published one, or the laboratory's), read from a curve file (\"Open curve "
         "file...\", its covariance used as stored, the notes saying so and naming another "
         "assay's curve), or the main window's fit where it was fitted to micronuclei (the notes "
         "remind you). A typed curve's covariance follows the over-dispersion choice of III.6: "
         "Automatic scales it by the calibration's chi-square/df when that is above 1, as a "
         "quasi-Poisson fit does."},
        {K::Body,
         "Type the number of binucleated cells with 0, 1, 2, ... micronuclei (up to 49) into the "
         "distribution and press \"Count\". The window gives N, X, the yield X/N, the variance "
         "(sum k^2 n_k - X^2/N)/(N - 1), the dispersion index DI = variance/yield and the u-test "
         "u = (DI - 1) sqrt((N - 1)/(2(1 - 1/X))). Micronuclei are over-dispersed at most doses "
         "(DI up to about 1.6), because a cell's micronuclei are not independent of one another: "
         "a u beyond 1.96 is expected of this assay and, unlike with dicentrics, says nothing of "
         "a partial-body exposure, which is why the window offers neither Dolphin's method nor "
         "the two-dose fit (both assume Poisson cells). A u below -1.96 is no property of the "
         "assay, and the notes ask you to check the scoring."},
        {K::Body,
         "Why its limits differ. The Poisson limits of the dicentric methods are too narrow for "
         "an over-dispersed sample, so both methods take the sample's own dispersion. The delta "
         "method's standard deviation of the yield is sqrt(variance/N) where DI > 1 and "
         "sqrt(X)/N otherwise, combined with the curve's covariance as in III.6; its limits are "
         "the dose -/+ 1.96 sigma_D, a negative one 0. Merkle's limits at 83 %/83 % and "
         "95 %/95 % take the equivalent Poisson sample: a sample with dispersion f = max(1, DI) "
         "weighs as much as a Poisson sample of X/f micronuclei in N/f cells, so the yield's "
         "limits are "
         "f P^-1((1 - p)/2; X/f)/N and f P^-1((1 + p)/2; X/f + 1)/N (P^-1 the inverse of the "
         "regularised incomplete gamma function, the lower limit 0 for X = 0), crossed with the "
         "curve's band exactly as in III.6, its pieces and notes too. At DI = 1 they are the "
         "Poisson limits, and they widen continuously as DI grows: there is no jump as DI passes "
         "1. The methods table shows the f each method used. A yield at or below the curve's c "
         "gives 0 Gy, with the note, as everywhere."},
        {K::Body,
         "The chart shows the curve with its band, the yield's limits and the dose's. \"View "
         "report\" writes the curve, the distribution, the sample's statistics, the table and "
         "the notes into the report window, which saves it as RTF, PDF or ODT; orbela-calc "
         "micronuclei gives the same numbers, with --curve for a curve file."},
        {K::Heading, "III.12. Mixed neutron and gamma fields"},
        {K::Body,
         "In a criticality accident a person receives neutrons and gammas at once, and one "
         "dicentric count holds the aberrations of both: it must be split between a gamma curve "
         "and a neutron curve (IAEA EPR-Biodosimetry 2011, section 9.7). The split comes from "
         "physical dosimetry: the reconstruction of the accident, personal and area dosimeters, "
         "the activation of the sodium in the blood and of the foils of criticality dosimeters "
         "give the ratio R = Dn/Dgamma of the neutron to the gamma dose, or the neutron "
         "fraction of the dose F = Dn/(Dn + Dgamma) = R/(1 + R). Choose Assessment, \"Mixed "
         "neutron and gamma field...\". The gamma curve is the main window's (with its fit's "
         "covariance while the coefficients are the fit's), read from a curve file or typed; the "
         "neutron curve, often linear, is read from a curve file or typed. A curve needs c, b and "
         "the variances and the covariance of c and b; a linear curve leaves a and its three "
         "terms empty. Each covariance is used as shown: a curve file's as the fit that wrote it "
         "left it (a quasi-Poisson fit has multiplied it by its dispersion already), a typed one "
         "as typed; nothing is scaled again. Type R, with its standard uncertainty where "
         "physical dosimetry gives one, or F: the other follows and is shown; R = 0 is pure "
         "gamma, F = 1 pure neutrons. Fill the sample's distribution, the cells with 0 to 49 "
         "dicentrics, and press \"Count\"."},
        {K::Body,
         "The method. A neutron calibration beam holds photons too: p is the photons' fraction "
         "of the calibration's dose (0 for a pure beam, below 1), and the neutron curve cleaned "
         "of them is bn' = (bn - p bgamma)/(1 - p), an' = (an - p^2 agamma)/(1 - p)^2, taken as 0 "
         "without a variance when it comes out below 0 (the notes say so). The background is "
         "counted once, as the gamma curve's intercept C = cgamma; the neutron curve's c is not "
         "used. The yield Y = X/N of X dicentrics in N cells is then "
         "Y = C + (bgamma + R bn') Dgamma + (agamma + R^2 an') Dgamma^2, which gives Dgamma; "
         "Dn = R Dgamma and the total is Dgamma + Dn. In a pure neutron field "
         "Y = C + bn' Dn + an' Dn^2. A yield at or below C gives doses of 0 Gy without limits, "
         "and the notes say so. Neutron dicentrics are over-dispersed, so the yield's variance "
         "is the sample's own, s^2/N, where its dispersion index is above 1 (the Poisson X/N^2 "
         "would make the limits too narrow), and X/N^2 otherwise. The standard deviation of "
         "each dose is the delta method's over the gamma curve's c, b, a with their covariance, "
         "the neutron curve's with theirs (the two curves independent), the yield and R with its "
         "standard uncertainty; the 95 % limits are the dose -/+ 1.959964 sigma, a negative "
         "lower limit 0. The table gives the three doses with sigma and limits; beside it the "
         "sample's figures, the cleaned neutron coefficients, R and F."},
        {K::Body,
         "Why the closed form. The iterative method of the IAEA manual (a guess of the neutron "
         "dose, the gamma dose from the gamma curve, the neutron dose again from the ratio, and "
         "so on) does not converge for every field: at R = 0.562 on the sample 1, 11, 11, 7, 6, "
         "3, 2 it settles into a cycle between two neutron doses, about 0.43 and 3.25 Gy. With R "
         "given, the yield is one quadratic in Dgamma, whose root is computed directly, as "
         "2(Y - C)/(B + sqrt(B^2 + 4 A (Y - C))), so that no digits cancel: one answer, the "
         "same every time. A pure neutron field, whose ratio has no value, is typed as F = 1. "
         "A photon fraction of 1 or more, a negative R or uncertainty, an F outside 0 to 1, or "
         "curves that give no dose for the yield get a message. \"View report\" writes both "
         "curves, the field, the distribution, the table and the notes into the report window; "
         "orbela-calc mixed-field gives the same numbers, its curves typed or read from curve "
         "files."},
        {K::Heading, "III.13. Calibration from cell distributions"},
        {K::Body,
         "A laboratory's calibration data are distributions: at each dose, how many cells showed "
         "0, 1, 2, ... aberrations (EPR-Biodosimetry 2011, ISO 19238:2023). Choose Assessment, "
         "\"Calibration from cell distributions...\". Type or paste (Ctrl+V, from a spreadsheet) "
         "a row a dose: the dose in Gy, then the cells with 0, 1, 2, ... aberrations, up to 49; a "
         "column is added as the last one is typed in. \"Open distributions...\" and \"Save "
         "distributions...\" read and write them as CSV (dose,0,1,2,... then a line a dose). "
         "\"Fit\" gives, for each dose, the cells N, the aberrations X, the yield X/N, the "
         "variance, the dispersion index DI = variance/yield and the u-test "
         "u = (DI - 1) sqrt((N - 1)/(2(1 - 1/X))); a DI needs two cells and an aberration, u two "
         "aberrations, and the cell stays empty otherwise."},
        {K::Body,
         "Reading the u-test. Aberrations that fall on the cells at random (Poisson) have DI "
         "near 1 and |u| below 1.96; a |u| beyond 1.96 (marked *) says that the dose's "
         "distribution is over-dispersed (u > 1.96: too many cells with several aberrations, as "
         "densely ionising radiation or a partial exposure gives) or under-dispersed "
         "(u < -1.96) at the 5 % level. A dose of a few aberrations says little either way. "
         "Dicentrics after X- or gamma-rays are usually Poisson; micronuclei and neutrons are "
         "not."},
        {K::Body,
         "Choosing the fit. Each fit solves the quasi-likelihood equations of the curve c + bD + "
         "aD^2 (or c + bD, for neutrons and other densely ionising radiation) with the identity "
         "link, the variance of X at a dose taken as phi N times its mean. Poisson (phi = 1) is "
         "the maximum-likelihood fit, the same as the main window's fit of the totals (\"Send "
         "totals to the main window\" fills its table). Quasi-Poisson keeps the Poisson "
         "coefficients and multiplies their covariance by phi = Pearson chi-square/df over the "
         "dose groups when phi is above 1; a phi below 1 is shown and not applied, as the IAEA "
         "manual advises. IAEA mean DI multiplies it by the mean of the doses' DI instead, "
         "likewise. DI trend weights each dose by its own phi = d0 + d1 D, the least-squares line "
         "of DI on dose (unweighted, over the doses with a DI), and gives the two-sided p of its "
         "slope from Student's t with n - 2 degrees of freedom: a small p says that the "
         "dispersion grows with dose, where one factor for all doses would misstate the "
         "errors; a phi of 0 or below at a dose refuses the fit. Where the maximum lies at "
         "c <= 0 (a control without aberrations) c is held at 0 without a variance, the degrees "
         "of freedom count the control's row, and the main window's fit, which keeps c free, "
         "then differs. Every fit shows its phi, the Pearson chi-square, its degrees of freedom "
         "(dose rows less coefficients) and p. \"Save curve...\" writes the curve file "
         "(.orbela-curve) with the covariance as it is to be used: the windows that open it use "
         "it as stored and do not scale it again."},
        {K::Body,
         "A curve compared with another. Open or type the other curve (a published one, or "
         "another laboratory's) and press \"Compare\": the Wald statistic T = d'(V1 + V2)^-1 d of "
         "the coefficients' differences d over the coefficients that have a variance, with "
         "chi-square p on that many degrees of freedom, a z for each coefficient, and both "
         "curves' doses at the yields typed. A small p says that the two curves differ by more "
         "than their errors; a large one does not say they are the same (few doses give wide "
         "errors), nor that the other laboratory's scoring matches this one's. A curve given "
         "with standard errors only is taken with a diagonal covariance, and the test is then "
         "approximate (a fit's coefficients are correlated, b and a strongly). orbela-calc "
         "calibrate, compare-curves and curve-file give the same numbers; every orbela-calc "
         "subcommand that takes --c --b --a takes --curve FILE instead."},

        {K::Heading, "References"},
        {K::Reference,
         "International Atomic Energy Agency (2011). *Cytogenetic Dosimetry: Applications in "
         "Preparedness for and Response to Radiation Emergencies.* EPR-Biodosimetry 2011. IAEA, "
         "Vienna (the dispersion index, the u-test and the fit of over-dispersed calibration "
         "data)."},
        {K::Reference,
         "International Atomic Energy Agency (2001). *Cytogenetic Analysis for Radiation Dose "
         "Assessment: A Manual.* Technical Reports Series No. 405. IAEA, Vienna."},
        {K::Reference,
         "ISO 19238:2023 — *Radiological protection — Performance criteria for service "
         "laboratories performing biological dosimetry by cytogenetics — Dicentric assay.* 3rd "
         "edition. International Organization for Standardization, Geneva (Annex D: "
         "maximum-likelihood fit and the error of the dose estimate; Annex E: odds ratio; Annex "
         "F: decision threshold and detection limit)."},
        {K::Reference,
         "ISO 11929-1:2019 — *Determination of the characteristic limits (decision threshold, "
         "detection limit and limits of the coverage interval) for measurements of ionizing "
         "radiation — Fundamentals and application — Part 1: Elementary applications.* "
         "International Organization for Standardization, Geneva."},
        {K::Reference,
         "Garwood, F. (1936). Fiducial limits for the Poisson distribution. *Biometrika* 28, "
         "437–442."},
        {K::Reference,
         "Dolphin, G.W. (1969). Biological dosimetry with particular reference to chromosome "
         "aberration analysis. A review of methods. In: *Handling of Radiation Accidents*, IAEA, "
         "Vienna, 215–224."},
        {K::Reference,
         "Pujol, M., Barquinero, J.F., Puig, P., et al. (2016). A new model for biological dose "
         "assessment in cases of heterogeneous exposures to ionizing radiation. *Radiation "
         "Research* 185, 151–162 (the two-component Poisson mixture)."},
        {K::Reference,
         "Self, S.G., Liang, K.-Y. (1987). Asymptotic properties of maximum likelihood "
         "estimators and likelihood ratio tests under nonstandard conditions. *Journal of the "
         "American Statistical Association* 82, 605–610 (tests on the boundary)."},
        {K::Reference,
         "Papworth, D.G. (1970). Appendix to: Savage, J.R.K., Sites of radiation induced "
         "chromosome exchanges. *Current Topics in Radiation Research* 6, 129–194 (the u-test of "
         "dispersion)."},
        {K::Reference,
         "Lea, D.E., Catcheside, D.G. (1942). The mechanism of the induction by radiation of "
         "chromosome aberrations in *Tradescantia*. *Journal of Genetics* 44, 216–245 (the time "
         "factor G)."},
        {K::Reference,
         "Barquinero, J.F., Barrios, L., Caballín, M.R., et al. (1995). Establishment and "
         "validation of a dose-effect curve for gamma-rays by cytogenetic analysis. *Mutation "
         "Research* 326, 65–69 (the distributions of the IAEA manual's example)."},
        {K::Reference,
         "Edwards, A.A., Lloyd, D.C., Purrott, R.J. (1979). Radiation induced chromosome "
         "aberrations and the Poisson distribution. *Radiation and Environmental Biophysics* 16, "
         "89–100."},
        {K::Reference,
         "Merkle, W. (1983). Statistical methods in regression and calibration analysis of "
         "chromosome aberration data. *Radiation and Environmental Biophysics* 21, 217–233."},
        {K::Reference,
         "ISO 20046:2019 — *Radiological protection — Performance criteria for laboratories "
         "using Fluorescence In Situ Hybridization (FISH) translocation assay for assessment of "
         "exposure to ionizing radiation.* International Organization for Standardization, "
         "Geneva."},
        {K::Reference,
         "ISO 17099:2024 — *Radiological protection — Performance criteria for laboratories "
         "using the cytokinesis block micronucleus (CBMN) assay in peripheral blood lymphocytes "
         "for biological dosimetry.* 2nd edition. International Organization for "
         "Standardization, Geneva."},
        {K::Reference,
         "ISO 13528:2022 — *Statistical methods for use in proficiency testing by "
         "interlaboratory comparison.* 3rd edition. International Organization for "
         "Standardization, Geneva (Annex C: Algorithm A; §9: the scores)."},
        {K::Reference,
         "Lucas, J.N., Awa, A., Straume, T., et al. (1992). Rapid translocation frequency "
         "analysis in humans decades after exposure to ionizing radiation. *International "
         "Journal of Radiation Biology* 62, 53–63 (the genome-fraction conversion)."},
        {K::Reference,
         "Morton, N.E. (1991). Parameters of the human genome. *Proceedings of the National "
         "Academy of Sciences USA* 88, 7474–7476 (DNA content of each chromosome)."},
        {K::Reference,
         "Sigurdson, A.J., Ha, M., Hauptmann, M., et al. (2008). International study of factors "
         "affecting human chromosome translocations. *Mutation Research* 652, 112–121 "
         "(background by age and smoking)."},
    };
    // The references stand last because the reader meets the paragraphs in list order, and their
    // heading is an ordinary Heading entry without a section number. A new source goes among the
    // Reference entries above as one entry, with its title between asterisks to set it in italics;
    // the hanging indent comes from the kind and needs nothing in the string.
    return text;
}

// Replaces whatever the document held with the given paragraphs, one text block for each, in list
// order. It first prepares three character formats (body, bold, command) and one unit of length,
// then for each paragraph picks margins by kind, opens a block and inserts the text in runs.
// Fonts, colour and margins are written into the document as fixed values, so a later change of
// look has no effect until this is called again with the new HelpLook. An empty list leaves an
// empty document with the look's font as its default.
void writeHelpText(QTextDocument &document, const std::vector<HelpParagraph> &text,
                   const HelpLook &look)
{
    // Emptying comes first for two reasons. A second call must replace the earlier text, not add
    // to it. And an emptied document still has one block, without text, which the first paragraph
    // takes over below; with old text left in place, the cursor would start in front of it and the
    // new paragraphs would run into the old ones.
    document.clear();
    // The runs inserted below bring their own fonts, so this default matters where no run says
    // otherwise, such as the blank line of a document that received no paragraphs.
    document.setDefaultFont(look.font);
    // A new cursor stands at the start of the document, which is also its end now that it is
    // empty. Each insertion leaves the cursor behind what it inserted, so the loop appends without
    // ever moving it.
    QTextCursor cursor(&document);

    // The format of ordinary text and the base of the other two. It has to be complete before bold
    // and command are copied from it, because a copy takes the properties as they are at that
    // moment; a colour set on body afterwards would be missing from headings and command lines.
    QTextCharFormat body;
    // Writes the font's properties into the format itself, family, size and weight included. The
    // runs therefore keep this font even if the document's default font is changed later.
    body.setFont(look.font);
    // An explicit foreground takes precedence over the text colour of the palette of the widget
    // that shows the document. The colour of the look thus holds for all the text, and a change of
    // palette alone does not recolour it.
    body.setForeground(look.colour);
    // Headings and subheadings share this format. They have the size of the body text and stand
    // out by weight and by the space around them, so the two levels differ only in their margins.
    QTextCharFormat bold = body;
    // Changes the weight alone and leaves the family, size and colour copied from body. It has to
    // come after the font was set, since setting a whole font writes the weight too and would undo
    // it.
    bold.setFontWeight(QFont::Bold);
    // Copied from body for the sake of the colour; the font properties that come along are
    // replaced by the fixed-width font further down.
    QTextCharFormat command = body;
    // A QFont made from a family name alone has a default size that knows nothing of the look,
    // which is why the size is copied over below. Without that, command lines could come out
    // larger or smaller than the prose around them.
    QFont mono(QStringLiteral("Courier"));
    // The hint steers the font matching towards a typewriter face when the system has no family
    // named Courier. A proportional substitute would break the columns that the command lines of
    // installationText make with blanks.
    mono.setStyleHint(QFont::TypeWriter);
    // A QFont holds its size either in pixels or in points, and the getter of the other unit
    // returns -1. A look of 13 pixels takes the first branch and gives a 13-pixel fixed-width
    // font; a look of 9.5 points reports a pixel size of -1, takes the second, and keeps its half
    // point because the floating-point getter and setter are used. Copying the wrong unit would
    // pass -1 on, which QFont does not accept as a size.
    if (look.font.pixelSize() > 0)
        mono.setPixelSize(look.font.pixelSize());
    else
        mono.setPointSizeF(look.font.pointSizeF());
    // Done last, once the size is known, because the format copies the font's properties and does
    // not follow later changes to mono. It overwrites the family, size, weight and slant that came
    // from body and leaves the foreground, which is no font property. A bold look therefore still
    // gives command lines of normal weight.
    command.setFont(mono);

    // The unit for every margin and indent below, so that the layout grows and shrinks with the
    // font instead of using fixed pixels. It is taken from the look's font for all kinds, command
    // lines and headings included. Being a qreal, it divides without truncation: a spacing of 20
    // gives 20 / 3 = 6.67 below a heading, not 6. The examples that follow take a spacing of 18.
    const qreal line = QFontMetricsF(look.font).lineSpacing();
    // Tells the paragraph that fills the block already present from those that have to open one of
    // their own. It is a flag of the whole call, set back once, after the first paragraph.
    bool first = true;
    // Each pass handles one paragraph from start to end: margins by kind, then the block, then the
    // character format, then the runs of text. The block has to be in place before the text goes
    // in, as the text lands wherever the cursor stands.
    for (const HelpParagraph &paragraph : text) {
        // Made anew for each paragraph, with all margins and the indent at 0, so a case below
        // names only what differs from that. A format kept across passes would let the left margin
        // of a command line carry over to the body paragraph after it.
        QTextBlockFormat block;
        // There is no default case. A kind added to the enumeration without a case here would get
        // no margins at all and, further down, the format of body text; compilers that check
        // switches over enumerations can warn of the gap only as long as no default hides it.
        switch (paragraph.kind) {
        // A section heading gets the most space, and more above than below, so that it reads as
        // belonging to the text it introduces.
        case K::Heading:
            // A full line above: 18 at a spacing of 18, against 4.5 above a body paragraph, which
            // is what makes the break between sections visible.
            block.setTopMargin(line);
            // A third of a line below, 6 at a spacing of 18. No other kind sets a bottom margin;
            // the others leave the gap to the paragraph that follows.
            block.setBottomMargin(line / 3);
            break;
        // A step inside a section, such as "2. Calculating the coefficients". Its typeface is that
        // of a section heading, so this smaller margin is what shows the lower rank.
        case K::Subheading:
            // Half a line above, 9 at a spacing of 18, between the 18 of a heading and the 4.5 of
            // a body paragraph. Keeping that order keeps the levels distinguishable.
            block.setTopMargin(line / 2);
            break;
        // Body paragraphs have neither an indent nor a blank line between them, so the margin
        // alone marks where one ends and the next begins.
        case K::Body:
            // A quarter of a line, 4.5 at a spacing of 18.
            block.setTopMargin(line / 4);
            break;
        // Command lines get no margin above, so that neighbours close up into one listing. The
        // three rows of the example data file in workingText are three separate paragraphs and
        // still read as one small table for this reason.
        case K::Command:
            // Two line spacings, 36 at a spacing of 18, set the listing off from the prose to its
            // left edge. As a block margin it also holds for the continuation when a long command
            // wraps in a narrow window, which blanks at the start of the string would not do.
            block.setLeftMargin(2 * line);
            break;
        // An entry of the reference list needs both the gap of a body paragraph and an indent that
        // leaves the start of the entry standing out, so that a reader can run down the left edge
        // to find it.
        case K::Reference:
            // The same quarter line as between body paragraphs; it separates entries that often
            // take several lines each.
            block.setTopMargin(line / 4);
            // This moves the whole entry, its first line included, by two line spacings; the
            // negative text indent then brings the first line back.
            block.setLeftMargin(2 * line);
            // The text indent applies to the first line only and counts from the left margin. At a
            // spacing of 18 the margin is 36 and the indent -36, so the first line starts at 0 and
            // the wrapped lines at 36. The two amounts have to stay equal: a larger negative
            // indent would push the first line out past the left edge.
            block.setTextIndent(-2 * line); // a hanging indent
            break;
        }
        // Comes after the switch because it overrides what the switch chose for the top margin.
        if (first) {
            // The text should start at the very top of the page or window, whatever kind comes
            // first. Only the top margin is dropped; a left margin, an indent or the space below a
            // heading stays. The three texts here all open with a body paragraph, so at a spacing
            // of 18 this turns 4.5 into 0.
            block.setTopMargin(0);
            // Formats the block that the cleared document already has. Inserting a block here as
            // well would leave that one in front, and the text would begin with an empty line.
            cursor.setBlockFormat(block);
            // From here on each paragraph opens its own block.
            first = false;
        } else {
            // Ends the paragraph before and starts a new one with exactly this block format, so
            // nothing of the previous paragraph's margins is inherited. N paragraphs thus make N
            // blocks: the one the document had and N - 1 inserted here.
            cursor.insertBlock(block);
        }

        // The switch above tells the two heading levels apart for spacing; for the typeface they
        // are one case, which this flag puts together.
        const bool heading = paragraph.kind == K::Heading || paragraph.kind == K::Subheading;
        // The conditions are tried from left to right: both heading levels take bold, command
        // lines the fixed-width format, and what remains, body paragraphs and references, the body
        // format. It is a copy, so the three prepared formats stay unchanged for the paragraphs to
        // come. The prose is decoded as UTF-8 in the next step because it holds Greek letters,
        // dashes and signs such as ≥, which a one-byte decoding would turn into several wrong
        // characters each.
        QTextCharFormat format = heading ? bold : paragraph.kind == K::Command ? command : body;
        // Alternate runs between "*" marks are italic.
        const QStringList runs = QString::fromUtf8(paragraph.text).split(QLatin1Char('*'));
        // Even positions are upright and odd ones italic. "ISO 13528:2022 — *Statistical methods
        // ...* 3rd edition ..." splits into three runs, of which run 1, the title, is italic. The
        // entry with "*Tradescantia*. *Journal of Genetics* 44" splits into five: runs 1 and 3 are
        // italic and run 2 is just the full stop and blank between them. A text without a mark is
        // one upright run. A text that began with a mark would have an empty run 0, which keeps
        // the count right. Counting starts afresh with each paragraph.
        for (qsizetype i = 0; i < runs.size(); ++i) {
            // Starts from the paragraph's format each time, so the slant is the one thing that
            // varies between runs and italics also work on top of the bold or fixed-width format.
            QTextCharFormat run = format;
            // Set for upright runs as well, not only for italic ones: the false replaces the slant
            // that came from the look's font, so upright runs stay upright even if that font is
            // itself italic, and the titles still stand out.
            run.setFontItalic(i % 2 == 1);
            // The format is passed along explicitly, so the run does not depend on what the cursor
            // would take over from the text before it. Tabs go in as they are, which the rows of
            // the example data file rely on. A line feed in a string would start another block
            // here, with the same block format, its margins included; the lists avoid that by
            // giving each line its own paragraph entry.
            cursor.insertText(runs[i], run);
        }
    }
}

} // namespace orbela
