// The document as the Word server builds it and the RTF writer reads it: the selection's
// font and the tables, texts in GBK.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarvel::office {

// What a document holds when it is saved; texts are GBK.
struct WordDocumentModel {
    // The page: Word's default for a Chinese desktop, A4 with margins of 3.17 cm at the sides
    // and 2.54 cm at top and bottom, in twips (1/20 point).
    static constexpr int kPageWidth = 11906;
    static constexpr int kPageHeight = 16838;
    static constexpr int kSideMargin = 1800;
    static constexpr int kTopMargin = 1440;
    // The width between the margins, which a table's columns share.
    static constexpr int kTextWidth = kPageWidth - 2 * kSideMargin;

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
        // How many rows the table has. Only the rows written hold cells (a row, from 0, to one
        // cell per column); the others are empty, so a table costs what is written into it.
        int rowCount = 0;
        std::map<int, std::vector<Cell>> rows;
    };
    std::string fontName = "Times New Roman";
    double fontSize = 10.5; // points
    std::vector<Table> tables;
};

} // namespace tarvel::office
