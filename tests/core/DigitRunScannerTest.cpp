// The extractor's rule on small GBK and UTF-8 files: which digit runs become numbers, and the
// order in which the scan examines bytes and reads runs (what the status panel shows meanwhile).
#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string fixture(const char* name)
{
    return qgetenv("TARVEL_TEST_DATA").toStdString() + "/import/" + name;
}

class Recorder : public core::ScanListener {
public:
    void examining(std::int64_t size, std::int64_t pos) override
    {
        sizes.push_back(size);
        examined.push_back(pos);
    }
    void insideRun() override { ++runDigits; }
    void accepted(std::string_view run) override { found.emplace_back(run); }

    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> examined;
    int runDigits = 0;
    std::vector<std::string> found;
};

Recorder scanFile(const std::string& path, std::int32_t minDigits = 11, std::int32_t maxDigits = 12)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    EXPECT_NE(file, nullptr) << path;
    Recorder recorder;
    if (file == nullptr) {
        return recorder;
    }
    std::fseek(file.get(), 0, SEEK_END);
    const std::int64_t size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    core::DigitRunScanner(minDigits, maxDigits).scan(file.get(), size, recorder);
    return recorder;
}

using Numbers = std::vector<std::string>;

} // namespace

TEST(DigitRunScanner, AcceptsExactlyTheElevenDigitRunsOfEachFile)
{
    const struct {
        const char* file;
        Numbers numbers;
    } cases[] = {
        // A leading "0" starts nothing, so the eleven digits behind it form the run.
        {"leading_zero.txt", {"13812345678"}},
        // "+86" in front makes 13 digits: too long for a run, and not cut down; it is the
        // number run together with its country code.
        {"country_code.txt", {"13812345678"}},
        // Thirteen digits, but the two zeros in front are passed over one by one.
        {"double_zero_prefix.txt", {"13812345678"}},
        // Grouped by spaces and by dashes; "(138)12345678" is no form.
        {"grouped.txt", {"13812345678", "13812345678"}},
        // The first digit need not be "1".
        {"starts_with_two.txt", {"23812345678"}},
        {"between_letters_and_chinese.txt", {"13912345678", "13712345678"}},
        {"at_end_of_file.txt", {"15012345678"}},
        {"three_times.txt", {"18612345678", "18612345678", "18612345678"}},
        // Full-width digits count as the digits they stand for, in GBK and in UTF-8. A full-width
        // landline gives none, nor do the bytes A3 B1 that end "棱" in UTF-8, before ten digits.
        {"fullwidth.txt", {"13812345678"}},
        {"fullwidth_utf8.txt", {"13812345678"}},
        // Amounts are no numbers: a decimal point and a digit behind the run; a point that ends
        // a sentence is none.
        {"amounts.txt", {"13912345678", "15012345678"}},
        // Ten and twelve digits are rejected; zeros inside a run belong to it.
        {"lengths.txt", {"10012345678"}},
        {"empty.txt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(scanFile(fixture(c.file)).found, c.numbers);
    }
}

TEST(DigitRunScanner, TheBoundsAreMinimumInclusiveAndMaximumExclusive)
{
    // lengths.txt holds runs of 10, 12 and 11 digits (and "00", which starts nothing).
    const struct {
        std::int32_t min;
        std::int32_t max;
        Numbers numbers;
    } cases[] = {
        {10, 11, {"1381234567"}},
        {10, 13, {"1381234567", "138123456789", "10012345678"}},
        {12, 13, {"138123456789"}},
        {11, 11, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        EXPECT_EQ(scanFile(fixture("lengths.txt"), c.min, c.max).found, c.numbers);
    }
}

TEST(DigitRunScanner, ExaminesEachByteOutsideRunsAndStepsOverTheByteThatEndsARun)
{
    // "fax 23812345678 end": the run starts at 4 and is ended by the blank at 15, which is
    // stepped over; a run's digits are read, not examined.
    const Recorder r = scanFile(fixture("starts_with_two.txt"));
    const std::vector<std::int64_t> expected = {0, 1, 2, 3, 4, 16, 17, 18};
    EXPECT_EQ(r.examined, expected);
    EXPECT_EQ(r.runDigits, 11);
    EXPECT_EQ(r.sizes, std::vector<std::int64_t>(expected.size(), 19));

    // A run that reaches the end of the file ends the scan with it.
    const Recorder atEnd = scanFile(fixture("at_end_of_file.txt"));
    EXPECT_EQ(atEnd.examined.back(), 9);
    EXPECT_EQ(atEnd.runDigits, 11);

    // "0" is examined and passed over; the run begins behind it.
    const Recorder zero = scanFile(fixture("leading_zero.txt"));
    const std::vector<std::int64_t> leading = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::vector<std::int64_t>(zero.examined.begin(), zero.examined.begin() + 7), leading);
    EXPECT_EQ(zero.examined[7], 18); // the second byte of "。" behind the run
}

TEST(DigitRunScanner, AnEmptyFileIsNotExamined)
{
    const Recorder r = scanFile(fixture("empty.txt"));
    EXPECT_TRUE(r.examined.empty());
    EXPECT_EQ(r.runDigits, 0);
}

namespace {

// The stream walk over text handed out in pieces of at most piece bytes.
Recorder scanStream(const std::string& text, std::size_t piece, std::int32_t minDigits = 11,
                    std::int32_t maxDigits = 12)
{
    Recorder recorder;
    std::size_t at = 0;
    core::DigitRunScanner(minDigits, maxDigits)
        .scanStream(
            [&](char* buffer, std::size_t capacity) {
                const std::size_t n = std::min({piece, capacity, text.size() - at});
                std::copy_n(text.data() + at, n, buffer);
                at += n;
                return n;
            },
            recorder);
    return recorder;
}

std::string fileText(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    std::string text;
    char buffer[4096];
    for (std::size_t n; file != nullptr && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

} // namespace

TEST(DigitRunScanner, AStreamIsScannedAsTheWholeFileWhereverItsPiecesEnd)
{
    const std::string files[] = {"leading_zero.txt",   "country_code.txt",    "double_zero_prefix.txt",
                                 "grouped.txt",        "starts_with_two.txt", "between_letters_and_chinese.txt",
                                 "at_end_of_file.txt", "three_times.txt",     "fullwidth.txt",
                                 "fullwidth_utf8.txt", "amounts.txt",         "lengths.txt",
                                 "empty.txt"};
    // Pieces of one byte put a piece end inside every run and right behind every run; the
    // scanner's own blocks cut a long text.
    const std::size_t pieces[] = {1, 2, 3, 7, 11, 12, std::size_t(1) << 20};
    const std::pair<std::int32_t, std::int32_t> bounds[] = {{11, 12}, {10, 13}, {1, 2}};
    for (const std::string& name : files) {
        const Recorder whole = scanFile(fixture(name.c_str()));
        const std::string text = fileText(fixture(name.c_str()));
        for (const std::size_t piece : pieces) {
            for (const auto& [min, max] : bounds) {
                SCOPED_TRACE(testing::Message() << name << " in pieces of " << piece << ", " << min << ".." << max);
                const Recorder file = scanFile(fixture(name.c_str()), min, max);
                const Recorder stream = scanStream(text, piece, min, max);
                EXPECT_EQ(stream.found, file.found);
                EXPECT_EQ(stream.examined, file.examined);
                EXPECT_EQ(stream.runDigits, file.runDigits);
                EXPECT_EQ(stream.sizes, std::vector<std::int64_t>(file.examined.size(), -1));
            }
        }
        EXPECT_EQ(scanStream(text, 5).found, whole.found);
    }

    // Runs across the scanner's own 64 KiB blocks, and a run of a million digits, which is
    // never accepted and never held whole.
    std::string large(200000, 'x');
    for (std::size_t at = 65530; at < large.size(); at += 65536) {
        large.replace(at, 11, "13812345678");
    }
    large += std::string(1000000, '7');
    large += " 15912345678";
    const Numbers expected = {"13812345678", "13812345678", "13812345678", "15912345678"};
    EXPECT_EQ(scanStream(large, std::size_t(1) << 20).found, expected);
    EXPECT_EQ(scanStream(large, 4093).found, expected);
}

TEST(DigitRunScanner, AWrittenFormAcrossTheScannersOwnBlocksIsFoundOnce)
{
    // Each form, led by a country code and followed by the separator its end must be judged
    // by, is put so that every one of its bytes in turn is the last of a 64 KiB block: the
    // stream's own blocks, and a whole number of the bytes the file walk keeps to look back on.
    const struct {
        const char* form;
        const char* number;
    } forms[] = {
        {"x0086-139-1234-5678- ", "13912345678"},
        {"x+86 138 0013 8000 x", "13800138000"},
        {"x+8613800138000x", "13800138000"},
        {"x008613800138000x", "13800138000"},
        {"x138 0013 8000 5", nullptr}, // a digit behind the separator: no number
        {"x+86 (138) 0013 8000 x", "13800138000"},
        {"x138.0013.8000.x", "13800138000"},
        {"x13800138000.x", "13800138000"},
        // A decimal point and a digit behind it: an amount.
        {"x13800138000.5x", nullptr},
        {"x+8613800138000.5", nullptr},
        {"x138 0013 8000.0", nullptr},
        // Full-width digits in GBK and in UTF-8.
        {"x\xA3\xB1\xA3\xB3\xA3\xB8\xA3\xB0\xA3\xB0\xA3\xB1\xA3\xB3\xA3\xB8\xA3\xB0\xA3\xB0\xA3\xB0x", "13800138000"},
        {"x\xEF\xBC\x91\xEF\xBC\x93\xEF\xBC\x98 \xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x93 "
         "\xEF\xBC\x98\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90x",
         "13800138000"},
    };
    constexpr std::size_t kBlock = 1 << 16;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        const std::string form(f.form);
        std::string text;
        Numbers expected;
        for (std::size_t split = 1; split < form.size(); ++split) {
            const std::size_t blockEnd = (text.size() / kBlock + 1) * kBlock;
            text.resize(blockEnd - split, 'x');
            text += form;
            if (f.number != nullptr) {
                expected.emplace_back(f.number);
            }
        }
        EXPECT_EQ(scanStream(text, kBlock).found, expected);
        EXPECT_EQ(scanStream(text, 4093).found, expected);
        const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
        std::fwrite(text.data(), 1, text.size(), file.get());
        std::rewind(file.get());
        Recorder whole;
        core::DigitRunScanner(11, 12).scan(file.get(), static_cast<std::int64_t>(text.size()), whole);
        EXPECT_EQ(whole.found, expected);
    }
}

TEST(DigitRunScanner, FullWidthDigitsCountAsDigitsAndTheirBytesAsBytes)
{
    // UTF-8 here; the GBK text is its conversion. A full-width digit stands for its digit in
    // every rule: runs, forms, amounts. In UTF-8, where a GBK pair's two bytes may end another
    // character, the run beside them must not take them.
    const struct {
        const char* text;
        bool gbk;
        Numbers numbers;
    } cases[] = {
        {"电话１３８００１３８０００。", true, {"13800138000"}},
        {"电话１３８００１３８０００。", false, {"13800138000"}},
        {"１３８ ００１３ ８０００", true, {"13800138000"}},
        {"+86 １３８-００１３-８０００", false, {"13800138000"}},
        {"138００１３８０００", true, {"13800138000"}},
        {"１3800138000", false, {"13800138000"}},
        {"１3800138000", true, {"13800138000"}},
        {"１３８００１３８０００.５", true, {}},
        {"１３８００１３８０００１", false, {}},
        {"棱3800138000", false, {}},
        {"中棱3800138000 棱棱3800138000", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.gbk ? " in GBK" : " in UTF-8"));
        const std::string text = c.gbk ? platform::gbk::fromUtf8(c.text) : c.text;
        const Recorder whole = scanStream(text, text.size());
        EXPECT_EQ(whole.found, c.numbers);
        for (std::size_t piece = 1; piece < text.size(); ++piece) {
            SCOPED_TRACE(testing::Message() << "in pieces of " << piece);
            const Recorder pieces = scanStream(text, piece);
            EXPECT_EQ(pieces.found, c.numbers);
            EXPECT_EQ(pieces.examined, whole.examined);
            EXPECT_EQ(pieces.runDigits, whole.runDigits);
        }
    }

    // A full-width digit is examined at its first byte, and the walk goes on behind its last:
    // "x０１２y z", whose "０" is examined and starts no run, whose "１" starts one.
    const std::vector<std::int64_t> gbk = {0, 1, 3, 8, 9};
    const Recorder inGbk = scanStream("x\xA3\xB0\xA3\xB1\xA3\xB2y z", 1);
    EXPECT_EQ(inGbk.examined, gbk);
    EXPECT_EQ(inGbk.runDigits, 2);
    const std::vector<std::int64_t> utf8 = {0, 1, 4, 11, 12};
    EXPECT_EQ(scanStream("x０１２y z", 2).examined, utf8);
}
