// Spreadsheets, documents and texts of every kind the extractor tells by its bytes, written
// here byte for byte (the archives through libzip) into a temporary folder of the test
// program's own: OpenDocument spreadsheets and texts, a Word document, UTF-16 texts with and
// without a byte-order mark, and files that are refused.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace tarvel::testsupport {

class Documents {
public:
    // Writes the files of cases().
    Documents();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::string localPath(const char* name) const;

    struct File {
        const char* name;
        std::string bytes;
        std::vector<std::string> numbers; // the numbers it gives, in order
        const char* refused;              // the reason it is refused, or nullptr
    };
    // Every file written, with what reading it gives.
    static const std::vector<File>& cases();

    // The parts of the files, for tests that make variants of them.
    static const char* odsContent();
    static const char* odtContent();
    static const char* docxDocument();
    // The text of the UTF-16 files, in UTF-8.
    static const char* utf16Text();
    // A zip archive of the entries (name, bytes) in order, each deflated but an entry named
    // "mimetype", stored as OpenDocument writes it.
    static std::string zip(const std::vector<std::pair<std::string, std::string>>& entries);
    // An OpenDocument file of the mimetype and content.xml; a Word document of document.xml.
    static std::string openDocument(const std::string& mimetype, const std::string& content);
    static std::string wordDocument(const std::string& document);
    // An .xlsx workbook of the one worksheet sheet (xl/worksheets/sheet1.xml) and the entries
    // more after its parts.
    static std::string workbook(const std::string& sheet,
                                const std::vector<std::pair<std::string, std::string>>& more = {});
    // The archive with the CRC-32 its directory and its local header give the entry name
    // changed, the bytes left as they are.
    static std::string withCrcAltered(std::string archive, const std::string& name);
    // text (UTF-8) in UTF-16, big-endian or not, led by a byte-order mark or not.
    static std::string utf16(const std::string& text, bool bigEndian, bool byteOrderMark);

private:
    QTemporaryDir m_dir;
};

} // namespace tarvel::testsupport
