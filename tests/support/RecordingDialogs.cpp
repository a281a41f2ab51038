// Recording stand-ins for the dialogs.
#include "RecordingDialogs.h"

namespace tarvel::testsupport {

void RecordingDialogs::messageBox(QWidget* owner, const std::string& text, const std::string& caption,
                                  platform::MessageIcon icon)
{
    // hadOwner records only whether an owner widget was passed, not which one.
    boxes.push_back({RecordedBox::Kind::MessageBox, text, caption, icon, owner != nullptr});
}

void RecordingDialogs::showMessage(const std::string& text)
{
    boxes.push_back({RecordedBox::Kind::Message, text, {}, platform::MessageIcon::None, false});
}

void RecordingDialogs::showException(const std::string& text)
{
    boxes.push_back({RecordedBox::Kind::Exception, text, {}, platform::MessageIcon::Error, false});
}

bool RecordingDialogs::askYesNo(QWidget* owner, const std::string& text)
{
    // The question is recorded before it is answered. Answers are taken from the front of
    // questionAnswers, and an empty queue answers false.
    boxes.push_back({RecordedBox::Kind::Question, text, {}, platform::MessageIcon::None, owner != nullptr});
    if (questionAnswers.empty()) {
        return false;
    }
    const bool answer = questionAnswers.front();
    questionAnswers.erase(questionAnswers.begin());
    return answer;
}

std::optional<QString> RecordingDialogs::saveFileName(QWidget*, const QString& proposedName)
{
    // Every call records its proposed name, cancelled ones included.
    proposedNames.push_back(proposedName);
    if (saveAnswers.empty()) {
        return std::nullopt;
    }
    const QString answer = saveAnswers.front();
    saveAnswers.erase(saveAnswers.begin());
    // A prepared null text uses up its slot and cancels, so a test can cancel one dialog and
    // answer the next.
    if (answer.isNull()) {
        return std::nullopt;
    }
    return answer;
}

QStringList RecordingDialogs::openFileNames(QWidget*, const QStringList& nameFilters)
{
    // The count and the filters grow on every call, even when no answer is left and an empty list
    // is returned.
    ++openDialogs;
    openFilters.push_back(nameFilters);
    if (openAnswers.empty()) {
        return {};
    }
    const QStringList answer = openAnswers.front();
    openAnswers.erase(openAnswers.begin());
    return answer;
}

void RecordingDialogs::shellOpen(const QString& path)
{
    // The path is only recorded; nothing is opened.
    opened.push_back(path);
}

} // namespace tarvel::testsupport
