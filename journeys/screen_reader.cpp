// What a screen reader hears from the program: the journey's own session bus, the
// accessibility bus behind it (started by the desktop's own launcher, as on a user's
// session), and the walk of the program's accessible objects over it.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

#include "journeys/harness.h"

namespace journeys {

namespace {

constexpr const char* kBusDaemon = "/usr/bin/dbus-daemon";
// The replies come from a program that may be busy: each call waits this long at most,
// stretched as the journeys' deadlines are.
int CallTimeoutMs() {
    return int(3000 * DeadlineScale());
}
// AT-SPI's state bits that a screen reader reads as "on the screen".
constexpr unsigned kStateShowing = 25;
constexpr unsigned kStateVisible = 30;
constexpr unsigned kStateChecked = 4;
constexpr unsigned kStateEnabled = 8;
constexpr unsigned kStateFocused = 12;
constexpr unsigned kStateSensitive = 24;

struct MessageRef {
    DBusMessage* message = nullptr;
    explicit MessageRef(DBusMessage* m = nullptr) : message(m) {}
    ~MessageRef() {
        if (message)
            dbus_message_unref(message);
    }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
};

// A private connection to one bus; calls block for at most CallTimeoutMs(). It counts the
// calls that got no answer in time: a read that lost one is read again, never taken with
// the missing states read as "off".
class BusConnection {
public:
    explicit BusConnection(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ && !dbus_bus_register(connection_, &error)) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
            connection_ = nullptr;
        }
        dbus_error_free(&error);
    }
    ~BusConnection() {
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;
    bool ok() const { return connection_ != nullptr; }

    // A method call with string arguments; the reply, or null on an error or a time-out.
    DBusMessage* Call(const std::string& destination, const std::string& path,
                      const std::string& interface, const std::string& method,
                      const std::vector<std::string>& args = {},
                      std::optional<std::uint32_t> lastNumber = std::nullopt) {
        if (!connection_)
            return nullptr;
        MessageRef call(dbus_message_new_method_call(destination.c_str(), path.c_str(),
                                                     interface.c_str(), method.c_str()));
        if (!call.message)
            return nullptr;
        DBusMessageIter it;
        dbus_message_iter_init_append(call.message, &it);
        for (const std::string& a : args) {
            const char* s = a.c_str();
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s);
        }
        if (lastNumber) {
            const dbus_uint32_t n = *lastNumber;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &n);
        }
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call.message,
                                                                       CallTimeoutMs(), &error);
        Count(reply, error);
        return reply;
    }

    // A method call with 32-bit integer arguments (a text's range); the reply, or null.
    DBusMessage* CallWithInts(const std::string& destination, const std::string& path,
                              const std::string& interface, const std::string& method,
                              const std::vector<std::int32_t>& args) {
        if (!connection_)
            return nullptr;
        MessageRef call(dbus_message_new_method_call(destination.c_str(), path.c_str(),
                                                     interface.c_str(), method.c_str()));
        if (!call.message)
            return nullptr;
        DBusMessageIter it;
        dbus_message_iter_init_append(call.message, &it);
        for (const std::int32_t a : args) {
            const dbus_int32_t n = a;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &n);
        }
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call.message,
                                                                       CallTimeoutMs(), &error);
        Count(reply, error);
        return reply;
    }

    // The calls so far that the peer did not answer within the time-out.
    unsigned timeouts() const { return timeouts_; }

private:
    void Count(DBusMessage* reply, DBusError& error) {
        if (!reply && dbus_error_is_set(&error) &&
            (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) ||
             dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)))
            ++timeouts_;
        dbus_error_free(&error);
    }

    DBusConnection* connection_ = nullptr;
    unsigned timeouts_ = 0;
};

// The reply's first argument as a string, looking through a variant (a property's value).
std::optional<std::string> StringOf(DBusMessage* reply) {
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply, &it))
        return std::nullopt;
    DBusMessageIter inner;
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
    }
    const int type = dbus_message_iter_get_arg_type(&it);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH)
        return std::nullopt;
    const char* s = nullptr;
    dbus_message_iter_get_basic(&it, &s);
    return std::string(s ? s : "");
}

std::optional<std::uint32_t> UintOf(DBusMessage* reply) {
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
        return std::nullopt;
    dbus_uint32_t v = 0;
    dbus_message_iter_get_basic(&it, &v);
    return v;
}

