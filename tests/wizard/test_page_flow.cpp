// The wizard's page flow without a window: Next, Cancel, Finish and the close box on every page, and Next's frame
#include "RecordingView.h"
#include "core/common/Exceptions.h"
#include "wizard/TfrmMain.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::wizard;
using test::RecordingView;

namespace {

// Each test gets a fresh form on its own recording view, already past FormCreate, so it begins on
// Start with nothing clicked.
class PageFlow : public ::testing::Test
{
protected:
    PageFlow()
    {
        form.FormCreate();
    }

    // Moves the wizard forward to the target by Next clicks alone. It replaces both work steps
    // with stubs that succeed, so a test that needs its own steps must set them after this call.
    void goTo(Page target)
    {
        // Stops at ProxySettings or Data, because Next there runs a work step. For Einde this loop
        // ends on ProxySettings; with the stubs in place, one click then leads to Data and another
        // to Einde.
        while (form.activePage() < target && form.activePage() != ProxySettings && form.activePage() != Data)
            form.btNEXTClick();
        form.setWorkSteps([] { return true; }, [] { return true; });
        while (form.activePage() < target)
            form.btNEXTClick();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(form.activePage(), target);
    }

    // The view shows what the form holds.
    void expectMirrored()
    {
        EXPECT_EQ(view.page, form.activePage());
        EXPECT_EQ(view.nextEnabled, form.nextEnabled());
        EXPECT_EQ(view.cancelHidden, !form.cancelVisible());
        EXPECT_EQ(view.front, form.buttonInFront());
        EXPECT_EQ(view.busy, form.busy());
    }

    // Members are built in this order and destroyed in reverse, so the view outlives the form that
    // refers to it.
    RecordingView view;
    TfrmMain form{view};
};

} // namespace

TEST_F(PageFlow, StartsOnStartWithDriveCAskedForAndNextInFront)
{
    EXPECT_EQ(form.activePage(), Start);
    EXPECT_EQ(view.selectedDrive, 'C');
    EXPECT_EQ(form.buttonInFront(), Button::Next);
    EXPECT_TRUE(form.cancelVisible());
    EXPECT_TRUE(form.nextEnabled());
    EXPECT_EQ(form.barMaximum(), 100);
    expectMirrored();
}

TEST_F(PageFlow, NextOnPlainPagesAdvancesAtOnceWithoutBusyState)
{
    form.btNEXTClick();
    EXPECT_EQ(form.activePage(), Locatie);
    form.btNEXTClick();
    EXPECT_EQ(form.activePage(), ProxySettings);
    // Plain pages never let pending messages run; only the frame around a work step does.
    EXPECT_EQ(view.processed, 0);
    EXPECT_EQ(view.pagesShown, (std::vector<Page>{Start, Locatie, ProxySettings}));
    EXPECT_FALSE(view.busy);
    expectMirrored();
}

TEST_F(PageFlow, StepsRunInsideTheFrameAndAdvanceTwice)
{
    std::vector<Page> stepPages;
    // Serves as both work steps and checks the frame from inside. Messages are let through once
    // before each step, so the count is 1 in the first step and 2 in the second.
    const auto step = [&] {
        stepPages.push_back(form.activePage());
        EXPECT_FALSE(view.nextEnabled);
        EXPECT_TRUE(view.busy);
        EXPECT_EQ(view.processed, int(stepPages.size())); // the new page was painted before the step
        return true;
    };
    goTo(ProxySettings);
    form.setWorkSteps(step, step);
    form.btNEXTClick();
    // One click made two advances: from ProxySettings to InstallMain before the step, and on to
    // Data after it returned true.
    EXPECT_EQ(form.activePage(), Data);
    expectMirrored();
    EXPECT_TRUE(form.nextEnabled());
    EXPECT_FALSE(form.busy());
    form.btNEXTClick();
    EXPECT_EQ(stepPages, (std::vector<Page>{InstallMain, InstallData}));
    EXPECT_EQ(form.activePage(), Einde);
    expectMirrored();
}

