// The export commands. The chosen name is kept for the shell's "open": an export started
// while this one lets messages through reuses the dialog and would change what it holds.
#include "ExportCommand.h"

#include "CsvWriter.h"
#include "ListView2Doc.h"
#include "ListView2Excel.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SaveDialog.h"

#include <cstdint>

namespace tarvel::exporting {

void runExportCommand(platform::SaveDialog& dialog, platform::ListView& view, const QString& defaultName,
                      ListWriter writer)
{
    dialog.setFileName(defaultName);
    if (!dialog.execute()) {
        return;
    }
    const QString fileName = dialog.fileName();
    platform::ListModel& list = *view.items();
    const std::uint64_t changes = list.changes();
    if (writer(view, fileName)) {
        list.markSaved(changes);
    }
    platform::dialogs().shellOpen(fileName);
}

void exportCsv(platform::SaveDialog& dialog, platform::ListView& view)
{
    runExportCommand(dialog, view, QStringLiteral("客户资料.csv"), &ListView2csv);
}

void exportCsvUtf8(platform::SaveDialog& dialog, platform::ListView& view)
{
    runExportCommand(dialog, view, QStringLiteral("客户资料.csv"), &ListView2csvUtf8);
}

void exportExcel(platform::SaveDialog& dialog, platform::ListView& view)
{
    runExportCommand(dialog, view, QStringLiteral("客户资料.xls"), &ListView2Excel);
}

void exportDoc(platform::SaveDialog& dialog, platform::ListView& view)
{
    runExportCommand(dialog, view, QStringLiteral("客户资料.doc"), &ListView2Doc);
}

} // namespace tarvel::exporting
