// The form as data: every control where a view can build it, in one focus order
#include "wizard/FormData.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace kestrun::wizard;

// Control coordinates count from the corner of the region holding the control, so the limits are 0
// and the region's own width and height, without its offset in the window.
TEST(FormData, EveryControlLiesInsideItsRegionUnderAUniqueName)
{
    std::set<std::string> names;
    for (const ControlData& control : formControls()) {
        SCOPED_TRACE(control.name);
        // insert reports false for a name already in the set, so the second control of that name
        // fails here.
        EXPECT_TRUE(names.insert(control.name).second);
        const Rect region = control.page == kOnPanel ? kWindow.panel : kWindow.container;
        EXPECT_GE(control.rect.left, 0);
        EXPECT_GE(control.rect.top, 0);
        EXPECT_LE(control.rect.left + control.rect.width, region.width);
        EXPECT_LE(control.rect.top + control.rect.height, region.height);
        EXPECT_TRUE(control.page == kOnPanel || (control.page >= 0 && control.page < PageCount));
    }
    // The panel must end exactly at the bottom of the client area, and the container exactly at
    // its right edge.
    EXPECT_EQ(kWindow.panel.top + kWindow.panel.height, kWindow.clientHeight);
    EXPECT_EQ(kWindow.container.left + kWindow.container.width, kWindow.clientWidth);
}

TEST(FormData, FocusOrderRunsFromThePanelThroughThePages)
{
    // A gap in the tab order leaves an empty string in its slot, and an order of 10 or more makes
    // at() throw. Controls with a negative order are skipped.
    std::vector<std::string> order(10);
    for (const ControlData& control : formControls())
        if (control.tabOrder >= 0)
            order.at(static_cast<std::size_t>(control.tabOrder)) = control.name;
    EXPECT_EQ(order,
              (std::vector<std::string>{"btCANCEL", "btNEXT", "btFINISH", "InstallDrive", "PROXY_USE", "PROXY_SERVER",
                                        "PROXY_POORT", "rbSERVER", "rbWORKSTATION", "GegevensLocatie"}));
}

TEST(FormData, FinishIsMadeBeforeNextSoThatNextLiesInFront)
{
    int finish = -1, next = -1, index = 0;
    for (const ControlData& control : formControls()) {
        if (std::string(control.name) == "btFINISH")
            finish = index;
        if (std::string(control.name) == "btNEXT")
            next = index;
        ++index;
    }
    EXPECT_LT(finish, next);
    EXPECT_EQ(formControl("btNEXT").rect.left, formControl("btFINISH").rect.left);
    // An unknown name throws; no default control is returned.
    EXPECT_THROW(formControl("btBACK"), std::out_of_range);
}
