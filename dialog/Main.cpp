#include "Main.h"

#include "Application.h"
#include "settings/PortSelection.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <array>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// "System" where the platform has it, else its dialog font, at 13 pixels either way. The font database is
// asked by name: matching a font to "System" would load one, and search the fallbacks for it where there is
// none, before the window is shown and for nothing the first paint uses.
QFont dialogFont() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const bool hasSystem = QFontDatabase::hasFamily(QStringLiteral("System"));
#else
    const bool hasSystem = QFontDatabase().hasFamily(QStringLiteral("System"));
#endif
    QFont font = hasSystem ? QFont(QStringLiteral("System")) : QApplication::font();
    font.setPixelSize(13);
    return font;
}

// The frame's top-left corner that centres the whole window, frame included, on the primary screen,
// but never left of or above the screen's edge.
QPoint centredOnScreen(const QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return window.pos();
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QSize outer = window.size().grownBy(frame);
    const QRect area = screen->geometry();
    return {std::max(area.left(), area.left() + (area.width() - outer.width()) / 2),
            std::max(area.top(), area.top() + (area.height() - outer.height()) / 2)};
}

} // namespace

TForm1::TForm1(std::string settingsFilePath) : settingsFilePath_(std::move(settingsFilePath)) {
    setupUi(this);
    // A fixed dialog frame with the close button and system menu, but no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(dialogFont());
    // The warning reads as text printed on its panel: the memo paints no background of its own.
    Memo1->viewport()->setAutoFillBackground(false);
    OK->setFocus();

    Application::runHandler([this] { FormCreate(); });

    winId(); // the native window, so that its frame is known where the platform tells it before mapping
    move(centredOnScreen(*this));
}

std::array<QCheckBox*, settings::portCount> TForm1::portBoxes() const {
    return {CheckBox1, CheckBox2, CheckBox3, CheckBox4};
}

void TForm1::FormCreate() {
    IniFile = std::make_unique<settings::IniFile>(settingsFilePath_);
    const settings::TPortSelection selection = settings::ReadPortSelection(*IniFile);
    const auto boxes = portBoxes();
    for (std::size_t port = 0; port < boxes.size(); ++port)
        if (selection.Ports[port])
            boxes[port]->setChecked(true);
}

void TForm1::OKClick() {
    Application::runHandler([this] {
        if (!IniFile) // the dialog has closed already
            return;
        settings::TPortSelection selection;
        const auto boxes = portBoxes();
        for (std::size_t port = 0; port < boxes.size(); ++port)
            selection.Ports[port] = boxes[port]->isChecked();
        settings::WritePortSelection(*IniFile, selection);
        close();
    });
}

void TForm1::Button2Click() {
    Application::runHandler([this] { close(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (IniFile)
        FormClose();
    event->accept();
}

void TForm1::FormClose() {
    IniFile.reset();
}
