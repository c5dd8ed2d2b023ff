#pragma once
// A file system mounted on a folder for the life of the object: a tmpfs of
// the given size ("tmpfs:<size>"), an ext2 image without birth times and
// with 1-second times ("ext2:<megabytes>"), or a FUSE file system over a
// folder beside it ("bindfs", "unionfs", or "sshfs" through an ssh server
// the object starts on 127.0.0.1). Mounting needs root (and /dev/fuse with
// FUSE): where it fails, mounted() is false and why() says why.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sshServer.h"

class MountedFolder {
 public:
  MountedFolder(const std::filesystem::path& at, const std::string& how) : at_(at) {
    const size_t colon = how.find(':');
    const std::string kind = how.substr(0, colon), size = how.substr(colon + 1);
    if (kind == "tmpfs") {
      mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
      why_ = "a tmpfs cannot be mounted here (root needed)";
    } else if (kind == "ext2") {
      beside_ = at.string() + ".img";
      mounted_ = shell("truncate -s " + size + "M '" + beside_ + "' && mke2fs -q -F -t ext2 -I 128 '" +
                       beside_ + "' >/dev/null 2>&1 && mount -o loop '" + beside_ + "' '" +
                       at.string() + "' >/dev/null 2>&1");
      why_ = "an ext2 image cannot be loop-mounted here (root and loop devices needed)";
    } else if (kind == "sshfs") {
      beside_ = at.string() + ".source";
      std::filesystem::create_directories(beside_);
      server_ = std::make_unique<SshServer>(at.string() + ".ssh");
      for (int k = 0; server_->running() && !mounted_ && k < 50; ++k) {
        if (k > 0) usleep(100000);  // until the server listens
        mounted_ = shell(server_->sshfs(beside_, at.string()) + " >/dev/null 2>&1");
      }
      fuse_ = true;
      why_ = "sshfs cannot mount here (sshfs, sshd and ssh-keygen of openssh-server, /dev/fuse and "
             "root needed)";
    } else {
      beside_ = at.string() + ".source";
      std::filesystem::create_directories(beside_);
      const std::string source = kind == "bindfs" ? "'" + beside_ + "'" : "-o cow '" + beside_ + "'=RW";
      mounted_ = shell(kind + " " + source + " '" + at.string() + "' >/dev/null 2>&1");
      fuse_ = true;
      why_ = kind + " cannot mount here (" + kind + ", /dev/fuse and root needed)";
    }
  }
  ~MountedFolder() {
    if (mounted_ && fuse_) shell("fusermount -u '" + at_.string() + "' >/dev/null 2>&1");
    if (mounted_ && !fuse_ && umount2(at_.c_str(), 0) != 0) umount2(at_.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!beside_.empty()) std::filesystem::remove_all(beside_, ec);
    server_.reset();
  }
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  static bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }
  std::filesystem::path at_;
  std::unique_ptr<SshServer> server_;
  std::string beside_, why_;
  bool mounted_ = false, fuse_ = false;
};
