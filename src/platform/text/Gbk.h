// Conversions between the system's GBK bytes (code page 936) and Qt's UTF-16 or UTF-8.
// They never fail: a character GBK lacks becomes '?', and so does a broken GBK sequence.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tarvel::platform::gbk {

std::string fromUnicode(const QString& text);
QString toUnicode(std::string_view gbk);

std::string fromUtf8(std::string_view utf8);
// Whether every byte is below 0x80: such a text is the same in GBK, UTF-8 and Latin-1.
bool isAscii(std::string_view text);
std::string toUtf8(std::string_view gbk);

} // namespace tarvel::platform::gbk
