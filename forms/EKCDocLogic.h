#pragma once

// What showing and saving documents and sending a form's files decide without
// a widget: the "getdoc" requests, document file names and the file fields.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TEKFormDataGrItem;
class TEKFormDataGroup;
class TEKXML;

// What showing and saving documents and sending a form's files decide
// without any widget: the "getdoc" requests, the document numbers and file
// names of the run, the name a save dialog offers, the writing of an answer
// into a file, and the uploads of the file fields before an action.

// --- Documents ---------------------------------------------------------------------

// The form of the document window; it opens with entity id 0.
constexpr std::int32_t kDocumentFormId = 14;

// "getdoc" for a document to show: "moduleid", "doctype" and "docid" (both
// the document id) and "outtype" "htmlfull", as attributes of the root.
std::unique_ptr<TEKXML> MakeShowDocRequest(std::int32_t moduleId, std::int32_t docId);
// "getdoc" for a document to save: "moduleid", "doctype", "docid"; no "outtype".
std::unique_ptr<TEKXML> MakeSaveDocRequest(std::int32_t moduleId, std::int32_t docType,
                                           std::int32_t docId);

// The number of the next document shown in this run: -1 for the first, then
// -2, -3 and so on; it never turns positive, where it would name a form
// window of the server. The document windows take it as their instance.
std::int32_t NextDocumentNumber();
// As a fresh process has it: no document shown yet. For tests.
void ResetDocumentCounter();

// The file that holds the shown document of that number in this run: the
// temp folder, "/f", the run number, "_", the number, ".html". Empty without
// a temp folder.
std::string DocumentFileName(std::int32_t documentNumber);

// The name that a save dialog offers for a name the server suggests: its
// last part, so that the server never chooses the folder. Both "/" and "\"
// separate parts; "." and ".." are no names and give an empty suggestion, as
// do control characters, which are dropped.
std::string SuggestedFileName(std::string_view serverName);

// Where a document file may be written.
enum class TEKWriteTarget
{
    // A name that the client made: a symbolic link there is refused, so that
    // nobody else can point the write at another file.
    ClientFile,
    // A name that the user chose: it is written where it leads.
    UserChoice,
};

// Creates the file or empties it, then writes the bytes and a line break.
// False with the reason in words when any of it fails.
bool WriteDocumentFile(const std::string &fileName, std::string_view bytes, TEKWriteTarget target,
                       std::string &reason);

// --- File fields -------------------------------------------------------------------

// Whether the path names a file whose bytes can be sent: a regular file
// (after symbolic links). Folders, devices and pipes are not: a pipe or a
// device could be read forever.
bool IsSendableFile(const std::string &path);

// How a file field was sent.
struct TEKFileFieldsResult
{
    bool OK = true;
    // When not OK: the title and text of the report to the user.
    std::string Title;
    std::string Text;
    // The report is the transport's own: ReportCallError with Title, the
    // last call error being the text (Text is then empty).
    bool CallError = false;
};

// The path in a file field's edit.
using TEKFilePathReader = std::function<std::string(const TEKFormDataGrItem &field)>;
// Sends a file as UploadFile does: 0 on success.
using TEKFileUploader = std::function<int(const std::string &fileName)>;

// Sends the file of every file field of the group in order. An empty path
// sends nothing. A path that names no sendable file stops it with the title
// "Invalid file: " and the path; a failed upload stops it with "Sending file
// contents: " and the path, reported with the last call error. Files sent for
// earlier fields stay sent.
TEKFileFieldsResult SendFileFields(const TEKFormDataGroup &group, const TEKFilePathReader &pathOf,
                                   const TEKFileUploader &upload);
