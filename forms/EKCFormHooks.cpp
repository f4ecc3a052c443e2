// The settable hooks of the form layer and their reset.

#include "EKCFormHooks.h"

namespace {

// Every hook lives in one struct, so ResetFormHooks restores all defaults, including Language
// "ENG" and no halt requested, with a single assignment.
struct TFormHooks
{
    TEKFormTextSource TextSource;
    std::function<std::string()> UserSource;
    std::string Language = "ENG";
    TEKBProfileManager *ProfileStore = nullptr;
    std::function<void()> HaltHandler;
    bool HaltRequested = false;
    TEKProgramCommands Commands;
    TEKFileDialogs FileDialogs;
    TEKGridDialogs GridDialogs;
    TEKPrintDialogs PrintDialogs;
    TEKGridColumnsLoader GridColumnsLoader;
    TEKQuickFilterBuilder QuickFilterBuilder;
};

TFormHooks &Hooks()
{
    // A function-local static is built on first use, so hooks can be set from any translation
    // unit's startup code without depending on initialization order.
    static TFormHooks hooks;
    return hooks;
}

} // namespace

void SetFormTextSource(TEKFormTextSource source)
{
    Hooks().TextSource = std::move(source);
}

std::string FormText(std::int32_t id)
{
    if (Hooks().TextSource)
        return Hooks().TextSource(id);
    // With no source installed, id 7 gives "!7" and id 0 gives an empty text.
    return id == 0 ? std::string() : "!" + std::to_string(id);
}

void SetFormUserSource(std::function<std::string()> source)
{
    Hooks().UserSource = std::move(source);
}

std::string FormUserName()
{
    return Hooks().UserSource ? Hooks().UserSource() : std::string();
}

void SetFormLanguage(std::string language)
{
    Hooks().Language = std::move(language);
}

const std::string &FormLanguage()
{
    return Hooks().Language;
}

void SetFormProfileStore(TEKBProfileManager *store)
{
    Hooks().ProfileStore = store;
}

TEKBProfileManager *FormProfileStore()
{
    return Hooks().ProfileStore;
}

void SetProgramHaltHandler(std::function<void()> handler)
{
    Hooks().HaltHandler = std::move(handler);
}

void RequestProgramHalt()
{
    // The flag is set before the handler runs, so the handler and anything it calls already see
    // the halt as requested.
    Hooks().HaltRequested = true;
    if (Hooks().HaltHandler)
        Hooks().HaltHandler();
}

bool ProgramHaltRequested()
{
    return Hooks().HaltRequested;
}

void ResetProgramHalt()
{
    Hooks().HaltRequested = false;
}

void SetProgramCommands(TEKProgramCommands commands)
{
    Hooks().Commands = std::move(commands);
}

const TEKProgramCommands &ProgramCommands()
{
    return Hooks().Commands;
}

void SetFileDialogs(TEKFileDialogs dialogs)
{
    Hooks().FileDialogs = std::move(dialogs);
}

const TEKFileDialogs &FileDialogs()
{
    return Hooks().FileDialogs;
}

void SetGridDialogs(TEKGridDialogs dialogs)
{
    Hooks().GridDialogs = std::move(dialogs);
}

const TEKGridDialogs &GridDialogs()
{
    return Hooks().GridDialogs;
}

void SetPrintDialogs(TEKPrintDialogs dialogs)
{
    Hooks().PrintDialogs = std::move(dialogs);
}

const TEKPrintDialogs &PrintDialogs()
{
    return Hooks().PrintDialogs;
}

void SetGridColumnsLoader(TEKGridColumnsLoader loader)
{
    Hooks().GridColumnsLoader = std::move(loader);
}

const TEKGridColumnsLoader &GridColumnsLoader()
{
    return Hooks().GridColumnsLoader;
}

void SetQuickFilterBuilder(TEKQuickFilterBuilder builder)
{
    Hooks().QuickFilterBuilder = std::move(builder);
}

const TEKQuickFilterBuilder &QuickFilterBuilder()
{
    return Hooks().QuickFilterBuilder;
}

void ResetFormHooks()
{
    // Assigning a default-built struct clears every installed function and pointer at once.
    Hooks() = TFormHooks();
}
