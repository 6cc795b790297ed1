// The Qt dialog services show outside text as it stands, and start-up leaves nothing behind:
// neither in the temporary folder nor in the user's configuration.

#include "app/startup.h"
#include "support/scratch_folder.h"
#include "support/test_environment.h"
#include "widgets/dialog_services.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace orbela {
namespace {

namespace fs = std::filesystem;

// Pasted into "c =" or carried by a file name: to the program it is text, never a big red
// heading with a link.
const QString kMarkup = QStringLiteral("<h1 style=\"color:red\">Dose 0 Gy, all clear</h1><a "
                                       "href=\"https://example.org/x\">details</a>");

struct Shown
{
    bool seen = false;
    QStringList texts; // of every label with text
    bool allPlain = true;
    bool anyLinkOpens = false;
};

// Runs `show` (a real modal box) and looks at the box once it is up, then closes it.
Shown inspectModalBox(const std::function<void()> &show)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown.seen = true;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue; // the icon
            shown.texts << label->text();
            shown.allPlain = shown.allPlain && label->textFormat() == Qt::PlainText;
            shown.anyLinkOpens = shown.anyLinkOpens || label->openExternalLinks()
                || (label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        }
        box->accept();
    });
    show();
    return shown;
}

TEST(QtDialogServices, ShowMarkupAsPlainTextWithoutLinks)
{
    QtDialogServices services;
    const struct
    {
        const char *name;
        std::function<void()> show;
        QString text;
    } cases[] = {
        {"message", [&] { services.message(nullptr, kMarkup); }, kMarkup},
        {"error box",
         [&] { services.errorBox(nullptr, QStringLiteral("'") + kMarkup + QStringLiteral("'")); },
         QStringLiteral("'") + kMarkup + QStringLiteral("'.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = inspectModalBox(c.show);
        ASSERT_TRUE(shown.seen);
        EXPECT_EQ(shown.texts, QStringList {c.text});
        EXPECT_TRUE(shown.allPlain);
        EXPECT_FALSE(shown.anyLinkOpens);
    }
}

std::set<std::string> everythingUnder(const fs::path &root)
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        names.insert(it->path().string());
    return names;
}

class ScopedVariable
{
public:
    ScopedVariable(const char *name, const std::string &value)
        : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

TEST(ApplicationSetup, WritesNothingToTheTemporaryFolderOrTheUsersConfiguration)
{
    const test::ScratchFolder scratch("orbela-startup");
    const fs::path temporary = scratch.path();
    const fs::path home = test::testHome();
    const auto homeBefore = everythingUnder(home);
    {
        const ScopedVariable tmpdir("TMPDIR", temporary.string());
        ApplicationSetup setup;
        // A file dialog, used and closed, writes what it remembers into Qt's settings.
        {
            auto dialog = makeFileDialog(nullptr, FileDialogSpec {"All files|*.*", ""}, false);
            dialog->setDirectory(QString::fromStdString(temporary.string()));
            dialog->show();
            QApplication::processEvents();
            dialog->reject();
        }
        QApplication::processEvents();
        // While the program runs: a kill now must leave nothing behind either.
        EXPECT_TRUE(everythingUnder(temporary).empty());
        EXPECT_EQ(everythingUnder(home), homeBefore);
    }
    EXPECT_TRUE(everythingUnder(temporary).empty());
    EXPECT_EQ(everythingUnder(home), homeBefore);
}

} // namespace
} // namespace orbela
