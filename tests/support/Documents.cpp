// The parts are written as LibreOffice and Word write them, less what the readers never look
// at (styles, settings, manifests); each holds what a reader must get right: numbers as values
// and as texts, repeated rows and cells, comments, notes, deleted text, field codes and the
// second copy of a text box.
#include "Documents.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>

#include <zip.h>

namespace tarvel::testsupport {
namespace {

// Builds the sample files that reader tests use and writes them to disk: OpenDocument spreadsheet
// and text, an Office Open XML document, UTF-16 text in four byte-order forms, and three files
// that should be refused. cases() builds the list once; each File pairs a name and bytes with the
// numbers expected from it, or with a reason text when none should be read. The constructor writes
// each case to path(). zip() packs entries in memory through libzip, and openDocument,
// wordDocument and workbook wrap XML parts into packages holding only the parts they list.
// withCrcAltered and utf16 reshape bytes for tests of damaged and encoded input.
constexpr const char* kOdfNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3")";

// Wraps a body in the XML declaration and an office:document-content root that declares every
// prefix the bodies use, giving a whole content.xml.
std::string withNamespaces(const char* body)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       "\n<office:document-content ") +
           kOdfNamespaces + ">" + body + "</office:document-content>";
}

// A sheet of all kinds of cell, then a row repeated with content and the million empty rows
// LibreOffice writes at a sheet's end; and a second sheet.
constexpr const char* kOdsBody =
    R"(<office:body><office:spreadsheet><table:table table:name="客户">)"
    R"(<table:table-column table:number-columns-repeated="4"/>)"
    R"(<table:table-row>)"
    R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>张三</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="float" office:value="13800138000" calcext:value-type="float">)"
    R"(<text:p>1.38E+10</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="string"><text:p>手机 <text:span text:style-name="T1">139</text:span>)"
    R"(-1234-5678</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="currency" office:currency="CNY" office:value="15000000001">)"
    R"(<text:p>¥15,000,000,001.00</text:p></table:table-cell>)"
    R"(</table:table-row>)"
    R"(<table:table-row>)"
    R"(<table:table-cell office:value-type="float" office:value="0.5"><text:p>0.5</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="percentage" office:value="1"><text:p>100%</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="float" office:value="1.3800138E10"><text:p>13800138000</text:p>)"
    R"(</table:table-cell>)"
    R"(<table:table-cell table:number-columns-repeated="2"/>)"
    R"(<table:table-cell office:value-type="string"><office:annotation><dc:creator>li</dc:creator>)"
    R"(<text:p>旧号 13000000000</text:p></office:annotation><text:p>备注</text:p>)"
    R"(<text:p>1380013<text:s/>8000<text:tab/>x<text:line-break/>18600000000</text:p></table:table-cell>)"
    R"(<table:covered-table-cell/>)"
    R"(</table:table-row>)"
    R"(<table:table-row table:number-rows-repeated="2">)"
    R"(<table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="15900000000" )"
    R"(calcext:value-type="float"><text:p>15900000000</text:p></table:table-cell>)"
    R"(<table:table-cell table:number-columns-repeated="16382"/>)"
    R"(</table:table-row>)"
    R"(<table:table-row table:number-rows-repeated="1048572"><table:table-cell table:number-columns-repeated="16384"/>)"
    R"(</table:table-row>)"
    R"(</table:table>)"
    R"(<table:table table:name="Sheet2"><table:table-row><table:table-cell office:value-type="string">)"
    R"(<text:p>+86 186-0797-2307</text:p></table:table-cell></table:table-row></table:table>)"
    R"(</office:spreadsheet></office:body>)";

