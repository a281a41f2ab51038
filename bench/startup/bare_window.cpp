// The yardstick of bench/window-startup.sh: a bare Qt Widgets window of the main window's size,
// started and measured exactly as Tarvel is.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(864, 496);
    window.show();
    return QApplication::exec();
}
