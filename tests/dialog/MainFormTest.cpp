// The real TForm1, read from Main.ui, on Qt's offscreen platform: key and mouse events in, the settings
// file and the widgets' state out. Its controls' places, texts and Tab order are held to the control table
// both programs share, dialog/FormControls.h.

#include "dialog/Application.h"
#include "dialog/ErrorBoxText.h"
#include "dialog/FormControls.h"
#include "dialog/Main.h"
#include "settings/FileSystem.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

const char* const noFile = nullptr;

// A dialog open on its own settings file, with the focus where a user finds it.
class OpenDialog {
public:
    explicit OpenDialog(const char* fileContent) {
        if (fileContent)
            writeFile(path(), fileContent);
        form = std::make_unique<TForm1>(path());
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    std::string path() const { return dir.file("Quarven.ini"); }
    std::string file() const { return readFile(path()); }

    template <class Widget = QWidget> Widget* child(const char* name) const {
        auto* widget = form->findChild<Widget*>(name);
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    QString checkedPorts() const {
        QString ports;
        for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
            ports += child<QCheckBox>(name)->isChecked() ? '1' : '0';
        return ports;
    }

    void click(const char* name) const { QTest::mouseClick(child(name), Qt::LeftButton); }
    void clickBoxes(const QString& ports) const {
        for (QChar port : ports)
            click(qPrintable("CheckBox" + QString(port)));
    }
    void key(Qt::Key key) const { QTest::keyClick(QApplication::focusWidget(), key); }

    TemporaryDirectory dir;
    std::unique_ptr<TForm1> form;
};

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

QRect placeInParent(const dialog::FormControl& control) {
    return {control.left, control.top, control.width, control.height};
}

// The Qt class Main.ui gives each kind of control.
const char* qtClass(dialog::ControlKind kind) {
    switch (kind) {
    case dialog::ControlKind::GroupBox:
        return "QGroupBox";
    case dialog::ControlKind::Panel:
        return "QFrame";
    case dialog::ControlKind::CheckBox:
        return "QCheckBox";
    case dialog::ControlKind::Memo:
        return "QPlainTextEdit";
    case dialog::ControlKind::Button:
        return "QPushButton";
    }
    return "";
}

// What the window system sends when the user closes a window from its title bar, system menu or Alt+F4.
void closeFromTitleBar(QWidget& window) {
    QCloseEvent close;
    QApplication::sendEvent(window.windowHandle(), &close);
}

// The error box, as seen while it is open; dismissed with its OK button.
struct ErrorBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool dialogStillVisible = false;
};

// Watches for the error box and closes it; start before the action that opens it.
void dismissErrorBoxWhenShown(ErrorBoxSeen& seen, QWidget& dialog) {
    auto* poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, poll, [&seen, &dialog, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen = {true,
                box->windowTitle(),
                box->text(),
                box->icon(),
                box->standardButtons(),
                box->windowModality(),
                dialog.isVisible()};
        poll->deleteLater();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll->start(10);
}

// WCAG 2.1's contrast ratio, written here from its definition.
double contrast(const QColor& first, const QColor& second) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](qreal c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double a = luminance(first), b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A palette of two colours with its own grey for disabled text, as a theme makes one.
QPalette themePalette(QColor window, QColor text, QColor disabledText) {
    QPalette palette(text, window, window.lighter(), window.darker(), window.darker(150), text, text, window,
                     window);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    return palette;
}

// The bounds of what `style` paints as a checked box's indicator into the rectangle it gives the box, with
// room all round: a style that ignores the rectangle and draws its own size shows here.
QRect paintedIndicator(QCheckBox& box) {
    constexpr int room = 20;
    QStyleOptionButton option;
    option.initFrom(&box);
    option.state |= QStyle::State_On;
    option.rect = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    QImage image(box.size() + QSize(2 * room, 2 * room), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(room, room);
        box.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, &box);
    }
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                painted |= QRect(x - room, y - room, 1, 1);
    return painted;
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void boxesAreSetFromTheFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("checked"); // COM1 to COM4

        QTest::newRow("no file") << QByteArray() << "0000";
        QTest::newRow("ports 2 and 3")
            << QByteArray("[Devices]\r\nDevice2=COM2\r\nDevice3=COM3\r\n") << "0110";
        QTest::newRow("lower case port 4") << QByteArray("[devices]\ndevice4=com4\n") << "0001";
        QTest::newRow("key of one port, value of another")
            << QByteArray("[Devices]\nDevice1=COM2\n") << "0000";
        QTest::newRow("another section") << QByteArray("[Main]\nDevice1=COM1\n") << "0000";
    }

