/*
 * Checks the path helpers, the Windows error wrappers and the critical section against fixed
 * inputs. The last-error tests set the thread's error code right before the call under test and
 * put it back to 0 at the end, so that no code leaks into a later test. The terminating case also
 * changes the global application object, which a local guard restores on each way out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "BTL/BTL_Paths.h"
#include "BTL/WIN_CriticalSection.h"
#include "BTL/WIN_Error.h"
#include "platform/rtl/FileNames.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/LastError.h"
#include "tests/BTL/AssertAnswer.h"

namespace {

TEST(BtlPaths, Delimiters) {
    struct Case {
        const char16_t* in;
        const char16_t* added;
        const char16_t* removed;
    };
    const Case cases[] = {
        {u"", u"", u""},
        {u"C:/x/", u"C:/x/", u"C:/x"},
        {u"C:\\x\\", u"C:\\x\\", u"C:\\x"},
        {u"C:\\x", u"C:\\x\\", u"C:\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddPathDelimiter(c.in), UnicodeString(c.added)) << UnicodeString(c.in);
        EXPECT_EQ(RemovePathDelimiter(c.in), UnicodeString(c.removed)) << UnicodeString(c.in);
    }
}

TEST(BtlPaths, FullPaths) {
    EXPECT_EQ(MakeFullPath(u"name.ini"), UnicodeString(u"name.ini"));  // no folder part: unchanged
    EXPECT_EQ(MakeFullPath(u"C:\\a\\..\\b\\"), UnicodeString(u"C:\\b\\"));
    EXPECT_EQ(MakeFullPath(u"C:\\a\\.\\b.ini"), UnicodeString(u"C:\\a\\b.ini"));
    EXPECT_EQ(ExtractFullDir(u"file.txt"), UnicodeString());
    EXPECT_EQ(ExtractFullDir(u""), UnicodeString());
    EXPECT_EQ(ExtractFullDir(u"D:\\x\\y\\..\\f.ids"), UnicodeString(u"D:\\x\\"));
    // Both slash kinds end a folder part, and the later one wins: here the cut falls after the
    // forward slash, which is kept as written.
    EXPECT_EQ(ExtractFilePath(u"C:\\a/b.txt"), UnicodeString(u"C:\\a/"));
    EXPECT_EQ(ExtractFileName(u"C:\\a/b.txt"), UnicodeString(u"b.txt"));
}

TEST(WinError, TextsOfCodes) {
    EXPECT_EQ(WIN::GetErrorText(5), UnicodeString(u"Access is denied.\r\n"));
    // No system text exists for this code, so the fallback text comes back instead of an empty
    // string.
    EXPECT_EQ(WIN::GetErrorText(0xDEADu), UnicodeString(u"The function 'FormatMessage' fails."));
    const WIN::XWinError e(2);
    EXPECT_EQ(e.Code(), 2u);
    EXPECT_EQ(e.Message, UnicodeString(u"The system cannot find the file specified.\r\n"));
    EXPECT_TRUE(e.ExtraText().IsEmpty());
    const WIN::XWinError copy = e;
    EXPECT_EQ(copy.Message, e.Message);
}

TEST(WinError, CheckLastError) {
    SetLastError(0);
    EXPECT_NO_THROW(WIN::CheckLastError());
    SetLastError(32);
    // The code is set once for two readers. GetLastErrorText has to leave 32 in place, or
    // CheckLastError below would find nothing to throw.
    EXPECT_EQ(WIN::GetLastErrorText(),
              UnicodeString(u"The process cannot access the file because it is being used by another process.\r\n"));
    try {
        WIN::CheckLastError();
        FAIL() << "no exception";
    } catch (const WIN::XLastError& e) {
        EXPECT_EQ(e.Code(), 32u);
        EXPECT_EQ(e.Message, WIN::GetErrorText(32));
    }
    SetLastError(0);
}

TEST(WinError, CheckLastErrorShowsTheTextWhileTerminating) {
    // The members copy the state before the test changes it. The destructor also runs when
    // ASSERT_EQ returns early, so the application never stays null or terminated for later tests.
    struct Restore {
        TApplication* app = Forms::Application;
        UnicodeString title = app->Title;
        ~Restore() {
            Forms::Application = app;
            app->Terminated = false;
            app->Title = title;
            SetLastError(0);
        }
    } restore;
    Forms::Application->Title = u"QUILL";
    Forms::Application->Terminated = true;
    AssertAnswer ok(IDOK);
    SetLastError(5);
    EXPECT_NO_THROW(WIN::CheckLastError());
    // Error 5 is still set from above. Without an application there is no title to show, so the
    // second box is captioned "LastError".
    Forms::Application = nullptr;
    EXPECT_NO_THROW(WIN::CheckLastError());
    ASSERT_EQ(ok.boxes.size(), 2u);
    EXPECT_EQ(ok.boxes[0].caption, UnicodeString(u"QUILL"));
    EXPECT_EQ(ok.boxes[0].text, UnicodeString(u"Access is denied.\r\n"));
    EXPECT_EQ(ok.boxes[0].type, MB_ICONERROR);
    EXPECT_EQ(ok.boxes[1].caption, UnicodeString(u"LastError"));
}

TEST(WinCriticalSection, NestsOnOneThreadAndExcludesOthers) {
    WIN::CCriticalSectionObject section;
    int shared = 0;
    // Declared outside the guarded block so that it can be joined after the outer guard has left.
    // A join inside would wait for a thread that itself waits for the section.
    std::thread other;
    {
        WIN::CCriticalSection outer(&section);
        {
            WIN::CCriticalSection inner(&section);  // recursive: no dead-lock
            shared = 1;
        }
        other = std::thread([&] {
            WIN::CCriticalSection guard(&section);
            shared *= 10;  // only after the outer guard has left
        });
        shared += 1;
    }
    other.join();
    // The value goes from 1 to 2 under the outer guard and then to 20. Multiplying before the
    // addition would have given 11.
    EXPECT_EQ(shared, 20);
}

}  // namespace
