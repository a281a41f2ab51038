// The file step of the writers, over QFile: created or truncated only once the bytes are
// ready, so a failed build never touches an existing file.
#include "FileBytes.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

namespace tarvel::platform {
namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw platform::Error(platform::gbk::fromUtf8("无法写入文件 \"") + platform::gbk::fromUnicode(path) +
                          "\": " + platform::gbk::fromUnicode(reason));
}

} // namespace

void writeFileBytes(const QString& path, std::string_view bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(path, file.errorString());
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.flush()) {
        fail(path, file.errorString());
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        fail(path, file.errorString());
    }
}

} // namespace tarvel::platform
