#pragma once

// What the client says while it waits for the server: the status line after a
// call has run for a while, and the question that Escape asks then. A call is
// named by the root of its request.

#include <string>

// How long a call runs before the status line says what it waits for and
// Escape may stop the wait.
constexpr int kCallWaitNoticeMs = 2000;

// The call in plain words: "loading data" for "getdata", and so on; an
// unknown or empty name gives "an answer".
std::string CallWaitSubject(const std::string &callName);
// The status line while the call waits.
std::string CallWaitStatus(const std::string &callName);
// The question that stops the wait; for an action it says that the server
// may still carry it out.
std::string StopWaitingQuestion(const std::string &callName);
