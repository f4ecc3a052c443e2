/*
 * Formats client error codes as "WEK.NNNNN: text" lines and keeps codes in a stack whose ordinal 1
 * is the newest entry. Push inserts at the front, the Current readers look only there, and
 * ErrString walks every entry from newest to oldest.
 */
#include "EKBErrors.h"

std::string ErrorCodeText(std::int32_t code)
{
    switch (code) {
    case ekbeNoHttpObject:
        return "no http object";
    case ekbeHttpException:
        return "http exception";
    case ekbeXMLRead:
        return "cannot read XML from stream";
    case ekbeInvalidSettings:
        return "invalid settings";
    case ekbeCommonCall:
        return "common call error";
    case ekbeRequestProcessing:
        return "request processing error";
    case ekbeFormDesc:
        return "cannot load form definition from XML";
    default:
        return "??";
    }
}

std::string FormatErrorCode(std::int32_t code)
{
    // Five leading zeros, then the last five characters, pad short codes: 7 gives "000007" and
    // then "00007"; a code with more than five characters keeps only its last five.
    const std::string padded = "00000" + std::to_string(code);
    return "WEK." + padded.substr(padded.size() - 5) + ": " + ErrorCodeText(code);
}

std::string FormatErrorReport(std::int32_t code, const std::string &reason)
{
    std::string report = FormatErrorCode(code);
    if (reason.empty())
        return report;
    report += '\n';
    for (const char c : reason)
        report += c == '\n' || c == '\r' ? ' ' : c;
    return report;
}

void TEKBErrorStack::Push(std::int32_t code, std::string reason)
{
    if (code == 0)
        return;
    // Inserting at ordinal 1 shifts older entries back, so ErrorByOrd(1) reads the latest push.
    FItems.InsertObj(1, new TEKBErrStackItem(code, std::move(reason)));
}

std::int32_t TEKBErrorStack::CurrentError() const
{
    return FItems.Count() == 0 ? 0 : ErrorByOrd(1);
}

std::string TEKBErrorStack::CurrentReason() const
{
    // The cast holds because Push is the only member that adds entries.
    return FItems.Count() == 0 ? std::string()
                               : static_cast<TEKBErrStackItem *>(FItems.GetObjByOrd(1))->Reason;
}

std::string TEKBErrorStack::CurrentReport() const
{
    return FormatErrorReport(CurrentError(), CurrentReason());
}

std::int32_t TEKBErrorStack::ErrorByOrd(int ord) const
{
    return static_cast<TEKBErrStackItem *>(FItems.GetObjByOrd(ord))->ErrorCode;
}

std::string TEKBErrorStack::ErrString() const
{
    std::string out;
    for (int ord = 1; ord <= FItems.Count(); ++ord) {
        if (ord > 1)
            out += "; ";
        out += FormatErrorCode(ErrorByOrd(ord));
    }
    return out;
}
