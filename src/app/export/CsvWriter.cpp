// The CSV writer: the list read row by row while messages are let through, the bytes built
// first and the file written last.
#include "CsvWriter.h"

#include "FinishingMessage.h"
#include "core/csv/CsvRules.h"
#include "platform/events/Messages.h"
#include "platform/files/FileBytes.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <vector>

namespace tarvel::exporting {
namespace {

std::vector<std::string> columnCaptions(const platform::ListModel& list)
{
    std::vector<std::string> captions;
    for (int column = 0; column < list.columnCount(); ++column) {
        captions.push_back(list.header(column));
    }
    return captions;
}

} // namespace

void buildCsv(const platform::ListModel& list, std::string& sink)
{
    const int counted = list.count();
    sink += core::csvHeaderLine(columnCaptions(list));
    sink += core::kCsvLineEnd;
    for (int position = 0; position < counted; ++position) {
        if (position >= list.count()) {
            break;
        }
        // A copy: the comma removal lets messages through, and a handler may delete the row.
        const platform::ListItem row = list.item(position); // NOLINT(performance-unnecessary-copy-initialization)
        std::string line = core::csvDataLine(row.caption, row.subItems, platform::processMessages);
        platform::processMessages();
        sink += line;
        sink += core::kCsvLineEnd;
    }
}

bool ListView2csv(platform::ListView& view, const QString& fileName)
{
    std::string bytes;
    buildCsv(*view.items(), bytes);
    platform::writeFileBytes(fileName, bytes);
    showFinishingMessage("ListView2csv");
    return true;
}

bool ListView2csvUtf8(platform::ListView& view, const QString& fileName)
{
    std::string gbk;
    buildCsv(*view.items(), gbk);
    platform::writeFileBytes(fileName, std::string(core::kUtf8ByteOrderMark) + platform::gbk::toUtf8(gbk));
    showFinishingMessage("ListView2csv");
    return true;
}

} // namespace tarvel::exporting
