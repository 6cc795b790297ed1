#pragma once

#include <string>
#include <vector>

// What orbela-calc's documents module (documents_module.cpp) gives the program, which loads it
// with dlopen at its first PDF or ODT report (documents_loader.h).
#define ORBELA_DOCUMENTS_EXPORT __attribute__((visibility("default")))

namespace orbela::cli {

enum class DocumentKind { Pdf, Odt };

// The file name of the module, and the C names of its two functions.
inline const char *const kDocumentsModuleName = "orbela-calc-documents.so";
inline const char *const kWriteDocumentSymbol = "orbelaWriteDocument";
inline const char *const kCloseDocumentsSymbol = "orbelaCloseDocuments";

// The report's lines as a PDF or an ODT file's bytes; throws what Qt's writers throw.
using WriteDocument
    = void (*)(DocumentKind kind, const std::vector<std::string> &lines, std::string &bytes);
// The application object the writers made gone, before the program's static objects.
using CloseDocuments = void (*)();

} // namespace orbela::cli
