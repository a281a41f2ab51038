// Text in a Windows code page (936 for GBK, 1252 for Western European, and so on), as older
// file formats store it, to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::platform {

class CodePage {
public:
    // The code page by its Windows number; one iconv does not know is read as 1252, whose
    // digits and Latin letters are those of every other.
    explicit CodePage(int number);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // Appends bytes in UTF-8 to out; a byte sequence the code page does not hold becomes '?'.
    void appendUtf8(std::string_view bytes, std::string& out) const;

private:
    void* m_cd;
};

} // namespace tarvel::platform
