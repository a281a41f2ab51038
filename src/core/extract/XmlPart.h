// One XML part of a zip archive, its tokens read as its bytes inflate: counted as they inflate,
// whatever the entry's header says, so that a part is never held whole and a part past its
// bound refuses the file; no document type declaration, so no entity is ever expanded or loaded.
#pragma once

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <cstdint>
#include <functional>
#include <string>

struct zip_file;

namespace tarvel::core {

class ZipArchive;

class XmlPart {
public:
    // The part name of archive (to outlive the part), read up to limit inflated bytes; pace is
    // called after each block inflated (and may throw to stop the reading). namespaces:
    // whether the part's namespaces are resolved (its elements' names may then be told by
    // namespace too). Throws WorkbookError when the archive holds no such part or it cannot be
    // opened.
    XmlPart(const ZipArchive& archive, const std::string& name, std::uint64_t limit, const std::function<void()>& pace,
            bool namespaces = false);
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // The next token; EndDocument once the part's root element has ended and its bytes are
    // all read and agree with the entry's CRC-32. Throws WorkbookError for a part that is no
    // well-formed XML, that holds a document type declaration, that inflates past the limit,
    // whose elements nest more than 256 deep, or whose bytes do not agree with their checksum.
    QXmlStreamReader::TokenType next();

    const QXmlStreamReader& xml() const { return m_xml; }
    const QString& name() const { return m_name; }

    // The element's local name, whatever prefix it has (parts are read without namespace
    // processing, which costs a lookup per element); looked for by hand, as it is asked of every
    // element of a sheet of millions.
    static QStringView localName(QStringView qualified);
    static QStringView localName(const QXmlStreamReader& xml) { return localName(xml.name()); }
    // The value of the attribute of the element just started whose local name is name,
    // whatever its prefix; empty when it has none.
    static QStringView attribute(const QXmlStreamReader& xml, QLatin1String name);
    // Appends text in UTF-8; most texts of cells are ASCII, which needs no conversion.
    static void appendUtf8(std::string& out, QStringView text);

private:
    // Inflates the next block, for the reader to parse unless parse is false (bytes after the
    // document's end); sets m_ended, its checksum compared, once the part's bytes are all read.
    void feed(bool parse = true);
    void checkSum() const;
    [[noreturn]] void badSum() const;
    [[noreturn]] void malformed() const;

    QString m_name;
    std::uint64_t m_limit;
    const std::function<void()>& m_pace;
    std::string m_block;
    zip_file* m_file = nullptr;
    // The entry's CRC-32 as the archive gives it, when it gives one, and that of the bytes
    // inflated so far.
    std::uint32_t m_storedCrc = 0;
    bool m_hasCrc = false;
    unsigned long m_crc = 0;
    QXmlStreamReader m_xml;
    std::uint64_t m_inflated = 0;
    int m_depth = 0;
    bool m_rootEnded = false;
    bool m_ended = false;
};

} // namespace tarvel::core
