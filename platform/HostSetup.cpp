/*
 * Turns the host's plain C arguments into the platform layer's own types and hands them to its
 * setters; a null string is taken as an empty one. The watch functions wrap the host's function
 * pointer in a lambda that converts each event back to C types. The terminal front end is the one
 * thing whose objects are kept here, since the forms go on using it after the call returns.
 */
#include "platform/HostSetup.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/ExportFailures.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/TerminalFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Module.h"
#include "platform/win32/SerialPortMap.h"

void Ks6HostSetDriveFolder(char drive, const char* nativeFolder) {
    Win32::SetDriveFolder(char16_t(drive), nativeFolder ? nativeFolder : "");
}

void Ks6HostSetProcessImagePath(const char* nativePath) { Win32::SetProcessImagePath(nativePath ? nativePath : ""); }

void Ks6HostMapSerialPort(const char* portName, const char* devicePath) {
    Win32::MapSerialPort(UnicodeString::FromUtf8(portName ? portName : ""), devicePath ? devicePath : "");
}

void Ks6HostSetApplicationTitle(const char* title) {
    // Without an application object the title is dropped, not kept for later.
    if (Forms::Application) Forms::Application->Title = UnicodeString::FromUtf8(title ? title : "");
}

void Ks6HostWatchMessageBoxes(void (*watcher)(const char* text, unsigned type)) {
    // Null has to install an empty function: a lambda around a null pointer would count as a
    // watcher and crash when called.
    if (!watcher) {
        Win32::SetMessageBoxWatcher({});
        return;
    }
    // The UTF-8 text is a temporary that ends when the watcher returns, so the host must copy what
    // it wants to keep.
    Win32::SetMessageBoxWatcher(
        [watcher](const Win32::MessageBoxRequest& box) { watcher(box.text.ToUtf8().c_str(), box.type); });
}

void Ks6HostWatchImportFacts(void (*watcher)(int fact)) {
    if (!watcher) {
        Platform::SetImportFactWatcher({});
        return;
    }
    // The fact crosses the C boundary as its number: Cancelled arrives as 2.
    Platform::SetImportFactWatcher([watcher](Platform::EImportFact fact) { watcher(int(fact)); });
}

void Ks6HostWatchExportFailures(void (*watcher)(const char* key, int kind, const char* text)) {
    if (!watcher) {
        Platform::SetExportFailureWatcher({});
        return;
    }
    Platform::SetExportFailureWatcher([watcher](const char* key, Platform::EExportFailure kind,
                                                const std::string& text) { watcher(key, int(kind), text.c_str()); });
}

void Ks6HostWatchPortOpens(void (*watcher)(const char* portName, const char* devicePath)) {
    if (!watcher) {
        Win32::SetPortOpenWatcher({});
        return;
    }
    Win32::SetPortOpenWatcher([watcher](const UnicodeString& portName, const std::string& devicePath) {
        watcher(portName.ToUtf8().c_str(), devicePath.c_str());
    });
}

void Ks6HostUseTerminalFrontEnd(int unattended) {
    // Kept until the process ends: the library's forms may run until it is unloaded.
    static std::unique_ptr<Vcl::TerminalFrontEnd> frontEnd;
    // Declared after frontEnd so that it is destroyed first, while the front end it was built on
    // still exists.
    static std::unique_ptr<Vcl::FrontEndScope> scope;
    // On a repeated call the old scope must go before the assignment below destroys its front end.
    scope.reset();
    // On a terminal the progress bar is redrawn in place; piped input is echoed after its prompt.
    frontEnd = std::make_unique<Vcl::TerminalFrontEnd>(std::cin, std::cout, unattended != 0,
                                                       Vcl::TerminalFrontEnd::IsTerminal(1));
    frontEnd->SetEchoInput(!Vcl::TerminalFrontEnd::IsTerminal(0));
    // Unbuffered, so a line waiting for a progress window's cancel button shows on the
    // descriptor; the host's own questions read the same standard input.
    if (!unattended && std::setvbuf(stdin, nullptr, _IONBF, 0) == 0) frontEnd->SetInputHandle(0);
    // Installed last, when echo and input handle are already set.
    scope = std::make_unique<Vcl::FrontEndScope>(*frontEnd);
}
