#pragma once
// What a run leaves when a signal ends it: at SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ and SIGALRM (Ctrl-C, kill, a
// closed terminal, a reader of the output that went away, a cluster's notice,
// time limit or file size limit) no output file is opened or written any
// more, every file being written is listed with the bytes written to it so
// far (outputs/outputFolder.h), so that the next run of the model removes it
// on any file system, the temporary folders this process made are removed
// with only the temporary files in them, and the process ends by that same
// signal, so that the shell sees 128 + its number.
//
// The cleanup runs on a thread of its own, which alone accepts the signals
// (sigwait): the other threads keep them blocked, so the cleanup is ordinary
// code, and a second signal during it waits instead of starting a second
// cleanup elsewhere. SIGPIPE and SIGXFSZ are raised in the thread that wrote:
// a handler there only hands them on to the cleanup thread.

// Starts the cleanup thread for the signals that are not ignored (a program
// started in the background or under nohup keeps ignoring them). Called on
// the main thread before any other thread starts, so that every later thread
// inherits the blocked signals. Once per process.
void installInterruptCleanup();

// Held while a temporary folder or file is created (and written): the cleanup
// waits for every holder, and a creation that would start after the cleanup
// did waits for the end of the process instead, so no file appears behind it.
class TTempFileCreation {
 public:
  TTempFileCreation();
  ~TTempFileCreation();
  TTempFileCreation(const TTempFileCreation&) = delete;
  TTempFileCreation& operator=(const TTempFileCreation&) = delete;
};
