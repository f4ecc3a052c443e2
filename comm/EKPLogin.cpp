// The login sequence's requests and the reading of their answers.

#include "EKPLogin.h"

#include "EKCodecs.h"
#include "EKWin1250.h"
#include "EKXML.h"

std::string EncodeLoginValue(const std::string &text)
{
    // The text is converted to windows-1250 and then to hex, so "Ab" becomes "0:4162"; the caller
    // checks FitsWin1250 first, as MakeLoginRequest does.
    return "0:" + BytesToHex(Utf8ToWin1250(text));
}

std::unique_ptr<TEKXML> MakeClientInitRequest(const std::string &version)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("clientinit");
    request->OpenLevel();
    request->AddTextElement("version", version);
    request->CloseLevel();
    return request;
}

std::optional<std::string> ReadClientInitAnswer(const TEKXML &answer)
{
    // Only the presence of versdiff counts; its text, whatever it is, is returned as the server's
    // version.
    if (const TEKXMLElement *diff = answer.FindElement("versdiff"))
        return std::string(diff->Text());
    return std::nullopt;
}

std::unique_ptr<TEKXML> MakeLoginRequest(const std::string &user, const std::string &password,
                                         std::string &error)
{
    error.clear();
    // Checked before any encoding, so no value is ever converted with a replaced character.
    if (!FitsWin1250(user) || !FitsWin1250(password)) {
        error = "character not allowed in login name or password";
        return nullptr;
    }
    auto request = std::make_unique<TEKXML>();
    request->SetName("login");
    request->OpenLevel();
    request->AddTextElement("user", EncodeLoginValue(user));
    request->AddTextElement("password", EncodeLoginValue(password));
    request->CloseLevel();
    return request;
}

bool ReadLoginAnswer(const TEKXML &answer, int32_t &sessionSeq, std::string &error)
{
    // Outputs are reset first, so every failing path leaves 0 and only the reason set below.
    sessionSeq = 0;
    error.clear();
    // A wrong root or an answer without children fails before any child is read, so the first
    // child below exists.
    if (answer.Name() != "re_login" || answer.ElementCount() == 0) {
        error = "invalid response structure";
        return false;
    }
    const TEKXMLElement *first = answer.ElementByOrd(1);
    // Only the first child decides the outcome; an error child's text comes out of CDATA as the
    // error.
    if (first->Name() == "error") {
        error = FromCDATA(first->Text());
        return false;
    }
    if (first->Name() != "sessionseq") {
        error = "unknown result";
        return false;
    }
    // Whitespace is trimmed before parsing, so a sessionseq of " 42 " yields 42; text that is not
    // an integer fails as a bad structure.
    const std::optional<int> seq = ReadInteger(TrimText(FromCDATA(first->Text())));
    if (!seq) {
        error = "invalid response structure";
        return false;
    }
    sessionSeq = *seq;
    return true;
}
