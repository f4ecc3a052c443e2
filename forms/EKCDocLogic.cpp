// Documents and file fields without a widget: requests, names and checks.

#include "EKCDocLogic.h"

#include "EKBFormDesc.h"
#include "EKPFolders.h"
#include "EKPSetting.h"
#include "EKXML.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the user-interface thread shows documents; atomic all the same, so
// that no caller can ever see a number twice.
std::atomic<std::int32_t> gDocumentCounter{0};

std::unique_ptr<TEKXML> MakeDocRequest(std::int32_t moduleId, std::int32_t docType,
                                       std::int32_t docId)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("getdoc");
    request->AddAttribute("moduleid", std::to_string(moduleId));
    request->AddAttribute("doctype", std::to_string(docType));
    request->AddAttribute("docid", std::to_string(docId));
    return request;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::unique_ptr<TEKXML> MakeShowDocRequest(std::int32_t moduleId, std::int32_t docId)
{
    std::unique_ptr<TEKXML> request = MakeDocRequest(moduleId, docId, docId);
    request->AddAttribute("outtype", "htmlfull");
    return request;
}

std::unique_ptr<TEKXML> MakeSaveDocRequest(std::int32_t moduleId, std::int32_t docType,
                                           std::int32_t docId)
{
    return MakeDocRequest(moduleId, docType, docId);
}

std::int32_t NextDocumentNumber()
{
    std::int32_t current = gDocumentCounter.load();
    std::int32_t next = 0;
    do {
        // After the lowest number the count starts over rather than overflow.
        next = current == std::numeric_limits<std::int32_t>::min() ? -1 : current - 1;
    } while (!gDocumentCounter.compare_exchange_weak(current, next));
    return next;
}

void ResetDocumentCounter()
{
    gDocumentCounter = 0;
}

std::string DocumentFileName(std::int32_t documentNumber)
{
    const std::string folder = ClientTempFolder();
    if (folder.empty())
        return {};
    return folder + "/f" + std::to_string(GetRunNumber()) + "_" + std::to_string(documentNumber) +
           ".html";
}

std::string SuggestedFileName(std::string_view serverName)
{
    const std::size_t cut = serverName.find_last_of("/\\");
    if (cut != std::string_view::npos)
        serverName.remove_prefix(cut + 1);
    std::string name;
    name.reserve(serverName.size());
    for (const char c : serverName)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            name += c;
    if (name == "." || name == "..")
        return {};
    return name;
}

bool WriteDocumentFile(const std::string &fileName, std::string_view bytes, TEKWriteTarget target,
                       std::string &reason)
{
    reason.clear();
    if (fileName.empty()) {
        reason = "no file name";
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    // A document of the client is for this user alone; a file the user
    // saves gets the usual rights.
    mode_t mode = 0666;
    if (target == TEKWriteTarget::ClientFile) {
        flags |= O_NOFOLLOW;
        mode = 0600;
    }
    const int fd = ::open(fileName.c_str(), flags, mode);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // An existing file keeps its rights through O_TRUNC: one of the client's
    // left wider by an earlier run is narrowed before the answer goes in.
    if (struct stat info = {}; target == TEKWriteTarget::ClientFile && ::fstat(fd, &info) == 0 &&
                               info.st_uid == ::geteuid() && (info.st_mode & 077))
        ::fchmod(fd, info.st_mode & 0700);
    bool written = WriteAll(fd, bytes) && WriteAll(fd, "\n");
    if (!written)
        reason = std::strerror(errno);
    // Writes held back by the file system fail only here.
    if (::close(fd) != 0 && written) {
        reason = std::strerror(errno);
        written = false;
    }
    return written;
}

bool IsSendableFile(const std::string &path)
{
    struct stat info = {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TEKFileFieldsResult SendFileFields(const TEKFormDataGroup &group, const TEKFilePathReader &pathOf,
                                   const TEKFileUploader &upload)
{
    TEKFileFieldsResult result;
    for (int i = 0; i < group.Count(); ++i) {
        const TEKFormDataGrItem &field = *group.Items(i);
        if (field.DataType != ekdtFile)
            continue;
        const std::string path = pathOf(field);
        if (path.empty())
            continue;
        if (!IsSendableFile(path)) {
            result.OK = false;
            result.Title = "Invalid file: " + path;
            result.Text = "There is no file of that name.";
            return result;
        }
        if (upload(path) != 0) {
            result.OK = false;
            result.Title = "Sending file contents: " + path;
            result.CallError = true;
            return result;
        }
    }
    return result;
}
