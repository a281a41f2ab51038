// The document as the Word server builds it and the RTF writer reads it: the selection's
// font and the tables, texts in GBK.
#pragma once

#include <string>
#include <vector>

namespace tarvel::office {

// What a document holds when it is saved; texts are GBK.
struct WordDocumentModel {
    struct Cell {
        // Word's wdColorAutomatic.
        static constexpr int kAutomaticColor = -16777216;

        std::string text;
        // Background pattern colour as Word gives it (0xBBGGRR), or kAutomaticColor.
        int backgroundColor = kAutomaticColor;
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

} // namespace tarvel::office
