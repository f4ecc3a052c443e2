// Documents and files of a form window: showing, saving, printing, choosing
// and sending them.

#include "EKCFormDocuments.h"

#include "EKBFormDesc.h"
#include "EKCDocLogic.h"
#include "EKCDocumentView.h"
#include "EKCFieldControls.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCPrint.h"
#include "EKPTransport.h"
#include "EKXML.h"

#include <QAction>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QTextBrowser>

namespace {

// An installed ChooseOpenFile hook replaces the dialog entirely; without one the platform's open
// dialog runs and its answer is turned into a local path. Callers read an empty result as a
// cancel.
std::string ChooseOpenFile(QWidget *parent)
{
    if (const auto &choose = FileDialogs().ChooseOpenFile)
        return choose(parent);
    return TEKCFieldControls::LocalPath(QFileDialog::getOpenFileName(parent));
}

// Same choice as ChooseOpenFile, for a file to write: the suggested name is offered as the
// dialog's file name, with no directory given to the dialog.
std::string ChooseSaveFile(QWidget *parent, const std::string &suggestedName)
{
    if (const auto &choose = FileDialogs().ChooseSaveFile)
        return choose(parent, suggestedName);
    return TEKCFieldControls::LocalPath(
        QFileDialog::getSaveFileName(parent, QString(), QString::fromStdString(suggestedName)));
}

std::string UnwritableFileText(const std::string &fileName, const std::string &reason)
{
    // An empty name is reported as a missing temporary folder rather than as a file with no name
    // that cannot be written.
    if (fileName.empty())
        return "There is no folder for temporary files.";
    return "The file " + fileName + " cannot be written: " + reason;
}

} // namespace

bool TEKCFormDocuments::ShowDocument(std::int32_t docId)
{
    IEKModuleHost *host = FForm.ModuleHost();
    if (!host) {
        ShowUserError("showing document", "The window belongs to no module window.");
        return false;
    }
    // The window and its module window can be destroyed while the background call waits, so both
    // are held as QPointers and checked after the call; when either is gone the method returns
    // false without touching FForm or telling the user.
    const QPointer<TEKCForm> self(&FForm);
    const QPointer<TEKCForm> module(FForm.GetModuleForm());
    const std::unique_ptr<TEKXML> request = MakeShowDocRequest(FForm.ModuleId(), docId);
    std::unique_ptr<TEKStream> answer;
    const TEKPCallRes result = host->BackgroundCallStream(*request, answer);
    if (!self || !module)
        return false;
    // A document that does not come shows nothing: the transport has
    // logged the failure, and the post-actions after it go on.
    if (result != ekpcrOK || !answer)
        return false;
    // The document number is drawn only once a document has actually arrived.
    const std::int32_t number = NextDocumentNumber();
    const std::string file = DocumentFileName(number);
    std::string reason;
    if (!WriteDocumentFile(file, answer->View(), TEKWriteTarget::ClientFile, reason)) {
        ShowUserError("showing document", UnwritableFileText(file, reason));
        return false;
    }
    // The document window's instance is the file number, which is how LoadDocumentFile finds the
    // same file again through DocumentFileName(FForm.Instance).
    TEKCForm *window = host->OpenForm({FForm.ModuleId(), kDocumentFormId, 0, number});
    if (!window)
        return false;
    // Also here, not only in its data loading: the window shows the file it
    // was opened for whatever its loading did.
    window->LoadDocumentFile();
    return true;
}

bool TEKCFormDocuments::SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                                           const std::string &fileName)
{
    IEKModuleHost *host = FForm.ModuleHost();
    if (!host) {
        ShowUserError("saving document", "The window belongs to no module window.");
        return false;
    }
    const QPointer<TEKCForm> self(&FForm);
    const QPointer<TEKCForm> module(FForm.GetModuleForm());
    // The user chooses the target before any request is sent, so a cancel (empty path) returns
    // true with nothing fetched.
    const std::string target = ChooseSaveFile(&FForm, SuggestedFileName(fileName));
    if (!self || !module)
        return false;
    if (target.empty())
        return true;
    const std::unique_ptr<TEKXML> request = MakeSaveDocRequest(FForm.ModuleId(), docType, docId);
    std::unique_ptr<TEKStream> answer;
    const TEKPCallRes result = host->BackgroundCallStream(*request, answer);
    // Checked again because the second wait, for the server's answer, can also outlive the window.
    if (!self || !module)
        return false;
    // As for a document shown: nothing is shown and nothing written.
    if (result != ekpcrOK || !answer)
        return false;
    std::string reason;
    if (!WriteDocumentFile(target, answer->View(), TEKWriteTarget::UserChoice, reason)) {
        ShowUserError("saving document", UnwritableFileText(target, reason));
        return false;
    }
    return true;
}

