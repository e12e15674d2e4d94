/*
 * Lets the first start of a program take an exclusive lock and listen on a local socket, while a
 * later start sends its arguments there and gets false. The constructor derives both paths from
 * one folder and name, so two starts meet only if they resolve the same ones. Acquire tries the
 * lock first, and its result decides which role the process plays. Join and DecodeInstanceMessage
 * are the two ends of one format, and the sender's disconnect marks the end of a message.
 */
#include "platform/ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// Applied to connecting and to writing separately, so a later start may wait up to 4 seconds in
// all.
constexpr int kConnectMs = 2000;

// {"a", "bc"} becomes the 5 bytes a, NUL, b, c, NUL. An empty argument is a lone NUL, so it keeps
// its place.
QByteArray Join(const std::vector<std::string>& args) {
    QByteArray out;
    for (const auto& a : args) {
        out.append(a.data(), qsizetype(a.size()));
        out.append('\0');
    }
    return out;
}

// A folder only this user may use: owned by us, mode 0700, not a link.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    // The mask tests the group and other bits: 0700 & 077 is 0, but 0750 & 077 leaves 050 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::vector<std::string> DecodeInstanceMessage(std::string_view bytes) {
    std::vector<std::string> out;
    if (bytes.size() > kMaxInstanceMessageBytes)
        return out;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            break;
        out.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string PrivateRuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && IsPrivateFolder(xdg))
        return std::string(xdg) + "/";
    // The user id makes this path the same for each start by the user. mkdir may fail because an
    // earlier start made the folder, so the check below decides, not its result.
    std::string folder = "/tmp/kestra-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    if (IsPrivateFolder(folder))
        return folder + "/";
    // Someone else holds the predictable name: fall back to a fresh private folder.
    std::string templ = "/tmp/kestra-XXXXXX";
    if (::mkdtemp(templ.data()))
        return templ + "/";
    return folder + "/";
}

SingleInstance::SingleInstance(const std::string& name, std::string folder) {
    if (folder.empty())
        folder = PrivateRuntimeFolder();
    if (folder.back() != '/')
        folder += '/';
    std::string base;
    for (char c : name)
        base += (c == ' ' || c == '/') ? '_' : c;
    lock_path_ = folder + base + ".lock";
    socket_path_ = folder + base + ".socket";
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    // The socket file goes while the lock is still held; after the close, a new instance could own
    // that path and lose its socket.
    if (lock_fd_ >= 0) {
        ::unlink(socket_path_.c_str());
        ::close(lock_fd_);
    }
}

bool SingleInstance::Acquire(const std::vector<std::string>& args, Handler on_second) {
    lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
        handler_ = std::move(on_second);
        // A crash releases the lock but leaves the socket file, which would make listen fail.
        // Holding the lock shows that the file is stale.
        QLocalServer::removeServer(QString::fromStdString(socket_path_));
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        server_->listen(QString::fromStdString(socket_path_));
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                auto data = std::make_shared<QByteArray>();
                // A peer that sends more than a message may hold is cut off unheard.
                auto read = [peer, data] {
                    // Reading one byte past the limit is enough to tell a message that is too long
                    // from one that just fits.
                    if (data->size() <= qsizetype(kMaxInstanceMessageBytes))
                        data->append(peer->read(qint64(kMaxInstanceMessageBytes) + 1));
                    if (data->size() > qsizetype(kMaxInstanceMessageBytes))
                        peer->abort();
                };
                QObject::connect(peer, &QLocalSocket::readyRead, peer, read);
                QObject::connect(peer, &QLocalSocket::disconnected, peer, [this, peer, data, read] {
                    // Picks up bytes still buffered when the peer hung up, before the size is
                    // judged.
                    read();
                    peer->deleteLater();
                    if (handler_ && data->size() <= qsizetype(kMaxInstanceMessageBytes))
                        handler_(DecodeInstanceMessage(
                            std::string_view(data->constData(), size_t(data->size()))));
                });
            }
        });
        return true;
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socket_path_));
    if (socket.waitForConnected(kConnectMs)) {
        socket.write(Join(args));
        socket.waitForBytesWritten(kConnectMs);
        socket.disconnectFromServer();
    }
    return false;
}

}  // namespace platform
