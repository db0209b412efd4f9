// A scratch installation for the base library's file tests: C: and the host executable point
// into a fresh temporary folder, and every process-wide cache starts empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BTL/BTL_Folders.h"
#include "BTL/BTL_IDS.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "platform/win32/Profile.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Files.h"

class BtlFixture : public ::testing::Test {
protected:
    BtlFixture() {
        std::filesystem::create_directories(root_ + "/c");
        savedC_ = Win32::DriveFolder(u'C');
        Win32::SetDriveFolder(u'C', root_ + "/c");
        Win32::SetProcessImagePath(root_ + "/P/Host/Bin/Host.exe");
        ResetCaches();
    }
    ~BtlFixture() override {
        ResetCaches();
        Win32::SetProcessImagePath("");
        Win32::SetDriveFolder(u'C', savedC_);
    }
    static void ResetCaches() {
        BTL::ResetFolderCaches();
        BTL::ResetBTLTexts();
        Win32::ResetProfileCache();
    }
    // Native path under the scratch root, and its Windows form.
    std::string Native(const std::string& rest) const { return root_ + "/" + rest; }
    UnicodeString Win(const std::string& rest) const { return Win32::WindowsPath(Native(rest)); }
    void Write(const std::string& rest, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Native(rest)).parent_path());
        std::ofstream(Native(rest), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rest) const { return ks6test::FileBytes(Native(rest)); }

    ks6test::TempFolder folder_{"ks6-btl-"};
    std::string root_ = folder_.Native();
    std::string savedC_;
};
