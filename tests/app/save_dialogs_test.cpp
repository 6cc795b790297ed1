// Every save dialog of the program on Qt's own file dialog, answered as a user answers it: the
// type picked in the dialog's list of types, a name typed, the dialog accepted. The scripted
// dialogs of the other tests hand the type's index over directly, so only here does the index
// come from what the dialog itself says was chosen.
#include "app/main_window.h"
#include "assessment/batch_waits.h"
#include "assessment/cell_distributions_window.h"
#include "assessment/interlaboratory_window.h"
#include "reports/report_window.h"
#include "support/read_document.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <fstream>
#include <iterator>

namespace orbela::test {
namespace {

std::string readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scripted services, but a save dialog is the program's real one, never shown (the window
// tests' watchdog fails any dialog that shows): the type is picked with the keys on its list of
// types, which the dialog takes as the user's choice, the name typed into its name field, and
// the dialog accepted; its answer is read as the program reads it.
class RealSaveDialogs : public ScriptedDialogs
{
public:
    struct Answer
    {
        int type; // its place in the dialog's list
        QString name; // typed, in `folder`
    };
    std::deque<Answer> answers;
    QString folder;
    // The label of the type each dialog showed as chosen when it was accepted.
    std::vector<QString> typesShown;

    std::optional<ChosenSaveFile> saveFileOfType(QWidget *parent,
                                                 const FileDialogSpec &options) override
    {
        saveDialogs.push_back(options);
        if (answers.empty()) {
            ADD_FAILURE() << "a save dialog was shown with no answer scripted";
            return std::nullopt;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        const auto dialog = makeFileDialog(parent, options, true);
        dialog->setDirectory(folder);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!types || !name) {
            ADD_FAILURE() << "Qt's file dialog has no list of types or no name field";
            return std::nullopt;
        }
        QTest::keyClick(types, Qt::Key_Home);
        for (int i = 0; i < answer.type; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentIndex(), answer.type);
        typesShown.push_back(types->currentText());
        QTest::keyClicks(name, answer.name);
        // Accepted as its Save button accepts it (accept() itself is protected).
        QMetaObject::invokeMethod(dialog.get(), "accept");
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->isVisible());
        return acceptedFile(*dialog);
    }

    std::optional<QString> saveFile(QWidget *parent, const FileDialogSpec &options) override
    {
        const auto chosen = saveFileOfType(parent, options);
        if (!chosen)
            return std::nullopt;
        return chosen->path;
    }
};

class RealSaveDialogTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        real.folder = QString::fromStdString(folder.path().string());
        setDialogServices(&real);
    }

    // Answers the next dialog, runs `save`, and gives the bytes of the file expected.
    std::string saved(int type, const char *typed, const char *expected,
                      const std::function<void()> &save)
    {
        real.answers.push_back({type, QString::fromUtf8(typed)});
        save();
        EXPECT_TRUE(real.answers.empty()) << "no dialog was shown";
        EXPECT_TRUE(std::filesystem::exists(folder.path() / expected))
            << "saved as: " << testing::PrintToString(folder.names());
        return readBytes(folder.path() / expected);
    }

    ScratchFolder folder {"real dialogs"};
    RealSaveDialogs real;
};

enum class Kind { Rtf, Pdf, Odt, Csv, Xlsx, Png, Svg };

// What a file's bytes say it is.
bool isKind(const std::string &bytes, Kind kind, const std::filesystem::path &path)
{
    switch (kind) {
    case Kind::Rtf:
        return bytes.starts_with("{\\rtf");
    case Kind::Pdf:
        return bytes.starts_with("%PDF-");
    case Kind::Odt:
        return bytes.starts_with("PK")
            && readDocument("odt", path.string())["mimetype"]
            == "application/vnd.oasis.opendocument.text";
    case Kind::Xlsx:
        return bytes.starts_with("PK") && bytes.find("xl/workbook.xml") != std::string::npos;
    case Kind::Csv:
        return bytes.starts_with("sample,aberrations,cells");
    case Kind::Png:
        return bytes.starts_with("\x89PNG");
    case Kind::Svg:
        return bytes.find("<svg") != std::string::npos && !bytes.starts_with("\x89PNG");
    }
    return false;
}

struct Case
{
    int type;
    const char *typed, *saved;
    Kind kind;
};

