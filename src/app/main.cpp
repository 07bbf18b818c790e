// The program entry of Kestrun 07 Setup on Linux: the Qt window, or the unattended install
#include "app/ProgramEntry.h"
#include "core/i18n/Translate.h"
#include "ui/CatalogueTranslator.h"
#include "ui/Dialogs.h"
#include "ui/FormWindow.h"
#include "wizard/FormData.h"

#include <QApplication>

namespace {

// Runs body inside the Qt application, the toolkit's texts looked up in the catalogue.
int inApplication(int& argc, char** argv, const std::function<int()>& body)
{
    QApplication app(argc, argv);
    kestrun::ui::CatalogueTranslator translator;
    QApplication::installTranslator(&translator);
    // the toolkit's own texts are looked up from start-up on, so the catalogue is opened (and a charset
    // warning shown) before the window appears
    kestrun::Translate("OK");
    // the title the desktop shows for the program and the caption of its error boxes; not the display name,
    // which Qt would append to the window's own caption
    QApplication::setApplicationName(QString::fromUtf8(kestrun::wizard::kWindow.applicationTitle));
    return body();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    kestrun::app::WindowedProgram windowed;
    windowed.showWarning = kestrun::ui::ShowPlainMessage;
    windowed.run = [&argc, argv] {
        return inApplication(argc, argv, [] {
            kestrun::ui::FormWindow frmMain;
            frmMain.show();
            return QApplication::exec();
        });
    };
    windowed.withBoxes = [&argc, argv](const std::function<int(kestrun::wizard::FormView&)>& work) {
        return inApplication(argc, argv, [&work] {
            kestrun::ui::FormWindow boxes; // never shown: its boxes stand alone
            return work(boxes);
        });
    };
    return kestrun::app::runProgram(arguments, kestrun::wizard::OptionStyle::Posix, windowed);
}
