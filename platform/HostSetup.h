// C entry points through which the host stand-in configures the platform layer of a library it
// loaded: the library carries its own copy of the layer, so the host's own settings do not reach
// it. The host finds them with dlsym on the library and calls them before the handshake.
#pragma once

#include "platform/Export.h"

#define KS6_HOST_SETUP KS6_EXPORT_C

// Maps a drive letter to a native folder (Win32::SetDriveFolder).
KS6_HOST_SETUP void Ks6HostSetDriveFolder(char drive, const char* nativeFolder);
// The native path that GetModuleFileName gives for the process (Win32::SetProcessImagePath).
KS6_HOST_SETUP void Ks6HostSetProcessImagePath(const char* nativePath);
// Maps a port name ("COM3") to a device file (Win32::MapSerialPort).
KS6_HOST_SETUP void Ks6HostMapSerialPort(const char* portName, const char* devicePath);
// The title of the host's application (Application->Title), UTF-8: what boxes that take the
// application's title show as their caption.
KS6_HOST_SETUP void Ks6HostSetApplicationTitle(const char* title);
// Calls the watcher with the text (UTF-8) and type of every message box the library shows, before
// it is answered; null stops watching.
KS6_HOST_SETUP void Ks6HostWatchMessageBoxes(void (*watcher)(const char* text, unsigned type));
// Calls the watcher with each fact the library notes about an import (Platform::EImportFact as its
// number); null stops watching.
KS6_HOST_SETUP void Ks6HostWatchImportFacts(void (*watcher)(int fact));
// Calls the watcher with each export of the library that failed: its key ("AAddIn.Init"), the kind of
// what it threw (Platform::EExportFailure as its number) and its text (UTF-8, empty for some kinds),
// once the export's guard caught it; the library then says nothing of it on standard error. Null
// stops watching.
KS6_HOST_SETUP void Ks6HostWatchExportFailures(void (*watcher)(const char* key, int kind, const char* text));
// Calls the watcher with the port's name ("COM1") and its device file before the library opens a
// serial port (UTF-8); null stops watching.
KS6_HOST_SETUP void Ks6HostWatchPortOpens(void (*watcher)(const char* portName, const char* devicePath));
// Installs a terminal front end on standard input and output for the rest of the process;
// unattended, it takes every default. Otherwise standard input is unbuffered from then on, so
// call it before anything reads it.
KS6_HOST_SETUP void Ks6HostUseTerminalFrontEnd(int unattended);

// The names above, as the host looks them up.
namespace Platform::HostSetup {
inline constexpr const char* SetDriveFolder = "Ks6HostSetDriveFolder";
inline constexpr const char* SetProcessImagePath = "Ks6HostSetProcessImagePath";
inline constexpr const char* MapSerialPort = "Ks6HostMapSerialPort";
inline constexpr const char* UseTerminalFrontEnd = "Ks6HostUseTerminalFrontEnd";
inline constexpr const char* WatchMessageBoxes = "Ks6HostWatchMessageBoxes";
inline constexpr const char* WatchImportFacts = "Ks6HostWatchImportFacts";
inline constexpr const char* WatchExportFailures = "Ks6HostWatchExportFailures";
inline constexpr const char* WatchPortOpens = "Ks6HostWatchPortOpens";
inline constexpr const char* SetApplicationTitle = "Ks6HostSetApplicationTitle";
}  // namespace Platform::HostSetup
