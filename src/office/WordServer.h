// "Word.Application" of the automation layer: a document model that holds the selection's
// font and the tables the calls build, and writes them as RTF on SaveAs.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarvel::office {

class Object;

// A new application object with no document, invisible.
std::shared_ptr<Object> createWordApplication();

// What a document holds when it is saved; texts are GBK.
struct WordDocumentModel {
    struct Cell {
        std::string text;
        // Background pattern colour as Word gives it (0xBBGGRR), or -16777216 for automatic.
        int backgroundColor = -16777216;
    };
    struct Column {
        // 0: none (the column keeps the width the table gave it), 1: auto, 2: percent, 3: points.
        int preferredWidthType = 0;
        double preferredWidth = 0;
        // The width in points that Tables.Add gave the column.
        double width = 0;
    };
    struct Table {
        std::vector<Column> columns;
        std::vector<std::vector<Cell>> rows;
    };
    std::string fontName = "Times New Roman";
    double fontSize = 10.5; // points
    std::vector<Table> tables;
};

// The document as RTF: GBK code page declared, every non-ASCII character as a \uN? escape,
// each table row with its cells' widths and shading.
std::string writeRtf(const WordDocumentModel& document);

} // namespace tarvel::office
