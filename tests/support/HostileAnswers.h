// Answers a hostile or broken search page may hold where the location goes: terminal control
// sequences, control bytes, line breaks, C1 controls on a UTF-8 page, texts longer than the
// table takes, answers that say nothing; and answers just inside the rule, which must still be
// shown and stored. Each case is a whole page, for the core's cut, the window and
// tarvel-lookup alike.
#pragma once

#include "SearchPages.h"

#include "platform/text/Gbk.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvel::testsupport {

struct AnswerCase {
    const char* what;
    std::string page;
    std::string contentType;
    // The province and type shown and stored (GBK); nothing when the page gives no answer.
    std::optional<std::pair<std::string, std::string>> answer;
};

// n times the GBK text of a UTF-8 one.
inline std::string repeatedGbk(const char* utf8, std::size_t n)
{
    const std::string one = platform::gbk::fromUtf8(utf8);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += one;
    }
    return out;
}

// The number whose prefix case i of answerCases() answers in a run of them all: 139iiii1234.
inline std::string answerCaseKey(std::size_t i)
{
    const std::string digits = std::to_string(10000 + i % 10000);
    return "139" + digits.substr(1) + "1234";
}

inline std::vector<AnswerCase> answerCases()
{
    using platform::gbk::fromUtf8;
    const std::string gbkPage = "text/html; charset=gbk";
    const std::string jiangsu = fromUtf8("江苏");
    const std::string telecom = fromUtf8("中国电信");
    // 255 GBK bytes: 127 characters and one letter.
    const std::string province255 = repeatedGbk("江", 127) + "x";
    const std::string type255 = repeatedGbk("信", 127) + "y";
    const auto refused = [&](const char* what, const std::string& locationGbk) {
        return AnswerCase{what, searchPage(locationGbk), gbkPage, std::nullopt};
    };
    return {
        {"an ordinary answer", searchPage(jiangsu + "-" + telecom), gbkPage, {{jiangsu, telecom}}},
        {"a province and a type of 255 GBK bytes each",
         searchPage(province255 + "-" + type255),
         gbkPage,
         {{province255, type255}}},
        {"a UTF-8 page with characters GBK has",
         std::string("<meta charset=utf-8>来自ab<b>:1浙江·杭州-中国联通</nobr>号码归属地"),
         "text/html",
         {{fromUtf8("浙江·杭州"), fromUtf8("中国联通")}}},
        refused("a terminal title, a cleared screen and colours",
                "\x1b]0;PWNED\x07\x1b[2J\x1b[31mRED-" + fromUtf8("卡") + "\x1b[0m"),
        refused("BEL in the province", jiangsu + "\x07-" + telecom),
        refused("0x01 in the type", jiangsu + "-" + fromUtf8("中国") + "\x01" + fromUtf8("电信")),
        refused("a backspace", jiangsu + "\x08-" + telecom),
        refused("a tab", jiangsu + "\t-" + telecom),
        refused("vertical tab and form feed", jiangsu + "\x0b\x0c-" + telecom),
        refused("DEL at the end", jiangsu + "-" + telecom + "\x7f"),
        refused("CR LF inside", jiangsu + "-" + fromUtf8("中国") + "\r\n" + fromUtf8("电信")),
        refused("a bare LF inside, read as a line end", jiangsu + "\n-" + telecom),
        {"a C1 control on a UTF-8 page",
         std::string("<meta charset=utf-8>来自ab<b>:1江苏-中国\xC2\x9B"
                     "31m电信</nobr>号码归属地"),
         "text/html", std::nullopt},
        {"C1 NEL on a page whose header says UTF-8",
         std::string("<body>来自ab<b>:1江苏\xC2\x85"
                     "-中国电信</nobr>号码归属地"),
         "text/html; charset=utf-8", std::nullopt},
        refused("a province of 256 GBK bytes", repeatedGbk("江", 128) + "-" + telecom),
        refused("a type of 256 GBK bytes", jiangsu + "-" + repeatedGbk("信", 128)),
        refused("a type of 256 bytes without a dash", std::string(256, 'y')),
        refused("a province of 9,961 bytes", std::string(9961, 'x') + "-" + telecom),
        // Markers in place and nothing between them: stored, the prefix would answer empty
        // texts for good and never be asked again.
        refused("an empty answer", ""),
        refused("a dash alone", "-"),
        refused("blanks around a dash", "  -   "),
        refused("a blank alone", " "),
        {"a province without a type", searchPage(jiangsu + "-"), gbkPage, {{jiangsu, ""}}},
    };
}

} // namespace tarvel::testsupport
