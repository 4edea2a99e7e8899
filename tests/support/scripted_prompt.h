/*
 * A prompt double for tests. Shown messages, yes/no question texts and text-entry labels all go
 * into `messages` in call order. Each question is answered from the front of its queue; an empty
 * queue answers Yes, or returns the initial text unchanged.
 */
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace testsupport {

using platform::MsgKind;

// Records every message and answers from queues (Yes / the initial text by default).
class ScriptedPrompt : public platform::Prompt {
  public:
    std::vector<std::string> messages;
    std::vector<std::string> captions; // of the captioned questions
    std::deque<bool> yesNoAnswers;
    // A queued nullopt is returned as it is, which lets a test answer a text question with no
    // text.
    std::deque<std::optional<std::string>> textAnswers;

    void Show(MsgKind, const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        messages.push_back(text);
        if (yesNoAnswers.empty()) return true;
        bool a = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return a;
    }
    bool AskYesNoCaptioned(const std::string& caption, const std::string& text) override {
        captions.push_back(caption);
        // The captioned question is also logged in `messages` through AskYesNo, and it uses the
        // same answer queue.
        return AskYesNo(text);
    }
    std::optional<std::string> AskText(const std::string&, const std::string& label,
                                       const std::string& initial) override {
        // Only the label is recorded, not the first argument.
        messages.push_back(label);
        if (textAnswers.empty()) return initial;
        auto a = textAnswers.front();
        textAnswers.pop_front();
        return a;
    }
};

} // namespace testsupport
