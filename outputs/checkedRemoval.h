#pragma once
// Names moved without ever replacing a file by name after a look at it, and
// the removal of a file only while it holds the bytes a check found.
//
// Where the file system has no rename that refuses to replace
// (RENAME_NOREPLACE: NFS, most FUSE file systems), a name is given by a link
// (which refuses an existing name) and the private name then removed, and a
// name is moved aside by renaming it over an empty placeholder this process
// just made: a file the user saves under the name in between is never lost.
#include <sys/stat.h>

#include <string>

#include "outputs/fileIdentity.h"

// Gives the file from (a private name of this process) the name to in the
// folder dir, failing with EEXIST when to exists.
bool renameNoReplace(int dir, const std::string& from, const std::string& to);
// Moves whatever has the name to aside (a private name of this process, not
// in use); false, with errno (ENOENT: nothing has the name), when it cannot.
bool moveAside(int dir, const std::string& name, const std::string& aside);
// What a file's status said when its bytes were proven (read): its inode,
// size and times. The same status later, before the file is moved aside
// and (but for the change time, which the move sets) once aside, says it
// holds those bytes still.
struct TProvenStatus {
  unsigned long long inode = 0;
  long long size = 0, modified = 0, changed = 0;  // times in nanoseconds
};
TProvenStatus provenStatus(const struct stat& info);
// Removes name in the folder dir while it is a plain file, not
// write-protected, that is the file listed (isListedFile): moved aside,
// looked at (read, unless its status is still the proven one) again, and
// removed, or given its name back; true when it went.
bool removeCheckedFile(int dir, const std::string& name, const TFileIdentity& listed,
                       const TProvenStatus* proven = nullptr);
