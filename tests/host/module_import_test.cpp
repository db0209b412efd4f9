#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/AW_HostStreams.h"
#include "framework/AW_M_Tester.h"
#include "host/ModuleImport.h"
#include "tests/framework/LinkFixture.h"

namespace {

// A module that imports by reading the transfer stream the test hands it.
class StreamModule : public AW::AM_PwrInstTester {
public:
    StreamModule() : AM_PwrInstTester(0, true) {}
    UnicodeString GetCaption() override { return u""; }
    UnicodeString GetVersionText() override { return u""; }
    bool Import2(bool fromModule) override {
        if (!stream) return false;
        std::getline(*stream, read);
        return fromModule;
    }
    std::istream* stream = nullptr;
    std::string read;
};

class ModuleImportTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
    }
};

TEST_F(ModuleImportTest, FeedsAStreamAndRunsImport3OnTheLinkedModule) {
    StreamModule module;
    {
        QMHost::CModuleImport driver(host);
        ASSERT_EQ(driver.Module(), &module);
        std::ostringstream errors;
        void* fed = driver.FeedStream("Marker A\nrest", errors);
        ASSERT_NE(fed, nullptr) << errors.str();
        module.stream = static_cast<AW::CStdTransferInStream*>(fed);

        bool imported = false;
        ASSERT_TRUE(driver.Import(1, imported, errors)) << errors.str();
        EXPECT_TRUE(imported);
        EXPECT_EQ(module.read, "Marker A");
        ASSERT_TRUE(driver.Import(0, imported, errors));
        EXPECT_FALSE(imported);  // kind 0 reaches Import2 with false
    }
    // The host dropped its streams without a release coming back.
    EXPECT_EQ(host.CallCount("CStdTransferInStream", "DelLink"), 0);
}

TEST_F(ModuleImportTest, ImportWithoutALinkedModuleIsReported) {
    QMHost::CModuleImport driver(host);
    std::ostringstream errors;
    bool imported = true;
    EXPECT_FALSE(driver.Import(1, imported, errors));
    EXPECT_NE(errors.str().find("no installation-tester module"), std::string::npos);
}

}  // namespace
