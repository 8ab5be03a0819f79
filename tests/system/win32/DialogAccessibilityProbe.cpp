// Starts the real ComSetup.exe and reads its dialog as a screen reader does, through the system's
// accessibility services (oleacc): the description of the window and of OK must be the warning, the memo's
// name "Warning". First asks the services whether they keep annotations at all (on a window of its own):
// where they do not, as under Wine, it says what it saw and exits with 77 (skipped). Then closes the dialog.
// Usage: dialog_accessibility_probe PROGRAM.exe

#include "DialogWindow.h"
#include "dialog/FormControls.h"

#include <windows.h>

#include <initguid.h> // oleacc.h's identifiers are defined here

#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t warning[] = L"Warning: All selected COM ports will be allocated by Quarven on program start!";
constexpr int okId = dialog::formControl("OK").id;
constexpr int memoId = dialog::formControl("Memo1").id;

// The text of one property of a window's client object, or the failure's code.
std::wstring read(HWND window, bool description) {
    IAccessible* accessible = nullptr;
    HRESULT result = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                reinterpret_cast<void**>(&accessible));
    if (FAILED(result))
        return L"<AccessibleObjectFromWindow failed: " + std::to_wstring(result) + L">";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    result = description ? accessible->get_accDescription(self, &text) : accessible->get_accName(self, &text);
    accessible->Release();
    if (result != S_OK)
        return L"<none: " + std::to_wstring(result) + L">";
    std::wstring value(text, SysStringLen(text));
    SysFreeString(text);
    return value;
}

// Whether the services keep an annotation: one is made on a window of the probe's own and read back.
bool annotationsAreKept() {
    IAccPropServices* services = nullptr;
    HRESULT result = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IAccPropServices, reinterpret_cast<void**>(&services));
    std::printf("CoCreateInstance(CLSID_AccPropServices): 0x%08lx\n", static_cast<unsigned long>(result));
    if (FAILED(result))
        return false;
    HWND own = CreateWindowW(L"BUTTON", L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    result = services->SetHwndPropStr(own, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION, L"annotated");
    std::printf("SetHwndPropStr(PROPID_ACC_DESCRIPTION): 0x%08lx\n", static_cast<unsigned long>(result));
    const std::wstring seen = read(own, true);
    std::printf("its description read back: \"%ls\"\n", seen.c_str());
    services->Release();
    DestroyWindow(own);
    return seen == L"annotated";
}

int failures = 0;

void expect(const char* what, const std::wstring& seen, const wchar_t* wanted) {
    const bool ok = seen == wanted;
    std::printf("%s %s: \"%ls\"\n", ok ? "ok" : "FAIL:", what, seen.c_str());
    if (!ok)
        ++failures;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::printf("usage: dialog_accessibility_probe PROGRAM.exe\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!annotationsAreKept()) {
        std::printf("skipped: the accessibility services here keep no annotations\n");
        return 77;
    }
    PROCESS_INFORMATION process{};
    if (!startProgram(argv[1], process))
        return 1;
    const HWND dialog = waitForDialog(process);
    if (!dialog) {
        std::printf("FAIL: no dialog window\n");
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    failures += !hasProgramTitle(dialog);
    expect("the window's description", read(dialog, true), warning);
    expect("OK's description", read(GetDlgItem(dialog, okId), true), warning);
    expect("the memo's name", read(GetDlgItem(dialog, memoId), false), L"Warning");
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        std::printf("FAIL: the program did not end\n");
        ++failures;
    }
    CoUninitialize();
    return failures ? 1 : 0;
}
