// The workbook as the Excel server builds it and the xlsx writer reads it: sheets of GBK
// texts with their interiors, one font per sheet, column widths and row heights.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::office::excel {

constexpr int kXlNone = -4142;
constexpr int kXlAutomatic = -4105;
constexpr int kXlSolid = 1;
constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

struct Interior {
    int colorIndex = kXlNone;
    int pattern = kXlNone;
    int patternColorIndex = kXlAutomatic;
};

struct CellData {
    std::string text; // GBK
    Interior interior;
};

struct SheetFont {
    std::string name = "Calibri";
    double size = 11;
    bool bold = false;
    bool italic = false;
};

struct Sheet {
    std::string name;
    SheetFont font;
    std::map<std::pair<int, int>, CellData> cells; // (row, column), 1-based
    std::map<int, double> columnWidths;
    std::map<int, double> rowHeights;
};

struct Workbook {
    std::vector<std::shared_ptr<Sheet>> sheets;
    size_t activeSheet = 0;
};

} // namespace tarvel::office::excel
