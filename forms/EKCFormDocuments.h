#pragma once

// The documents and files of a form window: a document fetched from the
// server and shown in a document window or saved where the user chooses, the
// document window's own file with its printing, and the files that file
// fields send. Requests, file names and writing are decided in EKCDocLogic.

#include <cstdint>
#include <memory>
#include <string>

class QMenu;
class QPoint;
class QWidget;
class TEKCForm;

class TEKCFormDocuments
{
public:
    explicit TEKCFormDocuments(TEKCForm &form) : FForm(form) {}

    // Fetches the document as HTML through the module window's background
    // call, keeps it in the run's next document file and opens the document
    // window (form 14) on it. False, after telling the user, when the call
    // or the file failed; false without a word when the window or its
    // module window went away during the wait.
    bool ShowDocument(std::int32_t docId);
    // Asks the user where to save, offering the server's name without any
    // folder, then fetches the document and writes it there. Cancelling
    // sends nothing; the file is written only once the answer has come.
    // False as ShowDocument.
    bool SaveDocumentToFile(std::int32_t docType, std::int32_t docId, const std::string &fileName);

    // A document window's data: its browser shows the document file of its
    // instance. Nothing for a window without a browser.
    void LoadDocumentFile();
    // Prints the document window's document, or shows it in a print
    // preview; nothing for a window without a browser.
    void PrintShownDocument(bool preview);
    // The document window's context menu at a point of its browser: the
    // browser's own items, then Print... and Print preview...
    std::unique_ptr<QMenu> MakeDocumentMenu(const QPoint &pos);

    // Uploads the files of a free form's file fields; false after the report.
    bool SendFileFields();
    // A file field's "..." button at the position: the user's choice goes
    // into the field.
    void ChooseFieldFile(int position);

private:
    // The document window's print items are set up once.
    void SetupDocumentPrinting();

    TEKCForm &FForm;
    bool FDocumentPrinting = false;
};
