#pragma once
// What the workspace reader asks when a document's file is not where the
// workspace says: the file-not-found question ("&Find...", "&Find All...",
// "Skip") and the search for the file in an open-file dialog. The reader
// holds it through this interface so that tests answer with a fake.
// User-interface thread only.
#include <memory>
#include <string>

class CMissingDocumentPrompt {
public:
    // The question's answers: Find (OK), Find All (6), Skip (Cancel).
    static constexpr int kFind = 1;
    static constexpr int kFindAll = 6;
    static constexpr int kSkip = 2;

    virtual ~CMissingDocumentPrompt() = default;
    // "File %s was not found. You may attempt to find it yourself."
    virtual int AskMissingFile(const std::string& text) = 0;
    // An open-file dialog in `folder` proposing `name`; true with `chosen`.
    virtual bool SearchFile(const std::string& name, const std::string& folder,
                            std::string& chosen) = 0;
};

// The program's own: a message box and the file dialog of the framework.
std::unique_ptr<CMissingDocumentPrompt> MakeMissingDocumentPrompt();