// The strings of an "as" reply.
std::vector<std::string> StringsOf(DBusMessage* reply) {
    std::vector<std::string> out;
    DBusMessageIter it, element;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return out;
    dbus_message_iter_recurse(&it, &element);
    while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRING) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&element, &s);
        out.emplace_back(s ? s : "");
        dbus_message_iter_next(&element);
    }
    return out;
}

// An accessible object: its owner on the bus and its path.
struct Reference {
    std::string name, path;
};

// The references of an "a(so)" reply (an object's children).
std::vector<Reference> ReferencesOf(DBusMessage* reply) {
    std::vector<Reference> out;
    DBusMessageIter it, element;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return out;
    dbus_message_iter_recurse(&it, &element);
    while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRUCT) {
        DBusMessageIter field;
        dbus_message_iter_recurse(&element, &field);
        Reference r;
        const char* s = nullptr;
        if (dbus_message_iter_get_arg_type(&field) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&field, &s);
            r.name = s ? s : "";
            dbus_message_iter_next(&field);
            if (dbus_message_iter_get_arg_type(&field) == DBUS_TYPE_OBJECT_PATH) {
                dbus_message_iter_get_basic(&field, &s);
                r.path = s ? s : "";
                out.push_back(r);
            }
        }
        dbus_message_iter_next(&element);
    }
    return out;
}

// The state bits of an "au" reply, as one set of bit numbers.
std::set<unsigned> StatesOf(DBusMessage* reply) {
    std::set<unsigned> bits;
    DBusMessageIter it, element;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return bits;
    dbus_message_iter_recurse(&it, &element);
    for (unsigned word = 0; dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t v = 0;
        dbus_message_iter_get_basic(&element, &v);
        for (unsigned b = 0; b < 32; ++b)
            if (v & (1u << b))
                bits.insert(word * 32 + b);
        dbus_message_iter_next(&element);
    }
    return bits;
}

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

std::optional<std::string> NameOf(BusConnection& bus, const Reference& r) {
    MessageRef reply(
        bus.Call(r.name, r.path, "org.freedesktop.DBus.Properties", "Get", {kAccessible, "Name"}));
    return StringOf(reply.message);
}

std::set<unsigned> StateOf(BusConnection& bus, const Reference& r) {
    MessageRef reply(bus.Call(r.name, r.path, kAccessible, "GetState"));
    return StatesOf(reply.message);
}

bool IsShowing(BusConnection& bus, const Reference& r) {
    const std::set<unsigned> states = StateOf(bus, r);
    return states.count(kStateShowing) && states.count(kStateVisible);
}

std::string RoleOf(BusConnection& bus, const Reference& r) {
    MessageRef role(bus.Call(r.name, r.path, kAccessible, "GetRoleName"));
    return StringOf(role.message).value_or("");
}

std::vector<Reference> ChildrenOf(BusConnection& bus, const Reference& r) {
    MessageRef reply(bus.Call(r.name, r.path, kAccessible, "GetChildren"));
    return ReferencesOf(reply.message);
}

// The showing objects below `r`, depth first in the order of the tree, each with its role and
// name. A tree that loops (it should not) is not walked twice.
void Walk(BusConnection& bus, const Reference& r, std::set<std::string>& seen,
          std::vector<AccessibleControl>& out) {
    for (const Reference& child : ChildrenOf(bus, r)) {
        if (!seen.insert(child.path).second || !IsShowing(bus, child))
            continue;
        AccessibleControl control;
        control.role = RoleOf(bus, child);
        control.text = NameOf(bus, child).value_or("");
        out.push_back(control);
        Walk(bus, child, seen, out);
    }
}

// An object's extents on the screen (AT-SPI's screen coordinates), from its component.
std::optional<std::array<int, 4>> ExtentsOf(BusConnection& bus, const Reference& r) {
    MessageRef reply(bus.Call(r.name, r.path, "org.a11y.atspi.Component", "GetExtents", {}, 0));
    DBusMessageIter it, field;
    if (!reply.message || !dbus_message_iter_init(reply.message, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT)
        return std::nullopt;
    dbus_message_iter_recurse(&it, &field);
    std::array<int, 4> box{};
    for (int& v : box) {
        if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_INT32)
            return std::nullopt;
        dbus_int32_t n = 0;
        dbus_message_iter_get_basic(&field, &n);
        v = n;
        dbus_message_iter_next(&field);
    }
    return box;
}

// The whole text an object's text interface holds (an edit field's value).
std::optional<std::string> TextOf(BusConnection& bus, const Reference& r) {
    MessageRef reply(bus.CallWithInts(r.name, r.path, "org.a11y.atspi.Text", "GetText", {0, -1}));
    return StringOf(reply.message);
}

