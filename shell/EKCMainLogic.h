#pragma once

// What the main window and the about window decide without a widget.

#include <cstdint>
#include <string>
#include <vector>

class TEKFormActions;
class TEKActionListItem;
class TEKXML;

// What the main window and the about window decide without a widget: their
// texts, the icon lines that apply, the keep-alive interval, the server's
// information.

// " (session: " seq ")" appended to the caption.
std::string CaptionWithSession(const std::string &caption, std::int32_t sessionSeq);
// "WEK - " and the module's title.
std::string ModuleCaption(const std::string &title);

// The steps of the icon loop for one module: the files of the lines naming
// its form id, in file order (the later one wins), and, when a line cannot be
// read, the failure that ends the loop after those files.
struct TEKIconSteps
{
    std::vector<std::string> Files;
    std::string Failure; // empty when every line was read
};
TEKIconSteps IconSteps(const std::vector<std::string> &iconLines, std::int32_t formId);

// The keep-alive interval in milliseconds for the interval in seconds; 0
// (never) for 0 or less. A value beyond what a timer holds is capped there
// rather than wrapping to a short or negative interval.
int KeepAliveMilliseconds(std::int32_t seconds);

// The action of the active child that the "Ctrl+Enter" button runs; none
// without actions or without such a shortcut.
const TEKActionListItem *CtrlEnterAction(const TEKFormActions *actions);

// host ":" port "/" path, a carriage return, "refresh interval: " interval.
std::string ConnectionInfoText(const std::string &host, std::int32_t port, const std::string &path,
                               std::int32_t keepAliveSeconds);
// "user: " name, a carriage return, "session: " seq.
std::string UserInfoText(const std::string &userName, std::int32_t sessionSeq);

// What "serverinfo" tells; empty texts for what the answer lacks.
struct TEKServerInfo
{
    std::string Version;
    std::string DBIdent;
    std::string DBVersion;
    std::string DBModif;

    // identifier, " ", database version, " ", modification.
    std::string DBInfoText() const;
};
// Reads the children of an answer's root, whatever the root's name; nothing
// from an answer without children or from none.
TEKServerInfo ReadServerInfo(const TEKXML *answer);
// The "serverinfo" exchange; what a failed call leaves is empty.
TEKServerInfo FetchServerInfo();

// The "noop" exchange; its result and answer are of no interest.
void SendNoop();
