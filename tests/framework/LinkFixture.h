// A fresh process state with the stand-in host: registrations run as at load.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "framework/AW_AddInLink.h"
#include "framework/AW_LoadOrder.h"
#include "host/HostStandIn.h"
#include "host/RecordObjects.h"

extern "C" void SORVA(AW::CAddInLink* link);

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AW::Testing::ResetProcessState();
        AW::RunLoadRegistrations();
    }
    // The host lets go of the add-in's record objects before the add-in goes.
    void TearDown() override {
        QMHost::ReleaseRecordObjects();
        AW::Testing::ResetProcessState();
    }

    // Handshake accepted by the host; the call record starts empty afterwards.
    void Link() {
        SORVA(&host.Link());
        host.ClearCalls();
    }

    QMHost::CHost host;
};
