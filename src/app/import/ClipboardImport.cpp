// Saving the clipboard's text byte for byte and handing it to the extractor.
#include "ClipboardImport.h"

#include "GetTheMail.h"
#include "LockedFile.h"

#include "core/table/DataFolder.h"
#include "platform/text/Gbk.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace tarvel::import {

std::string clipboardScratchFile()
{
    // Beside the database the window uses: the program's folder, or the user's data folder.
    return QFile::encodeName(core::dataFolder() + QStringLiteral("ClipboardTel.htm")).toStdString();
}

void importClipboard(platform::LineMemo& memo, platform::StatusPanels& statusBar)
{
    const std::string path = clipboardScratchFile();
    {
        LockedFile file = LockedFile::createExclusive(path);
        file.write(platform::gbk::fromUnicode(QGuiApplication::clipboard()->text()));
    }
    auto* worker = new GetTheMail(&memo, &statusBar);
    worker->ScratchFile = path;
    worker->MinDigits = 11;
    worker->MaxDigits = 12;
    worker->resume();
}

} // namespace tarvel::import
