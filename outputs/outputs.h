#pragma once
// The output layer: how a run writes its files so that runs can be repeated
// in one folder, two runs never mix their files and no user file is lost.
//
// - What a run may remove or replace: only a file that an earlier run of the
//   model listed in the folder's list ("written_by_brimvane.txt") and that
//   still holds what that run wrote; a file the user changed, linked, made
//   write-protected or that no run listed makes the run refuse before it
//   removes or writes anything. Inputs and an estimation's results (for a
//   run of another kind) are kept.
// - What proves a file the run's: for a finished file, its size and the hash
//   of the bytes the run wrote; for a file a killed run was writing, the very
//   inode listed (device, inode, birth time or generation).
// - What a signal leaves: temporary folders removed, every open file listed
//   as finished, so the next run takes them for its own. What a kill leaves:
//   files listed by inode and private names of the recorded process, which
//   the next run removes or, where it cannot prove them, names in a refusal.
//
// outputFolder.h claims the folder and is the gate every output is opened
// through; outputList.h is the list; staleOutputs.h removes what an earlier
// run left; interruptCleanup.h acts at a signal.
#include "outputs/outputFile.h"
#include "outputs/outputFolder.h"
#include "outputs/staleOutputs.h"