TEST_F(PageFlow, AFailingStepEndsOnAbortWithFinishInFrontAndCancelHidden)
{
    goTo(ProxySettings);
    form.setWorkSteps(
        [&] {
            form.AbortRouting("HTTP/1.1 404 Not Found");
            return true; // the routing returns into the step, which ends normally
        },
        nullptr);
    form.btNEXTClick();
    EXPECT_EQ(view.errors, std::vector<std::string>{"HTTP/1.1 404 Not Found"});
    EXPECT_EQ(form.activePage(), Abort); // the final advance is ignored on the last page
    EXPECT_EQ(form.buttonInFront(), Button::Finish);
    EXPECT_FALSE(form.cancelVisible());
    EXPECT_TRUE(form.nextEnabled()); // enabled, but covered
    EXPECT_FALSE(form.busy());
    expectMirrored();
    form.btNEXTClick(); // from the keyboard: past the last page, ignored
    EXPECT_EQ(form.activePage(), Abort);
}

TEST_F(PageFlow, AnErrorTheStepDoesNotCatchLeavesThePageAndShowsTheApplicationBox)
{
    goTo(ProxySettings);
    // The exception passes out of the step into the Next handler, which shows its text and skips
    // the final advance but still enables Next and ends the busy state.
    form.setWorkSteps([]() -> bool { throw std::runtime_error("out of memory"); }, nullptr);
    form.btNEXTClick();
    EXPECT_EQ(view.errors, std::vector<std::string>{"out of memory"});
    EXPECT_EQ(form.activePage(), InstallMain);
    EXPECT_TRUE(form.nextEnabled());
    EXPECT_FALSE(form.busy());
    expectMirrored();
    // The throwing step is still set, so reaching Data without another throw shows that Next on
    // this page does not start it again.
    form.btNEXTClick(); // Next on InstallMain is a plain advance
    EXPECT_EQ(form.activePage(), Data);
}

TEST_F(PageFlow, AStepThatEndsEarlyGetsNoFinalAdvance)
{
    goTo(Data);
    // False tells the frame to leave the page alone. The first step can be null because the test
    // starts on Data and never runs it.
    form.setWorkSteps(nullptr, [] { return false; });
    form.btNEXTClick();
    EXPECT_EQ(form.activePage(), InstallData); // the page the step left
    EXPECT_TRUE(form.nextEnabled());
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.buttonInFront(), Button::Next);
}

TEST_F(PageFlow, ADoubleClickOnNextStartsTheStepOnce)
{
    goTo(ProxySettings);
    int runs = 0;
    form.setWorkSteps(
        [&] {
            ++runs;
            return true;
        },
        nullptr);
    // the second click of a double click waits in the queue and arrives while pending messages run
    view.onProcessMessages = [&] { form.btNEXTClick(); };
    // The nested click arrives while InstallMain is showing, where Next is otherwise a plain
    // advance. If it were obeyed, the outer click's final advance would carry the wizard past
    // Data.
    form.btNEXTClick();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.activePage(), Data);
}

TEST_F(PageFlow, CancelAnsweredYesEndsOnAbortOnEveryPageAndNoChangesNothing)
{
    // InstallMain and InstallData are absent because a single Next click passes through them when
    // the step succeeds.
    for (Page page : {Start, Locatie, ProxySettings, Data, Einde}) {
        SCOPED_TRACE(pageName(page));
        RecordingView other;
        TfrmMain wizard(other);
        wizard.FormCreate();
        wizard.setWorkSteps([] { return true; }, [] { return true; });
        while (wizard.activePage() < page)
            wizard.btNEXTClick();
        // The view still has its default answer here, which counts as No.
        wizard.btCANCELClick();
        EXPECT_EQ(wizard.activePage(), page);
        EXPECT_TRUE(wizard.cancelVisible());
        // This holds on Einde too: the stub steps do not touch the buttons, and it is the real
        // data step that brings Finish to the front.
        EXPECT_EQ(wizard.buttonInFront(), Button::Next);

        other.answer = [](const std::string&) { return true; };
        wizard.btCANCELClick();
        EXPECT_EQ(wizard.activePage(), Abort);
        EXPECT_FALSE(wizard.cancelVisible());
        EXPECT_EQ(wizard.buttonInFront(), Button::Finish);
        EXPECT_TRUE(other.errors.empty());
        // Both clicks asked the same question, the first answered No and the second Yes.
        EXPECT_EQ(other.questions, std::vector<std::string>(2, "De installatie is niet voltooid.\rBent u zeker ?"));
        EXPECT_FALSE(other.closed);
    }
}

