#pragma once

// The settable hooks of the form layer, in one place: what the shell installs
// for the form windows (texts, the profile store, the program's own commands,
// the end of the program) and the dialogs and builders that tests replace.
// Every hook is process-wide; an empty one means the built-in behaviour.
// ResetFormHooks puts all of them back, for a new run or a test.
//
// No widget header is needed here: the dialogs take the toolkit's types by
// pointer or reference only.

#include "EKCGridExport.h"

#include <cstdint>
#include <functional>
#include <string>

class QPrintPreviewDialog;
class QPrinter;
class QWidget;
class TEKBProfileManager;
class TEKCDBGrid;
class TEKCForm;

// --- Texts and the profile -------------------------------------------------------

// Localized texts by number, as the shell provides them. Until one is
// installed: empty for 0, "!" and the id otherwise.
using TEKFormTextSource = std::function<std::string(std::int32_t id)>;
void SetFormTextSource(TEKFormTextSource source);
std::string FormText(std::int32_t id);

// The name of the user logged in, for what the windows print; empty until a
// source is installed.
void SetFormUserSource(std::function<std::string()> source);
std::string FormUserName();
// The client's language (the settings' three-letter code), for what follows
// its conventions, such as the separators of exported lists; "ENG" until one
// is set.
void SetFormLanguage(std::string language);
const std::string &FormLanguage();

// The user profile store the windows keep their bounds in; none by default
// (then nothing is read or written). Not owned.
void SetFormProfileStore(TEKBProfileManager *store);
TEKBProfileManager *FormProfileStore();

// --- The end of the program ------------------------------------------------------

// Ending the program at once after a failed "formclose": the handler ends the
// run without closing further windows; ProgramHaltRequested tells the run's
// end to skip writing the profile back and logging out.
void SetProgramHaltHandler(std::function<void()> handler);
void RequestProgramHalt();
bool ProgramHaltRequested();
// Back to no request, for a new run or a test.
void ResetProgramHalt();

// --- The program's own commands --------------------------------------------------

// The commands of the program itself that a form window runs (the about
// window, the information boxes, the help). The main window installs them; a
// command without a function does nothing.
struct TEKProgramCommands
{
    std::function<void()> ShowAbout;
    std::function<void()> ShowConnectionInfo;
    std::function<void()> ShowUserInfo;
    // The contents of the help file.
    std::function<void()> ShowHelpContents;
    // The help for a keyword (an empty one for the command of the menus).
    std::function<void(const std::string &keyword)> ShowHelpKeyword;
    // Logs in again for the same user and module, in place of the lost
    // session.
    std::function<void()> LogInAgain;
};
// An empty set removes them.
void SetProgramCommands(TEKProgramCommands commands);
const TEKProgramCommands &ProgramCommands();

// --- Dialogs ---------------------------------------------------------------------

// How a form window asks the user for a file: each returns the chosen full
// path, or an empty one when the user cancelled. A missing function opens the
// platform's dialog (no filter, no title).
struct TEKFileDialogs
{
    // An existing file, to send.
    std::function<std::string(QWidget *parent)> ChooseOpenFile;
    // A file to write, the suggested name offered (never with a folder).
    std::function<std::string(QWidget *parent, const std::string &suggestedName)> ChooseSaveFile;
};
// An empty set restores the platform's dialogs.
void SetFileDialogs(TEKFileDialogs dialogs);
const TEKFileDialogs &FileDialogs();

// The export's answer to rows still waiting on the server.
enum class TEKFetchChoice : std::uint8_t
{
    LoadedRows, // the rows loaded so far
    FetchRest,  // all of them, fetched first
    Cancel,
};

// How a grid asks the user about an export. A missing function opens the
// platform's dialog.
struct TEKGridDialogs
{
    // The file to export to, the suggested name offered, and its format
    // with the CSV convention (in: the one offered first, the language's;
    // out: the one chosen); an empty path when the user cancelled.
    std::function<std::string(QWidget *parent, const std::string &suggestedName,
                              TEKExportChoice &choice)>
        ChooseExportFile;
    // Asked only when more rows may wait on the server.
    std::function<TEKFetchChoice(QWidget *parent, int loadedRows)> AskFetchRest;
};
// An empty set restores the platform's dialogs.
void SetGridDialogs(TEKGridDialogs dialogs);
const TEKGridDialogs &GridDialogs();

// How the windows ask for a printer and show a print preview. A missing
// function opens the platform's dialog.
struct TEKPrintDialogs
{
    // Sets up the printer; false when the user cancelled.
    std::function<bool(QWidget *parent, QPrinter &printer)> ChoosePrinter;
    // Shows the preview dialog, already set up to paint the document, and
    // returns when the user is done with it.
    std::function<void(QPrintPreviewDialog &dialog)> ShowPreview;
};
// An empty set restores the platform's dialogs.
void SetPrintDialogs(TEKPrintDialogs dialogs);
const TEKPrintDialogs &PrintDialogs();

// --- Builders --------------------------------------------------------------------

// Adds the grid columns saved for the data group, in their saved order and
// width. Without one installed, the window's LoadGridColumns reads them from
// the user profile; none removes an installed one.
using TEKGridColumnsLoader = std::function<void(TEKCForm &form, TEKCDBGrid &grid, int groupId)>;
void SetGridColumnsLoader(TEKGridColumnsLoader loader);
const TEKGridColumnsLoader &GridColumnsLoader();

// Fills the quick filter panel of a browse form in place of
// BuildQuickFilterPanel; none restores that.
using TEKQuickFilterBuilder =
    std::function<void(std::int32_t moduleId, TEKCForm &form, QWidget &panel)>;
void SetQuickFilterBuilder(TEKQuickFilterBuilder builder);
const TEKQuickFilterBuilder &QuickFilterBuilder();

// Every hook above back to none, and no halt requested.
void ResetFormHooks();
