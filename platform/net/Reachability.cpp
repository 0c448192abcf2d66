/*
 * Works out whether a host, or the network in general, can be reached and whether the way out is
 * mobile broadband. Both queries ask forcedState first, so an override settles the answer before
 * the system is consulted. flagsForHost resolves the name on a helper thread, then looks for an
 * address the kernel has a route to and turns the local address of that route into an interface
 * name. flagsForDefaultRoute reads the kernel's route tables instead, IPv4 before IPv6.
 */
#include "platform/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/AppEnvironment.h"

namespace vond::platform {
namespace {

// Guards gTestOverride, which tests may set while another thread is asking for flags.
std::mutex gOverrideMutex;
std::optional<bool> gTestOverride;

// Mobile-broadband interfaces: the kernel's device type, or the usual names.
bool isCellularInterface(const std::string& name) {
  // routeInterface gives an empty name when a route exists but its interface was not found; that
  // counts as not cellular.
  if (name.empty()) return false;
  if (name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0) return true;
  std::ifstream uevent("/sys/class/net/" + name + "/uevent");
  std::string line;
  while (std::getline(uevent, line))
    if (line == "DEVTYPE=wwan") return true;
  return false;
}

bool sameAddress(const sockaddr* a, const sockaddr* b) {
  // getifaddrs may list an interface without an address, so null is expected here. Ports are left
  // out of the comparison, because the local socket address carries one and the interface's does
  // not.
  if (!a || !b || a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
  if (a->sa_family == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
  return false;
}

std::string interfaceOfLocalAddress(const sockaddr* local) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string name;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (sameAddress(i->ifa_addr, local)) {
      name = i->ifa_name;
      break;
    }
  freeifaddrs(list);
  return name;
}

// Asks the kernel for a route by connecting a datagram socket, which sends
// nothing; the local address it picks names the outgoing interface.
std::optional<std::string> routeInterface(const sockaddr* addr, socklen_t len) {
  int fd = ::socket(addr->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  // Three outcomes: nullopt when there is no socket or no route, an empty string when a route
  // exists but its interface is unknown, else the name. The caller takes both strings as
  // reachable.
  if (::connect(fd, addr, len) == 0) {
    sockaddr_storage local{};
    socklen_t localLen = sizeof(local);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) == 0)
      result = interfaceOfLocalAddress(reinterpret_cast<sockaddr*>(&local));
    else
      result = std::string();
  }
  ::close(fd);
  return result;
}

// Owned jointly by the waiting caller and the detached thread, so it outlives whichever of them
// finishes first.
struct Resolution {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::vector<sockaddr_storage> addresses;
  std::vector<socklen_t> lengths;
};

// getaddrinfo on a thread of its own, so that a slow resolver cannot hold the
// caller longer than the time-out; a late answer is dropped.
bool resolve(const std::string& host, double timeoutSeconds, std::vector<sockaddr_storage>& out,
             std::vector<socklen_t>& lengths) {
  auto r = std::make_shared<Resolution>();
  // The host is captured by value because this thread may still run after the caller has timed out
  // and returned.
  std::thread([r, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    std::vector<sockaddr_storage> addrs;
    std::vector<socklen_t> lens;
    if (getaddrinfo(host.c_str(), "80", &hints, &list) == 0) {
      for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        addrs.push_back(s);
        lens.push_back(a->ai_addrlen);
      }
      freeaddrinfo(list);
    }
    // Taken after the lookup. Held during it, the lock would block the caller past its time-out,
    // since wait_for must take it again before returning.
    std::lock_guard<std::mutex> lock(r->mutex);
    r->addresses = std::move(addrs);
    r->lengths = std::move(lens);
    r->finished = true;
    r->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(r->mutex);
  auto limit = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0);
  // The predicate covers an answer that came before the wait began as well as spurious wake-ups.
  if (!r->done.wait_for(lock, limit, [&] { return r->finished; })) return false;
  out = r->addresses;
  lengths = r->lengths;
  return !out.empty();
}

ReachabilityFlags forced(bool up) {
  ReachabilityFlags f;
  f.reachable = up;
  return f;
}

bool hexIsZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

}  // namespace

std::optional<bool> Reachability::forcedState() {
  {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    if (gTestOverride) return gTestOverride;
  }
  const std::string value = AppEnvironment::shared().reachabilityOverride();
  if (value == "up") return true;
  if (value == "down") return false;
  return std::nullopt;
}

void Reachability::setOverrideForTests(std::optional<bool> up) {
  std::lock_guard<std::mutex> lock(gOverrideMutex);
  gTestOverride = up;
}

ReachabilityFlags Reachability::flagsForHost(const std::string& host, double resolveTimeoutSeconds) {
  if (auto f = forcedState()) return forced(*f);
  ReachabilityFlags flags;
  if (host.empty()) return flags;
  std::vector<sockaddr_storage> addrs;
  std::vector<socklen_t> lens;
  if (!resolve(host, resolveTimeoutSeconds, addrs, lens)) return flags;
  // The first address with a route decides. If an IPv6 address has none, the loop goes on to the
  // next, perhaps an IPv4 one.
  for (size_t i = 0; i < addrs.size(); ++i) {
    if (auto iface = routeInterface(reinterpret_cast<const sockaddr*>(&addrs[i]), lens[i])) {
      flags.reachable = true;
      flags.cellular = isCellularInterface(*iface);
      break;
    }
  }
  return flags;
}

ReachabilityFlags Reachability::flagsForDefaultRoute() {
  if (auto f = forcedState()) return forced(*f);
  ReachabilityFlags flags;
  // IPv4: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // column titles
  while (std::getline(v4, line)) {
    std::istringstream in(line);
    std::string iface, dest, gateway, flagsHex, refcnt, use, metric, mask;
    if (!(in >> iface >> dest >> gateway >> flagsHex >> refcnt >> use >> metric >> mask)) continue;
    unsigned long rtFlags = std::strtoul(flagsHex.c_str(), nullptr, 16);
    if (hexIsZero(dest) && hexIsZero(mask) && (rtFlags & RTF_UP) && !(rtFlags & RTF_REJECT)) {
      flags.reachable = true;
      flags.cellular = isCellularInterface(iface);
      return flags;
    }
  }
  // IPv6: dest plen src splen nexthop metric refcnt use flags iface
  std::ifstream v6("/proc/net/ipv6_route");
  // Unlike the IPv4 table, this one has no title line to skip.
  while (std::getline(v6, line)) {
    std::istringstream in(line);
    std::string dest, plen, src, splen, nexthop, metric, refcnt, use, flagsHex, iface;
    if (!(in >> dest >> plen >> src >> splen >> nexthop >> metric >> refcnt >> use >> flagsHex >>
          iface))
      continue;
    unsigned long rtFlags = std::strtoul(flagsHex.c_str(), nullptr, 16);
    if (hexIsZero(dest) && hexIsZero(plen) && (rtFlags & RTF_UP) && !(rtFlags & RTF_REJECT) &&
        iface != "lo") {
      flags.reachable = true;
      flags.cellular = isCellularInterface(iface);
      return flags;
    }
  }
  return flags;
}

}  // namespace vond::platform
