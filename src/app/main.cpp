// The program entry of Kestrun 07 Setup: start-up, the message loop, the end
#include "ui/CatalogueTranslator.h"
#include "ui/TfrmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kestrun::ui::CatalogueTranslator translator;
    QApplication::installTranslator(&translator);
    // the title the desktop shows for the program and the caption of its error boxes; not the display name,
    // which Qt would append to the window's own caption
    QApplication::setApplicationName(QStringLiteral("Kestrun 07 Setup"));

    kestrun::ui::TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
