// The post page: a local page of 13 lines whose form submits the subject and the table to
// the forum as soon as it loads. Texts are GBK bytes; lines end with CR LF.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tarvel::forum {

// The 13 lines of the page, without their line ends. The subject is a quoted attribute's
// value, & < > ' " written as character references; the table is the TEXTAREA's content,
// & < > written so. The browser decodes the references, so the forum receives the subject
// as typed and the table followed by one CR LF.
std::vector<std::string> postPageLines(const std::string& subject, const std::string& postHtml,
                                       const std::string& postUrl);
// The lines as the file holds them: each followed by CR LF.
std::string postPageBytes(const std::vector<std::string>& lines);

// The page file's path inside the user's temporary folder.
QString postPagePath();
// Writes the page to path, replacing what is there: an old file is removed first (failures
// ignored) and the new one is created without following a symbolic link. Throws Error when
// the file cannot be written.
void savePostPage(const QString& path, const std::string& bytes);

} // namespace tarvel::forum
