// The program entry of Kestrun 07 Setup: start-up, the message loop, the end
#include "core/i18n/MessageLookup.h"
#include "core/i18n/Translate.h"
#include "core/platform/Paths.h"
#include "ui/CatalogueTranslator.h"
#include "ui/Dialogs.h"
#include "ui/TfrmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // the language is chosen before the application object exists; the catalogue beside the program is looked
    // for at the first lookup
    kestrun::i18n::setUpMessageLookup(kestrun::platform::executableFolder(), kestrun::ui::ShowPlainMessage);
    QApplication app(argc, argv);
    kestrun::ui::CatalogueTranslator translator;
    QApplication::installTranslator(&translator);
    // the toolkit's own texts are looked up from start-up on, so the catalogue is opened (and a charset
    // warning shown) before the window appears
    kestrun::Translate("OK");
    // the title the desktop shows for the program and the caption of its error boxes; not the display name,
    // which Qt would append to the window's own caption
    QApplication::setApplicationName(QStringLiteral("Kestrun 07 Setup"));

    kestrun::ui::TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
