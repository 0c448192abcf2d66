/*
 * Holds the help text and turns the command line into an Options record. parseOptions walks the
 * arguments once from left to right: --help and --quiet stand alone, the other flags take the next
 * argument as their value, and numbers pass through toInt64 and a range check before they are
 * stored. The first problem ends the walk with its text, so a failed call can leave the record
 * partly filled. The required files and folder are checked after the walk, which lets flags come
 * in any order.
 */
#include "testsvc/Options.h"

#include <charconv>
#include <cstring>

namespace vond::testsvc {

// The defaults and ranges quoted here are plain text, so a change to Options or to the checks in
// parseOptions has to be repeated by hand. The 10737418240 of --space, for example, is int64_t{10}
// << 30.
std::string helpText() {
  return
      "Usage: vond-testsvc --data DIR --cert FILE --key FILE [flags]\n"
      "\n"
      "A local stand-in of the storage service for tests and demonstrations. Every\n"
      "server listens on 127.0.0.1 only. When all ports are bound it prints one line:\n"
      "  VOND-TESTSVC READY login=https://127.0.0.1:P file=http://127.0.0.1:Q/3\n"
      "    node=http://127.0.0.1:R/node%d version=http://127.0.0.1:Q\n"
      "    register=http://127.0.0.1:Q feedback=http://127.0.0.1:Q control=http://127.0.0.1:S\n"
      "and serves until SIGINT or SIGTERM.\n"
      "\n"
      "Flags:\n"
      "  --data DIR            data folder (created if missing): metadata in meta.sqlite,\n"
      "                        file bodies under bodies/; kept across restarts (required)\n"
      "  --cert FILE           PEM certificate of the HTTPS login server (required)\n"
      "  --key FILE            PEM private key of that certificate (required)\n"
      "  --login-port N        port of the login server (HTTPS); 0 or absent: a free port\n"
      "  --file-port N         port of the file server (under /3), the version file,\n"
      "                        registration and feedback; 0 or absent: a free port\n"
      "  --node-port N         port of the block nodes (/node1 ... /nodeK) and of the\n"
      "                        old-format block addresses (/block/...); 0: a free port\n"
      "  --control-port N      port of the control interface for tests; 0: a free port\n"
      "  --nodes K             number of block nodes, 1 to 64 (default 3)\n"
      "  --session-ttl SEC     lifetime of a sign-in session in seconds (default 86400)\n"
      "  --ticket-ttl SEC      lifetime of a transfer ticket in seconds (default 3600)\n"
      "  --space BYTES         total space of accounts made without a size\n"
      "                        (default 10737418240)\n"
      "  --version-file FILE   contents of /iphone/version.xml (default: a built-in\n"
      "                        document with version 1.0)\n"
      "  --demo USER:PASSWORD  make (or keep) the account USER with PASSWORD and fill it\n"
      "                        with sample folders and files, for running the application\n"
      "  --quiet               no line on standard error per request\n"
      "  --help                this text\n"
      "\n"
      "Control interface (HTTP on the control port; form fields or query parameters):\n"
      "  POST /control/account  name, password [, status (default 20), space]\n"
      "  POST /control/status   name, status\n"
      "  POST /control/session  name -> a new session id\n"
      "  POST /control/expire   name: every session of the account expires\n"
      "  POST /control/folder   account, parent (id, or a path such as /document), name\n"
      "                         [, unchecked=1: any name, \"..\" and \"a/b\" included] -> id\n"
      "  POST /control/file     account, parent, name [, old=BLOCKS, site=N, download=N,\n"
      "                         prop=N, optime=MS, unchecked=1] in the query; the request\n"
      "                         body is the content; optime is the record's operation time\n"
      "                         (default now) -> id\n"
      "  GET  /control/find     account, path -> id\n"
      "  GET  /control/info     name -> status, used, total, transfer, files, folders\n"
      "  POST /control/fault    path (/login, /list, /query, /write, /read, /block, ...),\n"
      "                         kind (status, empty, garbage, code, ret-missing, ret-short,\n"
      "                         ret-garbage, close, stall, drop-last, short, long, body),\n"
      "                         value, text (the body of kind body), count (default 1)\n"
      "  POST /control/faults/clear\n"
      "  GET  /control/log      the decoded requests, one a line; POST /control/log/clear\n"
      "  POST /control/version  the body becomes /iphone/version.xml\n"
      "  GET  /control/feedback the recorded feedback requests, one a line\n"
      "  GET  /control/ping\n";
}

namespace {
// Takes the string only as a whole: "80" passes, while "", "80x", "+80" and " 80" fail, as does a
// number too large for 64 bits. "-5" passes here and is left to the caller's range check.
bool toInt64(const char* s, int64_t& out) {
  const char* end = s + std::strlen(s);
  auto [p, ec] = std::from_chars(s, end, out);
  return ec == std::errc() && p == end;
}
}  // namespace

// Returns "" both on success and for --help, so the caller must look at wantsHelp before using the
// options. A flag given twice keeps its last value, and a flag not given keeps what the record
// held.
std::string parseOptions(int argc, char** argv, Options& o, bool& wantsHelp) {
  wantsHelp = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Ends the walk at once, so later arguments are not looked at and missing required flags are
    // no error. An error further left still wins: "--nodes 0 --help" reports --nodes.
    if (a == "--help" || a == "-h") {
      wantsHelp = true;
      return "";
    }
    // Handled before the test for a following value, so it may be the last argument.
    if (a == "--quiet") {
      o.quiet = true;
      continue;
    }
    // This comes before the flag is recognised, so an unknown flag in last place is reported as
    // lacking a value.
    if (i + 1 >= argc) return "flag " + a + " needs a value (see --help)";
    // Steps over the value, which is taken as it stands even if it begins with dashes: "--data
    // --help" names a folder.
    const char* v = argv[++i];
    int64_t n = 0;
    // n is captured by reference and holds the parsed value once this returns true. Both bounds
    // are inclusive.
    auto number = [&](int64_t lo, int64_t hi) -> bool { return toInt64(v, n) && n >= lo && n <= hi; };
    if (a == "--data") o.dataDir = v;
    else if (a == "--cert") o.certFile = v;
    else if (a == "--key") o.keyFile = v;
    else if (a == "--login-port" || a == "--file-port" || a == "--node-port" || a == "--control-port") {
      // 0 is let through because it asks for a free port.
      if (!number(0, 65535)) return a + ": not a port number";
      // The nested conditional below yields a reference to one of the four port fields, and p is
      // assigned to that one.
      int p = static_cast<int>(n);
      (a == "--login-port" ? o.loginPort : a == "--file-port" ? o.filePort
                                       : a == "--node-port" ? o.nodePort : o.controlPort) = p;
    } else if (a == "--nodes") {
      if (!number(1, 64)) return "--nodes: 1 to 64";
      o.nodes = static_cast<int>(n);
    } else if (a == "--session-ttl") {
      // The upper bound also keeps the later conversion to milliseconds in range: 2^40 * 1000 is
      // about 1.1e15, far below the 64-bit limit.
      if (!number(1, int64_t{1} << 40)) return "--session-ttl: seconds above 0";
      o.sessionTtlSeconds = n;
    } else if (a == "--ticket-ttl") {
      if (!number(1, int64_t{1} << 40)) return "--ticket-ttl: seconds above 0";
      o.ticketTtlSeconds = n;
    } else if (a == "--space") {
      if (!number(0, int64_t{1} << 60)) return "--space: a byte count";
      o.defaultSpace = n;
    } else if (a == "--version-file") o.versionFile = v;
    else if (a == "--demo") {
      std::string s = v;
      size_t colon = s.find(':');
      // The split is at the first colon, so "USER:a:b" gives the password "a:b" and "USER:" an
      // empty one. An empty user is refused because an empty demoUser means no demo account.
      if (colon == std::string::npos || colon == 0) return "--demo: USER:PASSWORD";
      o.demoUser = s.substr(0, colon);
      o.demoPassword = s.substr(colon + 1);
    } else {
      return "unknown flag " + a + " (see --help)";
    }
  }
  // An empty value counts as absent, so an explicit empty --data fails here too.
  if (o.dataDir.empty()) return "--data is required (see --help)";
  if (o.certFile.empty() || o.keyFile.empty()) return "--cert and --key are required (see --help)";
  return "";
}

}  // namespace vond::testsvc