void TEKCFormDocuments::LoadDocumentFile()
{
    auto *view = qobject_cast<TEKCDocumentView *>(FForm.Browser);
    const std::string file = DocumentFileName(FForm.Instance);
    // Both a document view and a file name are required; printing is wired before the file is
    // shown.
    if (!view || file.empty())
        return;
    SetupDocumentPrinting();
    view->ShowFile(TEKCFieldControls::DisplayPath(file));
}

void TEKCFormDocuments::SetupDocumentPrinting()
{
    auto *browser = qobject_cast<QTextBrowser *>(FForm.Browser);
    // FDocumentPrinting makes the setup run once per window: LoadDocumentFile can run more than
    // once, and a second pass would connect a second menu handler and add a second Print action.
    if (!browser || FDocumentPrinting)
        return;
    FDocumentPrinting = true;
    browser->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(browser, &QWidget::customContextMenuRequested, &FForm,
                     [this](const QPoint &pos) {
                         // The browser is read again at each request instead of being captured, so
                         // a window whose Browser is no longer a QTextBrowser shows no menu.
                         auto *shown = qobject_cast<QTextBrowser *>(FForm.Browser);
                         if (!shown)
                             return;
                         // The menu is the window's child: a window gone while
                         // the menu is open took the menu with it.
                         const QPointer<QMenu> menu = MakeDocumentMenu(pos).release();
                         menu->exec(shown->viewport()->mapToGlobal(pos));
                         // Deleting a null pointer does nothing, so a menu already destroyed with
                         // its window is not deleted twice.
                         delete menu.data();
                     });
    // The action belongs to the window and uses WidgetWithChildrenShortcut, so the print key works
    // only while focus is inside this window, and it prints without a preview.
    auto *print = new QAction(&FForm);
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(print, &QAction::triggered, &FForm, [this] { PrintShownDocument(false); });
    FForm.addAction(print);
}

std::unique_ptr<QMenu> TEKCFormDocuments::MakeDocumentMenu(const QPoint &pos)
{
    auto *browser = qobject_cast<QTextBrowser *>(FForm.Browser);
    // The standard context menu comes back without a parent; reparenting it to the window while
    // keeping its own window flags keeps it a popup and ties its lifetime to the window.
    std::unique_ptr<QMenu> menu(browser ? browser->createStandardContextMenu(pos) : new QMenu);
    menu->setParent(&FForm, menu->windowFlags());
    menu->addSeparator();
    QAction *print = menu->addAction(QString::fromStdString(FormText(16)), &FForm,
                                     [this] { PrintShownDocument(false); });
    // The shortcut on the menu item is only shown as a hint; the key itself is handled by the
    // window's action from SetupDocumentPrinting.
    print->setShortcut(QKeySequence::Print);
    menu->addAction(QString::fromStdString(FormText(33)), &FForm,
                    [this] { PrintShownDocument(true); });
    return menu;
}

void TEKCFormDocuments::PrintShownDocument(bool preview)
{
    auto *browser = qobject_cast<QTextBrowser *>(FForm.Browser);
    if (!browser)
        return;
    if (preview)
        PreviewDocument(&FForm, *browser->document());
    else
        PrintDocument(&FForm, *browser->document());
}

bool TEKCFormDocuments::SendFileFields()
{
    const TEKFormDataGroup *group = FForm.FormDesc ? FForm.FormDesc->DataGroup() : nullptr;
    // Only a free form with a data group has file fields to send; any other window counts as
    // success, so the caller goes on.
    if (!group || FForm.FormDesc->FormType != ekftFreeForm)
        return true;
    const TEKCFieldControls controls(FForm);
    // The global qualifier calls the logic unit's free function rather than this member. Each
    // field's path is read from its control and each file goes through UploadFile.
    const TEKFileFieldsResult result = ::SendFileFields(
        *group, [&controls](const TEKFormDataGrItem &field) { return controls.FilePath(field); },
        [](const std::string &fileName) { return UploadFile(fileName); });
    if (result.OK)
        return true;
    // A failed server call is reported by the call-error path; any other failure shows the
    // result's own title and text.
    if (result.CallError)
        ReportCallError(result.Title);
    else
        ShowUserError(result.Title, result.Text);
    return false;
}

void TEKCFormDocuments::ChooseFieldFile(int position)
{
    const QPointer<TEKCForm> self(&FForm);
    const std::string path = ChooseOpenFile(&FForm);
    // The window may be gone once the modal dialog returns; a cancel leaves the field as it was.
    if (!self || path.empty())
        return;
    TEKCFieldControls(FForm).PutChosenFile(position, path,
                                           FForm.FormDesc ? FForm.FormDesc->DataGroup() : nullptr);
}
