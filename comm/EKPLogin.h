#pragma once

// The requests and answers of the login sequence, without a window or a call:
// "clientinit" (the version check) and "login" (user and password) are built
// and read here; the login window sends them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TEKXML;

// "0:" and the windows-1250 bytes of text as upper-case hex pairs: how the
// user name and the password travel.
std::string EncodeLoginValue(const std::string &text);

// "clientinit" with the client's version.
std::unique_ptr<TEKXML> MakeClientInitRequest(const std::string &version);
// The server's version when it differs from the client's ("versdiff"); none
// when they agree.
std::optional<std::string> ReadClientInitAnswer(const TEKXML &answer);

// "login" with the encoded user and password; none, with the reason in error,
// when either holds a character that windows-1250 cannot hold: it would travel
// as "?", so that different passwords would reach the server as the same one.
std::unique_ptr<TEKXML> MakeLoginRequest(const std::string &user, const std::string &password,
                                         std::string &error);
// The session number of a "re_login" answer; false, with 0 and the error text
// (the server's own, or "invalid response structure", "unknown result"),
// otherwise.
bool ReadLoginAnswer(const TEKXML &answer, int32_t &sessionSeq, std::string &error);
