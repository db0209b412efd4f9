/*
 * Checks the Win32 emulation layer against a Linux host: registry reads, the serial port list,
 * environment expansion, the profile folder and shell folders. Temporary folders take the place of
 * the tty class folder and of drive C, so the results don't depend on the machine's devices or
 * files. The layer's settings and the environment variables belong to the whole process, so a test
 * that changes them puts them back before it ends. ReadValues gives the registry tests a whole key
 * as name and data pairs in enumeration order.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/Environment.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Registry.h"
#include "platform/win32/SerialPortMap.h"
#include "platform/win32/ShellFolders.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A /sys/class/tty look-alike: real devices have a "device" entry, real UARTs a non-zero type.
void AddTty(const std::string& root, const std::string& name, bool device, int type = -1) {
    // With the default type of -1 no "type" file is written, which is how the USB and ACM entries
    // differ from the ttyS ones.
    fs::create_directories(root + "/" + name);
    if (device) fs::create_directories(root + "/" + name + "/device");
    if (type >= 0) std::ofstream(root + "/" + name + "/type") << type << "\n";
}

struct SerialEnvironment {
    // As a member, the folder exists before the constructor body fills it and outlives the
    // destructor body, so the layer is pointed back at the real class folder first.
    ks6test::TempFolder sys{"ks6-reg-"};
    SerialEnvironment() {
        AddTty(sys.Native(), "ttyS0", true, 4);
        AddTty(sys.Native(), "ttyS1", true, 0);  // placeholder slot without a UART
        AddTty(sys.Native(), "ttyS2", false);    // no hardware
        // USB1 is added before USB0, yet USB0 must get the lower COM number: numbering follows the
        // device name, not the order of creation.
        AddTty(sys.Native(), "ttyUSB1", true);
        AddTty(sys.Native(), "ttyUSB0", true);
        AddTty(sys.Native(), "ttyACM0", true);
        // Has a "device" entry but must not appear in the list, so the name decides too.
        AddTty(sys.Native(), "tty7", true);
        Win32::SetTtyClassFolder(sys.Native());
    }
    ~SerialEnvironment() {
        Win32::ClearSerialPortMappings();
        Win32::SetTtyClassFolder("/sys/class/tty");
    }
};

// A key that can't be opened gives an empty list. Data is read as zero-terminated text, so this
// suits string values only.
std::vector<std::pair<UnicodeString, UnicodeString>> ReadValues(HKEY root, const char16_t* path) {
    std::vector<std::pair<UnicodeString, UnicodeString>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // Both sizes go in as capacity and come back as length, so they are set again on each
        // pass. The name counts characters, the data counts bytes.
        DWORD nameSize = 256, type = 0;
        char16_t data[256];
        DWORD dataSize = sizeof data;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS)
            break;
        values.emplace_back(UnicodeString(name, int(nameSize)), UnicodeString(data));
    }
    RegCloseKey(key);
    return values;
}

TEST(Win32SerialMap, RealDevicesAndHostMappings) {
    SerialEnvironment env;
    // Mapped in lower case and before COM2, but expected as COM3 and after it.
    Win32::MapSerialPort(u"com3", "/dev/pts/7");
    Win32::MapSerialPort(u"COM2", "/dev/pts/8");
    using V = std::pair<UnicodeString, UnicodeString>;
    // ttyS0 keeps COM1; COM2 and COM3 are the host's; USB and ACM devices take the free numbers.
    const std::vector<V> expected = {
        {u"\\Device\\Serial0", u"COM1"}, {u"\\Device\\Serial1", u"COM2"}, {u"\\Device\\Serial2", u"COM3"},
        {u"\\Device\\USBSER0", u"COM4"}, {u"\\Device\\VCP0", u"COM5"},    {u"\\Device\\VCP1", u"COM6"},
    };
    // Comparing vectors checks the order as well. ttyS0 holds 1 and the host 2 and 3, so ttyACM0
    // gets 4, ttyUSB0 gets 5 and ttyUSB1 gets 6.
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), expected);
    EXPECT_EQ(Win32::SerialPortDevice(u"COM1"), "/dev/ttyS0");
    EXPECT_EQ(Win32::SerialPortDevice(u"com3"), "/dev/pts/7");
    EXPECT_EQ(Win32::SerialPortDevice(u"COM5"), "/dev/ttyUSB0");
    EXPECT_EQ(Win32::SerialPortDevice(u"COM9"), "");

    Win32::MapSerialPort(u"COM1", "/dev/pts/9");  // hides ttyS0
    EXPECT_EQ(Win32::SerialPortDevice(u"COM1"), "/dev/pts/9");
    // An empty device path removes the mapping, and the real port shows again.
    Win32::MapSerialPort(u"COM1", "");
    EXPECT_EQ(Win32::SerialPortDevice(u"COM1"), "/dev/ttyS0");
}

TEST(Win32Registry, ReadOnlyKeys) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nothing", 0, KEY_READ, &key),
              LSTATUS(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    const char16_t* shell = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    // The key exists, as the read-only open below proves, so it is the request for write access
    // that is refused.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shell, 0, KEY_READ | KEY_SET_VALUE, &key), LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, shell, 0, KEY_READ, &key), LSTATUS(ERROR_FILE_NOT_FOUND));

    // ASSERT stops the test here, because everything below needs an open key. The lower-case path
    // shows that key names ignore case.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
                      0, KEY_READ, &key),
        LSTATUS(ERROR_SUCCESS));
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only. The size is in bytes with the terminator:
    // 21 characters plus 1, times 2, is 44.
    EXPECT_EQ(RegQueryValueExW(key, u"desktop", nullptr, &type, nullptr, &size), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(size, sizeof(u"%USERPROFILE%\\Desktop"));
    char16_t small[4];
    // Room for 8 bytes where 44 are needed: the call must fail and report the full size.
    DWORD smallSize = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"Desktop", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &smallSize),
              LSTATUS(ERROR_MORE_DATA));
    EXPECT_EQ(smallSize, size);
    EXPECT_EQ(RegQueryValueExW(key, u"None", nullptr, nullptr, nullptr, &size), LSTATUS(ERROR_FILE_NOT_FOUND));
    DWORD count = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(count, ReadValues(HKEY_CURRENT_USER, shell).size());
    RegCloseKey(key);
}

// The profile folder carries the login: USER, else LOGNAME, else the account's name in the password
// database (cron and "env -i" set neither variable). Only one plain folder name counts: a value that
// would leave C:\users or name more than one folder there falls to the next.
TEST(Win32Environment, TheProfileFolderCarriesTheLoginFromTheEnvironmentElseThePasswordDatabase) {
    // Copies are kept because setenv may invalidate what getenv returned; "had" tells an unset
    // variable from an empty one.
    std::string saved[2];
    bool had[2] = {false, false};
    const char* const names[] = {"USER", "LOGNAME"};
    for (int i = 0; i < 2; ++i)
        if (const char* value = std::getenv(names[i])) had[i] = true, saved[i] = value;
    const passwd* entry = ::getpwuid(::getuid());
    const UnicodeString account =
        u"C:\\users\\" + UnicodeString::FromUtf8(entry && entry->pw_name && *entry->pw_name ? entry->pw_name : "user");
    ::setenv("USER", "u1", 1);
    ::setenv("LOGNAME", "l1", 1);
    EXPECT_EQ(Win32::UserProfileFolder(), UnicodeString(u"C:\\users\\u1"));
    ::unsetenv("USER");
    ::unsetenv("LOGNAME");
    EXPECT_EQ(Win32::UserProfileFolder(), account);

    // One name of a folder holds at most NAME_MAX (255) bytes, counted in UTF-8.
    const std::string longest(255, 'u'), tooLong(256, 'u');
    // Two bytes per character, so the loop stops at 128 characters and 256 bytes. A limit counted
    // in characters would wrongly accept it.
    std::string tooLongInUtf8;
    while (tooLongInUtf8.size() < 256) tooLongInUtf8 += "\xc3\xa4";
    ::setenv("USER", longest.c_str(), 1);
    EXPECT_EQ(Win32::UserProfileFolder(), u"C:\\users\\" + UnicodeString::FromUtf8(longest));

    // Besides empty, dot and separator cases, the list has bytes that are not UTF-8 and a sequence
    // cut off after its first byte.
    const char* const unusable[] = {"",     ".",        "..",    "a/b",           "../../../esc",
                                    "a\\b", "\xff\xfe", "a\xc3", tooLong.c_str(), tooLongInUtf8.c_str()};
    for (const char* value : unusable) {
        ::setenv("USER", value, 1);
        ::setenv("LOGNAME", "l1", 1);
        EXPECT_EQ(Win32::UserProfileFolder(), UnicodeString(u"C:\\users\\l1")) << "USER=" << value;
        ::setenv("LOGNAME", value, 1);
        EXPECT_EQ(Win32::UserProfileFolder(), account) << "USER=LOGNAME=" << value;
        ::unsetenv("LOGNAME");
        EXPECT_EQ(Win32::UserProfileFolder(), account) << "USER=" << value << ", no LOGNAME";
    }
    for (int i = 0; i < 2; ++i)
        if (had[i])
            ::setenv(names[i], saved[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
}

TEST(Win32Environment, ExpandsWindowsFoldersAndProcessVariables) {
    const UnicodeString profile = Win32::UserProfileFolder();
    // SubString counts from 1, and the prefix is 9 characters long.
    EXPECT_EQ(profile.SubString(1, 9), UnicodeString(u"C:\\users\\"));
    setenv("KS6_TEST_VAR", "value", 1);
    struct Case {
        const char16_t* in;
        UnicodeString out;
    };
    // Names match in any case and unknown names stay as written. In "100%%KS6_TEST_VAR%" the first
    // percent sign is kept and the second opens the name; a lone sign is plain text.
    const Case cases[] = {
        {u"%userprofile%\\Desktop", profile + u"\\Desktop"},
        {u"%KS6_TEST_VAR%-%ks6_test_var%", u"value-value"},
        {u"%NO_SUCH_KS6_VAR%\\x", u"%NO_SUCH_KS6_VAR%\\x"},
        {u"100%%KS6_TEST_VAR%", u"100%value"},
        {u"50% off", u"50% off"},
        {u"%PUBLIC%\\Documents", u"C:\\users\\Public\\Documents"},
    };
    for (const auto& c : cases) {
        char16_t buffer[300];
        const DWORD n = ExpandEnvironmentStringsW(c.in, buffer, 300);
        EXPECT_EQ(UnicodeString(buffer), c.out) << UnicodeString(c.in);
        // The count includes the terminator, so "value-value" gives 12.
        EXPECT_EQ(n, DWORD(c.out.Length() + 1));
    }
    char16_t tiny[3] = {u'#', u'#', u'#'};
    // Needs 5 characters plus the terminator. With room for 3, the call returns 6 and leaves the
    // first character untouched.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%KS6_TEST_VAR%", tiny, 3), 6u);
    EXPECT_EQ(tiny[0], u'#');
    // Cleared so that the error read below can only come from the next call.
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"NO_SUCH_KS6_VAR", tiny, 3), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    unsetenv("KS6_TEST_VAR");
}

TEST(Win32ShellFolders, TableAndCreation) {
    ks6test::TempFolder c{"ks6-reg-"};
    const std::string saved = Win32::DriveFolder(u'C');
    Win32::SetDriveFolder(u'C', c.Native());
    char16_t path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, path), S_OK);
    EXPECT_EQ(UnicodeString(path), UnicodeString(u"C:\\users\\Public\\Documents"));
    // Without the create flag the path is only reported; with it, below, the folder must exist on
    // the host.
    EXPECT_FALSE(fs::exists(c.Native() + "/users/Public/Documents"));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_EQ(UnicodeString(path), Win32::UserProfileFolder() + u"\\AppData\\Local");
    EXPECT_TRUE(fs::is_directory(Win32::NativePath(path)));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x77, nullptr, 0, path), E_INVALIDARG);
    // The buffer still held the previous path, so this shows that a failed call empties it.
    EXPECT_EQ(path[0], 0);
    // Restored while the temporary folder still exists, so drive C never points to a destroyed
    // one.
    Win32::SetDriveFolder(u'C', saved);
}

}  // namespace