// The report window (every report of the program saves through it): "OpenDocument Text" and a
// bare name wrote report2.rtf; "PDF" and report4.pdf asked whether Rich Text Format was meant.
TEST_F(RealSaveDialogTest, TheReportIsWrittenAsTheTypeChosen)
{
    TForm1 &w = mainWindow();
    w.Edit1->setText("0.001");
    w.Edit2->setText("0.02");
    w.Edit3->setText("0.05");
    w.Edit4->setText("100");
    w.Edit5->setText("500");
    w.Button3->click();
    w.View1->trigger();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const Case cases[] = {
        {2, "report2", "report2.odt", Kind::Odt},     {1, "report4.pdf", "report4.pdf", Kind::Pdf},
        {0, "report1", "report1.rtf", Kind::Rtf},     {1, "report3", "report3.pdf", Kind::Pdf},
        {2, "report5.odt", "report5.odt", Kind::Odt}, {3, "any.pdf", "any.pdf", Kind::Pdf},
    };
    // The labels the list shows, the patterns in brackets hidden.
    const char *labels[]
        = {"Rich Text Format *.rtf", "PDF (*.pdf)", "OpenDocument Text (*.odt)", "All files"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string bytes
            = saved(c.type, c.typed, c.saved, [&] { report->SpeedButton2->click(); });
        EXPECT_TRUE(isKind(bytes, c.kind, folder.path() / c.saved));
        EXPECT_EQ(real.typesShown.back().toStdString(), labels[c.type]);
    }
    EXPECT_TRUE(real.questions.empty()) << real.questions.front().first.toStdString();
    EXPECT_TRUE(real.errors.empty());
    report->close();
}

// The batch's "Excel workbook" wrote CSV.
TEST_F(RealSaveDialogTest, TheBatchIsWrittenAsTheTypeChosen)
{
    TForm1 &w = mainWindow();
    w.Edit1->setText("0.001");
    w.Edit2->setText("0.02");
    w.Edit3->setText("0.05");
    w.Batch1->trigger();
    auto *batch = existingWindowAs<BatchWindow>(WindowKind::Batch);
    ASSERT_NE(batch, nullptr);
    batch->pasteText("A,5,1000\nB,200,500\n");
    batch->CountButton->click();
    waitForBatch(batch);
    const Case cases[] = {
        {1, "batch2", "batch2.xlsx", Kind::Xlsx},
        {0, "batch1", "batch1.csv", Kind::Csv},
        {1, "batch3.xlsx", "batch3.xlsx", Kind::Xlsx},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string bytes
            = saved(c.type, c.typed, c.saved, [&] { batch->SaveButton->click(); });
        EXPECT_TRUE(isKind(bytes, c.kind, folder.path() / c.saved));
    }
    EXPECT_TRUE(real.questions.empty()) << real.questions.front().first.toStdString();
    EXPECT_TRUE(real.errors.empty());
    EXPECT_FALSE(batch->unsaved());
    batch->close();
    processEvents();
}

