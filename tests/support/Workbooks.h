// The workbooks and CSV files the import tests read, written by tests/data/workbooks/
// make_workbooks.py (openpyxl) into a temporary folder of the test program's own.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tarvel::testsupport {

class Workbooks {
public:
    // Writes the files; with bombs, also the two workbooks whose sheet unpacks past 64 MiB,
    // with large a workbook of 20,000 rows. Fails the test when the script fails.
    explicit Workbooks(bool bombs = false, bool large = false);

    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::string localPath(const char* name) const;
    // The numbers book.xlsx (and book.txt, the same bytes) gives, in reading order.
    std::vector<std::string> expected() const;

private:
    QTemporaryDir m_dir;
};

} // namespace tarvel::testsupport