    void boxesAreSetFromTheFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, checked);
        OpenDialog dialog(file.isNull() ? noFile : file.constData());
        QCOMPARE(dialog.checkedPorts(), checked);
        QCOMPARE(dialog.file(), file.isNull() ? std::string("<missing>") : file.toStdString());
    }

    void okWritesTheSectionAndCloses_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("clicked"); // the boxes the user clicks, by port number
        QTest::addColumn<QByteArray>("saved");

        QTest::newRow("changed selection, other sections kept")
            << QByteArray("[Main]\r\na=1\r\n[Devices]\r\ndevice3=com3\r\nDevice9=COM9\r\n[Other]\r\nb=2\r\n")
            << "31" << QByteArray("[Main]\r\na=1\r\n[Devices]\r\nDevice1=COM1\r\n[Other]\r\nb=2\r\n");
        QTest::newRow("unchanged selection rewritten in its own spelling")
            << QByteArray("[Devices]\ndevice3=com3\nDevice2=COM2\n") << ""
            << QByteArray("[Devices]\nDevice2=COM2\nDevice3=COM3\n");
        QTest::newRow("no box checked removes the section")
            << QByteArray("[Main]\na=1\n[Devices]\nDevice1=COM1\n") << "1" << QByteArray("[Main]\na=1\n");
        QTest::newRow("no file yet") << QByteArray() << "42"
                                     << QByteArray("[Devices]\nDevice2=COM2\nDevice4=COM4\n");
    }

    void okWritesTheSectionAndCloses() {
        QFETCH(QByteArray, file);
        QFETCH(QString, clicked);
        QFETCH(QByteArray, saved);
        OpenDialog dialog(file.isNull() ? noFile : file.constData());
        dialog.clickBoxes(clicked);
        dialog.click("OK");
        QCOMPARE(dialog.file(), saved.toStdString());
        QVERIFY(!dialog.form->isVisible());
    }

    // The file is read again at OK, and only the Devices section replaced, so what Quarven wrote while the
    // dialog was open stays.
    void changesMadeWhileOpenSurviveTheSave() {
        OpenDialog dialog("[Main]\na=1\n[Devices]\nDevice1=COM1\n");
        writeFile(dialog.path(), "[Main]\na=2\n[Devices]\nDevice1=COM1\nDevice2=COM2\n[Added]\nb=3\n");
        dialog.clickBoxes("3");
        dialog.click("OK");
        QCOMPARE(dialog.file(),
                 std::string("[Main]\na=2\n[Devices]\nDevice1=COM1\nDevice3=COM3\n[Added]\nb=3\n"));
    }

    void returnAtOnceAfterOpeningPressesOK() {
        OpenDialog dialog("[Main]\r\n[Devices]\r\ndevice3=com3\r\nDevice2=COM2\r\n");
        QCOMPARE(QApplication::focusWidget(), dialog.child("OK"));
        dialog.key(Qt::Key_Return);
        QCOMPARE(dialog.file(), std::string("[Main]\r\n[Devices]\r\nDevice2=COM2\r\nDevice3=COM3\r\n"));
        QVERIFY(!dialog.form->isVisible());
    }

    void closingWithoutOkWritesNothing_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("how");

        const QByteArray file("[Main]\r\na=1\r\n[Devices]\r\nDevice2=COM2\r\n");
        for (const char* how : {"Cancel", "title bar", "Return on Cancel"}) {
            QTest::newRow(how) << file << how;
            QTest::newRow(qPrintable(QString(how) + ", no file")) << QByteArray() << how;
        }
    }

    void closingWithoutOkWritesNothing() {
        QFETCH(QByteArray, file);
        QFETCH(QString, how);
        OpenDialog dialog(file.isNull() ? noFile : file.constData());
        const std::string before = dialog.file();
        dialog.clickBoxes("134");

        if (how == "Cancel") {
            dialog.click("Button2");
        } else if (how == "title bar") {
            closeFromTitleBar(*dialog.form);
        } else {
            dialog.child("Button2")->setFocus();
            dialog.key(Qt::Key_Return);
        }
        QVERIFY(!dialog.form->isVisible());
        QCOMPARE(dialog.file(), before);
        QCOMPARE(dialog.dir.listing(), std::string(file.isNull() ? "" : "Quarven.ini "));
    }

    void escapeAndReturnOnACheckBoxDoNothing() {
        OpenDialog dialog("[Devices]\nDevice2=COM2\n");
        dialog.key(Qt::Key_Escape); // focus on OK
        dialog.child("CheckBox2")->setFocus();
        // No button stands in as default while a box has the focus, so Return has nothing to press.
        QVERIFY(!dialog.child<QPushButton>("OK")->isDefault());
        QVERIFY(!dialog.child<QPushButton>("Button2")->isDefault());
        dialog.key(Qt::Key_Return);
        dialog.key(Qt::Key_Enter);
        dialog.key(Qt::Key_Escape);
        QVERIFY(dialog.form->isVisible());
        QCOMPARE(dialog.checkedPorts(), QString("0100"));
        QCOMPARE(dialog.file(), std::string("[Devices]\nDevice2=COM2\n"));
    }

    void spaceTogglesABoxAndPressesAButton() {
        OpenDialog dialog("[Devices]\nDevice2=COM2\n");
        dialog.child("CheckBox2")->setFocus();
        dialog.key(Qt::Key_Space);
        dialog.child("CheckBox4")->setFocus();
        dialog.key(Qt::Key_Space);
        QCOMPARE(dialog.checkedPorts(), QString("0001"));
        dialog.child("OK")->setFocus();
        dialog.key(Qt::Key_Space);
        QCOMPARE(dialog.file(), std::string("[Devices]\nDevice4=COM4\n"));
        QVERIFY(!dialog.form->isVisible());
    }

    void tabAndShiftTabOrder() {
        OpenDialog dialog("");
        QStringList forward; // every stop, and back to the first
        for (int position = 0; position <= dialog::tabStopCount; ++position)
            forward << toQString(dialog::tabStop(position % dialog::tabStopCount).name);
        QCOMPARE(QApplication::focusWidget()->objectName(), forward.first());
        for (int i = 1; i < forward.size(); ++i) {
            dialog.key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), forward[i]);
        }
        for (int i = forward.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), forward[i]);
        }
    }

    // A directory where the file should be: refused even for root, who may write any read-only file.
    void failedSaveShowsTheErrorBoxAndTheDialogStays() {
        OpenDialog dialog(noFile);
        std::filesystem::create_directory(dialog.path());
        dialog.clickBoxes("2");

        ErrorBoxSeen seen;
        dismissErrorBoxWhenShown(seen, *dialog.form);
        dialog.click("OK");

        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QString::fromStdString(dialog::applicationTitle(settings::executablePath())));
        QCOMPARE(seen.text, QString::fromStdString("Unable to write to " + dialog.path() + "."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QVERIFY(seen.dialogStillVisible);

        QVERIFY(dialog.form->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(dialog.form.get()));
        QCOMPARE(dialog.checkedPorts(), QString("0100"));
        dialog.click("Button2");
        QVERIFY(!dialog.form->isVisible());
        QVERIFY(std::filesystem::is_directory(dialog.path()));
    }

    // A folder named in Latin-1 bytes, not UTF-8: the path is bytes, so the file is read and saved there all
    // the same, and the error box shows the name as Qt decodes file names.
    void folderNamedInAnotherEncoding() {
        TemporaryDirectory dir;
        const std::string folder = dir.file("Quarv\xE9n");
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/Quarven.ini";
        writeFile(path, "[Devices]\ndevice2=com2\n");
        {
            TForm1 form(path);
            form.show();
            QCOMPARE(form.findChild<QCheckBox*>("CheckBox2")->isChecked(), true);
            QTest::mouseClick(form.findChild<QWidget*>("OK"), Qt::LeftButton);
            QCOMPARE(readFile(path), std::string("[Devices]\nDevice2=COM2\n"));
        }

        std::filesystem::remove(path);
        std::filesystem::create_directory(path); // refused even for root
        TForm1 form(path);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ErrorBoxSeen seen;
        dismissErrorBoxWhenShown(seen, form);
        QTest::mouseClick(form.findChild<QWidget*>("OK"), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QFile::decodeName(QByteArray::fromStdString("Unable to write to " + path + ".")));
        QVERIFY(seen.text.contains("Quarv"));
        form.close();
    }

    // The save's error is caught where OK's handler is bound, not by unwinding through the button's own
    // code: a click made straight on the button (no event dispatch around it, so no notify either) shows
    // the box and lets no exception out, and OK and Cancel go on working.
    void failedSaveLeavesTheButtonsWorking() {
        OpenDialog dialog(noFile);
        std::filesystem::create_directory(dialog.path());

        for (int attempt = 0; attempt < 2; ++attempt) {
            ErrorBoxSeen seen;
            dismissErrorBoxWhenShown(seen, *dialog.form);
            try {
                if (attempt == 0)
                    dialog.child<QPushButton>("OK")->click();
                else
                    dialog.click("OK");
            } catch (...) {
                QFAIL("an exception left the button's code");
            }
            QVERIFY(seen.shown);
            QCOMPARE(seen.text, QString::fromStdString("Unable to write to " + dialog.path() + "."));
            QVERIFY(dialog.form->isVisible());
        }
        dialog.click("Button2");
        QVERIFY(!dialog.form->isVisible());
    }

    // A sparse terabyte cannot be held: it opens like an unreadable file, with no box checked and no
    // message, and a save into it is refused with the usual one.
    void fileTooLargeToHoldOpensEmptyAndIsNotWritten() {
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Devices]\nDevice1=COM1\n");
        QCOMPARE(truncate(path.c_str(), off_t{1} << 40), 0);

        auto watcher = std::make_unique<QWidget>(); // owns the watch for a box at start
        ErrorBoxSeen atStart;
        dismissErrorBoxWhenShown(atStart, *watcher);
        TForm1 form(path);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::qWait(50); // time for the watch to see a box, were there one
        QVERIFY(!atStart.shown);
        watcher.reset();

        ErrorBoxSeen onSave;
        dismissErrorBoxWhenShown(onSave, form);
        QTest::mouseClick(form.findChild<QWidget*>("OK"), Qt::LeftButton);
        QVERIFY(onSave.shown);
        QCOMPARE(onSave.text, QString::fromStdString("Unable to write to " + path + "."));
        QVERIFY(form.isVisible());
        QCOMPARE(std::filesystem::file_size(path), std::uintmax_t{1} << 40);
        form.close();
    }

    // No port, and no Devices section to erase: nothing is written, so a read-only file is no failure.
    void noPortIntoAFileWithoutDevicesWritesNothing() {
        OpenDialog dialog("[Main]\r\na=1\r\n");
        QCOMPARE(chmod(dialog.path().c_str(), 0444), 0);
        const auto modified = std::filesystem::last_write_time(dialog.path());

        ErrorBoxSeen seen;
        dismissErrorBoxWhenShown(seen, *dialog.form);
        dialog.click("OK");
        QVERIFY(!dialog.form->isVisible());
        QVERIFY(!seen.shown);
        QCOMPARE(dialog.file(), std::string("[Main]\r\na=1\r\n"));
        QVERIFY(std::filesystem::last_write_time(dialog.path()) == modified);
        QCOMPARE(dialog.dir.listing(), std::string("Quarven.ini "));
    }

    void clickAfterCloseIsSetAside() {
        OpenDialog dialog("[Devices]\nDevice1=COM1\n");
        dialog.click("Button2");
        writeFile(dialog.path(), "[Main]\n");
        qobject_cast<QPushButton*>(dialog.child("OK"))->click();
        dialog.form->close();
        closeFromTitleBar(*dialog.form);
        QCOMPARE(dialog.file(), std::string("[Main]\n"));
    }

    void controls_data() {
        QTest::addColumn<int>("row"); // in the control table
        for (int row = 0; row < int(std::size(dialog::formControls)); ++row)
            QTest::newRow(qPrintable(toQString(dialog::formControls[row].name))) << row;
    }

    // Main.ui against the control table: each control's class, parent, place in its parent and text.
    void controls() {
        QFETCH(int, row);
        const dialog::FormControl& expected = dialog::formControls[row];
        OpenDialog dialog(noFile);
        QWidget* control = dialog.child(QTest::currentDataTag());

        QCOMPARE(QString(control->metaObject()->className()), QString(qtClass(expected.kind)));
        QCOMPARE(control->parentWidget()->objectName(), toQString(expected.parent));
        QCOMPARE(control->geometry(), placeInParent(expected));
        QCOMPARE(control->font().pixelSize(), 13);
        const QString caption = toQString(expected.text);
        QString text;
        if (auto* group = qobject_cast<QGroupBox*>(control))
            text = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            text = memo->toPlainText();
        QCOMPARE(text, caption);
        QCOMPARE(control->focusPolicy() & Qt::TabFocus, expected.tabPosition >= 0 ? Qt::TabFocus : 0);
        if (auto* box = qobject_cast<QCheckBox*>(control))
            QVERIFY(!box->isChecked());
        if (expected.kind == dialog::ControlKind::Panel) {
            auto* panel = qobject_cast<QFrame*>(control);
            QCOMPARE(panel->frameShape(), QFrame::Panel);
            QCOMPARE(panel->frameShadow(), QFrame::Raised);
            QCOMPARE(panel->lineWidth(), 1);
        }
        // Screen readers name each control by its caption.
        if (qobject_cast<QAbstractButton*>(control)) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), caption);
        }
    }

    // Under each style the group caption stands about 8 pixels in from the window's edge, and each box's
    // indicator is painted inside its 17-pixel row, the boxes keeping their place and size. Fusion puts its
    // caption at the edge; Adwaita draws a 22-pixel indicator.
    void lookUnderEachStyle_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << "Fusion";
        QTest::newRow("Adwaita") << "Adwaita";
        QTest::newRow("Adwaita-Dark") << "Adwaita-Dark";
    }

    void lookUnderEachStyle() {
        QFETCH(QString, style);
        if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
            QSKIP(qPrintable(style + " is not installed (scripts/test.sh installs it)"));
        // The application's style again afterwards, whether the test passes or not.
        const std::shared_ptr<void> styleRestored(nullptr, [before = QApplication::style()->objectName()](
                                                               void*) { QApplication::setStyle(before); });
        QApplication::setStyle(style);
        OpenDialog dialog(noFile);

        auto* group = dialog.child<QGroupBox>("GroupBox1");
        QStyleOptionGroupBox caption;
        caption.initFrom(group);
        caption.text = group->title();
        caption.textAlignment = group->alignment();
        caption.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &caption, QStyle::SC_GroupBoxLabel, group);
        QVERIFY2(label.left() >= 6 && label.left() <= 10,
                 qPrintable(QString("caption at x = %1").arg(label.left())));

        for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
            auto* box = dialog.child<QCheckBox>(name);
            const dialog::FormControl& expected = dialog::formControl(name);
            QCOMPARE(box->geometry(), placeInParent(expected));
            const QRect painted = paintedIndicator(*box);
            QVERIFY2(!painted.isEmpty() && box->rect().contains(painted),
                     qPrintable(QString("%1's indicator painted at %2,%3 %4x%5")
                                    .arg(name)
                                    .arg(painted.x())
                                    .arg(painted.y())
                                    .arg(painted.width())
                                    .arg(painted.height())));
        }
        dialog.form->close();
    }

    void memoIsPlainDisabledText() {
        OpenDialog dialog(noFile);
        auto* memo = dialog.child<QPlainTextEdit>("Memo1");
        QVERIFY(!memo->isEnabled());
        QCOMPARE(memo->focusPolicy(), Qt::NoFocus);
        QCOMPARE(memo->frameShape(), QFrame::NoFrame);
        QVERIFY(!memo->viewport()->autoFillBackground());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // The warning stays greyed, disabled text, but reads at 4.5:1 on its panel whatever the palette: the one
    // a style gives, a dark one, a high-contrast one, also one chosen while the dialog is open.
    void warningReadsInEveryPalette_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("whileOpen");

        const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
        QTest::newRow("Fusion") << fusion->standardPalette() << false;
        const QPalette dark = themePalette(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x7f, 0x7f, 0x7f));
        QTest::newRow("dark") << dark << false;
        QTest::newRow("dark, chosen while open") << dark << true;
        QTest::newRow("high contrast")
            << themePalette(Qt::black, Qt::yellow, QColor(0x5c, 0x5c, 0x5c)) << false;
    }

    void warningReadsInEveryPalette() {
        QFETCH(QPalette, palette);
        QFETCH(bool, whileOpen);
        const QPalette before = QApplication::palette();
        if (!whileOpen)
            QApplication::setPalette(palette);
        OpenDialog dialog(noFile);
        if (whileOpen) {
            QApplication::setPalette(palette);
            QCoreApplication::processEvents();
        }
        auto* memo = dialog.child<QPlainTextEdit>("Memo1");
        const QPalette used = memo->palette();
        QApplication::setPalette(before);

        QVERIFY(!memo->isEnabled());
        QCOMPARE(memo->focusPolicy(), Qt::NoFocus);
        const QColor text = used.color(QPalette::Disabled, QPalette::Text);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor panel = used.color(group, QPalette::Window);
            QCOMPARE(panel, palette.color(group, QPalette::Window));
            const double ratio = contrast(text, panel);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QString("%1 on %2: %3:1").arg(text.name(), panel.name()).arg(ratio)));
        }
    }

    // A theme that greys all the text of an inactive window (as Adwaita does, below 4.5:1): there the
    // warning is as grey as that text, never the darkest text of the dialog; active again, it reads at
    // 4.5:1 again.
    void warningFollowsTheWindowsActivation() {
        QPalette palette =
            themePalette(QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36), QColor(0x92, 0x95, 0x95));
        palette.setColor(QPalette::Inactive, QPalette::Window, QColor(0xfa, 0xf9, 0xf8));
        palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x92, 0x95, 0x95));
        const QPalette before = QApplication::palette();
        QApplication::setPalette(palette);
        OpenDialog dialog(noFile);
        auto* memo = dialog.child<QPlainTextEdit>("Memo1");
        const auto warning = [memo] { return memo->palette().color(QPalette::Disabled, QPalette::Text); };
        const QColor activePanel = palette.color(QPalette::Active, QPalette::Window);
        const QColor inactivePanel = palette.color(QPalette::Inactive, QPalette::Window);
        QVERIFY(contrast(warning(), activePanel) >= 4.5);

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!dialog.form->isActiveWindow());
        const double inactiveText =
            contrast(palette.color(QPalette::Inactive, QPalette::WindowText), inactivePanel);
        QVERIFY2(contrast(warning(), inactivePanel) <= inactiveText + 0.01,
                 qPrintable(warning().name() + " is darker than the inactive text"));

        other.close();
        dialog.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.form.get()));
        QVERIFY(contrast(warning(), activePanel) >= 4.5);
        QApplication::setPalette(before);
    }

    // A screen reader tells the warning with the window and with OK, where the focus starts; the memo
    // has a name of its own.
    void warningIsSpokenWithTheWindowAndOk() {
        OpenDialog dialog(noFile);
        const QString warning =
            "Warning: All selected COM ports will be allocated by Quarven on program start!";
        for (QWidget* described : {static_cast<QWidget*>(dialog.form.get()), dialog.child("OK")}) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(described);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Description), warning);
        }
        QAccessibleInterface* memo = QAccessible::queryAccessibleInterface(dialog.child("Memo1"));
        QVERIFY(memo);
        QCOMPARE(memo->text(QAccessible::Name), QString("Warning"));
        QCOMPARE(QApplication::focusWidget(), dialog.child("OK"));
    }

    void window() {
        OpenDialog dialog(noFile);
        TForm1& form = *dialog.form;
        QCOMPARE(form.windowTitle(), toQString(dialog::formTitle));
        QCOMPARE(form.size(), QSize(dialog::formWidth, dialog::formHeight));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = form.frameGeometry();
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
    }
};

int main(int argc, char* argv[]) {
    Application::scaleToScreenDpi(); // as the program starts: Qt 5's offscreen screen has 100 dpi
    Application application(argc, argv);
    // Each test closes its own dialog; the application must outlive them all.
    application.setQuitOnLastWindowClosed(false);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
