#pragma once

#include "DialogFont.h"
#include "WarningAnnotation.h"
#include "settings/IniFile.h"
#include "settings/SettingsFilePath.h"

#include <windows.h>

#include <memory>
#include <string>

// The setup dialog on the Win32 dialog manager, from the dialog template TForm1 of Main.rc and the control
// table dialog/FormControls.h.
class TForm1 {
public:
    // Creates the dialog, which runs FormCreate on the settings file at `settingsFilePath`.
    explicit TForm1(std::string settingsFilePath = settings::SettingsFilePath());
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    // The dialog's window; null once it is destroyed.
    HWND handle() const { return handle_; }

    void Button2Click();
    void FormCreate();
    void FormClose();
    void OKClick();

private:
    static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK memoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR controlColours(HDC dc, HWND control) const;
    void chooseWarningColour();
    void paintWarning(HWND memo) const;
    void layOut(int dpi);
    void centre();
    void returnPressed();
    void close();

    HWND handle_ = nullptr;
    DialogFont::Font font_; // the controls' font, from the first layout until the window is gone
    COLORREF warningColour_ = 0; // the system's grey text, made readable on the panel
    WNDPROC memoDefault_ = nullptr; // the edit control's own procedure, which the memo's paint stands before
    std::unique_ptr<WarningAnnotation> warningAnnotation_; // while the dialog's windows exist
    std::string settingsFilePath_;
    std::unique_ptr<settings::TIniFile> IniFile; // from FormCreate until FormClose
};
