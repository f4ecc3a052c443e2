#include "EKTestReset.h"

// Built once per test folder against that folder's layers (tests/CMakeLists.txt),
// so each layer's part is compiled in exactly when the program links it.
#if __has_include("EKPSetting.h")
#include "EKCLog.h"
#include "EKPSetting.h"
#endif
#if __has_include("EKPTransport.h")
#include "EKPTransport.h"
#endif
#if __has_include("EKCProgManager.h")
#include "EKCProgManager.h"
#include "EKRes.h"
#endif
#if __has_include("EKCFormHooks.h")
#include "EKCFormHooks.h"
#endif
#if __has_include("EKCDocLogic.h")
#include "EKCDocLogic.h"
#endif

void ResetRunState()
{
#if __has_include("EKCProgManager.h")
    SetSessionSeq(0);
    SetUserName("");
    SetClientTextFunc(nullptr);
#endif
#if __has_include("EKCDocLogic.h")
    ResetDocumentCounter();
#endif
#if __has_include("EKCFormHooks.h")
    ResetFormHooks();
#endif
#if __has_include("EKPTransport.h")
    DestroyHttpClient();
    AllowCalls();
    SetHttpTimeouts(10000, 90);
    SetLastCallError(0);
#endif
#if __has_include("EKPSetting.h")
    ResetGuiHooks();
    ResetLog();
    ResetSettingValues();
    SetExeFolder("");
#endif
}
