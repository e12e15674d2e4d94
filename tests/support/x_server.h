// A private X server for tests that drive the screen with real input: an Xvfb on the first
// free display (it picks the number itself), ended with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class XServer {
public:
    // `endWithLastClient`: the server ends by itself once its last client has gone, for a
    // process whose Qt application lives until exit (see Detach).
    explicit XServer(int width = 1280, int height = 1024, bool endWithLastClient = false);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return pid_ > 0 && !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"
    int width() const { return width_; }
    int height() const { return height_; }
    // Leaves the server running past this object; one made with `endWithLastClient` ends
    // when the process's connections close.
    void Detach() { pid_ = -1; }

private:
    pid_t pid_ = -1;
    std::string name_;
    int width_;
    int height_;
};

}  // namespace testsupport
