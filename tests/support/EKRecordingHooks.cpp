// The recording user-interface hooks of the tests.

#include "EKRecordingHooks.h"

void TEKRecordingHooks::ShowInfo(const std::string &text)
{
    // The lock covers both the public list and the event log, so their orders agree across
    // threads; Record takes no lock of its own.
    std::lock_guard lock(FMutex);
    Boxes.push_back("info: " + text);
    Record("info: " + text);
}

void TEKRecordingHooks::ShowError(const std::string &text)
{
    std::lock_guard lock(FMutex);
    Boxes.push_back("error: " + text);
    Record("error: " + text);
}

bool TEKRecordingHooks::Confirm(const std::string &text, bool defaultYes)
{
    // defaultYes does not affect the result; it is stored at the same index in QuestionDefaults as
    // the text in Questions.
    std::lock_guard lock(FMutex);
    Questions.push_back(text);
    QuestionDefaults.push_back(defaultYes);
    Record("confirm: " + text);
    return Answer;
}

void TEKRecordingHooks::BeginBusy()
{
    std::lock_guard lock(FMutex);
    Record("busy on");
}

void TEKRecordingHooks::EndBusy()
{
    std::lock_guard lock(FMutex);
    Record("busy off");
}

void TEKRecordingHooks::AppendCommLog(const std::string &text)
{
    std::lock_guard lock(FMutex);
    CommLog.push_back(text);
    Record("comm: " + text);
}

std::vector<std::string> TEKRecordingHooks::Events() const
{
    // A copy taken under the lock, which the caller can iterate while other threads go on
    // recording.
    std::lock_guard lock(FMutex);
    return FEvents;
}

std::vector<std::thread::id> TEKRecordingHooks::Threads() const
{
    std::lock_guard lock(FMutex);
    return FThreads;
}

void TEKRecordingHooks::Clear()
{
    // Answer is kept, so a test can clear the records between steps without setting the answer
    // again.
    std::lock_guard lock(FMutex);
    Boxes.clear();
    Questions.clear();
    QuestionDefaults.clear();
    CommLog.clear();
    FEvents.clear();
    FThreads.clear();
}

// Called with FMutex held.
void TEKRecordingHooks::Record(const std::string &event)
{
    // The two vectors grow together, so Threads()[i] is the thread that made Events()[i].
    FEvents.push_back(event);
    FThreads.push_back(std::this_thread::get_id());
}
