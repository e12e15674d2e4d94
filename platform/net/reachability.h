// Whether a host answers at all, for instrument link checks. ICMP echo needs a
// privilege that a desktop user often lacks, so the system check falls back to a TCP
// probe: a completed connection or a refusal both prove that the host is there.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::net {

enum class ReachMethod { None, IcmpDatagram, IcmpRaw, TcpProbe };

// The seam that instrument code calls, so tests inject their own answers.
class Reachability {
public:
    virtual ~Reachability() = default;
    // One echo: true when the host answered within `wait`.
    virtual bool Echo(const std::string& host, std::chrono::milliseconds wait) = 0;
};

class SystemReachability : public Reachability {
public:
    // `probe_port` is the TCP port tried when ICMP is not permitted; `allow_icmp` false
    // goes straight to the probe.
    explicit SystemReachability(uint16_t probe_port, bool allow_icmp = true)
        : probe_port_(probe_port), allow_icmp_(allow_icmp) {}

    bool Echo(const std::string& host, std::chrono::milliseconds wait) override;
    // How the last Echo was carried out.
    ReachMethod last_method() const { return last_method_; }

private:
    uint16_t probe_port_;
    bool allow_icmp_;
    ReachMethod last_method_ = ReachMethod::None;
    uint16_t sequence_ = 0;
};

}  // namespace platform::net
