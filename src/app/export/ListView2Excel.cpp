// The Excel writer: every step an automation call by name, each object held only as long as
// its step needs it; the sheet and the application released before the finishing message.
#include "ListView2Excel.h"

#include "FinishingMessage.h"
#include "OfficeWriting.h"
#include "platform/events/Messages.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <algorithm>

namespace tarvel::exporting {

using office::Dispatch;
using platform::gbk::fromUtf8;

namespace {

constexpr const char* kCaption = "ListView2Excel";

} // namespace

bool ListView2Excel(platform::ListView& view, const QString& fileName)
{
    std::optional<OfficeStart> start =
        startOffice(view, {"Excel.Application", "启动 Excel 出错, 可能是没有安装Excel.", kCaption});
    if (!start) {
        return false;
    }
    auto& [excel, columns, font] = *start;
    const platform::ListModel& list = *view.items();
    const int columnCount = static_cast<int>(columns.size());

    excel.put("Visible", true);
    excel.getObject("Workbooks").function("Add", {1});
    Dispatch sheet = excel.getObject("ActiveWorkbook").getObject("Sheets", {1});
    sheet.procedure("Select");
    sheet.getObject("Cells").procedure("Select");
    excel.getObject("Selection").getObject("Font").put("Size", font.size);
    excel.getObject("Selection").getObject("Font").put("Name", font.name);
    excel.getObject("Selection").getObject("Font").put("FontStyle", fromUtf8("常规"));
    sheet.getObject("Cells", {1, 1}).procedure("Select");

    for (int i = 1; i <= std::max(columnCount, 1); ++i) {
        const double width = columnWidthOr100(columns, static_cast<size_t>(i - 1)) / 2.6;
        excel.getObject("Columns", {i}).put("ColumnWidth", width);
    }
    for (int i = 1; i <= columnCount; ++i) {
        excel.getObject("Rows", {1}).put("RowHeight", 20);
        sheet.getObject("Cells", {1, i}).put("Value", columns[static_cast<size_t>(i - 1)].caption);
        const Dispatch interior = sheet.getObject("Cells", {1, i}).getObject("Interior");
        interior.put("ColorIndex", 15);
        interior.put("Pattern", 1);
        interior.put("PatternColorIndex", -4105);
    }

    const int rowCount = list.count();
    for (int r = 1; r <= rowCount; ++r) {
        if (r - 1 >= list.count()) {
            break;
        }
        // A copy: messages let through after the row may delete it.
        const platform::ListItem row = list.item(r - 1);
        excel.getObject("Rows", {r + 1}).put("RowHeight", 16);
        sheet.getObject("Cells", {r + 1, 1}).put("Value", row.caption);
        for (size_t k = 1; k <= row.subItems.size(); ++k) {
            sheet.getObject("Cells", {r + 1, static_cast<int>(k) + 1}).put("Value", row.subItems[k - 1]);
        }
        platform::processMessages();
    }

    // The name as the user chose it, in UTF-16: GBK cannot spell every file name.
    excel.getObject("ActiveWorkbook").function("SaveAs", {fileName.toStdU16String()});
    excel.function("Quit");
    sheet.release();
    excel.release();
    showFinishingMessage(kCaption);
    return true;
}

} // namespace tarvel::exporting
