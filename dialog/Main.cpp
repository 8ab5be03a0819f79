#include "Main.h"

#include "Application.h"
#include "Contrast.h"
#include "FormStyle.h"
#include "settings/PortSelection.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <array>
#include <initializer_list>
#include <utility>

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

TForm1::TForm1(std::string settingsFilePath)
    : ui(std::make_unique<Ui::TForm1>()), settingsFilePath_(std::move(settingsFilePath)) {
    // Set before the controls exist, so that they take it as they are made rather than each through a change.
    setFont(dialogFont());
    ui->setupUi(this);
    // A fixed dialog frame with the close button and system menu, but no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    scaleLayoutToScreenDpi();
    auto* style = new FormStyle(QApplication::style()->objectName());
    style->setParent(this);
    ui->GroupBox1->setStyle(style);
    for (QCheckBox* box : portBoxes())
        box->setStyle(style);
    // The warning reads as text printed on its panel: the memo paints no background of its own.
    ui->Memo1->viewport()->setAutoFillBackground(false);
    makeWarningReadable();
    describeWarning();
    ui->OK->setFocus();

    Application::runHandler([this] { FormCreate(); });

    winId(); // the native window, so that its frame is known where the platform tells it before mapping
    move(centredOnScreen(*this));
}

TForm1::~TForm1() = default;

std::array<QCheckBox*, settings::portCount> TForm1::portBoxes() const {
    return {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4};
}

// Where the user has switched Qt's scaling off, the widgets see the screen's own DPI and the style draws the
// check boxes' squares to it: the layout, in pixels at 96 dpi, and its font are scaled the same way, so that
// no caption is cut. With Qt's scaling on, the widgets see 96 dpi and nothing changes.
void TForm1::scaleLayoutToScreenDpi() {
    const qreal factor = logicalDpiY() / 96.0;
    if (factor <= 1)
        return;
    const auto scaled = [factor](int pixels) { return qRound(pixels * factor); };
    for (QWidget* control : std::initializer_list<QWidget*>{ui->GroupBox1, ui->Panel1, ui->Memo1, ui->OK,
                                                            ui->Button2, ui->Panel2, ui->CheckBox1,
                                                            ui->CheckBox2, ui->CheckBox3, ui->CheckBox4}) {
        const QRect place = control->geometry(); // edges scaled, so that neighbours still meet
        control->setGeometry(QRect(QPoint(scaled(place.left()), scaled(place.top())),
                                   QPoint(scaled(place.right() + 1) - 1, scaled(place.bottom() + 1) - 1)));
    }
    setFixedSize(scaled(width()), scaled(height()));
    QFont scaledFont = font();
    scaledFont.setPixelSize(scaled(scaledFont.pixelSize()));
    setFont(scaledFont);
}

// The warning is greyed as the palette greys disabled text, but never below WCAG's 4.5:1 against the panel
// it is printed on: the palette's disabled grey, moved toward the window's text until it reads so. In an
// inactive window toward the inactive text, and where that itself reads below the aim (Adwaita greys all
// the text of an inactive window), as that text: the warning is never the darkest text of the dialog.
// Taken from the form's palette, which the memo inherits, again whenever that or the activation changes.
void TForm1::makeWarningReadable() {
    QPalette palette = this->palette();
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor windowText = palette.color(group, QPalette::WindowText);
    const QList<QColor> panel{palette.color(QPalette::Active, QPalette::Window),
                              palette.color(QPalette::Inactive, QPalette::Window)};
    const bool asInactiveText =
        group == QPalette::Inactive &&
        dialog::contrastRatio(windowText, palette.color(group, QPalette::Window)) < dialog::aimedContrast;
    const QColor greyed = palette.color(QPalette::Disabled, QPalette::Text);
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     asInactiveText ? windowText : dialog::readableColour(greyed, windowText, panel));
    ui->Memo1->setPalette(palette);
}

// A screen reader speaks the focused control (OK, at start) and the window, never the disabled memo: both
// carry the warning, on one line, as their description.
void TForm1::describeWarning() {
    const QString warning = ui->Memo1->toPlainText().remove(QLatin1Char('\n'));
    setAccessibleDescription(warning);
    ui->OK->setAccessibleDescription(warning);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange)
        makeWarningReadable();
    QWidget::changeEvent(event);
}

void TForm1::FormCreate() {
    IniFile = std::make_unique<settings::TIniFile>(settingsFilePath_);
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
