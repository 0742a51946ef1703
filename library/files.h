// Script functions on files, folders and path names.
//
// Paths are 8-bit texts (UTF-8). The functions write "/" as the delimiter and the path-name
// functions accept "/" and "\" alike on input. Hidden entries (names starting with ".")
// are invisible to the listers and the tree operations, and so is everything below a hidden
// folder; symbolic links to folders are not followed, so a tree operation never reaches
// outside the trees it was given.
//
// Copies never lose the old target: a file is copied to a temporary name beside the target
// and renamed over it only once the copy is complete.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/core/stringlist.h"

namespace velmora::library {

using toolkit::TStringList;

// ---- Files ---------------------------------------------------------------------------------

// True for a path that names an existing file (anything but a folder).
bool fileExists(const std::string& filename);

// Copies a regular file byte for byte, replacing DestFilename. With PreserveTime the copy
// gets the source's modification time. False when the source cannot be opened (after three
// tries when the cause may pass), or the target cannot be written: a folder, a read-only
// file, a folder that does not exist or cannot be written.
bool fileCopy(const std::string& SrcFilename, const std::string& DestFilename, bool PreserveTime);

// Deletes a file; false when it cannot (missing, a folder, no right to).
bool fileDelete(const std::string& Filename);

// Renames or moves a file or folder, also to another file system (files only); false when
// it fails, and when NewName exists already.
bool fileRename(const std::string& OldName, const std::string& NewName);

// Appends the line "<date and time> - Entry" to the file, rewriting it whole with CR LF line
// ends. Failures to read or write the file raise the class layer's file errors.
void fileLog(const std::string& Filename, const std::string& Entry);

// Appends to lst the paths of FDirectory's files that pass Filter, and of its sub-folders'
// when Recurse is true, each folder's entries in name order. Filter "*.*" passes every
// file; any other passes a file whose extension (the dot included, ignoring case) occurs in
// it, so "*.txt;*.log" passes both. True also when the folder does not exist. When adding a
// path fails (a sorted list that refuses duplicates) lst is emptied; the result is then
// false if that happened in FDirectory itself, and the listing goes on if it happened in a
// sub-folder.
bool fileList(const std::string& FDirectory, const std::string& Filter, TStringList*& lst, bool Recurse);

// ---- Folders -------------------------------------------------------------------------------

// Creates one folder; false when its parent is missing or it exists already.
bool dirCreate(const std::string& NewDir);

// Creates the folder and every missing parent; true when it exists afterwards. An empty
// name raises EInOutError "Cannot create empty directory".
bool dirForce(const std::string& Dir);

// Removes an empty folder.
bool dirRemove(const std::string& Dir);

// Copies the tree Source into Destination, replacing files of the same name. Files that
// cannot be copied are reported through the host's debug log. Empty folders below the
// first level are not copied. A Destination inside Source is left out of the copy.
void dirCopy(const std::string& Source, const std::string& Destination);

// Two-way synchronisation, newest wins: a file missing on one side, or older there, gets
// the other side's version. Nothing is deleted.
void dirSync(const std::string& Source, const std::string& Destination);

// Makes Submissive follow Master: newer files go across as in dirSync (either way), then
// the files that Master lacks are deleted from Submissive, with the first-level folders
// this leaves empty. Does nothing when Master is not an existing folder.
void dirMaster(const std::string& Master, const std::string& Submissive);

// ---- Path names ----------------------------------------------------------------------------
// Delimiters are "/" and "\", and a ":" after a drive letter at the start ("C:name").

// Up to and including the last delimiter; empty when there is none.
std::string ExtractFilePath(const std::string& FileName);
// ExtractFilePath without its final delimiter, unless that delimiter is the root's or
// follows a drive colon or another delimiter.
std::string ExtractFileDir(const std::string& filename);
// After the last delimiter.
std::string ExtractFileName(const std::string& filename);
// From the last "." of the name on; empty when the name has none or its only dot leads.
std::string ExtractFileExt(const std::string& filename);
// "C:" of a path starting with a drive; "//server/share" (either delimiter) of a network
// path; empty otherwise.
std::string ExtractFileDrive(const std::string& filename);
// The absolute, canonical form of an existing path (links resolved); empty when the path
// does not exist.
std::string ExtractShortPathName(const std::string& filename);
// The name with its extension replaced by ext (which carries its own dot), or ext appended.
std::string ChangeFileExt(const std::string& filename, const std::string& ext);

// ---- Helpers for other parts of the system (not script functions) ---------------------------

// The file's modification time as a packed date-and-time stamp (local time, two-second
// resolution; later is larger), or -1 when there is no such file.
std::int32_t FileAge(const std::string& filename);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterFileFunctions(Registrar& r) {
  r.Add("function fileExists(const filename : String) : Boolean;", &fileExists);
  r.Add("function FileExistsUTF8(const Filename : String) : Boolean;", &fileExists);
  r.Add("function fileCopy(const SrcFilename, DestFilename: string; PreserveTime: boolean): boolean;", &fileCopy);
  r.Add("function fileDelete(const Filename: string) : boolean;", &fileDelete);
  r.Add("function fileRename(const OldName, NewName: string) : boolean;", &fileRename);
  r.Add("procedure fileLog(const Filename, Entry: string);", &fileLog);
  r.Add("function fileList(FDirectory, Filter: string; var lst : TStringList; const Recurse : Boolean): boolean;",
        &fileList);
  r.Add("function dirCreate(Const NewDir : String) : Boolean;", &dirCreate);
  r.Add("function dirForce(Const Dir: string): Boolean;", &dirForce);
  r.Add("function dirRemove(Const Dir : String) : Boolean;", &dirRemove);
  r.Add("procedure dirCopy(Const Source, Destination : String);", &dirCopy);
  r.Add("procedure dirSync(Const Source, Destination : String);", &dirSync);
  r.Add("procedure dirMaster(Const Master, Submissive : String);", &dirMaster);
  r.Add("function ExtractFilePath(const FileName: String): String;", &ExtractFilePath);
  r.Add("function ExtractFileDir(const filename : String) : String;", &ExtractFileDir);
  r.Add("function ExtractFileName(const filename : String) : String;", &ExtractFileName);
  r.Add("function ExtractFileExt(const filename : String) : String;", &ExtractFileExt);
  r.Add("function ExtractFileDrive(const filename : String) : String;", &ExtractFileDrive);
  r.Add("function ExtractShortPathName(const filename : String) : String;", &ExtractShortPathName);
  r.Add("function ChangeFileExt(const filename, ext : String) : String;", &ChangeFileExt);
}

}  // namespace velmora::library