// A heading, a paragraph with a footnote (its mark "1" right after a number), spaces written as
// an element, a comment, a deleted paragraph, a table with a list in a cell, an empty paragraph.
constexpr const char* kOdtBody =
    R"(<office:body><office:text>)"
    R"(<text:tracked-changes><text:changed-region text:id="c1"><text:deletion><office:change-info>)"
    R"(<dc:creator>li</dc:creator></office:change-info><text:p>删去 13000000001</text:p></text:deletion>)"
    R"(</text:changed-region></text:tracked-changes>)"
    R"(<text:h text:outline-level="1">客户名单</text:h>)"
    R"(<text:p>张三 13800138000<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1)"
    R"(</text:note-citation><text:note-body><text:p>备用 13912345678</text:p></text:note-body></text:note>)"
    R"(，李四<text:s text:c="3"/>+86 186-0797-2307</text:p>)"
    R"(<text:p><office:annotation><dc:creator>li</dc:creator><text:p>旧号 13000000002</text:p></office:annotation>)"
    R"(王五 138<text:s/>0013<text:s/>8000</text:p>)"
    R"(<table:table table:name="表1"><table:table-column table:number-columns-repeated="2"/>)"
    R"(<table:table-row><table:table-cell office:value-type="string"><text:p>1380013</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="string"><text:p>8000</text:p></table:table-cell></table:table-row>)"
    R"(<table:table-row><table:table-cell><text:p>15000000001</text:p></table:table-cell>)"
    R"(<table:table-cell><text:list><text:list-item><text:p>15900000000</text:p></text:list-item></text:list>)"
    R"(</table:table-cell></table:table-row></table:table>)"
    R"(<text:p/>)"
    R"(<text:p>尾<text:tab/>18600000000</text:p>)"
    R"(</office:text></office:body>)";

// A number split over two runs, a tab stop and tabs, a non-breaking hyphen, a line break,
// deleted text, a field's code and result, a table, and a text box written twice.
constexpr const char* kDocxDocument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
    R"(xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:v="urn:schemas-microsoft-com:vml" )"
    R"(mc:Ignorable="wps"><w:body>)"
    R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"
    R"(<w:r><w:t xml:space="preserve">张三 138</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>00138000</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>李四</w:t></w:r><w:r><w:tab/><w:t>+86 139</w:t></w:r>)"
    R"(<w:r><w:noBreakHyphen/><w:t>1234-5678</w:t></w:r><w:r><w:br/><w:t>15000000001</w:t></w:r></w:p>)"
    R"(<w:p><w:del w:id="1" w:author="li"><w:r><w:delText>13000000001</w:delText></w:r></w:del>)"
    R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE 13000000002 )"
    R"(</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
    R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>1380013</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>8000</w:t></w:r>)"
    R"(</w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>15900000000</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc>)"
    R"(</w:tr></w:tbl>)"
    R"(<w:p><w:r><w:t>框前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>)"
    R"(<wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>18600000000</w:t>)"
    R"(</w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>)"
    R"(</mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>18600000000</w:t>)"
    R"(</w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)"
    R"(<w:r><w:t>框后</w:t></w:r></w:p>)"
    R"(<w:sectPr/></w:body></w:document>)";

// One character outside the basic plane (U+20000), written as a surrogate pair.
constexpr const char* kUtf16Text = "张三 13800138000\r\n李四 +86 139-1234-5678\r\n\xF0\xA0\x80\x80 15000000001\r\n";

// Truncates any existing file. The ASSERT macros return from this void function on failure, so a
// failed open reports the path and leaves without writing.
void write(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // Fails the test when fewer bytes than the whole string were written.
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

} // namespace

// Writes every case under path(), so each can later be opened through localPath by the same name.
Documents::Documents()
{
    for (const File& file : cases()) {
        write(path(QString::fromUtf8(file.name)), file.bytes);
    }
}

std::string Documents::localPath(const char* name) const
{
    // QFile::encodeName turns the path into the local 8-bit file-name encoding, which matters for
    // names such as the CJK ones among the cases.
    return QFile::encodeName(path(QString::fromUtf8(name))).toStdString();
}

