// The update scenarios of the in-process backend, now through the program's hidraw backend on
// a umockdev bus, with the controller emulator answering every report the backend writes.
#include "DeviceIds.h"
#include "DeviceScenarios.h"
#include "EmulatorOnBed.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
constexpr int release = 0x0123; // read by the backend as version 123

UmockdevBed::Controller krmA5()
{
    UmockdevBed::Controller c;
    c.vendorId = DeviceIds::vendorId;
    c.productId = DeviceIds::productA5;
    c.release = release;
    return c;
}

using EmulatorOverHidraw = ScenarioFolder;
} // namespace

TEST_F(EmulatorOverHidraw, ScenariosEndAsTheFaultPlanSays)
{
    for (const auto& scenario : deviceScenarios())
    {
        SCOPED_TRACE(scenario.name);
        UmockdevBed bed; // first: udev objects may only be made once the test bed exists
        ControllerEmulator device(scenario.blockSize, scenario.faults);
        EmulatorOnBed controller(bed, device, krmA5());
        HidCtrl ctrl;
        DeviceTransfer owner(ctrl);
        ASSERT_TRUE(ctrl.initialize(&owner, scenarioModel));
        ASSERT_EQ(ctrl.getState(), HidCtrl::HID_STATE_MATCHED);
        EXPECT_EQ(ctrl.getVersion(), 123);

        const bool result = owner.run(folder);
        EXPECT_TRUE(MessageLoop::settle()); // the bus's events after the transfer's end
        expectOutcome(scenario, result, owner, device, folder);

        // Every report went through the nodes, behind hidraw's report-ID byte.
        std::vector<std::vector<uint8_t>> carried;
        for (int id = 0; id <= controller.id(); ++id)
            for (const auto& write : bed.writes(id))
                carried.emplace_back(write.begin() + 1, write.end());
        EXPECT_EQ(carried, device.reports());
        ctrl.finalize();
    }
}
