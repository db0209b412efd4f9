/*
 * Puts two message boxes through a watcher and a handler that write to one shared list, so its
 * order shows which ran first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/MessageBox.h"

namespace {

// The watcher sees every box, with its text and type, before whoever answers it.
TEST(Win32MessageBox, TheWatcherSeesEveryBoxBeforeItIsAnswered) {
    std::vector<std::string> seen;
    Win32::SetMessageBoxWatcher([&seen](const Win32::MessageBoxRequest& box) {
        seen.push_back(box.text.ToUtf8() + "|" + std::to_string(box.type));
    });
    const Win32::MessageBoxHandler previous = Win32::SetMessageBoxHandler([&seen](const Win32::MessageBoxRequest&) {
        seen.push_back("answered");
        return IDNO;
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Gerät?", u"Q", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Both lambdas hold a reference to the local list, so neither may stay set after the test.
    Win32::SetMessageBoxWatcher({});
    MessageBoxW(nullptr, u"unwatched", u"Q", MB_OK);
    Win32::SetMessageBoxHandler(previous);
    // 36 is MB_YESNO (4) plus MB_ICONQUESTION (32); the unwatched box adds only its answer.
    EXPECT_EQ(seen, (std::vector<std::string>{"Gerät?|36", "answered", "answered"}));
}

}  // namespace