TEST_F(PageFlow, CancelConfirmedDuringAStepShowsAbortAtOnceAndTheWizardStaysThere)
{
    goTo(ProxySettings);
    Page pageAfterCancel = PageCount;
    form.setWorkSteps(
        [&] {
            view.answer = [](const std::string&) { return true; };
            form.btCANCELClick(); // as when pending messages run during the step
            pageAfterCancel = form.activePage();
            // Returning true asks for the final advance, which has no effect because Abort is the
            // last page.
            return true;
        },
        nullptr);
    form.btNEXTClick();
    EXPECT_EQ(pageAfterCancel, Abort);
    EXPECT_EQ(form.activePage(), Abort);
    EXPECT_EQ(form.buttonInFront(), Button::Finish);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_FALSE(view.closed);
    expectMirrored();
}

TEST_F(PageFlow, FinishAndTheCloseBoxEndTheProgramWithoutAQuestion)
{
    goTo(Einde);
    form.btFINISHClick();
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(view.questions.empty());

    RecordingView other;
    TfrmMain wizard(other);
    wizard.FormCreate();
    EXPECT_TRUE(wizard.FormCloseQuery()); // the close box on any page outside a step closes at once
}

// During a step, Finish and the close box stop the step first; the window closes once it has returned.
TEST_F(PageFlow, FinishOrTheCloseBoxDuringAStepCloseAfterTheStep)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Finish");
        RecordingView other;
        TfrmMain wizard(other);
        wizard.FormCreate();
        // Starts as true so that the check below also fails if the step never ran.
        bool closedDuringStep = true;
        wizard.setWorkSteps(
            [&] {
                // The close query answers false during a step, so the window stays open for now;
                // the request is remembered and carried out after the step returns.
                if (closeBox)
                    EXPECT_FALSE(wizard.FormCloseQuery());
                else
                    wizard.btFINISHClick();
                closedDuringStep = other.closed;
                return true;
            },
            nullptr);
        // Three clicks: to Locatie, to ProxySettings, and then the one that runs the step.
        wizard.btNEXTClick();
        wizard.btNEXTClick();
        wizard.btNEXTClick();
        EXPECT_FALSE(closedDuringStep);
        EXPECT_TRUE(other.closed);
        EXPECT_TRUE(other.questions.empty());
    }
}

TEST(InstallFolder, IsTheDriveLetterFollowedByVelor07)
{
    // The trailing backslash is part of the result, so a file name can be appended directly.
    EXPECT_EQ(TfrmMain::InstallFolder('D'), "D:\\VELOR07\\");
}

// A Cancel confirmed while the frame lets the new page paint: the step does not start, and nothing is made.
TEST_F(PageFlow, CancelConfirmedBeforeTheStepStartsKeepsTheAbortPage)
{
    goTo(Data);
    bool stepRan = false;
    form.setWorkSteps(nullptr, [&] {
        stepRan = true;
        return true;
    });
    view.answer = [](const std::string&) { return true; };
    view.onProcessMessages = [&] {
        view.onProcessMessages = nullptr;
        form.btCANCELClick();
    };
    form.btNEXTClick();
    // InstallData was already showing when the Cancel came in. The frame must notice the change to
    // Abort once the messages have run, and drop the step.
    EXPECT_FALSE(stepRan);
    EXPECT_EQ(form.activePage(), Abort);
    EXPECT_TRUE(view.errors.empty());
    // The frame restores Next and the busy state even when it skips the step.
    EXPECT_TRUE(form.nextEnabled());
    EXPECT_FALSE(form.busy());
}
