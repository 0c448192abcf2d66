#pragma once
// Whether the network can reach a host, read from name resolution (with a
// short time-out) and the kernel's routing table. Nothing is sent to the host.

#include <optional>
#include <string>

namespace vond::platform {

struct ReachabilityFlags {
  bool reachable = false;           // a route exists to an address of the host
  bool connectionRequired = false;  // a connection must be set up first (never on Linux)
  bool cellular = false;            // the route leaves through a mobile-broadband interface
};

class Reachability {
 public:
  // Flags for a host name or address literal. The name is resolved with a
  // time-out of `resolveTimeoutSeconds`; a name that does not resolve in
  // time, or has no routed address, is not reachable.
  static ReachabilityFlags flagsForHost(const std::string& host,
                                        double resolveTimeoutSeconds = 2.0);
  // Flags for the default route (IPv4 or IPv6) of the routing table.
  static ReachabilityFlags flagsForDefaultRoute();

  // VOND_REACHABILITY=up|down (through AppEnvironment) or the test override
  // below forces the answer of both: up = reachable, not cellular; down =
  // not reachable.
  static std::optional<bool> forcedState();
  // Tests: force up (true), down (false) or back to the real state (nullopt).
  // Takes precedence over the environment.
  static void setOverrideForTests(std::optional<bool> up);
};

}  // namespace vond::platform
