/*
 * Gives screen readers the memo's warning through the accessibility property services. The
 * constructor starts COM on the thread, creates the services object, and sets the memo's flattened
 * text as the description of the dialog and the OK button, and "Warning" as the memo's name. The
 * destructor clears those same three properties and releases the object, then ends COM only if
 * starting it succeeded.
 */
#include "WarningAnnotation.h"

#include <initguid.h> // oleacc.h's identifiers are defined here

#include <oleacc.h>

#include <string>

namespace {

// The memo's text on one line: its lines end in a blank before their line break.
std::wstring warningOf(HWND memo) {
    // The extra unit is room for the terminating null; resizing to the count copied drops it.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(memo)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(memo, text.data(), static_cast<int>(text.size()))));
    for (std::size_t lineBreak; (lineBreak = text.find(L"\r\n")) != std::wstring::npos;)
        text.erase(lineBreak, 2);
    return text;
}

} // namespace

WarningAnnotation::WarningAnnotation(HWND dialog, HWND ok, HWND memo)
    : dialog_(dialog), ok_(ok), memo_(memo) {
    // SUCCEEDED also counts S_FALSE (already started), which needs its own CoUninitialize too.
    comInitialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&services_)))) {
        // A null services_ tells the destructor there is nothing to clear or release.
        services_ = nullptr;
        return;
    }
    const std::wstring warning = warningOf(memo);
    services_->SetHwndPropStr(dialog_, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION, warning.c_str());
    services_->SetHwndPropStr(ok_, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION, warning.c_str());
    services_->SetHwndPropStr(memo_, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, L"Warning");
}

WarningAnnotation::~WarningAnnotation() {
    if (services_) {
        MSAAPROPID description = PROPID_ACC_DESCRIPTION, name = PROPID_ACC_NAME;
        services_->ClearHwndProps(dialog_, OBJID_CLIENT, CHILDID_SELF, &description, 1);
        services_->ClearHwndProps(ok_, OBJID_CLIENT, CHILDID_SELF, &description, 1);
        services_->ClearHwndProps(memo_, OBJID_CLIENT, CHILDID_SELF, &name, 1);
        services_->Release();
    }
    if (comInitialised_)
        CoUninitialize();
}
