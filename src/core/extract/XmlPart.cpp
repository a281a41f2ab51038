// Inflated by libzip in blocks of 64 KiB, each fed to QXmlStreamReader as it comes. The
// checksum is kept here as the blocks come: libzip compares its own only when a read asks for
// more than the part has left, so a part whose end falls inside one read would pass unchecked.
#include "XmlPart.h"

#include "WorkbookError.h"
#include "ZipArchive.h"

#include <QCoreApplication>

#include <zip.h>
#include <zlib.h>

namespace tarvel::core {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::WorkbookText)
};

constexpr std::size_t kInflateBlock = std::size_t{64} * 1024;
// No workbook or document nests its elements this deep; QXmlStreamReader keeps a record per
// open element, and the readers more, which a small file of nothing but start tags would
// otherwise grow without end.
constexpr int kMostDepth = 256;

[[noreturn]] void damaged(const QString& reason)
{
    throw WorkbookError(Texts::tr("the archive is damaged: %1").arg(reason).toStdString());
}

} // namespace

XmlPart::XmlPart(const ZipArchive& archive, const std::string& name, std::uint64_t limit,
                 const std::function<void()>& pace, bool namespaces)
    : m_name(QString::fromStdString(name))
    , m_limit(limit)
    , m_pace(pace)
    , m_block(kInflateBlock, '\0')
{
    const std::int64_t index = archive.locate(name);
    if (index < 0) {
        damaged(Texts::tr("the archive lacks the part %1").arg(m_name));
    }
    m_xml.setNamespaceProcessing(namespaces);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.handle(), static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_CRC) != 0) {
        m_storedCrc = stat.crc;
        m_hasCrc = true;
    }
    m_crc = crc32(0L, Z_NULL, 0);
    m_file = zip_fopen_index(archive.handle(), static_cast<zip_uint64_t>(index), 0);
    if (m_file == nullptr) {
        damaged(QStringLiteral("%1: %2").arg(m_name, QString::fromUtf8(zip_strerror(archive.handle()))));
    }
}

XmlPart::~XmlPart()
{
    zip_fclose(m_file);
}

QXmlStreamReader::TokenType XmlPart::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                malformed();
            }
            if (!m_ended) {
                feed();
                continue;
            }
            // The reader cannot tell that no more bytes come: the root's end ends it.
            if (!m_rootEnded) {
                malformed();
            }
            return QXmlStreamReader::EndDocument;
        case QXmlStreamReader::EndDocument:
            // The reader may end at the root's end with bytes still to come: they are read
            // all the same, for the part's checksum.
            while (!m_ended) {
                feed(false);
            }
            return token;
        case QXmlStreamReader::DTD:
            // Refused before any entity it declares could be used; none is ever loaded.
            throw WorkbookError(
                Texts::tr("the part %1 holds a document type declaration, which no workbook or document needs")
                    .arg(m_name)
                    .toStdString());
        case QXmlStreamReader::StartElement:
            if (++m_depth > kMostDepth) {
                throw WorkbookError(Texts::tr("the part %1 nests its elements more than %2 deep")
                                        .arg(m_name)
                                        .arg(kMostDepth)
                                        .toStdString());
            }
            return token;
        case QXmlStreamReader::EndElement:
            m_rootEnded = --m_depth == 0;
            return token;
        default:
            return token;
        }
    }
}

void XmlPart::feed(bool parse)
{
    const zip_int64_t got = zip_fread(m_file, m_block.data(), m_block.size());
    if (got < 0) {
        if (zip_error_code_zip(zip_file_get_error(m_file)) == ZIP_ER_CRC) {
            badSum();
        }
        damaged(QStringLiteral("%1: %2").arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
    }
    if (got == 0) {
        m_ended = true;
        checkSum();
        return;
    }
    m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(m_block.data()), static_cast<uInt>(got));
    m_inflated += static_cast<std::uint64_t>(got);
    if (m_inflated > m_limit) {
        throw WorkbookError(Texts::tr("the part %1 unpacks to more than %2 MiB")
                                .arg(m_name)
                                .arg(m_limit / (std::uint64_t{1024} * 1024))
                                .toStdString());
    }
    if (parse) {
        m_xml.addData(QByteArray(m_block.data(), static_cast<qsizetype>(got)));
    }
    if (m_pace) {
        m_pace();
    }
}

void XmlPart::checkSum() const
{
    if (m_hasCrc && (m_crc & 0xffffffffUL) != m_storedCrc) {
        badSum();
    }
}

void XmlPart::badSum() const
{
    damaged(Texts::tr("the part %1 does not agree with its checksum").arg(m_name));
}

void XmlPart::malformed() const
{
    throw WorkbookError(Texts::tr("the part %1 is not well-formed XML: %2 (line %3)")
                            .arg(m_name, m_xml.errorString())
                            .arg(m_xml.lineNumber())
                            .toStdString());
}

QStringView XmlPart::localName(QStringView qualified)
{
    for (qsizetype i = 0; i < qualified.size(); ++i) {
        if (qualified[i] == u':') {
            return qualified.mid(i + 1);
        }
    }
    return qualified;
}

QStringView XmlPart::attribute(const QXmlStreamReader& xml, QLatin1String name)
{
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
        if (localName(attribute.qualifiedName()) == name) {
            return attribute.value();
        }
    }
    return {};
}

void XmlPart::appendUtf8(std::string& out, QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            return;
        }
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(text[i].unicode());
    }
}

} // namespace tarvel::core