// The showing objects below `r` of role `role`, depth first in the order of the tree.
void WalkRole(BusConnection& bus, const Reference& r, const std::string& role,
              std::set<std::string>& seen, std::vector<Reference>& out, int depth = 0) {
    if (depth > 16)
        return;
    for (const Reference& child : ChildrenOf(bus, r)) {
        if (!seen.insert(child.path).second || !IsShowing(bus, child))
            continue;
        if (RoleOf(bus, child) == role)
            out.push_back(child);
        WalkRole(bus, child, role, seen, out, depth + 1);
    }
}

// The first showing top-level window of the program `pid` on the accessibility bus whose
// title `fits`.
std::optional<Reference> ProgramWindowWhere(BusConnection& bus, pid_t pid,
                                            const std::function<bool(const std::string&)>& fits) {
    MessageRef names(bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "ListNames"));
    for (const std::string& name : StringsOf(names.message)) {
        if (name.empty() || name[0] != ':')
            continue;
        MessageRef owner(bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID", {name}));
        if (UintOf(owner.message) != std::optional<std::uint32_t>(std::uint32_t(pid)))
            continue;
        const Reference root{name, "/org/a11y/atspi/accessible/root"};
        for (const Reference& window : ChildrenOf(bus, root))
            if (fits(NameOf(bus, window).value_or("")) && IsShowing(bus, window))
                return window;
    }
    return std::nullopt;
}

// The showing top-level window titled `title` of the program `pid`.
std::optional<Reference> ProgramWindow(BusConnection& bus, pid_t pid, const std::string& title) {
    return ProgramWindowWhere(bus, pid, [&](const std::string& t) { return t == title; });
}

// The showing top-level window of the program `pid` whose title holds `part`: a title that
// changes as its windows are arranged is found whatever it reads at the time.
std::optional<Reference> ProgramWindowHolding(BusConnection& bus, pid_t pid,
                                              const std::string& part) {
    return ProgramWindowWhere(
        bus, pid, [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The first object below `r` (breadth first, shown or not) of role `role` and, when `name` is
// given, of that name. Breadth first: each object asked costs a round trip to the program's
// busy interface thread, and a window's bar lies just below it, while a depth-first walk went
// through every pane and page before it (minutes under a live view).
std::optional<Reference> FindBelow(BusConnection& bus, const Reference& r, const std::string& role,
                                   const std::optional<std::string>& name) {
    std::vector<Reference> level = {r};
    for (int depth = 0; depth <= 12 && !level.empty(); ++depth) {
        std::vector<Reference> next;
        for (const Reference& parent : level)
            for (const Reference& child : ChildrenOf(bus, parent)) {
                if (RoleOf(bus, child) == role && (!name || NameOf(bus, child) == *name))
                    return child;
                next.push_back(child);
            }
        level = std::move(next);
    }
    return std::nullopt;
}

}  // namespace

// The journey's session bus: a dbus-daemon of its own, in the journey's home, ended with the
// journey (the accessibility bus's launcher then ends by itself).
class AccessibilityBus {
public:
    AccessibilityBus(const std::vector<std::string>& environment, milliseconds deadline) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 3);
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            std::vector<char*> envp;
            for (const auto& e : environment)
                envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            const char* argv[] = {kBusDaemon, "--session", "--nofork", "--print-address=3",
                                  nullptr};
            ::execve(kBusDaemon, const_cast<char* const*>(argv), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            return;
        }
        // The daemon prints its address once it listens.
        std::string line;
        WaitUntil(
            [&] {
                pollfd p{out[0], POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0)
                    return false;
                char c = 0;
                while (::read(out[0], &c, 1) == 1) {
                    if (c == '\n')
                        return true;
                    line += c;
                }
                return true;  // the daemon ended: no address
            },
            deadline);
        ::close(out[0]);
        if (line.empty())
            return;
        session_ = line;
        // The accessibility bus, as a desktop session starts it for its first reader.
        BusConnection session(session_);
        WaitUntil(
            [&] {
                MessageRef started(session.Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "StartServiceByName",
                                                {"org.a11y.Bus"}, 0u));
                (void)started;
                MessageRef reply(
                    session.Call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
                accessibility_ = StringOf(reply.message).value_or("");
                return !accessibility_.empty();
            },
            deadline);
    }
    ~AccessibilityBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ok() const { return !accessibility_.empty(); }
    const std::string& session() const { return session_; }
    const std::string& accessibility() const { return accessibility_; }

private:
    pid_t pid_ = -1;
    std::string session_, accessibility_;
};

