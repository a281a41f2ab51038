// Dialogs for tests: every box is recorded instead of shown, the save and open dialogs answer
// what the test prepared, and the shell's "open" is recorded.
#pragma once

#include "platform/widgets/Dialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvel::testsupport {

struct RecordedBox {
    enum class Kind { MessageBox, Message, Exception, Question } kind;
    std::string text; // GBK
    std::string caption;
    platform::MessageIcon icon = platform::MessageIcon::None;
    bool hadOwner = false;
};

class RecordingDialogs : public platform::Dialogs {
public:
    void messageBox(QWidget* owner, const std::string& text, const std::string& caption,
                    platform::MessageIcon icon) override;
    void showMessage(const std::string& text) override;
    void showException(const std::string& text) override;
    bool askYesNo(QWidget* owner, const std::string& text) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& proposedName) override;
    QStringList openFileNames(QWidget* parent, const QStringList& nameFilters) override;
    void shellOpen(const QString& path) override;

    std::vector<RecordedBox> boxes;
    std::vector<QString> proposedNames;
    std::vector<QString> opened;
    // What the next save dialogs answer, first to last; a null text or none left cancels.
    std::vector<QString> saveAnswers;
    // What the next open dialogs answer, first to last; an empty list or none left cancels.
    std::vector<QStringList> openAnswers;
    int openDialogs = 0;
    // The name filters each open dialog offered.
    std::vector<QStringList> openFilters;
    // What the next questions answer (true for 是), first to last; none left answers 否.
    std::vector<bool> questionAnswers;
};

// The recording dialogs that the shared test main installs; cleared before each test.
RecordingDialogs& dialogs();

} // namespace tarvel::testsupport
