#pragma once
// Answers message boxes and file prompts from a queue and records what was
// asked, for tests of code that asks the user. Header-only: the message-box
// part needs only platform/core; a test that uses the file-prompt part links
// the framework (kivui). Each object installs its handler for its lifetime and puts the
// previous one back. A question asked with nothing queued fails the test and
// is answered with Cancel (No for a Yes/No box; no file), unless an answer
// for every question was set with AnswerAlways.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialogs.h"

namespace kivtest {

class ScriptedMessageBoxes {
public:
    struct Asked {
        std::string text;
        std::string caption;
        plat::UINT type = 0;
    };

    ScriptedMessageBoxes() {
        previous_ = plat::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, plat::UINT type) {
                return Ask(text, caption, type);
            });
    }
    ~ScriptedMessageBoxes() { plat::SetMessageBoxHandler(std::move(previous_)); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // Queues the answer to the next box (plat::IDOK, IDCANCEL, IDYES, IDNO).
    ScriptedMessageBoxes& Answer(int answer) {
        answers_.push_back(answer);
        return *this;
    }
    void AnswerAlways(int answer) { always_ = answer; }

    const std::vector<Asked>& AskedBoxes() const { return asked_; }
    // The texts in the order asked.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Asked& box : asked_) texts.push_back(box.text);
        return texts;
    }
    size_t Unanswered() const { return answers_.size(); }

private:
    int Ask(const std::string& text, const std::string& caption, plat::UINT type) {
        asked_.push_back({text, caption, type});
        if (!answers_.empty()) {
            int answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        if (always_) return *always_;
        ADD_FAILURE() << "message box with no answer queued: " << text;
        return (type & 0x0F) == plat::MB_YESNO ? plat::IDNO : plat::IDCANCEL;
    }

    plat::MessageBoxHandler previous_;
    std::deque<int> answers_;
    std::optional<int> always_;
    std::vector<Asked> asked_;
};

}  // namespace kivtest

namespace kivtest {

class ScriptedFilePrompts {
public:
    struct Asked {
        std::string path;  // the name proposed
        bool open = false;
        std::string title;
        std::string filter;
        std::string defaultExtension;
    };

    ScriptedFilePrompts() {
        previous_ = plat::SetFilePromptHandler(
            [this](std::string& path, bool open, const std::string& title,
                   const std::string& filter, const std::string& extension) {
                return Ask(path, open, title, filter, extension);
            });
    }
    ~ScriptedFilePrompts() { plat::SetFilePromptHandler(std::move(previous_)); }
    ScriptedFilePrompts(const ScriptedFilePrompts&) = delete;
    ScriptedFilePrompts& operator=(const ScriptedFilePrompts&) = delete;

    // Queues the name the user picks next.
    ScriptedFilePrompts& Choose(const std::string& path) {
        answers_.push_back(path);
        return *this;
    }
    // Queues a cancelled prompt.
    ScriptedFilePrompts& Cancel() {
        answers_.push_back(std::nullopt);
        return *this;
    }

    const std::vector<Asked>& AskedPrompts() const { return asked_; }
    size_t Unanswered() const { return answers_.size(); }

private:
    bool Ask(std::string& path, bool open, const std::string& title, const std::string& filter,
             const std::string& extension) {
        asked_.push_back({path, open, title, filter, extension});
        if (answers_.empty()) {
            ADD_FAILURE() << "file prompt with no answer queued: " << title;
            return false;
        }
        std::optional<std::string> answer = answers_.front();
        answers_.pop_front();
        if (!answer) return false;
        path = *answer;
        return true;
    }

    plat::FilePromptHandler previous_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<Asked> asked_;
};

}  // namespace kivtest

namespace kivtest {

// Answers plat::PromptChoice (File New's kind of document) from a queue:
// the index picked, or -1 for Cancel.
class ScriptedChoices {
public:
    struct Asked {
        std::string title;
        std::string label;
        std::vector<std::string> items;
    };

    ScriptedChoices() {
        previous_ = plat::SetChoiceHandler(
            [this](const std::string& title, const std::string& label,
                   const std::vector<std::string>& items) { return Ask(title, label, items); });
    }
    ~ScriptedChoices() { plat::SetChoiceHandler(std::move(previous_)); }
    ScriptedChoices(const ScriptedChoices&) = delete;
    ScriptedChoices& operator=(const ScriptedChoices&) = delete;

    // Queues the index picked next; -1 cancels.
    ScriptedChoices& Choose(int index) {
        answers_.push_back(index);
        return *this;
    }

    const std::vector<Asked>& AskedChoices() const { return asked_; }
    size_t Unanswered() const { return answers_.size(); }

private:
    int Ask(const std::string& title, const std::string& label,
            const std::vector<std::string>& items) {
        asked_.push_back({title, label, items});
        if (answers_.empty()) {
            ADD_FAILURE() << "choice with no answer queued: " << title;
            return -1;
        }
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    plat::ChoiceHandler previous_;
    std::deque<int> answers_;
    std::vector<Asked> asked_;
};

}  // namespace kivtest
