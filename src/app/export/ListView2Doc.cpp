// The Word writer: every step an automation call by name; the selection, the table and the
// current cell stay held until the writer returns, as the steps read them.
#include "ListView2Doc.h"

#include "FinishingMessage.h"
#include "OfficeWriting.h"
#include "platform/events/Messages.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <algorithm>

namespace tarvel::exporting {

using office::Dispatch;

namespace {

constexpr const char* kCaption = "ListView2Doc";

// Word's light grey (red, green and blue 224) for the header cells.
constexpr int kHeaderShading = 14737632;

Dispatch objectOf(const office::Variant& result)
{
    return Dispatch(result.toObject());
}

} // namespace

bool ListView2Doc(platform::ListView& view, const QString& fileName)
{
    std::optional<OfficeStart> start =
        startOffice(view, {"Word.Application", "启动 Word 出错, 可能是没有安装Word.", kCaption});
    if (!start) {
        return false;
    }
    auto& [word, columns, font] = *start;
    const platform::ListModel& list = *view.items();

    word.put("Visible", false);
    word.getObject("Documents").function("Add");
    Dispatch selection = word.getObject("Selection");
    selection.getObject("Font").put("Size", font.size);
    selection.getObject("Font").put("Name", font.name);

    const int rowCount = list.count();
    const int columnCount = static_cast<int>(columns.size());
    {
        const Dispatch range = selection.getObject("Range");
        word.getObject("ActiveDocument")
            .getObject("Tables")
            .procedure("Add", {range.object(), std::max(rowCount + 1, 2), std::max(columnCount, 1), 1, 0});
    }
    Dispatch table = objectOf(
        objectOf(word.getObject("ActiveDocument").function("Range")).getObject("Tables").function("Item", {1}));

    for (int i = 1; i <= std::max(columnCount, 1); ++i) {
        const int width = columnWidthOr100(columns, static_cast<size_t>(i - 1));
        objectOf(table.getObject("Columns").function("Item", {i})).put("PreferredWidthType", 3);
        objectOf(table.getObject("Columns").function("Item", {i})).put("PreferredWidth", 2 * width);
    }

    Dispatch cell;
    for (int i = 1; i <= columnCount; ++i) {
        cell = objectOf(table.function("Cell", {1, i}));
        cell.put("Range", columns[static_cast<size_t>(i - 1)].caption);
        cell.getObject("Shading").put("BackgroundPatternColor", kHeaderShading);
    }
    for (int r = 1; r <= rowCount; ++r) {
        if (r - 1 >= list.count()) {
            break;
        }
        // A copy: messages let through after the row may delete it.
        const platform::ListItem row = list.item(r - 1);
        cell = objectOf(table.function("Cell", {r + 1, 1}));
        cell.put("Range", row.caption);
        for (size_t k = 1; k <= row.subItems.size(); ++k) {
            // A sub-text goes into column k + 1 only where the table has it; a row with as
            // many sub-texts as the list has columns would otherwise stop the export.
            if (static_cast<int>(k) + 1 <= std::max(columnCount, 1)) {
                cell = objectOf(table.function("Cell", {r + 1, static_cast<int>(k) + 1}));
                cell.put("Range", row.subItems[k - 1]);
            }
        }
        platform::processMessages();
    }

    // The name as the user chose it, in UTF-16: GBK cannot spell every file name.
    word.getObject("ActiveDocument").procedure("SaveAs", {fileName.toStdU16String()});
    word.getObject("ActiveDocument").procedure("Close");
    platform::processMessages();
    word.procedure("Quit");
    platform::processMessages();
    word.release();
    showFinishingMessage(kCaption);
    return true;
}

} // namespace tarvel::exporting
