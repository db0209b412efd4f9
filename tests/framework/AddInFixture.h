// A scratch installation with the stand-in host, a scripted user and a user-side add-in
// whose version texts are those of the instrument add-in.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/AW_LoadOrder.h"
#include "framework/user/AWU_AddIn.h"
#include "host/HostStandIn.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/SerialPortMap.h"
#include "platform/win32/Shell.h"
#include "tests/BTL/BtlFixture.h"
#include "tests/common/Files.h"

extern "C" void SORVA(AW::CAddInLink* link);

class TestAddIn : public AWU::AAddIn {
public:
    explicit TestAddIn(const UnicodeString& productName = u"[KESTA 6XX - VELTRONA] KESTA 610; KESTA 640; VELTRONA") {
        BTL::CVersionInfo& info = VersionInfo();
        info.ProductName = productName;
        info.FileVersion = u"2.1.0";
        info.CompanyName = u"Torvane GmbH";
        info.Dateidatum = u"19.01.2026";
        info.LegalCopyright = u"(c) 2026 Torvane";
    }
    void SetFileVersion(const UnicodeString& version) { VersionInfo().FileVersion = version; }
    void SetDateidatum(const UnicodeString& date) { VersionInfo().Dateidatum = date; }
    void InitSpecific() override { ++specificRuns; }
    int specificRuns = 0;
};

class AddInFixture : public BtlFixture {
protected:
    AddInFixture() {
        AW::Testing::ResetProcessState();
        AW::RunLoadRegistrations();
        Win32::SetShellLaunchEnabled(false);
        Win32::ClearShellRequests();
        // No real serial devices: only the ports a test maps exist.
        std::filesystem::create_directories(Native("tty"));
        Win32::SetTtyClassFolder(Native("tty"));
        host.addInFileName = u"AddIn_KESTA_6XX_VELTRONA.dll";
        host.appVersionNo = u"11F04";
    }
    ~AddInFixture() override {
        Win32::ClearSerialPortMappings();
        Win32::SetTtyClassFolder("/sys/class/tty");
        Win32::ClearShellRequests();
        Win32::SetShellLaunchEnabled(true);
        AW::Testing::ResetProcessState();
        Forms::Application->Title = UnicodeString();
    }

    // Handshake with the host; the add-in must exist before.
    void Link() {
        // The host's process shares its application, and with it the title, with the add-in.
        Forms::Application->Title = host.appTitle;
        SORVA(&host.Link());
        host.ClearCalls();
    }
    // An add-in's settings file, replaced whole; cached profiles are dropped so the next read sees it.
    static std::string SettingsPath(AWU::AAddIn& addIn) { return Win32::NativePath(addIn.GetIniFilePath()); }
    static void WriteSettings(AWU::AAddIn& addIn, const std::string& text) {
        const std::string path = SettingsPath(addIn);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        Win32::ResetProfileCache();
    }
    static std::string ReadSettings(AWU::AAddIn& addIn) { return ks6test::FileBytes(SettingsPath(addIn)); }
    // The framework texts, section "IDS", one "number=text" line each.
    void WriteTexts(const std::string& lines) {
        Write("P/Host/ProgramData/IDS/AWU_German.ids", "[IDS]\r\n" + lines);
        Win32::ResetProfileCache();
    }

    QMHost::CHost host;
    Vcl::ScriptedFrontEnd user;
    Vcl::FrontEndScope userScope{user};
};
