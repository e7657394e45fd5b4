// The Qt box, the plugin's main source file, built once for each Qt major
// version (vesk7-qt5.so, vesk7-qt6.so; cmake/linux.cmake): Qt's message box
// as the desktop's programs show one, drawn through the platform theme Qt
// picks: on Plasma KDE's (Breeze, the user's colour scheme, fonts and icons,
// KDE's button order and its translation of OK), on LXQt LXQt's (its
// palette, icons, font and style). vesk7 opens it with
// dlopen only once it has checked that Qt can start here (qt_box.cpp), and
// calls it through qt_entry.h: Qt is never linked into vesk7.
#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <QWindow>

#include <cstdlib>
#include <string>

#include "qt_entry.h"
#include "qt_frame.hpp"
#include "qt_svg_images.hpp"

namespace {

// Qt's messages, and those of its plugins (KDE's theme, the accessibility
// bridge, the platform), kept off stderr, as the GTK box keeps GTK's: they
// tell of the session (its runtime folder, its locale, a colour scheme, a
// missing GL context that vesk7 chose), not of anything vesk7's user can
// act on. Where the user asked Qt for its messages (QT_LOGGING_RULES, a
// rules file, QT_DEBUG_PLUGINS), they all go on to Qt's own handler; and so
// does a fatal one always, as it says why the program ends.
bool asked_for_messages()
{
    for (const char* variable : {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_DEBUG_PLUGINS"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

QtMessageHandler qt_handler = nullptr;

void only_fatal_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        qt_handler(type, context, message);
}

// Wide enough that the window manager need not cut a short caption, as the
// GTK 3 box is: Qt sizes a message box by its text alone, and keeps its own
// minimum, so the width is a row of the box's own grid.
constexpr int minimum_width = 260;

void at_least_as_wide_as(QMessageBox& box, int width)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
        grid->rowCount(), 0, 1, grid->columnCount());
}

// In the middle of the screen's work area, frame and all, as the GTK box is.
// Qt centres a dialog by a frame it guesses (a title bar of 40 px); where
// the window manager says how large its frame will be, the box is put so
// that the frame's middle is the work area's. Where it does not say, the
// place is left to it (KWin centres a dialog): the box's window is made
// without a place and never moved, so that Qt neither guesses nor asks. On
// Wayland the compositor places windows itself.
void centre_the_frame(QMessageBox& box)
{
    box.adjustSize();
    const WId window = box.winId();
    box.setAttribute(Qt::WA_Moved);
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    const auto sides = estimated_frame(window);
    QScreen* screen = box.windowHandle() != nullptr ? box.windowHandle()->screen() : nullptr;
    if (!sides || screen == nullptr)
        return;
    // The estimate is in the display's pixels, the box's place in Qt's.
    const qreal ratio = box.devicePixelRatioF();
    const auto [left, right, top, bottom] = *sides;
    const QRect area = screen->availableGeometry();
    const int frame_width = box.width() + static_cast<int>((left + right) / ratio);
    const int frame_height = box.height() + static_cast<int>((top + bottom) / ratio);
    box.move(area.x() + (area.width() - frame_width) / 2 + static_cast<int>(left / ratio),
        area.y() + (area.height() - frame_height) / 2 + static_cast<int>(top / ratio));
}

// KDE's icon loader reads each icon through QImageReader (SVG in the colour
// scheme's colours, its cache as PNG), and Qt asks every image-format plugin
// installed whether it reads that format before it reads it itself: each is
// loaded, and its codecs with it (HEIF, JPEG XL, AVIF, EXR, raw photos: some
// 70 libraries on a Plasma desktop), for a box that draws two icons. So the
// box is shown first, which loads every plugin its platform, theme, input
// method and style need (on Wayland the shell's, as a window is first
// shown), and only then is it drawn and its icon read (qt_svg_images.hpp).
void show_drawn_with_svg_alone(QMessageBox& box, const QString& icon)
{
    box.show();
    read_svg_images_alone();
    // On X11 Qt reads the window's icon as it sets it on the window.
    QApplication::setWindowIcon(QIcon::fromTheme(icon));
}

// The box, shown until it is dismissed, and gone again.
void show_modally(const vesk7_qt_box* content)
{
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QString::fromUtf8(content->caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(content->text));
    QPushButton* button = content->toolkit_translates_label != 0
        ? box.addButton(QMessageBox::Ok)
        : box.addButton(QString::fromUtf8(content->button_label), QMessageBox::AcceptRole);
    // Return and Space press it; Escape and the close button too.
    box.setDefaultButton(button);
    box.setEscapeButton(button);
    box.setWindowModality(Qt::ApplicationModal);
    at_least_as_wide_as(box, minimum_width);
    centre_the_frame(box);
    show_drawn_with_svg_alone(box, QString::fromUtf8(content->app_id));
    box.exec();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vesk7_qt_box_1(const vesk7_qt_box* content)
{
    // Qt keeps the arguments for the application's life: a name only, as the
    // command line changes nothing. It is the app id: Qt makes the first part
    // of WM_CLASS on X11 (the instance) from it, as GTK does from its own.
    static std::string name;
    name = content->app_id;
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};

    if (!asked_for_messages())
        qt_handler = qInstallMessageHandler(only_fatal_messages);
    // A session manager would note the box, and a later login would show it
    // again; a message box is no part of a session (GTK 3 joins none either).
    unsetenv("SESSION_MANAGER");
    const QString app_id = QString::fromUtf8(content->app_id);
    // WM_CLASS's class on X11 is the application's name; the desktop file's
    // name is the app id on Wayland and _KDE_NET_WM_DESKTOP_FILE on X11: KWin
    // finds vesk7's desktop entry, its name and icon, through either.
    QCoreApplication::setApplicationName(app_id);
    QGuiApplication::setDesktopFileName(app_id);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always does so; KDE's Qt 5 programs ask for it.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    // Never torn down: Qt's Wayland platform, closing its connection as the
    // application goes, waits on its event thread, which at times waits for
    // ever on another reader (Qt 5.15 and Qt 6.8 with EGL): the box gone,
    // vesk7 would hang. Held by a static, so it is no leak.
    [[maybe_unused]] static auto* const application = new QApplication(argc, argv);
    show_modally(content);
    // What the box and KDE's style left to be deleted later (its animations'
    // objects) is deleted now, while Qt is whole: Qt 6 would deliver it as
    // the process ends, after the animation timer it stops is gone, and crash.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 1;
}
