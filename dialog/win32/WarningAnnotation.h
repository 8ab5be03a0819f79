#pragma once

#include <windows.h>

struct IAccPropServices;

// The warning for screen readers, through the system's accessibility services (oleacc's dynamic annotation):
// a reader speaks the window and the focused control (OK, at start), never the disabled memo, so both carry
// the warning as their description; the memo gets the name "Warning". Held while the dialog's windows exist
// (released before they are destroyed). Where the services keep no annotations (Wine 8: E_NOTIMPL), the
// dialog works as before without them.
class WarningAnnotation {
public:
    WarningAnnotation(HWND dialog, HWND ok, HWND memo);
    WarningAnnotation(const WarningAnnotation&) = delete;
    WarningAnnotation& operator=(const WarningAnnotation&) = delete;
    ~WarningAnnotation();

private:
    bool comInitialised_ = false;
    IAccPropServices* services_ = nullptr;
    HWND dialog_, ok_, memo_;
};
