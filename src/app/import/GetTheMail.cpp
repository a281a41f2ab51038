// The extractor's step: the scan on the GUI thread, yielding to the event loop as it goes,
// with its progress in status panel 1 and its finds at the end of the input list.
#include "GetTheMail.h"

#include "LockedFile.h"
#include "ScanToWindow.h"

#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/StatusPanels.h"

namespace tarvel::import {

GetTheMail::GetTheMail(platform::LineMemo* memo, platform::StatusPanels* statusBar)
    : m_memo(memo)
    , m_statusBar(statusBar)
{
}

void GetTheMail::execute()
{
    synchronize([this] { ExtractNumbers(); });
}

void GetTheMail::ExtractNumbers()
{
    LockedFile file = LockedFile::openShared(ScratchFile);
    if (!file.isOpen()) {
        return;
    }
    std::FILE* stream = file.stream();
    std::int64_t size = 0;
    if (fseeko(stream, 0, SEEK_END) == 0) {
        size = ftello(stream);
    }
    fseeko(stream, 0, SEEK_SET);
    ScanToWindow scan(m_memo, m_statusBar, MinDigits, MaxDigits);
    scan.begin({size, {}});
    // The file as long as it was when the scan began, as the progress shows it.
    scan.scan(core::DigitRunScanner::readerOf(stream, size));
    scan.showText(platform::gbk::fromUtf8("完成!"));
    file.close();
}

} // namespace tarvel::import
