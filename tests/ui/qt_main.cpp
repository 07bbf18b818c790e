// Entry of the Qt tests: one QApplication (offscreen unless told otherwise) around GoogleTest
#include "ui/CatalogueTranslator.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrun 07 Setup"));
    QApplication::setQuitOnLastWindowClosed(false); // closing a form in one test must not end the run
    kestrun::ui::CatalogueTranslator translator;
    QApplication::installTranslator(&translator);
    return RUN_ALL_TESTS();
}