const std::vector<Documents::File>& Documents::cases()
{
    // Built on the first call only and kept for the program's life, so the constructor and every
    // test share the same bytes and expected lists.
    static const std::vector<File> files = [] {
        // The spreadsheet bytes serve two cases, one under an .ods name and one under a .txt name.
        const std::string ods = openDocument("application/vnd.oasis.opendocument.spreadsheet", odsContent());
        // Expected numbers in document order. The row repeated twice, with a cell repeated over
        // two columns, gives four copies of one number; the comment's number is absent; the last
        // number comes from the second sheet.
        const std::vector<std::string> odsNumbers = {"13800138000", "13912345678", "15000000001", "13800138000",
                                                     "18600000000", "15900000000", "15900000000", "15900000000",
                                                     "15900000000", "18607972307"};
        // One number per line of kUtf16Text; the second is listed without its +86 prefix and
        // hyphens.
        const std::vector<std::string> utf16Numbers = {"13800138000", "13912345678", "15000000001"};
        // A number in the clear between binary bytes: not to be read.
        const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 24 >>\nstream\n\x78\x9C" +
                                std::string(2, '\0') + " 13800138000 " + std::string(3, '\0') + "\nendstream\nendobj\n";
        // The fourth member of each File: null for cases whose numbers should be read, and this
        // text for the three that should not be.
        constexpr const char* kNotRead = "not a text, spreadsheet or document file";
        // The letter.odt list leaves out the deleted paragraph and the comment but takes the
        // footnote's number right after the first. The letter.docx list leaves out the deleted
        // text and the field code and takes the text box's number once.
        return std::vector<File>{
            {"客户.ods", ods, odsNumbers, nullptr},
            // Known by its bytes, whatever its name.
            {"ods-as.txt", ods, odsNumbers, nullptr},
            {"letter.odt",
             openDocument("application/vnd.oasis.opendocument.text", odtContent()),
             {"13800138000", "13912345678", "18607972307", "13800138000", "15000000001", "15900000000", "18600000000"},
             nullptr},
            {"letter.docx",
             wordDocument(docxDocument()),
             {"13800138000", "13912345678", "15000000001", "15900000000", "18600000000"},
             nullptr},
            {"utf16le-bom.txt", utf16(kUtf16Text, false, true), utf16Numbers, nullptr},
            {"utf16be-bom.txt", utf16(kUtf16Text, true, true), utf16Numbers, nullptr},
            {"utf16le.txt", utf16(kUtf16Text, false, false), utf16Numbers, nullptr},
            {"utf16be.txt", utf16(kUtf16Text, true, false), utf16Numbers, nullptr},
            {"scan.pdf", pdf, {}, kNotRead},
            {"archive.zip", zip({{"readme.txt", "13800138000\n"}}), {}, kNotRead},
            {"epub.zip",
             zip({{"mimetype", "application/epub+zip"}, {"content.xml", "<a>13800138000</a>"}}),
             {},
             kNotRead},
        };
    }();
    return files;
}

const char* Documents::odsContent()
{
    // A function-local static keeps the string alive, so the returned pointer stays valid after
    // the call; the string is built on the first call.
    static const std::string content = withNamespaces(kOdsBody);
    return content.c_str();
}

const char* Documents::odtContent()
{
    static const std::string content = withNamespaces(kOdtBody);
    return content.c_str();
}

const char* Documents::docxDocument()
{
    // Already a complete document.xml, so it needs no wrapping.
    return kDocxDocument;
}

const char* Documents::utf16Text()
{
    // UTF-8 text, which utf16() turns into the four encoded cases.
    return kUtf16Text;
}

