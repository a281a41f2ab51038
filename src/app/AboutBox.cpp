// The table is read without the window's connection, which is opened only by 开始.
#include "AboutBox.h"

#include "core/table/DataFolder.h"
#include "core/table/TableConnection.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace tarvel::app {
namespace {

// Groups of three digits, as the window's counts are read at a glance.
std::string grouped(std::string digits)
{
    // Commas go in from the right, every three digits, and never at the front: "1234567" gets one
    // at 4 and then at 1, giving "1,234,567"; three digits or fewer stay as they are.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

std::string tableLine(const QString& databaseFile)
{
    using platform::gbk::fromUtf8;
    const std::string path = platform::gbk::fromUnicode(databaseFile);
    // A file that does not exist is reported as not yet created, without asking readTableSize.
    if (!QFileInfo::exists(databaseFile)) {
        return fromUtf8("号码表: ") + path + fromUtf8(" (尚未创建)");
    }
    try {
        // The path goes in the system's own spelling; anything readTableSize throws becomes the
        // line's reason instead of leaving the box.
        const core::TableSize size = core::readTableSize(QFile::encodeName(databaseFile).toStdString());
        return fromUtf8("号码表: ") + path + "\n" + fromUtf8("    ") + grouped(size.prefixes) + fromUtf8(" 个号段, ") +
               grouped(size.ranges) + fromUtf8(" 条记录");
    } catch (const std::exception& error) {
        // The error's text is taken as UTF-8 and converted to GBK like the rest of the box.
        return fromUtf8("号码表: ") + path + fromUtf8(" (无法读取: ") + platform::gbk::fromUtf8(error.what()) + ")";
    }
}

} // namespace

std::string aboutText(const QString& databaseFile)
{
    using platform::gbk::fromUtf8;
    return fromUtf8("Tarvel " TARVEL_VERSION "\n\n") + tableLine(databaseFile) + "\n\n" +
           fromUtf8("号段数据: libphonenumber (Debian 软件包 python3-phonenumbers " TARVEL_SEED_VERSION ")\n") +
           fromUtf8("数据许可: Apache License 2.0");
}

void showAbout(QWidget* owner)
{
    // The table counted is myid.mdb in the data folder.
    platform::dialogs().messageBox(owner, aboutText(core::dataFolder() + QStringLiteral("myid.mdb")),
                                   platform::gbk::fromUtf8("关于 Tarvel"), platform::MessageIcon::Information);
}

} // namespace tarvel::app