// The interlaboratory comparison's table, as CSV or as a workbook by the type chosen.
TEST_F(RealSaveDialogTest, TheInterlaboratoryTableIsWrittenAsTheTypeChosen)
{
    mainWindow().Interlaboratory1->trigger();
    auto *window = existingWindowAs<InterlaboratoryWindow>(WindowKind::Interlaboratory);
    ASSERT_NE(window, nullptr);
    window->setLaboratories({{"A", 1.0, 0.1}, {"B", 1.2, 0.1}, {"C", 0.9, std::nullopt}});
    window->ReferenceDose->setText("1");
    window->CountButton->click();
    ASSERT_TRUE(real.messages.empty());
    const struct
    {
        int type;
        const char *typed, *saved;
        bool workbook;
    } cases[] = {
        {1, "lab2", "lab2.xlsx", true},
        {0, "lab1", "lab1.csv", false},
        {1, "lab3.xlsx", "lab3.xlsx", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string bytes
            = saved(c.type, c.typed, c.saved, [&] { window->SaveButton->click(); });
        if (c.workbook)
            EXPECT_TRUE(isKind(bytes, Kind::Xlsx, folder.path() / c.saved));
        else
            EXPECT_TRUE(bytes.starts_with("laboratory,dose,deviation,")) << bytes;
    }
    EXPECT_TRUE(real.questions.empty());
    EXPECT_TRUE(real.errors.empty());
    window->close();
    processEvents();
}

// The calibration from cell distributions: its distributions as CSV and its curve as a curve file,
// a bare name given each one's extension.
TEST_F(RealSaveDialogTest, TheDistributionsAndTheirCurveAreWrittenUnderTheirTypes)
{
    mainWindow().CellDistributions1->trigger();
    auto *window = existingWindowAs<CellDistributionsWindow>(WindowKind::CellDistributions);
    ASSERT_NE(window, nullptr);
    window->Distributions->setCurrentCell(0, 0);
    window->pasteIntoTable("0\t4992\t8\n1\t1064\t99\t5\n2\t251\t63\t17\t2\n3\t104\t72\t15\t2\n");
    window->FitButton->click();
    ASSERT_TRUE(real.messages.empty()) << real.messages.front().toStdString();
    const std::string csv
        = saved(0, "doses", "doses.csv", [&] { window->SaveDistributionsButton->click(); });
    EXPECT_TRUE(csv.starts_with("dose,0,1,2,3")) << csv;
    const std::string curve
        = saved(0, "lab", "lab.orbela-curve", [&] { window->SaveCurveButton->click(); });
    EXPECT_NE(curve.find("\"format\": \"orbela-curve\""), std::string::npos) << curve;
    EXPECT_TRUE(real.errors.empty());
    window->close();
    processEvents();
}

// Every chart saves through one dialog: "SVG" wrote PNG.
TEST_F(RealSaveDialogTest, AChartIsWrittenAsTheTypeChosen)
{
    TForm1 &w = mainWindow();
    QAction *save = w.Chart2->findChild<QAction *>(QStringLiteral("SaveChart"));
    ASSERT_NE(save, nullptr);
    const Case cases[] = {
        {1, "chart2", "chart2.svg", Kind::Svg},
        {0, "chart1", "chart1.png", Kind::Png},
        {1, "chart3.svg", "chart3.svg", Kind::Svg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string bytes = saved(c.type, c.typed, c.saved, [&] { save->trigger(); });
        EXPECT_TRUE(isKind(bytes, c.kind, folder.path() / c.saved));
    }
    EXPECT_TRUE(real.questions.empty());
    // A name with the other type's extension asks which is meant, as the report's and the
    // batch's dialogs do; here the name's.
    real.choiceAnswers.push_back(1);
    const std::string bytes = saved(1, "chart4.png", "chart4.png", [&] { save->trigger(); });
    EXPECT_TRUE(isKind(bytes, Kind::Png, folder.path() / "chart4.png"));
    ASSERT_EQ(real.questions.size(), 1u);
    EXPECT_EQ(real.questions[0].first.toStdString(),
              "The name \"chart4.png\" is that of a PNG image, but the type chosen is SVG image. "
              "Save it as which?");
    EXPECT_EQ(real.questions[0].second, QStringList({"SVG image", "PNG image", "Cancel"}));
    // The other way round, "an SVG image".
    real.questions.clear();
    real.choiceAnswers.push_back(1);
    const std::string svgBytes = saved(0, "chart5.svg", "chart5.svg", [&] { save->trigger(); });
    EXPECT_TRUE(isKind(svgBytes, Kind::Svg, folder.path() / "chart5.svg"));
    ASSERT_EQ(real.questions.size(), 1u);
    EXPECT_EQ(real.questions[0].first.toStdString(),
              "The name \"chart5.svg\" is that of an SVG image, but the type chosen is PNG image. "
              "Save it as which?");
    EXPECT_TRUE(real.errors.empty());
}

// The calibration data file: both types hold the same table, and a bare name gets "txt", the
// default extension of that dialog, whichever is chosen; a name typed with ".dat" keeps it.
TEST_F(RealSaveDialogTest, TheDataFileIsWrittenUnderTheNameTyped)
{
    TForm1 &w = mainWindow();
    w.StringGrid1->setCell(0, 1, "0");
    w.StringGrid1->setCell(1, 1, "1");
    w.StringGrid1->setCell(2, 1, "507");
    const struct
    {
        int type;
        const char *typed, *saved;
    } cases[]
        = {{1, "data2", "data2.txt"}, {0, "data1", "data1.txt"}, {0, "data3.dat", "data3.dat"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(saved(c.type, c.typed, c.saved, [&] { w.SpeedButton2->click(); }), "0\t1\t507\r");
    }
    EXPECT_TRUE(real.errors.empty());
}

} // namespace
} // namespace orbela::test
