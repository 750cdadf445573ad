// Process start-up: make the standard streams safe to use, ignore broken
// pipes, then hand over to the client. The main thread keeps its name: on
// Linux that name is the process's own, the one ps, pgrep and killall show.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "app/desktop_client.hpp"

namespace {

// A closed descriptor 0, 1 or 2 would be handed to the next file the process
// opens, and output meant for a stream would end up in it.
void reopen_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened != -1 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

int main() {
  reopen_closed_standard_streams();
  // A peer that goes away mid-answer must not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  vq::app::run_desktop_client();
  return 0;
}
