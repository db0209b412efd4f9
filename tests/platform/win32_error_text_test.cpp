/*
 * Checks the words a user reads when a system or file call fails, in English and in German. The
 * tests climb from the raw text of FormatMessageW, through the reason for an errno value or a
 * Win32 code, to the full line of FileErrorText and the messages of the exceptions that
 * TFileStream throws. They share two pieces of state: UiLanguage, which picks the language when a
 * text is made, and the last error, which a failing call leaves for the next reader. So the order
 * matters: set the language, make the call, then compare.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

TEST(Win32FormatMessage, SystemTextsAndFailures) {
    const UiLanguageGuard restore;
    char16_t buffer[64];
    // The same language id goes into every call below, so the change from English to German text
    // can come only from UiLanguage.
    const DWORD lang = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
    // The result counts the characters without the closing zero: 27 for the sentence and 2 for the
    // line break make 29.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 87, lang, buffer, 64, nullptr), 29u);
    EXPECT_EQ(std::u16string(buffer), u"The parameter is incorrect.\r\n");
    UiLanguage = TUiLanguage::German;
    // The German text is shorter: 19 characters and the line break make 21. The same buffer is
    // used again, so the comparison after it also shows that the text ends at its own zero and not
    // in the rest of the English one.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 87, lang, buffer, 64, nullptr), 21u);
    EXPECT_EQ(std::u16string(buffer), u"Falscher Parameter.\r\n");
    // The failure cases need English again. Its text for code 87 takes 29 characters and a zero,
    // 30 in all, and so misses a size of 29 by one; the German one needs only 22 and would fit.
    UiLanguage = TUiLanguage::English;

    // One call that must fail: what goes in, and the last error it must leave.
    struct Case {
        DWORD flags;
        DWORD code;
        // The size told to the call, not that of the array, which stays at 64; a short buffer is
        // tested without a second one.
        DWORD size;
        DWORD error;
    };
    const Case failures[] = {
        {FORMAT_MESSAGE_FROM_SYSTEM, 0xDEAD, 64, ERROR_MR_MID_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_SYSTEM, 87, 29, ERROR_INSUFFICIENT_BUFFER},  // no room for the zero
        {0x400 /* from string */, 87, 64, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : failures) {
        // Cleared before each call, so that a code left by the case before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(c.flags, nullptr, c.code, lang, buffer, c.size, nullptr), 0u) << c.code;
        EXPECT_EQ(GetLastError(), c.error) << c.code;
    }
}

