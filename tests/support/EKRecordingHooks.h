#pragma once

// The user-interface hooks that tests install in place of the real windows:
// they record what the core asks of the user and answer every question alike.

#include "EKCLog.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TEKRecordingHooks : public TEKGuiHooks
{
public:
    void ShowInfo(const std::string &text) override;
    void ShowError(const std::string &text) override;
    // Records the question and answers Answer.
    bool Confirm(const std::string &text, bool defaultYes) override;
    void BeginBusy() override;
    void EndBusy() override;
    void AppendCommLog(const std::string &text) override;

    // Every call in order: "info: text", "error: text", "confirm: text", "busy on",
    // "busy off", "comm: text"; and the thread of each. Safe while other threads call.
    std::vector<std::string> Events() const;
    std::vector<std::thread::id> Threads() const;
    // Forgets everything recorded (not Answer).
    void Clear();

    // What Confirm answers; set it before the hooks are in use.
    bool Answer = false;
    // Parts of Events, for reading once no other thread calls the hooks: the boxes
    // ("info: text", "error: text"), the questions with whether each had Yes as its
    // default, and the lines for the communications window.
    std::vector<std::string> Boxes;
    std::vector<std::string> Questions;
    std::vector<bool> QuestionDefaults;
    std::vector<std::string> CommLog;

private:
    // Called with FMutex held.
    void Record(const std::string &event);

    mutable std::mutex FMutex;
    std::vector<std::string> FEvents;
    std::vector<std::thread::id> FThreads;
};
