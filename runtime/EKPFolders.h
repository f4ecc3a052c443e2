#pragma once

#include <string>
#include <vector>

// Where the client keeps its files. The one place that knows the rule:
//
// Portable layout, when the executable's folder is writable: everything lies
// beside the executable (WEK.ini, logs/, temp/ with the run counter, the
// locale libraries, the help file), and logs/ and temp/ are used only when
// they exist.
//
// Installed layout, when it is not: WEK.ini is $XDG_CONFIG_HOME/wek/WEK.ini,
// else /etc/wek/WEK.ini; logs/ and journal/ lie under $XDG_STATE_HOME/wek/, temp/ (and the
// run counter in it) under $XDG_CACHE_HOME/wek/, both created on first use;
// the locale libraries come from <prefix>/lib/wek/ and the help file from
// <prefix>/share/wek/, where <prefix> is the folder above the executable's.
// An XDG variable that is unset or not an absolute path stands for its
// default under $HOME (.config, .local/state, .cache).
//
// The environment variable WEK_INSTALLED_LAYOUT=1 forces the installed layout.
// It exists for tests that run as root, where every folder counts as writable
// unless the file system refuses (an immutable folder); nothing else sets it.

// True in the installed layout.
bool InstalledLayout();

// The settings files in the order they are looked for.
std::vector<std::string> SettingsFileCandidates();
// The settings file to read: the first candidate that exists, else the first.
std::string SettingsFile();
// Empty when a settings file exists; otherwise a text for the user that names
// where the client looked and where to put one.
std::string MissingSettingsText();

// The log folder, without a trailing "/". Empty in the installed layout when
// it can neither be found nor created.
std::string LogFolder();
// The temp folder, without a trailing "/". Empty as LogFolder.
std::string ClientTempFolder();
// The run counter: ClientTempFolder() + "/clglob.bin"; empty with the folder.
std::string RunCounterFile();
// The journal of unsent edits, without a trailing "/": journal/ beside the
// executable, or $XDG_STATE_HOME/wek/journal when installed. Unlike logs/ it
// is created when missing (for the user alone): typed values must not be lost
// because nobody made a folder. Empty when HOME is unknown in the installed
// layout.
std::string JournalFolder();
// The folder under which ClientPath places relative names, with a trailing
// "/": the executable's folder, or $XDG_STATE_HOME/wek/ when installed.
std::string ClientDataFolder();

// The folder of the locale libraries, with a trailing "/".
std::string LocaleFolder();
// The user guide of a language: "wek" + language + ".html" in its folder.
std::string HelpFile(const std::string &language);
