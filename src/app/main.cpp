// The program entry of Kestrun 07 Setup
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrun 07 Setup"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Programma - Setup"));
    window.show();
    return QApplication::exec();
}
