// orbela-calc's PDF and ODT writers, in a module of their own that orbela-calc loads at its first
// such report: Qt Gui and what it brings (fonts, X11, EGL, D-Bus) would otherwise cost every run
// of the program some 6 ms to load, three times what the rest of it takes to start.
#include "cli/documents_module.h"
#include "reports/report_documents.h"

#include <QByteArray>
#include <QGuiApplication>

#include <memory>

namespace {

// Qt's own chatter (the offscreen platform's, the runtime folder's) is no message of orbela-calc,
// whose standard error says what the window would.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// Qt lays the reports out with its fonts, which need an application object: made at the first
// report, on the offscreen platform, since orbela-calc shows no window.
std::unique_ptr<QGuiApplication> &application()
{
    static std::unique_ptr<QGuiApplication> app;
    return app;
}

} // namespace

extern "C" ORBELA_DOCUMENTS_EXPORT void orbelaWriteDocument(orbela::cli::DocumentKind kind,
                                                            const std::vector<std::string> &lines,
                                                            std::string &bytes)
{
    if (!application()) {
        qInstallMessageHandler(quiet);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        static char name[] = "orbela-calc";
        static char *qtArgv[] = {name, nullptr};
        application() = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }
    const QByteArray written = kind == orbela::cli::DocumentKind::Pdf ? orbela::reportPdf(lines)
                                                                      : orbela::reportOdt(lines);
    bytes.assign(written.constData(), static_cast<std::size_t>(written.size()));
}

extern "C" ORBELA_DOCUMENTS_EXPORT void orbelaCloseDocuments()
{
    application().reset();
}
