// The number extractor on the real main window: lines appended to the input list, the status
// texts of panel 1, and what the window shows at every event-loop pass of a throttled scan.
#include "ImportWindow.h"

#include "app/import/GetTheMail.h"
#include "platform/events/Messages.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/StatusPanels.h"

#include <QTimer>

#include <algorithm>
#include <utility>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

std::string fixture(const char* name)
{
    return qgetenv("TARVEL_TEST_DATA").toStdString() + "/import/" + name;
}

// Looks at the window on every pass of the event loop and keeps each change of status panel 1,
// with the number of input lines at that moment.
class PassWatch {
public:
    explicit PassWatch(TFMain* form)
        : m_form(form)
    {
        look();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(0);
    }
    void look()
    {
        const std::string text = m_form->StatusBar1->panelText(1);
        if (seen.empty() || seen.back().first != text) {
            seen.emplace_back(text, m_form->Memo1->lineCount());
        }
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& s : seen) {
            result.push_back(s.first);
        }
        return result;
    }

    std::vector<std::pair<std::string, int>> seen;

private:
    TFMain* m_form;
    QTimer m_timer;
};

class ThrottleOn {
public:
    ThrottleOn() { platform::setMessageThrottle(true); }
    ~ThrottleOn() { platform::setMessageThrottle(false); }
    ThrottleOn(const ThrottleOn&) = delete;
    ThrottleOn& operator=(const ThrottleOn&) = delete;
};

class Extractor : public importtest::ImportWindow {
protected:
    void extract(const std::string& path)
    {
        auto* worker = new import::GetTheMail(form->Memo1, form->StatusBar1);
        worker->ScratchFile = path;
        worker->MinDigits = 11;
        worker->MaxDigits = 12;
        worker->resume();
        ASSERT_TRUE(workersDone());
    }
    std::string status() const { return form->StatusBar1->panelText(1); }
};

std::string progress(int size, int pos)
{
    return fromUtf8("提取...") + std::to_string(size) + "--" + std::to_string(pos);
}

} // namespace

TEST_F(Extractor, AppendsTheNumbersAfterTheExistingLinesAndFinishes)
{
    form->Memo1->appendLine("abc");
    initialLines.push_back("abc");
    extract(fixture("between_letters_and_chinese.txt"));
    EXPECT_EQ(lines(), initialPlus({"13912345678", "13712345678"}));
    EXPECT_EQ(status(), fromUtf8("完成!"));
}

TEST_F(Extractor, ShowsTheSizeAndThePositionOfEachExaminedByte)
{
    // "fax 23812345678 end": while the run is read the panel keeps the position it began at.
    PassWatch watch(form.get());
    extract(fixture("starts_with_two.txt"));
    watch.look();
    const std::vector<std::string> expected = {"",
                                               progress(19, 0),
                                               progress(19, 1),
                                               progress(19, 2),
                                               progress(19, 3),
                                               progress(19, 4),
                                               progress(19, 16),
                                               progress(19, 17),
                                               progress(19, 18),
                                               fromUtf8("完成!")};
    EXPECT_EQ(watch.texts(), expected);
}

TEST_F(Extractor, AnEmptyFileShowsFinishedAndAddsNothing)
{
    PassWatch watch(form.get());
    extract(fixture("empty.txt"));
    watch.look();
    EXPECT_EQ(lines(), initialLines);
    EXPECT_EQ(watch.texts(), (std::vector<std::string>{"", fromUtf8("完成!")}));
}

TEST_F(Extractor, AMissingFileLeavesThePanelAndTheListAsTheyWere)
{
    form->StatusBar1->setPanelText(1, "earlier");
    extract(std::string(qgetenv("TARVEL_BUILD_DIR").constData()) + "/no-such-folder/ClipboardTel.htm");
    EXPECT_EQ(status(), "earlier");
    EXPECT_EQ(lines(), initialLines);
}

TEST_F(Extractor, ThrottledThePanelAndTheListAreCurrentAtEveryPass)
{
    // A few megabytes of GBK text with numbers at known places, and shorter digit runs between.
    std::string text;
    std::vector<std::pair<std::int64_t, std::string>> numbers;
    const std::string filler = fromUtf8("客户张三, No.4711 电话: ");
    for (int i = 0; i < 90000; ++i) {
        text += filler;
        numbers.emplace_back(static_cast<std::int64_t>(text.size()), std::to_string(13000000000LL + 7LL * i));
        text += numbers.back().second;
        text += i % 2 == 0 ? "\r\n" : ";";
    }
    const std::string path = std::string(qgetenv("TARVEL_BUILD_DIR").constData()) + "/throttled-scan.txt";
    importtest::writeBytes(path, text);

    ThrottleOn throttle;
    PassWatch watch(form.get());
    extract(path);

    std::vector<std::string> all;
    for (const auto& n : numbers) {
        all.push_back(n.second);
    }
    EXPECT_EQ(lines(), initialPlus(all));
    EXPECT_EQ(status(), fromUtf8("完成!"));

    // Every pass shows the position of the byte last examined, and by then every number that
    // begins before it is in the list.
    const std::string head = fromUtf8("提取...") + std::to_string(text.size()) + "--";
    int passes = 0;
    std::int64_t lastPos = -1;
    for (const auto& [shown, lineCount] : watch.seen) {
        if (shown.rfind(head, 0) != 0) {
            continue;
        }
        ++passes;
        const std::int64_t pos = std::stoll(shown.substr(head.size()));
        EXPECT_GT(pos, lastPos);
        lastPos = pos;
        const auto before =
            std::count_if(numbers.begin(), numbers.end(), [pos](const auto& n) { return n.first < pos; });
        EXPECT_EQ(lineCount, static_cast<int>(initialLines.size() + static_cast<size_t>(before))) << shown;
    }
    EXPECT_GE(passes, 2);
    QFile::remove(QString::fromStdString(path));
}