// The reasons a user meets most, each told in words of its own in the user's language; the
// library's own words only for an error that stands for no system text.
TEST(SystemReasons, EachCommonReasonIsToldInTheUsersLanguage) {
    const UiLanguageGuard restore;
    // An errno value with its full sentence in both languages. The texts are written out rather
    // than looked up, so a changed wording shows up here.
    const struct {
        int error;
        const char16_t* english;
        const char16_t* german;
    } reasons[] = {
        {EACCES, u"Access is denied.", u"Zugriff verweigert."},
        {ENOENT, u"The system cannot find the file specified.", u"Das System kann die angegebene Datei nicht finden."},
        {ENOSPC, u"There is not enough space on the disk.",
         u"Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
        {EROFS, u"The media is write protected.", u"Der Datenträger ist schreibgeschützt."},
        {EISDIR, u"There is a folder under the name, not a file.", u"Unter dem Namen steht ein Ordner, keine Datei."},
        {ENOTDIR, u"A part of the path is a file, not a folder.", u"Ein Teil des Pfades ist eine Datei, kein Ordner."},
        {EBUSY, u"The requested resource is in use.", u"Die angeforderte Ressource wird bereits verwendet."},
        {EPERM, u"Operation not permitted.", u"Vorgang nicht zulässig."},
        {ENOLCK, u"The request is not supported.", u"Die Anforderung wird nicht unterstützt."},
        // Not a lock held by another: that is the lock's to tell.
        {EAGAIN, u"The resource is temporarily unavailable.", u"Die Ressource ist vorübergehend nicht verfügbar."},
        {ELOOP, u"A symbolic link on the path leads round in a loop, never to a file.",
         u"Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei."},
        {ESPIPE, u"The file pointer cannot be set on the specified device or file.",
         u"Der Dateizeiger kann auf dem angegebenen Gerät oder der angegebenen Datei nicht gesetzt werden."},
        {EINVAL, u"The parameter is incorrect.", u"Falscher Parameter."},
        {EFBIG, u"The file size exceeds the limit allowed and cannot be saved.",
         u"Die Dateigröße überschreitet den zulässigen Grenzwert und kann nicht gespeichert werden."},
        {ENAMETOOLONG, u"The filename or extension is too long.", u"Der Dateiname oder die Erweiterung ist zu lang."},
        {EXDEV, u"The system cannot move the file to a different disk drive.",
         u"Das System kann die Datei nicht auf ein anderes Laufwerk verschieben."},
    };
    // Each error is looked up three times: in the generic category, in the system category, and
    // once more in German.
    for (const auto& reason : reasons) {
        const std::error_code code(reason.error, std::generic_category());
        SCOPED_TRACE(code.message());
        // Set anew in each round, since the round before ended in German.
        UiLanguage = TUiLanguage::English;
        EXPECT_EQ(Win32::ErrorCodeText(code), UnicodeString(reason.english));
        // std::filesystem reports the same numbers in the system category.
        EXPECT_EQ(Win32::ErrorCodeText(std::error_code(reason.error, std::system_category())),
                  UnicodeString(reason.english));
        UiLanguage = TUiLanguage::German;
        EXPECT_EQ(Win32::ErrorCodeText(code), UnicodeString(reason.german));
    }
    // An error that stands for no text: the library's words, and in German its name, never English.
    const std::error_code rare(EDOM, std::generic_category());
    UiLanguage = TUiLanguage::English;
    // The library's message comes without a full stop, so the expected text adds one to make it a
    // sentence like the others.
    EXPECT_EQ(Win32::ErrorCodeText(rare), UnicodeString::FromUtf8(rare.message() + "."));
    UiLanguage = TUiLanguage::German;
    EXPECT_EQ(Win32::ErrorCodeText(rare), UnicodeString(u"Systemfehler EDOM (Nummer 33)."));
    // The code is shown in decimal: 0xDEAD is 57005. It is the code for which FormatMessageW finds
    // no message in the first test.
    EXPECT_EQ(Win32::SystemErrorText(0xDEAD), UnicodeString(u"Systemfehler. Code: 57005."));
}

// A file that cannot be opened because of what stands under its name is told by what stands there:
// a named pipe, a socket, a device, a link in a loop or one that leads nowhere; whether it is
// opened to be read or to be written.
TEST(SystemReasons, WhatStandsUnderTheNameIsTheReason) {
    ks6test::TempFolder folder("ks6-error-text-");
    // Asserted, not just expected: without the pipe or the socket the rows below would meet a
    // missing file and fail for a misleading reason.
    ASSERT_TRUE(ks6test::MakePipe(folder / "pipe"));
    ASSERT_TRUE(ks6test::MakeSocket(folder / "socket"));
    // The target is relative to the link's own folder, so the link names itself and following it
    // never ends.
    std::filesystem::create_symlink("loop", folder / "loop");
    // Nothing named "missing" is ever made in the folder, so this link has no target.
    std::filesystem::create_symlink("missing", folder / "dangling");
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before a path tries to pass through it.
    std::ofstream(folder / "file") << "a file, where the path needs a folder";
    const struct {
        // Z: stands for the root of the file system, so Z:\dev\null is the device /dev/null.
        UnicodeString path;
        const char16_t* german;
    } names[] = {
        {Win32::WindowsPath(folder / "pipe"), u"Unter dem Namen steht eine benannte Pipe, keine Datei."},
        {Win32::WindowsPath(folder / "socket"), u"Unter dem Namen steht ein Socket, keine Datei."},
        {u"Z:\\dev\\null", u"Unter dem Namen steht ein Gerät, keine Datei."},
        {Win32::WindowsPath(folder / "loop"),
         u"Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei."},
        {Win32::WindowsPath(folder / "dangling"),
         u"Der Name ist eine symbolische Verknüpfung, die ins Leere führt: Ihr Ziel gibt es nicht."},
        {Win32::WindowsPath(folder / "file/a.txt"), u"Ein Teil des Pfades ist eine Datei, kein Ordner."},
    };
    const UiLanguageGuard german(TUiLanguage::German);
    for (const auto& name : names)
        for (const unsigned short mode : {Classes::fmOpenRead, Classes::fmOpenWrite}) {
            SCOPED_TRACE(name.path.ToUtf8() + (mode == Classes::fmOpenRead ? " read" : " written"));
            // The action is Open in both modes: a file that cannot be opened for writing is told
            // as a failed open, not as a failed write.
            const auto action = Win32::FileAction::Open;
            try {
                Classes::TFileStream stream(name.path, mode);
                if (name.path != u"Z:\\dev\\null" || mode == Classes::fmOpenRead) ADD_FAILURE() << "opened";
            } catch (const Classes::EFOpenError& e) {
                // The last error must still be the one the open left when the exception is caught;
                // the expected line is built from it.
                EXPECT_EQ(e.Message, Win32::FileErrorText(action, name.path, GetLastError()));
                // The check before it would hold for any code, as both sides use the same one.
                // This one ties the code to the reason expected for what stands under the name.
                EXPECT_EQ(Win32::SystemErrorText(GetLastError()), UnicodeString(name.german));
            }
        }
    // The attempts to write must not have put a plain file in the pipe's place.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe"));
}

// The line of a failed file operation: the action, the file with its place on this machine where
// the drive does not show it, and the reason, all in the user's language.
TEST(FileErrorText, NamesTheActionTheFileWithItsNativePathAndTheReason) {
    const UiLanguageGuard restore;
    using Win32::FileAction;
    const UnicodeString lock = u"C:\\Temp\\a.lock", renamed = u"C:\\Temp\\a";
    // Where C: lies depends on the user and the machine, so the native paths are worked out here
    // and not written into the expected texts.
    const UnicodeString lockNative = UnicodeString::FromUtf8(Win32::NativePath(lock));
    const UnicodeString renamedNative = UnicodeString::FromUtf8(Win32::NativePath(renamed));
    // NativePath gives an empty string for a drive without a folder, and the expected lines would
    // then hold empty brackets.
    ASSERT_FALSE(lockNative.IsEmpty());
    // One row for each action. English puts the reason in a sentence of its own, German after a
    // colon; Rename also names the new file with its native path.
    const struct {
        FileAction action;
        DWORD code;
        UnicodeString english, german;
    } cases[] = {
        {FileAction::Create, ERROR_ACCESS_DENIED,
         u"Cannot create file \"C:\\Temp\\a.lock\" (" + lockNative + u"). Access is denied.",
         u"Die Datei „C:\\Temp\\a.lock“ (" + lockNative + u") lässt sich nicht anlegen: Zugriff verweigert."},
        {FileAction::Open, ERROR_WRITE_PROTECT,
         u"Cannot open file \"C:\\Temp\\a.lock\" (" + lockNative + u"). The media is write protected.",
         u"Die Datei „C:\\Temp\\a.lock“ (" + lockNative +
             u") lässt sich nicht öffnen: Der Datenträger ist schreibgeschützt."},
        {FileAction::Write, ERROR_DISK_FULL,
         u"Cannot write file \"C:\\Temp\\a.lock\" (" + lockNative + u"). There is not enough space on the disk.",
         u"Die Datei „C:\\Temp\\a.lock“ (" + lockNative +
             u") lässt sich nicht schreiben: Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
        {FileAction::Lock, ERROR_NOT_SUPPORTED,
         u"Cannot lock file \"C:\\Temp\\a.lock\" (" + lockNative + u"). The request is not supported.",
         u"Die Datei „C:\\Temp\\a.lock“ (" + lockNative +
             u") lässt sich nicht sperren: Die Anforderung wird nicht unterstützt."},
        {FileAction::Rename, ERROR_BUSY,
         u"Cannot rename file \"C:\\Temp\\a.lock\" (" + lockNative + u") to \"C:\\Temp\\a\" (" + renamedNative +
             u"). The requested resource is in use.",
         u"Die Datei „C:\\Temp\\a.lock“ (" + lockNative + u") lässt sich nicht in „C:\\Temp\\a“ (" + renamedNative +
             u") umbenennen: Die angeforderte Ressource wird bereits verwendet."},
    };
    for (const auto& c : cases) {
        UiLanguage = TUiLanguage::English;
        // The new name is passed for every action, though only the text for Rename may show it.
        EXPECT_EQ(Win32::FileErrorText(c.action, lock, c.code, renamed), c.english);
        UiLanguage = TUiLanguage::German;
        EXPECT_EQ(Win32::FileErrorText(c.action, lock, c.code, renamed), c.german);
    }
    // On Z: the path is the place itself.
    UiLanguage = TUiLanguage::English;
    EXPECT_EQ(Win32::FileErrorText(FileAction::Open, u"Z:\\tmp\\x", ERROR_FILE_NOT_FOUND),
              UnicodeString(u"Cannot open file \"Z:\\tmp\\x\". The system cannot find the file specified."));
}

// The file stream tells a file it cannot make, and a write the system refuses, with that line.
TEST(FileErrorText, TheFileStreamsFailuresSayWhatAndWhy) {
    const UiLanguageGuard german(TUiLanguage::German);
    ks6test::TempFolder folder("ks6-error-text-");
    // The folder "missing" is never made, so the create fails on the path and the reason speaks of
    // the path, not of the file.
    const UnicodeString missing = Win32::WindowsPath(folder / "missing/a.txt");
    try {
        Classes::TFileStream stream(missing, Classes::fmCreate);
        ADD_FAILURE() << "a file was made in a missing folder";
    } catch (const Classes::EFCreateError& e) {
        EXPECT_EQ(e.Message, u"Die Datei „" + missing +
                                 u"“ lässt sich nicht anlegen: Das System kann den angegebenen Pfad nicht finden.");
    }

    const UnicodeString file = Win32::WindowsPath(folder / "a.txt");
    // Opened before the fault is set, so that the create succeeds and the stream is there to write
    // with.
    Classes::TFileStream stream(file, Classes::fmCreate);
    // Makes the first write fail with EROFS, which the user reads as a write-protected disk.
    Win32::FailFileOperation(Win32::FileOperation::Write, 1, EROFS);
    try {
        stream.WriteBuffer("abc", 3);
        ADD_FAILURE() << "the write went through";
    } catch (const Classes::EWriteError& e) {
        // No native path in brackets here: the temporary folder is named on Z:, where the path
        // already shows the place.
        EXPECT_EQ(e.Message,
                  u"Die Datei „" + file + u"“ lässt sich nicht schreiben: Der Datenträger ist schreibgeschützt.");
    }
}

}  // namespace
