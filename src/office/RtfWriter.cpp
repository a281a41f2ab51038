// RTF for the Word server's document: a colour table of the shadings used, each table row
// with its cell widths, texts escaped so no reader depends on the code page.
#include "RtfWriter.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

#include <cmath>
#include <map>

namespace tarvel::office {

using platform::Error;
namespace gbk = platform::gbk;
namespace {

constexpr int kAutomaticColor = WordDocumentModel::Cell::kAutomaticColor;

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

int twips(double points)
{
    return static_cast<int>(std::lround(points * 20));
}

} // namespace

std::string writeRtf(const WordDocumentModel& document)
{
    std::map<int, int> colors; // Word colour -> colour table index
    for (const auto& table : document.tables) {
        for (const auto& row : table.rows) {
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
    const std::string plain = "\\plain\\f0\\fs" + std::to_string(std::lround(document.fontSize * 2)) + " ";
    for (const auto& table : document.tables) {
        for (const auto& row : table.rows) {
            out += "\\trowd\\trgaph108\\trleft0";
            int right = 0;
            for (size_t c = 0; c < table.columns.size(); ++c) {
                const WordDocumentModel::Column& column = table.columns[c];
                const int backgroundColor = row[c].backgroundColor;
                if (backgroundColor != kAutomaticColor) {
                    out += "\\clcbpat" + std::to_string(colors.at(backgroundColor));
                }
                double width = column.width;
                switch (column.preferredWidthType) {
                case 3:
                    width = column.preferredWidth;
                    out += "\\clftsWidth3\\clwWidth" + std::to_string(twips(width));
                    break;
                case 2:
                    out += "\\clftsWidth2\\clwWidth" + std::to_string(std::lround(column.preferredWidth * 50));
                    break;
                default:
                    out += "\\clftsWidth1";
                    break;
                }
                right += twips(width);
                out += "\\cellx" + std::to_string(right);
            }
            out += "\n";
            for (const auto& cell : row) {
                out += "\\pard\\intbl" + plain;
                appendRtfText(out, cell.text);
                out += "\\cell\n";
            }
            out += "\\row\n";
        }
    }
    out += "\\pard" + plain + "\n}\n";
    return out;
}

void saveRtf(const WordDocumentModel& document, const QString& fileName)
{
    const std::string bytes = writeRtf(document);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        throw Error(gbk::fromUtf8("无法保存文档 \"") + gbk::fromUnicode(fileName) +
                    "\": " + gbk::fromUnicode(file.errorString()));
    }
}

} // namespace tarvel::office
