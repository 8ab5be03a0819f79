#pragma once

#include "settings/IniFile.h"
#include "settings/PortSelection.h"
#include "settings/SettingsFilePath.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QCheckBox;

namespace Ui {
class TForm1;
}

// Names: the form's classes carry a leading T (TForm1, and the core's TIniFile and TPortSelection), its
// controls are named after their kind and a number (GroupBox1, CheckBox3; OK after its caption), its
// handlers after control or form and event (OKClick, FormCreate), and so are the member IniFile, the main
// form Form1 and the core's entry points (SettingsFilePath, ReadPortSelection, WritePortSelection): the
// conventions of the form designer this dialog keeps, in both programs. Everything else is the house
// style: types in CamelCase, functions and variables in camelCase.
//
// The setup dialog. Its controls (GroupBox1, Panel1, Memo1, OK, Button2, Panel2, CheckBox1, CheckBox2,
// CheckBox4, CheckBox3) and the bindings of OK and Button2 come from Main.ui.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Runs FormCreate on the settings file at `settingsFilePath`: beside the executable unless a test
    // says otherwise.
    explicit TForm1(std::string settingsFilePath = settings::SettingsFilePath());
    ~TForm1() override;

public slots:
    // The handlers Main.ui binds. Each runs under the application's guard, as FormCreate does: an error
    // leaving it is shown in the error box there and never unwinds through Qt's signal dispatch.
    void Button2Click();
    void OKClick();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The box of each port, COM1 first (their order on screen; the Tab order differs).
    std::array<QCheckBox*, settings::portCount> portBoxes() const;

    void scaleLayoutToScreenDpi();
    void makeWarningReadable();
    void describeWarning();

    void FormCreate();
    void FormClose();

    std::unique_ptr<Ui::TForm1> ui; // the controls, made from Main.ui
    std::string settingsFilePath_;
    std::unique_ptr<settings::TIniFile> IniFile; // from FormCreate until FormClose
};
