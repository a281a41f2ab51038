// GBK conversions on real Chinese texts, characters GBK lacks, and broken byte sequences.
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

using namespace tarvel::platform;

namespace {

struct RoundTrip {
    const char* utf8;
    const char* gbk;
};

const RoundTrip kCaptions[] = {
    {"开始", "\xBF\xAA\xCA\xBC"},
    {"操作", "\xB2\xD9\xD7\xF7"},
    {"剩余:", "\xCA\xA3\xD3\xE0:"},
    {"处理个数:", "\xB4\xA6\xC0\xED\xB8\xF6\xCA\xFD:"},
    {"手机", "\xCA\xD6\xBB\xFA"},
    {"去重复", "\xC8\xA5\xD6\xD8\xB8\xB4"},
    {"发布到论坛", "\xB7\xA2\xB2\xBC\xB5\xBD\xC2\xDB\xCC\xB3"},
    {"广东省深圳市", "\xB9\xE3\xB6\xAB\xCA\xA1\xC9\xEE\xDB\xDA\xCA\xD0"},
    {"Tarvel 13800138000", "Tarvel 13800138000"},
    {"", ""},
};

} // namespace

TEST(Gbk, CaptionsConvertToTheirGbkBytesAndBack)
{
    for (const RoundTrip& c : kCaptions) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(gbk::fromUtf8(c.utf8), c.gbk);
        EXPECT_EQ(gbk::toUtf8(c.gbk), c.utf8);
        EXPECT_EQ(gbk::fromUnicode(QString::fromUtf8(c.utf8)), c.gbk);
        EXPECT_EQ(gbk::toUnicode(c.gbk), QString::fromUtf8(c.utf8));
    }
}

TEST(Gbk, CharactersOutsideGbkBecomeQuestionMarks)
{
    const struct {
        const char* utf8;
        const char* gbk;
    } cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},               // emoji (outside the BMP)
        {"\xE1\x88\x80", "?"}, // Ethiopic syllable
        {"中\xF0\x9F\x98\x80\xF0\x9F\x98\x80国", "\xD6\xD0??\xB9\xFA"},
        {"x\xFFy", "x?y"}, // not UTF-8 at all
        {"\xE4\xB8", "?"}, // UTF-8 cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gbk);
        EXPECT_EQ(gbk::fromUtf8(c.utf8), c.gbk);
    }
    EXPECT_EQ(gbk::fromUnicode(QString(QChar(0xD800))), "?"); // a lone surrogate
}

TEST(Gbk, BrokenGbkDecodesWithQuestionMarks)
{
    const struct {
        std::string gbk;
        const char* utf8;
    } cases[] = {
        {"\xD6", "?"},           // half a character at the end
        {"\xD6\xD0\xB9", "中?"}, // a cut after one and a half characters
        {"\xD6 x", "? x"},       // a lead byte followed by a blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(gbk::toUtf8(c.gbk), c.utf8);
    }
    const std::string withZero("\xD6\xD0\0\xB9\xFA", 5); // a zero byte is a character like any other
    EXPECT_EQ(gbk::toUtf8(withZero), std::string("中\0国", 7));
    EXPECT_EQ(gbk::toUnicode("\xD6\xD0\xB9"), QString::fromUtf8("中?"));
}

TEST(Gbk, LongTextsConvertWhole)
{
    std::string utf8;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "号码归属地";
        expected += "\xBA\xC5\xC2\xEB\xB9\xE9\xCA\xF4\xB5\xD8";
    }
    EXPECT_EQ(gbk::fromUtf8(utf8), expected);
    EXPECT_EQ(gbk::toUtf8(expected), utf8);
}
