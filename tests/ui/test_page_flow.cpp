// The wizard's page flow: Next, Cancel and Finish on every page, and the frame around a work step
#include "ModalAnswerer.h"
#include "core/common/Exceptions.h"
#include "ui/Notebook.h"
#include "ui/SpeedBar.h"
#include "ui/TfrmMain.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::ui;

namespace {

class PageFlow : public ::testing::Test
{
protected:
    PageFlow()
    {
        form.show();
    }

    // The button a click at Next's place would hit.
    QWidget* buttonInFront()
    {
        return form.JvSpeedBar1->childAt(456 + 37, 8 + 12);
    }
    void goTo(int page)
    {
        while (form.Notebook1->activePage() < page)
            form.Notebook1->advance();
    }
    void cancelAnswering(QMessageBox::StandardButton answer)
    {
        test::BoxAnswerer answerer(seen, [answer](QMessageBox* box) { test::clickButton(box, answer); });
        form.btCANCEL->click();
    }

    TfrmMain form;
    test::SeenBox seen;
};

} // namespace

TEST_F(PageFlow, StartsOnStartWithNextInFrontOfFinish)
{
    EXPECT_EQ(form.Notebook1->activePage(), Start);
    EXPECT_EQ(form.Notebook1->count(), int(PageCount));
    EXPECT_EQ(buttonInFront(), form.btNEXT);
    EXPECT_TRUE(form.btCANCEL->isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Programma - Setup"));
    EXPECT_EQ(form.size(), QSize(535, 392));
}

TEST_F(PageFlow, NextOnPlainPagesAdvancesAtOnceWithoutBusyState)
{
    form.btNEXT->click();
    EXPECT_EQ(form.Notebook1->activePage(), Locatie);
    form.btNEXT->click();
    EXPECT_EQ(form.Notebook1->activePage(), ProxySettings);
    EXPECT_TRUE(form.btNEXT->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageFlow, StepsRunInsideTheFrameAndAdvanceTwice)
{
    int stepPage = -1;
    bool nextEnabledDuringStep = true;
    Qt::CursorShape cursorDuringStep = Qt::ArrowCursor;
    const auto step = [&] {
        stepPage = form.Notebook1->activePage();
        nextEnabledDuringStep = form.btNEXT->isEnabled();
        cursorDuringStep = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        return true;
    };
    form.setWorkSteps(step, step);
    QApplication::setOverrideCursor(Qt::CrossCursor); // whatever was in force before, the frame ends on the arrow
    goTo(ProxySettings);
    form.btNEXT->click();
    EXPECT_EQ(stepPage, InstallMain);
    EXPECT_FALSE(nextEnabledDuringStep);
    EXPECT_EQ(cursorDuringStep, Qt::WaitCursor);
    EXPECT_EQ(form.Notebook1->activePage(), Data);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.btNEXT->isEnabled());

    form.btNEXT->click();
    EXPECT_EQ(stepPage, InstallData);
    EXPECT_EQ(form.Notebook1->activePage(), Einde);
}

TEST_F(PageFlow, AFailingStepEndsOnAbortWithFinishInFrontAndCancelHidden)
{
    form.setWorkSteps(
        [&] {
            form.AbortRouting("HTTP/1.1 404 Not Found");
            return true; // the routing returns into the step, which ends normally
        },
        nullptr);
    goTo(ProxySettings);
    test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
    form.btNEXT->click();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(form.Notebook1->activePage(), Abort);
    EXPECT_EQ(buttonInFront(), form.btFINISH);
    EXPECT_TRUE(form.btCANCEL->isHidden());
    EXPECT_TRUE(form.btNEXT->isEnabled()); // enabled, but covered
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageFlow, AnErrorTheStepDoesNotCatchLeavesThePageAndShowsTheApplicationBox)
{
    form.setWorkSteps([]() -> bool { throw std::runtime_error("out of memory"); }, nullptr);
    goTo(ProxySettings);
    test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
    form.btNEXT->click();
    EXPECT_EQ(seen.text, QStringLiteral("out of memory"));
    EXPECT_EQ(seen.title, QStringLiteral("Kestrun 07 Setup"));
    EXPECT_EQ(form.Notebook1->activePage(), InstallMain);
    EXPECT_TRUE(form.btNEXT->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    form.btNEXT->click(); // Next on InstallMain is a plain advance
    EXPECT_EQ(form.Notebook1->activePage(), Data);
}

TEST_F(PageFlow, AStepThatEndsEarlyStaysWhereItLeftTheWizard)
{
    int runs = 0;
    form.setWorkSteps([] { return true; },
                      [&] {
                          ++runs;
                          form.Notebook1->setActivePage(Data);
                          return false;
                      });
    goTo(Data);
    form.btNEXT->click();
    EXPECT_EQ(form.Notebook1->activePage(), Data);
    EXPECT_TRUE(form.btNEXT->isEnabled());
    EXPECT_EQ(buttonInFront(), form.btNEXT);
    form.btNEXT->click();
    EXPECT_EQ(runs, 2);
}

TEST_F(PageFlow, ADoubleClickOnNextStartsTheStepOnce)
{
    int runs = 0;
    form.setWorkSteps(
        [&] {
            ++runs;
            return true;
        },
        [&] {
            ++runs;
            return true;
        });
    goTo(ProxySettings);
    const QPoint centre = form.btNEXT->rect().center();
    for (int click = 0; click < 2; ++click) {
        QCoreApplication::postEvent(form.btNEXT,
                                    new QMouseEvent(QEvent::MouseButtonPress, centre, form.btNEXT->mapToGlobal(centre),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(form.btNEXT, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                                 form.btNEXT->mapToGlobal(centre), Qt::LeftButton,
                                                                 Qt::NoButton, Qt::NoModifier));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.Notebook1->activePage(), Data);
}

TEST_F(PageFlow, CancelAnsweredYesEndsOnAbortOnEveryPageAndNoChangesNothing)
{
    for (int page : {int(Start), int(Locatie), int(ProxySettings), int(Data), int(Einde)}) {
        TfrmMain wizard;
        while (wizard.Notebook1->activePage() < page)
            wizard.Notebook1->advance();
        {
            test::BoxAnswerer no(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::No); });
            wizard.btCANCEL->click();
        }
        EXPECT_EQ(wizard.Notebook1->activePage(), page);
        EXPECT_FALSE(wizard.btCANCEL->isHidden());

        test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
        wizard.btCANCEL->click();
        EXPECT_EQ(wizard.Notebook1->activePage(), Abort) << page;
        EXPECT_TRUE(wizard.btCANCEL->isHidden());
        EXPECT_EQ(wizard.JvSpeedBar1->childAt(456 + 37, 8 + 12), wizard.btFINISH);
    }
    EXPECT_EQ(seen.text, QStringLiteral("De installatie is niet voltooid.\nBent u zeker ?"));
}

TEST_F(PageFlow, CancelConfirmedDuringAStepShowsAbortAtOnceAndTheStepRunsOn)
{
    int pageAfterCancel = -1;
    bool stepFinished = false;
    form.setWorkSteps(
        [&] {
            test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
            form.btCANCEL->click(); // as when pending messages run during an unpacking
            pageAfterCancel = form.Notebook1->activePage();
            stepFinished = true;
            return true;
        },
        nullptr);
    goTo(ProxySettings);
    form.btNEXT->click();
    EXPECT_EQ(pageAfterCancel, Abort);
    EXPECT_TRUE(stepFinished);
    EXPECT_EQ(form.Notebook1->activePage(), Abort);
    EXPECT_EQ(buttonInFront(), form.btFINISH);
}

TEST_F(PageFlow, FinishAndTheCloseBoxEndTheProgramWithoutAQuestion)
{
    goTo(Einde);
    form.btFINISH->click();
    EXPECT_FALSE(form.isVisible());

    TfrmMain other;
    other.show();
    other.close();
    EXPECT_FALSE(other.isVisible());
}

TEST(Notebook, IgnoresPositionsOutsideTheListAndTheCurrentPage)
{
    Notebook notebook;
    for (int i = 0; i < 3; ++i)
        notebook.addWidget(new QWidget);
    notebook.setActivePage(5);
    notebook.setActivePage(-1);
    EXPECT_EQ(notebook.activePage(), 0);
    notebook.showLastPage();
    notebook.advance();
    EXPECT_EQ(notebook.activePage(), 2);
}
