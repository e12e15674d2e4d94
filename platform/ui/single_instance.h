// One running instance per user and program: the first start holds a lock file and
// listens on a local socket; a later start finds the lock taken, sends its arguments
// over the socket and ends. Both live in the user's private runtime folder, so another
// user can neither block nor impersonate the instance.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;

namespace platform {

class SingleInstance {
public:
    using Handler = std::function<void(const std::vector<std::string>&)>;

    // `name`: the program's name; `folder`: where lock and socket go (empty: the
    // runtime folder of the user).
    explicit SingleInstance(const std::string& name, std::string folder = {});
    ~SingleInstance();

    // True when this is the first instance; then `on_second` runs (on the event loop)
    // with the arguments of each later start. False after handing `args` over.
    bool Acquire(const std::vector<std::string>& args, Handler on_second);

    const std::string& lock_path() const { return lock_path_; }
    const std::string& socket_path() const { return socket_path_; }

private:
    std::string lock_path_;
    std::string socket_path_;
    int lock_fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
};

// The most bytes a second instance's message may have; a longer one is dropped whole (a
// start hands over a few paths, never megabytes).
inline constexpr std::size_t kMaxInstanceMessageBytes = std::size_t{1} << 20;

// The arguments of a second instance's message: each ended by a NUL byte. A last argument
// without its NUL (a message cut short) is dropped, and so is a message longer than
// kMaxInstanceMessageBytes.
std::vector<std::string> DecodeInstanceMessage(std::string_view bytes);

// The user's private runtime folder: $XDG_RUNTIME_DIR, else a folder made with mkdtemp
// once per process. With a trailing '/'.
std::string PrivateRuntimeFolder();

}  // namespace platform
