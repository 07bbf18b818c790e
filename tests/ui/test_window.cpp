// The Qt window as a view of the wizard: where the buttons lie, what a click, a key or the close box reaches
#include "ModalAnswerer.h"
#include "ui/DriveComboBox.h"
#include "ui/FolderEdit.h"
#include "ui/FormWindow.h"
#include "ui/SpeedBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::ui;
using wizard::Page;

namespace {

class Window : public ::testing::Test
{
protected:
    Window()
    {
        window.show();
    }

    // The button a click at Next's place would hit.
    QWidget* buttonInFront()
    {
        return window.JvSpeedBar1->childAt(456 + 37, 8 + 12);
    }
    // Next's place in the window, where the user clicks.
    QPoint nextPlace()
    {
        return window.JvSpeedBar1->mapTo(&window, QPoint(456 + 37, 8 + 12));
    }
    void clickAt(QPoint place)
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, place);
    }
    int page()
    {
        return window.Notebook1->currentIndex();
    }

    FormWindow window;
    test::SeenBox seen;
};

} // namespace

TEST_F(Window, OpensCentredOnStartWithNextInFrontOfFinish)
{
    EXPECT_EQ(page(), wizard::Start);
    EXPECT_EQ(window.Notebook1->count(), int(wizard::PageCount));
    EXPECT_EQ(buttonInFront(), window.btNEXT);
    EXPECT_TRUE(window.btCANCEL->isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Programma - Setup"));
    EXPECT_EQ(window.size(), QSize(535, 392));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // the frame is placed before its size is known: the client area lies off the centre by the frame at most
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 8);
}

// A real click on Next runs the step inside the frame: hourglass and Next disabled during it, the default cursor
// afterwards whatever was in force before; the Abort routing raises Finish over Next and hides Cancel.
TEST_F(Window, ClicksReachTheWizardAndTheWindowMirrorsIt)
{
    Qt::CursorShape cursorDuringStep = Qt::ArrowCursor;
    bool nextEnabledDuringStep = true;
    window.form().setWorkSteps(
        [&] {
            cursorDuringStep =
                QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            nextEnabledDuringStep = window.btNEXT->isEnabled();
            window.form().AbortRouting("HTTP/1.1 404 Not Found");
            return true;
        },
        nullptr);
    QApplication::setOverrideCursor(Qt::CrossCursor);
    clickAt(nextPlace());
    clickAt(nextPlace());
    EXPECT_EQ(page(), wizard::ProxySettings);
    test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
    clickAt(nextPlace());
    EXPECT_EQ(cursorDuringStep, Qt::WaitCursor);
    EXPECT_FALSE(nextEnabledDuringStep);
    EXPECT_EQ(seen.text, QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(page(), wizard::Abort);
    EXPECT_EQ(buttonInFront(), window.btFINISH);
    EXPECT_TRUE(window.btCANCEL->isHidden());
    EXPECT_TRUE(window.btNEXT->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Window, ADoubleClickOnNextStartsTheStepOnce)
{
    int runs = 0;
    window.form().setWorkSteps(
        [&] {
            ++runs;
            return true;
        },
        nullptr);
    window.btNEXT->click();
    window.btNEXT->click();
    const QPoint centre = window.btNEXT->rect().center();
    for (int click = 0; click < 2; ++click) {
        QCoreApplication::postEvent(window.btNEXT, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                                   window.btNEXT->mapToGlobal(centre), Qt::LeftButton,
                                                                   Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(window.btNEXT, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                                   window.btNEXT->mapToGlobal(centre), Qt::LeftButton,
                                                                   Qt::NoButton, Qt::NoModifier));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(page(), wizard::Data);
}

TEST_F(Window, CancelAsksInTheRealBoxAndYesEndsOnAbort)
{
    {
        test::BoxAnswerer no(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::No); });
        window.btCANCEL->click();
    }
    EXPECT_EQ(seen.text, QStringLiteral("De installatie is niet voltooid.\nBent u zeker ?"));
    EXPECT_EQ(page(), wizard::Start);
    test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
    window.btCANCEL->click();
    EXPECT_EQ(page(), wizard::Abort);
    EXPECT_TRUE(window.btCANCEL->isHidden());
    EXPECT_EQ(buttonInFront(), window.btFINISH);
    window.btFINISH->click();
    EXPECT_FALSE(window.isVisible());
}

// The close box during a step does not close the window under the step: the step is stopped, then it closes.
TEST_F(Window, TheCloseBoxDuringAStepClosesOnceTheStepHasReturned)
{
    bool visibleAfterClose = false;
    window.form().setWorkSteps(
        [&] {
            window.close();
            visibleAfterClose = window.isVisible();
            return true;
        },
        nullptr);
    window.btNEXT->click();
    window.btNEXT->click();
    window.btNEXT->click();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(window.isVisible());
}

// On Windows a click outside an open suggestion list acts at once; one click on Next is enough here too.
TEST_F(Window, NextAnswersTheFirstClickWhileTheFolderSuggestionsAreOpen)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.form().setWorkSteps([] { return true; }, [] { return false; });
    for (int click = 0; click < 3; ++click)
        window.btNEXT->click();
    ASSERT_EQ(page(), wizard::Data);
    QCompleter* completer = window.GegevensLocatie->edit()->completer();
    QStandardItemModel suggestions;
    suggestions.appendRow(new QStandardItem(QStringLiteral("C:\\VELOR07")));
    suggestions.appendRow(new QStandardItem(QStringLiteral("C:\\VELOR08")));
    completer->setModel(&suggestions);
    window.GegevensLocatie->edit()->setFocus();
    completer->complete();
    ASSERT_TRUE(completer->popup()->isVisible());

    int runs = 0;
    window.form().setWorkSteps(nullptr, [&] {
        ++runs;
        return false;
    });
    const QPoint next = window.btNEXT->mapToGlobal(window.btNEXT->rect().center());
    QWidget* popup = completer->popup();
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(next));
    QTest::qWait(50);
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(runs, 1);
    completer->setModel(nullptr);
}

TEST_F(Window, NextAnswersTheFirstClickWhileTheDriveListIsOpen)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.btNEXT->click();
    ASSERT_EQ(page(), wizard::Locatie);
    window.InstallDrive->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    const QPoint next = window.btNEXT->mapToGlobal(window.btNEXT->rect().center());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(next));
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(page(), wizard::ProxySettings);
}

// Enter acts on the button the user sees: after a step the focus is on Next in front, never on the covered Finish.
TEST_F(Window, EnterAfterAStepActsOnTheButtonInFront)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int dataSteps = 0;
    window.form().setWorkSteps([] { return true; },
                               [&] {
                                   ++dataSteps;
                                   return false;
                               });
    window.btNEXT->click();
    window.btNEXT->click();
    window.btNEXT->setFocus();
    QTest::keyClick(window.btNEXT, Qt::Key_Return); // the component step, with Next disabled while it runs
    ASSERT_EQ(page(), wizard::Data);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), window.btFINISH);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dataSteps, QApplication::focusWidget() == window.btNEXT ? 1 : 0);
    EXPECT_TRUE(window.isVisible());
}
