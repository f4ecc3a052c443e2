#pragma once

// For the soak, in the AddressSanitizer build only: the bytes the program has
// allocated and not freed, as the sanitizer's allocator counts them, written
// every second to the file that WEK_HEAP_LOG names (one number, the file
// rewritten each time). The resident size of a sanitizer build follows the
// pages its allocator keeps, which drift; this follows what the client holds.
// Elsewhere, or without the variable, it does nothing.

class QObject;

void StartSanitizerHeapLog(QObject &owner);
