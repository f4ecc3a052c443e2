#pragma once

// The close protocol of a form window: the server is asked ("formclose")
// before the window goes, and what happens when it refuses.

#include "EKPFormAddress.h"
#include "EKPTransport.h"

#include <cstdint>
#include <memory>
#include <string>

class TEKBFormDesc;
class TEKXML;

// What the close protocol needs of its window.
class IEKCloseEnv
{
public:
    virtual bool IsLoadingData() const = 0;
    // Sends the request directly (not as a background call).
    virtual TEKPCallRes SendFormClose(const TEKXML &request) = 0;
    // After a successful "formclose": the grid columns and the bounds.
    virtual void SaveLayout() = 0;
    virtual bool Confirm(const std::string &question) = 0;
    virtual void ReportCallError(const std::string &title) = 0;
    virtual void HaltProgram() = 0;

protected:
    ~IEKCloseEnv() = default;
};

// The "formclose" request: module id, form id and instance (no entity id).
std::unique_ptr<TEKXML> MakeFormCloseRequest(const TEKFormAddress &address);
// Asks the server before the window at address closes; true when it may
// close. Without a description it may at once, during a background call it
// may not.
bool RunCloseProtocol(const TEKBFormDesc *desc, const TEKFormAddress &address, IEKCloseEnv &env);
