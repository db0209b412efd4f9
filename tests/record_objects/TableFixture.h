// The add-in linked to the stand-in host, whose record objects live in a SQLite database in the
// test's scratch folder, and the add-in's typed database object on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "framework/AW_AddInLink.h"
#include "framework/AW_LoadOrder.h"
#include "host/HostStandIn.h"
#include "record_objects/tables/QXRO_Database.h"
#include "tests/common/HostDatabase.h"

extern "C" void SORVA(AW::CAddInLink* link);

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AW::Testing::ResetProcessState();
        AW::RunLoadRegistrations();
        SORVA(&host.Link());
        hostDatabase.emplace();
        database = std::make_unique<QXRO::AwCDatabase>(0);
        host.ClearCalls();
    }
    // The host releases the objects it holds while the add-in is still linked.
    void TearDown() override {
        database.reset();
        hostDatabase.reset();
        AW::Testing::ResetProcessState();
    }

    QMHost::CHost host;
    std::optional<ks6test::HostDatabase> hostDatabase;
    std::unique_ptr<QXRO::AwCDatabase> database;
};
