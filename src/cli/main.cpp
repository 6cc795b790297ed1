#include "cli/calc.h"
#include "reports/report_documents.h"

#include <QByteArray>
#include <QGuiApplication>

#include <iostream>
#include <memory>

namespace {

// Qt's own chatter (the offscreen platform's, the runtime folder's) is no message of orbela-calc,
// whose standard error says what the window would.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

int main(int argc, char **argv)
{
    // Qt lays the PDF and ODT reports out with its fonts, which need an application object: made
    // at the first such report only, on the offscreen platform, since orbela-calc shows no
    // window, and gone before the program's static objects.
    std::unique_ptr<QGuiApplication> application;
    auto documentBytes = [&](QByteArray (*write)(const std::vector<std::string> &),
                             const std::vector<std::string> &lines) {
        if (!application) {
            qInstallMessageHandler(quiet);
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int qtArgc = 1;
            static char name[] = "orbela-calc";
            static char *qtArgv[] = {name, nullptr};
            application = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
        }
        const QByteArray bytes = write(lines);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    orbela::cli::setReportDocumentWriters({[&](const std::vector<std::string> &lines) {
                                               return documentBytes(orbela::reportPdf, lines);
                                           },
                                           [&](const std::vector<std::string> &lines) {
                                               return documentBytes(orbela::reportOdt, lines);
                                           }});
    const int status = orbela::cli::runCalc(argc, argv, std::cout, std::cerr);
    orbela::cli::setReportDocumentWriters({});
    return status;
}