std::vector<std::string> Journey::AccessibilityEnvironment() {
    using namespace std::chrono_literals;
    if (!a11y_) {
        a11y_ = std::make_shared<AccessibilityBus>(
            std::vector<std::string>{"DISPLAY=" + server_->name(), "HOME=" + home_,
                                     "XDG_CONFIG_HOME=" + config_, "XDG_RUNTIME_DIR=" + runtime_,
                                     "PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
            10s);
    }
    if (!a11y_->ok()) {
        ADD_FAILURE() << "the journey's session bus or its accessibility bus did not start ("
                      << kBusDaemon << ", /usr/libexec/at-spi-bus-launcher)";
        return {};
    }
    return {"DBUS_SESSION_BUS_ADDRESS=" + a11y_->session(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

bool Journey::AccessibilityInstalled() {
    return ::access(kBusDaemon, X_OK) == 0 &&
           ::access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0;
}

std::vector<AccessibleControl> Journey::DialogControls(const WindowInfo& dialog,
                                                       milliseconds deadline) {
    std::vector<AccessibleControl> controls;
    if (!a11y_ || !a11y_->ok()) {
        ADD_FAILURE() << "no accessibility bus: AccessibilityEnvironment() before the launch";
        return controls;
    }
    BusConnection bus(a11y_->accessibility());
    if (!bus.ok()) {
        ADD_FAILURE() << "could not connect to the accessibility bus";
        return controls;
    }
    std::vector<AccessibleControl> last;
    bool found = false;
    // The program registers on the bus some time after its start, and a dialog's objects
    // come with its window: read until two walks agree.
    const bool settled = WaitUntil(
        [&] {
            const unsigned lost = bus.timeouts();
            const std::optional<Reference> window =
                ProgramWindow(bus, program_->pid(), dialog.title);
            if (!window)
                return false;
            found = true;
            std::vector<AccessibleControl> now;
            std::set<std::string> seen{window->path};
            Walk(bus, *window, seen, now);
            // A walk that lost a call is left out; the walks before it still count.
            if (bus.timeouts() != lost)
                return false;
            if (!now.empty() && now == last) {
                controls = now;
                return true;
            }
            last = now;
            return false;
        },
        deadline);
    if (!settled)
        ADD_FAILURE() << "the screen reader "
                      << (found ? "read a changing window" : "found no window") << " titled \""
                      << dialog.title << "\"";
    return controls;
}

std::vector<AccessibleControlState> Journey::DialogControlStates(const WindowInfo& dialog) {
    std::vector<AccessibleControlState> controls;
    if (!a11y_ || !a11y_->ok()) {
        ADD_FAILURE() << "no accessibility bus: AccessibilityEnvironment() before the launch";
        return controls;
    }
    BusConnection bus(a11y_->accessibility());
    if (!bus.ok())
        return controls;
    // One walk, read again while the busy program let a call go unanswered.
    WaitUntil(
        [&] {
            const unsigned lost = bus.timeouts();
            controls.clear();
            const std::optional<Reference> window =
                ProgramWindow(bus, program_->pid(), dialog.title);
            if (!window)
                return bus.timeouts() == lost;
            // Depth first in the order of the tree, as Walk reads the names.
            std::set<std::string> seen{window->path};
            std::vector<Reference> todo = ChildrenOf(bus, *window);
            std::reverse(todo.begin(), todo.end());
            while (!todo.empty() && seen.size() < 4096) {
                const Reference r = todo.back();
                todo.pop_back();
                if (!seen.insert(r.path).second)
                    continue;
                const std::set<unsigned> states = StateOf(bus, r);
                if (!states.count(kStateShowing) || !states.count(kStateVisible))
                    continue;
                controls.push_back({RoleOf(bus, r), NameOf(bus, r).value_or(""),
                                    states.count(kStateChecked) > 0,
                                    states.count(kStateFocused) > 0});
                std::vector<Reference> children = ChildrenOf(bus, r);
                todo.insert(todo.end(), children.rbegin(), children.rend());
            }
            return bus.timeouts() == lost;
        },
        std::chrono::seconds(20));
    return controls;
}

std::vector<std::string> Journey::StatusBarTexts(const std::string& window, milliseconds deadline) {
    std::vector<std::string> texts;
    if (!a11y_ || !a11y_->ok()) {
        ADD_FAILURE() << "no accessibility bus: AccessibilityEnvironment() before the launch";
        return texts;
    }
    BusConnection bus(a11y_->accessibility());
    WaitUntil(
        [&] {
            const unsigned lost = bus.timeouts();
            texts.clear();
            const std::optional<Reference> top = ProgramWindowHolding(bus, program_->pid(), window);
            if (!top)
                return false;
            const std::optional<Reference> bar = FindBelow(bus, *top, "status bar", std::nullopt);
            if (!bar)
                return false;
            std::vector<Reference> todo = ChildrenOf(bus, *bar);
            for (std::size_t i = 0; i < todo.size() && i < 256; ++i) {
                if (const std::optional<std::string> name = NameOf(bus, todo[i]);
                    name && !name->empty())
                    texts.push_back(*name);
                for (const Reference& child : ChildrenOf(bus, todo[i]))
                    todo.push_back(child);
            }
            return bus.timeouts() == lost;
        },
        deadline);
    return texts;
}

std::vector<AccessibleMenuItem> Journey::MenuItems(const WindowInfo& window,
                                                   const std::string& menu, milliseconds deadline) {
    std::vector<AccessibleMenuItem> items;
    if (!a11y_ || !a11y_->ok()) {
        ADD_FAILURE() << "no accessibility bus: AccessibilityEnvironment() before the launch";
        return items;
    }
    // "View(V)/Scale(S)": the bar's title, then the sub-menus down to the one read.
    std::vector<std::string> subMenus;
    std::string barTitle = menu;
    if (const size_t slash = barTitle.find('/'); slash != std::string::npos) {
        std::istringstream rest(barTitle.substr(slash + 1));
        for (std::string sub; std::getline(rest, sub, '/');)
            subMenus.push_back(sub);
        barTitle.erase(slash);
    }
    BusConnection bus(a11y_->accessibility());
    const bool read = WaitUntil(
        [&] {
            const unsigned lost = bus.timeouts();
            const std::optional<Reference> main = ProgramWindow(bus, program_->pid(), window.title);
            if (!main)
                return false;
            const std::optional<Reference> bar = FindBelow(bus, *main, "menu bar", std::nullopt);
            if (!bar)
                return false;
            std::optional<Reference> popup;
            for (const Reference& title : ChildrenOf(bus, *bar))
                if (NameOf(bus, title) == barTitle) {
                    popup = title;
                    break;
                }
            if (!popup)
                return false;
            // A bar's title holds its menu, whose children are the items; a sub-menu's
            // entry holds its items the same way.
            const auto itemsOf = [&](const Reference& menuEntry) {
                std::vector<Reference> children = ChildrenOf(bus, menuEntry);
                if (children.size() == 1 && RoleOf(bus, children[0]) == "popup menu")
                    children = ChildrenOf(bus, children[0]);
                return children;
            };
            std::vector<Reference> entries = itemsOf(*popup);
            for (const std::string& sub : subMenus) {
                std::optional<Reference> next;
                for (const Reference& entry : entries)
                    if (NameOf(bus, entry) == sub)
                        next = entry;
                if (!next)
                    return false;
                entries = itemsOf(*next);
            }
            items.clear();
            for (const Reference& entry : entries) {
                const std::string role = RoleOf(bus, entry);
                if (role == "separator")
                    continue;
                const std::set<unsigned> states = StateOf(bus, entry);
                AccessibleMenuItem item;
                item.text = NameOf(bus, entry).value_or("");
                item.enabled = states.count(kStateEnabled) && states.count(kStateSensitive);
                item.checked = states.count(kStateChecked) > 0;
                item.submenu = role == "menu" || role == "popup menu";
                item.visible = states.count(kStateVisible) > 0;
                items.push_back(item);
            }
            return !items.empty() && bus.timeouts() == lost;
        },
        deadline);
    if (!read)
        ADD_FAILURE() << "the screen reader found no menu \"" << menu << "\" on \"" << window.title
                      << "\"";
    return items;
}

std::vector<std::string> Journey::DialogTexts(const WindowInfo& dialog, milliseconds deadline) {
    // What a reader speaks of a dialog's face: its fixed texts, buttons, boxes and group
    // titles; edits, lists and combo boxes carry the user's values or repeat their labels.
    static const std::set<std::string> kSpoken = {
        "label", "push button", "check box", "radio button", "toggle button",
        "panel", "page tab",    "heading",   "static",       "grouping",
    };
    std::vector<std::string> texts;
    for (const AccessibleControl& c : DialogControls(dialog, deadline))
        if (kSpoken.count(c.role) && !c.text.empty())
            texts.push_back(c.text);
    return texts;
}

std::vector<AccessibleArea> Journey::WindowAreas(const std::string& window, const std::string& role,
                                                 milliseconds deadline) {
    std::vector<AccessibleArea> areas;
    if (!a11y_ || !a11y_->ok()) {
        ADD_FAILURE() << "no accessibility bus: AccessibilityEnvironment() before the launch";
        return areas;
    }
    BusConnection bus(a11y_->accessibility());
    std::vector<AccessibleArea> last;
    // Read until two walks agree: a window that is being arranged moves its parts.
    const bool settled = WaitUntil(
        [&] {
            const unsigned lost = bus.timeouts();
            const std::optional<Reference> top = ProgramWindowHolding(bus, program_->pid(), window);
            if (!top)
                return false;
            std::vector<Reference> found;
            std::set<std::string> seen{top->path};
            WalkRole(bus, *top, role, seen, found);
            std::vector<AccessibleArea> now;
            for (const Reference& r : found) {
                const std::optional<std::array<int, 4>> box = ExtentsOf(bus, r);
                if (!box)
                    return false;
                now.push_back({role, NameOf(bus, r).value_or(""), (*box)[0], (*box)[1], (*box)[2],
                               (*box)[3]});
            }
            // A walk that lost a call is left out; the walks before it still count.
            if (bus.timeouts() != lost)
                return false;
            if (now == last) {
                areas = now;
                return true;
            }
            last = now;
            return false;
        },
        deadline);
    if (!settled)
        ADD_FAILURE() << "the screen reader read no settled \"" << role
                      << "\" objects of a window titled with \"" << window << "\"";
    return areas;
}

std::vector<AccessibleArea> Journey::DocumentFrames(const std::vector<std::string>& captions) {
    if (!screen().FindWindow(kSceneWeaverTitle))
        return {};
    const std::vector<AccessibleArea> frames =
        WindowAreas(kSceneWeaverTitle, "frame", std::chrono::seconds(30));
    std::vector<AccessibleArea> out;
    for (const std::string& caption : captions) {
        const auto f = std::find_if(frames.begin(), frames.end(),
                                    [&](const AccessibleArea& a) { return a.text == caption; });
        if (f == frames.end())
            return {};
        out.push_back(*f);
    }
    return out;
}

std::string Journey::FramesNotArranged(const std::vector<std::string>& captions,
                                       const std::string& how, milliseconds deadline) {
    // A maximised window names itself in brackets in the main window's title.
    std::string title;
    if (!WaitUntil(
            [&] {
                const std::optional<WindowInfo> main = screen().FindWindow(kSceneWeaverTitle);
                title = main ? main->title : "(gone)";
                return main && title.find('[') == std::string::npos;
            },
            deadline))
        return "a window stays maximised: the main window reads " + title;
    std::vector<AccessibleArea> frames;
    std::string why;
    if (WaitUntil(
            [&] {
                frames = DocumentFrames(captions);
                return ArrangedAs(frames, how, &why);
            },
            deadline))
        return "";
    return why + ":" + AreaPlaces(frames);
}

std::vector<std::string> Journey::DialogFieldValues(const WindowInfo& dialog,
                                                    milliseconds deadline) {
    std::vector<std::string> values;
    if (!a11y_ || !a11y_->ok()) {
        ADD_FAILURE() << "no accessibility bus: AccessibilityEnvironment() before the launch";
        return values;
    }
    BusConnection bus(a11y_->accessibility());
    std::vector<std::string> last;
    const bool settled = WaitUntil(
        [&] {
            const unsigned lost = bus.timeouts();
            const std::optional<Reference> top = ProgramWindow(bus, program_->pid(), dialog.title);
            if (!top)
                return false;
            std::vector<Reference> found;
            std::set<std::string> seen{top->path};
            WalkRole(bus, *top, "text", seen, found);
            std::vector<std::string> now;
            for (const Reference& r : found) {
                const std::optional<std::string> text = TextOf(bus, r);
                if (!text)
                    return false;
                now.push_back(*text);
            }
            // A walk that lost a call is left out; the walks before it still count.
            if (bus.timeouts() != lost)
                return false;
            if (!now.empty() && now == last) {
                values = now;
                return true;
            }
            last = now;
            return false;
        },
        deadline);
    if (!settled)
        ADD_FAILURE() << "the screen reader read no settled fields of \"" << dialog.title << "\"";
    return values;
}

}  // namespace journeys
