// A fresh process state with the stand-in host: registrations run as at load.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "framework/AW_LoadOrder.h"
#include "host/HostStandIn.h"
#include "host/RecordObjects.h"
#include "platform/vcl/Forms.h"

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
        Forms::Application->Title = UnicodeString();
    }

    // Handshake accepted by the host; the call record starts empty afterwards.
    void Link() {
        // The host's process shares its application, and with it the title, with the add-in.
        Forms::Application->Title = host.appTitle;
        SORVA(&host.Link());
        host.ClearCalls();
    }

    // The host functions called so far, as "class.method", without the host's services.
    std::vector<std::string> HostMethods() const {
        std::vector<std::string> methods;
        for (const auto& call : host.Calls())
            if (call.hostClass != "service") methods.push_back(call.hostClass + "." + call.method);
        return methods;
    }

    QMHost::CHost host;
};
