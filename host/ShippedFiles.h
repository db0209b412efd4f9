// The files that ship with the add-in, and whether each is whole, by its kind: an update that failed
// leaves files emptied or cut short, which a start must not copy over the data folder's good copies.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/LastError.h"
#include "platform/win32/windef.h"

namespace QMHost {

// What a look at a shipped file found: code, where it could not be looked at (the file layer's code:
// Win32::ReadFileEnds); else damage, why it is not whole, in the user's language (a sentence without
// its first letter's case decided: English goes on after a colon in small letters), empty where it is.
struct CShippedLook {
    DWORD code = ERROR_SUCCESS;
    std::string damage;
};

// Looks at the plain file at the native path, as much as its kind needs, told by its extension (of any
// case): every file that is empty is damaged; a numbered-text file (.ids) whose last line has no line
// end was cut; a PNG picture (.png) must begin with its signature and end with its IEND chunk; a BMP
// picture (.bmp) must begin with "BM" and the size of the file; an RTF text (.rtf) must begin with
// "{\rtf" and close every group it opens (it alone is read whole: only every byte tells that); a PDF
// document (.pdf) must begin with "%PDF-" and end with its end mark "%%EOF", blanks and line ends
// after it. A file of another kind is whole where it is not empty.
CShippedLook LookAtShippedFile(const std::string& nativePath);

// The line that names a shipped file that cannot be used: damaged (look.damage), or not to be read
// (look.code, the system's reason, with whose the file is and what mends it where another account's
// file kept this account out, Win32::OwnerNote); each with what to do. Empty for a whole file.
std::string ShippedFileLine(const std::string& nativePath, const CShippedLook& look);

// What follows the system's reason where a file that ships with the add-in (its library too) could not be
// read for code: where another account's file kept this account out, whose it is and the command that
// lets every account read it (Win32::InstalledFileNote, of the file a symbolic link leads to), as no
// account takes over the installation; else to install the add-in again. Begins with a blank.
std::string ShippedUnreadableNote(const std::string& nativePath, DWORD code);

// The line that names a folder of the installation that cannot be listed (a folder of mode 711: its
// files may be read, but the copy lists it), with the system's reason (error, where the caller met it;
// else the folder is listed here to learn it) and what to do; empty where it can be listed.
std::string ShippedFolderLine(const std::string& folder, std::error_code error = {});

// The folders beside the library, where each goes in the data folder and the files in it that the add-in
// reads: the add-in finds its data and documents in its own folder, the framework's and base library's
// texts in the host's IDS folder.
struct CShippedFolder {
    const char* beside;
    const char* target;
    std::initializer_list<const char*> files;
};
std::span<const CShippedFolder> ShippedFolders();

// The files the add-in reads that ship beside its library, by their paths there: Data/..., Docs/...
// and IDS/....
std::vector<std::string> InstallationFiles();
// Why the add-in's installation (the folders Data, Docs and IDS beside its library and the files in
// them that it reads, InstallationFiles) cannot be used, said as the line that ends the start before
// anything is made: the folder or file it lacks, or what else stands under its name, and to install the
// add-in again, or the one that cannot be looked at with the system's reason; a folder that cannot be listed for the
// copy (ShippedFolderLine), a file damaged (emptied or cut short, as far as its kind tells it: LookAtShippedFile) or
// one this account may not read, each with what to do (ShippedFileLine); empty where it is whole.
std::string InstallationLack(const std::string& addInLibrary);

}  // namespace QMHost
