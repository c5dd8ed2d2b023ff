#pragma once
// An ssh server on 127.0.0.1 for the life of the object, for an sshfs mount:
// its host key and the one key it lets in are made in a folder of its own,
// and it serves the user running the test. Needs sshd, ssh-keygen and the
// privileges to start sshd (root); where it cannot start, running() is false.
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class SshServer {
 public:
  explicit SshServer(const std::string& folder) : folder_(folder) {
    namespace fs = std::filesystem;
    const std::string sshd = "/usr/sbin/sshd";
    if (!fs::exists(sshd) || std::system("command -v ssh-keygen >/dev/null 2>&1") != 0) return;
    fs::create_directories(folder_);
    fs::create_directories("/run/sshd");  // its privilege separation folder
    if (std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + key("host") +
                     "' && ssh-keygen -q -t ed25519 -N '' -f '" + key("user") + "'")
                        .c_str()) != 0)
      return;
    port_ = freePort();
    std::ofstream(key("config")) << "ListenAddress 127.0.0.1\nPort " << port_ << "\nHostKey "
                                 << key("host") << "\nAuthorizedKeysFile " << key("user.pub")
                                 << "\nPidFile none\nStrictModes no\nUsePAM no\n"
                                    "PermitRootLogin yes\nPasswordAuthentication no\n"
                                    "Subsystem sftp internal-sftp\n";
    pid_ = fork();
    if (pid_ == 0) {
      const std::string log = key("log");
      if (!freopen(log.c_str(), "w", stderr)) _exit(127);
      execl(sshd.c_str(), sshd.c_str(), "-D", "-e", "-f", key("config").c_str(), nullptr);
      _exit(127);
    }
  }
  ~SshServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;
  bool running() const { return pid_ > 0; }
  // The sshfs command that mounts the server's folder source on at; the
  // server may take a moment to listen, so the caller tries it again.
  std::string sshfs(const std::string& source, const std::string& at) const {
    const passwd* user = getpwuid(getuid());
    return "sshfs -p " + std::to_string(port_) + " -o IdentityFile='" + key("user") +
           "',StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes '" +
           (user ? user->pw_name : "root") + "@127.0.0.1:" + source + "' '" + at + "'";
  }

 private:
  std::string key(const char* name) const { return folder_ + "/" + name; }
  // A port no one listens on now (the kernel's pick, given back at once).
  static int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 2222;
  }
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};