// Builds the archive in a memory buffer rather than a file and returns its bytes, or an empty
// string when the buffer cannot be read back. Failures are reported through EXPECT macros, and the
// function carries on after them.
std::string Documents::zip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The added reference keeps the buffer alive through zip_close, which otherwise frees it with
    // the archive; zip_source_free below drops that reference.
    zip_source_keep(buffer);
    // ZIP_TRUNCATE starts from an empty archive in the buffer.
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // With freep 0, the source points at the caller's bytes without copying or freeing them.
        // They stay valid until zip_close reads them, because entries outlives this call.
        zip_source_t* part = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << name;
        // Entries named mimetype are stored uncompressed, as OpenDocument and EPUB packages keep
        // that entry; all other entries are deflated.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // zip_close writes the finished archive into the buffer, and only then can the buffer be read
    // back.
    EXPECT_EQ(zip_close(archive), 0);
    zip_stat_t stat;
    std::string bytes;
    // The stat gives the archive's final size; the buffer is then opened, read whole and closed.
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(stat.size);
        EXPECT_EQ(zip_source_read(buffer, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_source_close(buffer);
    }
    // Releases the reference kept above, then the error record.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// mimetype is added first, then content.xml and a manifest with an empty root.
std::string Documents::openDocument(const std::string& mimetype, const std::string& content)
{
    return zip({{"mimetype", mimetype},
                {"content.xml", content},
                {"META-INF/manifest.xml", R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                          "\n<manifest:manifest "
                                          R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>)"}});
}

// Holds only a content-types part with no entries and the main document; no relationship parts are
// written.
std::string Documents::wordDocument(const std::string& document)
{
    return zip({{"[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?><Types )"
                                        R"(xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
                {"word/document.xml", document}});
}

// A one-sheet workbook: workbook.xml names Sheet1 with relationship rId1, the relationships part
// resolves rId1 to worksheets/sheet1.xml, and sheet fills that part. Entries in more are added
// after these three.
std::string Documents::workbook(const std::string& sheet, const std::vector<std::pair<std::string, std::string>>& more)
{
    std::vector<std::pair<std::string, std::string>> entries{
        {"xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?>)"
                            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                            R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" )"
         R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
         R"(</Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet}};
    entries.insert(entries.end(), more.begin(), more.end());
    return zip(entries);
}

namespace {

// Reads width bytes (up to 4) starting at at, the last byte being the most significant: bytes 34
// 12 with width 2 give 0x1234. at() throws std::out_of_range when the range runs past the end.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

} // namespace

std::string Documents::withCrcAltered(std::string archive, const std::string& name)
{
    // The directory's end record, with no comment after it, as libzip writes it.
    const std::size_t end = archive.rfind(std::string("PK\x05\x06", 4));
    EXPECT_NE(end, std::string::npos);
    // With no end record there is nothing to walk, so the archive comes back unchanged after the
    // failed expectation.
    if (end == std::string::npos) {
        return archive;
    }
    // In the end record, offset 10 holds the total entry count and offset 16 the central
    // directory's start.
    const std::uint32_t entries = littleEndian(archive, end + 10, 2);
    std::size_t at = littleEndian(archive, end + 16, 4);
    bool altered = false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Each central header is 46 fixed bytes followed by the name, extra field and comment,
        // whose lengths sit at offsets 28, 30 and 32; their sum gives the next header.
        const std::size_t nameSize = littleEndian(archive, at + 28, 2);
        const std::size_t next =
            at + 46 + nameSize + littleEndian(archive, at + 30, 2) + littleEndian(archive, at + 32, 2);
        // The name must match in full, length included, and every entry with that name is altered.
        if (archive.compare(at + 46, nameSize, name) == 0) {
            const std::size_t local = littleEndian(archive, at + 42, 4);
            // Flips bits in the first CRC-32 byte both in the central header (offset 16) and in
            // the local header (offset 14, found through offset 42). The two copies still agree
            // with each other but no longer with the data.
            archive.at(at + 16) = static_cast<char>(archive.at(at + 16) ^ 0x5a);
            archive.at(local + 14) = static_cast<char>(archive.at(local + 14) ^ 0x5a);
            altered = true;
        }
        at = next;
    }
    // Fails the test when no entry had the name.
    EXPECT_TRUE(altered) << name;
    return archive;
}

std::string Documents::utf16(const std::string& text, bool bigEndian, bool byteOrderMark)
{
    std::string bytes;
    // QString holds UTF-16, so a character outside the basic plane comes out as two surrogate
    // units, each written as its own pair of bytes.
    const QString unicode = QString::fromUtf8(text);
    // Starting at -1 emits U+FEFF before the text: FF FE little-endian, FE FF big-endian.
    for (qsizetype i = byteOrderMark ? -1 : 0; i < unicode.size(); ++i) {
        const char16_t unit = i < 0 ? u'\uFEFF' : unicode[i].unicode();
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // Big-endian puts the high byte first, so 'A' becomes 00 41; little-endian gives 41 00.
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

} // namespace tarvel::testsupport
