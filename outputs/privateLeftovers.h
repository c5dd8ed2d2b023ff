#pragma once
// Names a process gives its files for an instant, and what a process killed
// in that instant leaves under them.
//
// Every such name carries the process id: ".<name>.<pid>.<k>.new" for a file
// being made (a file beside the output folder written whole before it gets
// its name; a new output, listed before it gets its name, where the file
// system makes no unnamed files; a new list), ".<name>.<pid>.<k>.old" for a
// file beside the folder moved aside to be replaced,
// ".<name>.<pid>.<k>.removed" for a listed file moved aside to be removed,
// and "garbage<batch>.<pid>.XXXXXX" for a temporary folder. A name too long
// to carry all that keeps the start of <name> only.
//
// The list of the output folder records the process of each run that wrote
// it before that process makes any such name. The next run of the model,
// which alone holds the folder, removes what a killed run of a recorded
// process left: in the output folder its new files and temporary folders;
// anywhere, a new file the list names by that name, a file moved aside when the list names
// it (under that name or the one it was moved from) and it holds the bytes
// listed, or is the very file listed while it was written, a seed file, and
// an empty file. A file moved aside that is none of these is the user's: the
// run refuses, naming it. Anything else stays: a user's file of a like name,
// one made by a process the list does not record, and any write-protected
// file.
#include <string>
#include <vector>

#include "outputs/outputList.h"

// The name of this process's k-th try at a file of that name (tag "new",
// "old" or "removed").
std::string privateName(const std::string& name, int k, const char* tag = "new");
// The name the file a private new file replaces gets while it is checked.
std::string asideName(const std::string& privateNameOfNew);
// The template (for mkdtemp) of this process's temporary folder of a batch.
std::string tempFolderTemplate(int batch);

// Removes the leftovers of killed runs of the processes runs from the
// folder, its folders of spectra ("<model>_<k>") and the folders of the
// files listed beside it; listed is the list the earlier run left.
void removePrivateLeftovers(int folderFd, const std::string& genericName,
                            const std::vector<TRecordEntry>& listed,
                            const std::vector<long>& runs);
// A file a killed run of a recorded process moved aside (".old",
// ".removed") that is not that run's as it is now: one the user saved or
// changed while the run checked it. Paths below the folder, or absolute.
struct TAsideFile {
  std::string path;  // where it is
  std::string name;  // the name it had (its start and "..." for a long name)
};
// leftovers: whether it met leftovers that removePrivateLeftovers removes
// (none: the folder, which this process holds, needs no second look).
std::vector<TAsideFile> usersFilesLeftAside(int folderFd, const std::string& genericName,
                                            const std::vector<TRecordEntry>& listed,
                                            const std::vector<long>& runs, bool& leftovers);
// Whether a file name is one of the private names of files.
bool isPrivateName(const std::string& name);
