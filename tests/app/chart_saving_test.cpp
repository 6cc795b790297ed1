// The main window's chart and the tools' charts save themselves as they show, as the Assessment
// windows' do: "Save chart as..." in the chart's context menu, a PNG or an SVG.
#include "app/main_window.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "tools/minimum_cells_window.h"
#include "tools/odds_ratio_window.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAction>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QPushButton>
#include <functional>

namespace orbela::test {
namespace {

class ChartSaving : public WindowTest
{
};

TEST_F(ChartSaving, TheMainAndToolChartsSaveAsTheyShow)
{
    TForm1 &w = mainWindow();
    const struct
    {
        const char *name;
        std::function<QGraphicsView *()> open; // the chart, its window opened
        int filter; // 0 PNG, 1 SVG
    } cases[] = {
        {"main window", [&] { return static_cast<QGraphicsView *>(w.Chart2); }, 0},
        {"minimum cells",
         [&]() -> QGraphicsView * {
             w.BitBtn2->click();
             auto *mcell = existingWindowAs<TForm5>(WindowKind::MinimumCells);
             return mcell ? mcell->Chart1 : nullptr;
         },
         1},
        {"odds ratio",
         [&]() -> QGraphicsView * {
             w.BitBtn5->click();
             auto *odds = existingWindowAs<TForm8>(WindowKind::OddsRatio);
             return odds ? odds->Chart2 : nullptr;
         },
         0},
    };
    ScratchFolder folder("charts");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A curve and an observation for every tool to open on (a tool may change them).
        w.Edit1->setText("0.001");
        w.Edit2->setText("0.02");
        w.Edit3->setText("0.06");
        w.Edit4->setText("100");
        w.Edit5->setText("500");
        QGraphicsView *view = c.open();
        ASSERT_NE(view, nullptr);
        processEvents();
        QAction *save = view->findChild<QAction *>("SaveChart");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        EXPECT_EQ(save->text(), "Save chart as...");
        // A bare name gets the extension of the filter chosen.
        const QString bare = QString::fromStdString((folder.path() / c.name).string());
        dialogs.saveFilterAnswers.push_back(c.filter);
        dialogs.saveAnswers.push_back(bare);
        save->trigger();
        if (c.filter == 0) {
            EXPECT_EQ(QImage(bare + ".png").size(), view->viewport()->size() * 2);
        } else {
            QFile svg(bare + ".svg");
            ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
            EXPECT_TRUE(svg.readAll().contains("<svg"));
        }
        if (view->window() != &w)
            view->window()->close();
        processEvents();
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

} // namespace
} // namespace orbela::test
