// The Office writers' opening and the list as they read it.
#include "OfficeWriting.h"

#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <cmath>

namespace tarvel::exporting {

std::vector<ListColumn> listColumns(const platform::ListView& view)
{
    const platform::ListModel& list = *view.items();
    std::vector<ListColumn> columns;
    for (int column = 0; column < list.columnCount(); ++column) {
        columns.push_back({list.header(column), view.columnWidth(column)});
    }
    return columns;
}

ListFont listFont(const platform::ListView& view)
{
    // The font the design gives the list: its own if set, else the one it takes from its
    // window. Qt would otherwise give an item view the platform theme's font instead.
    const QWidget* declaring = &view;
    while (declaring && !declaring->testAttribute(Qt::WA_SetFont)) {
        declaring = declaring->parentWidget();
    }
    const QFont font = declaring ? declaring->font() : view.font();
    int size = font.pointSize();
    if (size <= 0) {
        // A font declared in pixels: converted at the screen's pixels per inch.
        size = static_cast<int>(std::lround(font.pixelSize() * 72.0 / view.logicalDpiY()));
    }
    return {size, platform::gbk::fromUnicode(font.family())};
}

int columnWidthOr100(const std::vector<ListColumn>& columns, size_t i)
{
    return i < columns.size() ? columns[i].width : 100;
}

std::optional<OfficeStart> startOffice(const platform::ListView& view, const OfficeServer& server)
{
    office::Dispatch started;
    try {
        started = office::createObject(server.progId);
    } catch (...) {
        platform::dialogs().messageBox(nullptr, platform::gbk::fromUtf8(server.notInstalled), server.caption,
                                       platform::MessageIcon::Error);
        return std::nullopt;
    }
    return OfficeStart{std::move(started), listColumns(view), listFont(view)};
}

} // namespace tarvel::exporting
