/*
 * Runs the calculator on the process's arguments and standard streams and returns its status, with
 * PDF and ODT writing kept in a shared library. Two writers are registered before the run, and
 * both lead to one DocumentsModule, which loads the library at the first such report and keeps its
 * write and close functions. A run without such a report loads nothing. The writers refer to that
 * object, so they are withdrawn before it is destroyed, when it calls the close function if there
 * is one.
 */
#include "cli/calc.h"
#include "cli/documents_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using orbela::cli::DocumentKind;

// The PDF and ODT writers, loaded at the first such report from the module built beside this
// program or installed with it. Where it is looked for follows from this program's own path
// alone, never from the working folder or the environment.
class DocumentsModule
{
public:
    DocumentsModule() = default;
    // A copy would hold the same close function and call it a second time.
    DocumentsModule(const DocumentsModule &) = delete;
    DocumentsModule &operator=(const DocumentsModule &) = delete;
    // The module stays loaded to the end: Qt's libraries are not made to be unloaded.
    ~DocumentsModule()
    {
        if (m_close)
            m_close();
    }

    std::string write(DocumentKind kind, const std::vector<std::string> &lines)
    {
        // load() either sets both functions or throws, so m_write can be called after it. After a
        // failure it stays null, and the next report tries again.
        if (!m_write)
            load();
        std::string bytes;
        m_write(kind, lines, bytes);
        return bytes;
    }

private:
    void load()
    {
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        if (error)
            throw std::runtime_error("The PDF and ODT writers could not be loaded: this program's "
                                     "own path is unknown ("
                                     + error.message() + ")");
        const fs::path folder = program.parent_path();
        // Tried in this order: the program's own folder, then the installed place relative to it.
        const fs::path places[]
            = {folder / orbela::cli::kDocumentsModuleName,
               folder / ORBELA_DOCUMENTS_RELATIVE / orbela::cli::kDocumentsModuleName};
        std::string why = "it is not installed beside orbela-calc";
        for (const fs::path &place : places) {
            if (!fs::exists(place, error))
                continue;
            // RTLD_NOW makes a missing function fail here, where it can be reported, and not in
            // the middle of a report. RTLD_LOCAL keeps the module's symbols out of libraries
            // loaded later.
            void *module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                const char *said = dlerror();
                why = said ? said : "the system says no more";
                continue;
            }
            auto write = reinterpret_cast<orbela::cli::WriteDocument>(
                dlsym(module, orbela::cli::kWriteDocumentSymbol));
            auto close = reinterpret_cast<orbela::cli::CloseDocuments>(
                dlsym(module, orbela::cli::kCloseDocumentsSymbol));
            // A library with just one of the two functions is passed over and the next place is
            // tried. `why` keeps the last reason found.
            if (write && close) {
                m_write = write;
                m_close = close;
                return;
            }
            why = place.string() + " is not orbela-calc's module of PDF and ODT writers";
        }
        throw std::runtime_error("The PDF and ODT writers (" + places[1].lexically_normal().string()
                                 + ") could not be loaded: " + why);
    }

    orbela::cli::WriteDocument m_write = nullptr;
    orbela::cli::CloseDocuments m_close = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    DocumentsModule documents;
    orbela::cli::setReportDocumentWriters({[&](const std::vector<std::string> &lines) {
                                               return documents.write(DocumentKind::Pdf, lines);
                                           },
                                           [&](const std::vector<std::string> &lines) {
                                               return documents.write(DocumentKind::Odt, lines);
                                           }});
    const int status = orbela::cli::runCalc(argc, argv, std::cout, std::cerr);
    orbela::cli::setReportDocumentWriters({});
    return status;
}
