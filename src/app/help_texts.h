#pragma once

#include <QColor>
#include <QFont>
#include <vector>

class QTextDocument;

namespace orbela {

// One paragraph of the user manual. In its text, a pair of "*" marks words set in italics (the
// titles in the references).
struct HelpParagraph
{
    enum class Kind {
        Heading, // "III.1. …"
        Subheading, // "1. Entering the data"
        Body,
        Command, // a line typed in a terminal, or a line of a file
        Reference,
    };
    Kind kind;
    const char *text;
};

// The three texts of the help window.
const std::vector<HelpParagraph> &descriptionText(); // I. Description of ORBELA
const std::vector<HelpParagraph> &installationText(); // II. Installation of ORBELA
const std::vector<HelpParagraph> &workingText(); // III. Working with ORBELA

// How a text is set: its font and its colour.
struct HelpLook
{
    QFont font;
    QColor colour;
};

// Replaces the content of `document` by `text`, set in `look`.
void writeHelpText(QTextDocument &document, const std::vector<HelpParagraph> &text,
                   const HelpLook &look);

} // namespace orbela
