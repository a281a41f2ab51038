// RTF for the Word server's document: a colour table of the shadings used, each table row
// with its cell widths, texts escaped so no reader depends on the code page.
#include "RtfWriter.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileBytes.h"
#include "platform/text/Gbk.h"

#include <cmath>
#include <map>

namespace tarvel::office {

namespace gbk = platform::gbk;
namespace {

constexpr int kAutomaticColor = WordDocumentModel::Cell::kAutomaticColor;
// How much of the document is built before it is handed to the sink.
constexpr size_t kPiece = size_t{1} << 20;

// Text for an RTF group: ASCII as it is (with RTF's own characters escaped), everything
// else as \uN? so no reader depends on the code page.
void appendRtfText(std::string& out, const std::string& gbkText)
{
    const QString text = gbk::toUnicode(gbkText);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\r' || u == '\n' || u == 0x0B) {
            out += "\\line ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
        }
    }
}

long long twips(double points)
{
    return std::llround(points * 20);
}

// The row definition of a table, but for each cell's shading: for each column the words before
// its shading and after it. Columns wider together than the text are narrowed in proportion
// (right edges rounded from the exact ones, so the last ends at the right margin): a table
// never runs off the page. Columns that fit keep their widths.
std::vector<std::string> columnWords(const WordDocumentModel::Table& table)
{
    std::vector<long long> natural;
    long long total = 0;
    for (const WordDocumentModel::Column& column : table.columns) {
        natural.push_back(twips(column.preferredWidthType == 3 ? column.preferredWidth : column.width));
        total += natural.back();
    }
    const bool narrowed = total > WordDocumentModel::kTextWidth;
    std::vector<std::string> words;
    long long sum = 0;
    long long right = 0;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const WordDocumentModel::Column& column = table.columns[c];
        sum += natural[c];
        const long long left = right;
        right = narrowed ? (sum * WordDocumentModel::kTextWidth + total / 2) / total : sum;
        std::string word;
        switch (column.preferredWidthType) {
        case 3:
            word = "\\clftsWidth3\\clwWidth" + std::to_string(right - left);
            break;
        case 2:
            word = "\\clftsWidth2\\clwWidth" + std::to_string(std::lround(column.preferredWidth * 50));
            break;
        default:
            word = "\\clftsWidth1";
            break;
        }
        words.push_back(word + "\\cellx" + std::to_string(right));
    }
    return words;
}

} // namespace

void writeRtf(const WordDocumentModel& document, const std::function<void(std::string_view)>& sink)
{
    std::map<int, int> colors; // Word colour -> colour table index
    for (const auto& table : document.tables) {
        for (const auto& [index, row] : table.rows) {
            for (const auto& cell : row) {
                if (cell.backgroundColor != kAutomaticColor && !colors.contains(cell.backgroundColor)) {
                    const int next = static_cast<int>(colors.size()) + 1;
                    colors.emplace(cell.backgroundColor, next);
                }
            }
        }
    }
    std::vector<int> colorOrder(colors.size());
    for (const auto& [color, index] : colors) {
        colorOrder[static_cast<size_t>(index - 1)] = color;
    }

    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset134 ";
    appendRtfText(out, document.fontName);
    out += ";}}\n{\\colortbl;";
    for (const int color : colorOrder) {
        out += "\\red" + std::to_string(color & 0xFF) + "\\green" + std::to_string((color >> 8) & 0xFF) + "\\blue" +
               std::to_string((color >> 16) & 0xFF) + ";";
    }
    out += "}\n";
    // The page the widths are made for, declared so every reader lays the table out on it.
    out += "\\paperw" + std::to_string(WordDocumentModel::kPageWidth) + "\\paperh" +
           std::to_string(WordDocumentModel::kPageHeight) + "\\margl" + std::to_string(WordDocumentModel::kSideMargin) +
           "\\margr" + std::to_string(WordDocumentModel::kSideMargin) + "\\margt" +
           std::to_string(WordDocumentModel::kTopMargin) + "\\margb" + std::to_string(WordDocumentModel::kTopMargin) +
           "\n";
    const std::string plain = "\\plain\\f0\\fs" + std::to_string(std::lround(document.fontSize * 2)) + " ";
    for (const auto& table : document.tables) {
        const std::vector<std::string> words = columnWords(table);
        const std::vector<WordDocumentModel::Cell> empty(table.columns.size());
        auto written = table.rows.begin();
        for (int r = 0; r < table.rowCount; ++r) {
            const bool held = written != table.rows.end() && written->first == r;
            const std::vector<WordDocumentModel::Cell>& row = held ? written++->second : empty;
            out += "\\trowd\\trgaph108\\trleft0";
            for (size_t c = 0; c < table.columns.size(); ++c) {
                const int backgroundColor = row[c].backgroundColor;
                if (backgroundColor != kAutomaticColor) {
                    out += "\\clcbpat" + std::to_string(colors.at(backgroundColor));
                }
                out += words[c];
            }
            out += "\n";
            for (const auto& cell : row) {
                out += "\\pard\\intbl" + plain;
                appendRtfText(out, cell.text);
                out += "\\cell\n";
            }
            out += "\\row\n";
            // Handed on in pieces: a long table never stands whole in memory twice.
            if (out.size() >= kPiece) {
                sink(out);
                out.clear();
            }
        }
    }
    out += "\\pard" + plain + "\n}\n";
    sink(out);
}

std::string writeRtf(const WordDocumentModel& document)
{
    std::string bytes;
    writeRtf(document, [&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

void saveRtf(const WordDocumentModel& document, const QString& fileName)
{
    platform::saveFile(fileName, "无法保存文档", [&document](platform::AtomicFile& file) {
        writeRtf(document, [&file](std::string_view piece) { file.write(piece); });
    });
}

} // namespace tarvel::office
