// doorconsole serve: the options, the start (token, page, listening socket,
// the sign-in address told) and the server's one thread.
#include <cstdio>
#include <cstdlib>

#include "doorconsole/serve_net.h"

namespace {

// client_serve sets everything up in a fixed order: options, token and page files, the listening
// socket, then the Host names and printed addresses, which need the port really bound. One thread
// then runs the io_context, where accept_next hands each socket to serve_http_start and waits for
// the next. SIGINT or SIGTERM stops the loop, the scanner is joined and the process exits. Bad
// options return 2 and a failed start returns 1, both before the scanner thread exists.
bool parse_listen(const std::string &value, ServeOptions *options) {
  // The last colon is the one before the port: "[::1]:8023" splits into "[::1]" and "8023".
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string address = value.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  char *end = nullptr;
  const long port = std::strtol(value.c_str() + colon + 1, &end, 10);
  // Refuses a port with no digits, with text after them or out of range. Port 0 passes and lets
  // the system choose one.
  if (end == value.c_str() + colon + 1 || *end != '\0' || port < 0 || port > 65535) return false;
  beast::error_code ec;
  net::ip::make_address(address, ec);
  if (ec) return false;
  // Written only when all of it is good, so a refusal leaves the options as they were.
  options->address = address;
  options->port = static_cast<int>(port);
  return true;
}

void accept_next(ServeContext &context, tcp::acceptor &acceptor) {
  // Both references must outlive the loop; client_serve keeps them until io.run() returns.
  acceptor.async_accept([&context, &acceptor](beast::error_code ec, tcp::socket socket) {
    if (!ec) serve_http_start(context, std::move(socket));
    if (acceptor.is_open()) accept_next(context, acceptor);
  });
}

std::string host_port(const net::ip::address &address, int port) {
  const std::string name = address.to_string();
  return (address.is_v6() ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

}  // namespace

bool serve_parse_options(const std::vector<std::string> &args, ServeOptions *options,
                         std::string *error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // An option left without its value falls through to the unknown-option error.
    const bool has_value = i + 1 < args.size();
    if (a == "--listen" && has_value) {
      if (!parse_listen(args[++i], options)) {
        *error = "--listen wants ADDRESS:PORT (127.0.0.1:8023, [::1]:8023), not " + args[i];
        return false;
      }
    } else if (a == "--origin" && has_value) {
      options->origin = args[++i];
      while (options->origin.ends_with("/")) options->origin.pop_back();
      if (!options->origin.starts_with("https://") && !options->origin.starts_with("http://")) {
        *error = "--origin wants the address the browser sees, https://HOST[:PORT]";
        return false;
      }
    } else {
      *error = "serve does not know " + a;
      return false;
    }
  }
  return true;
}

int client_serve(const std::vector<std::string> &args) {
  ServeOptions options;
  std::string error;
  if (!serve_parse_options(args, &options, &error)) {
    std::fprintf(stderr, "doorconsole: %s\n", error.c_str());
    return 2;
  }
  // Lives until the process ends: the sessions' handlers refer to it.
  static ServeContext *const server = new ServeContext;
  ServeContext &context = *server;
  std::string warning;
  if (!serve_token_load(serve_config_dir(), &context.token, &error) ||
      !serve_files_load(&context.files, &error, &warning)) {
    std::fprintf(stderr, "doorconsole: %s\n", error.c_str());
    return 1;
  }
  if (!warning.empty()) std::fprintf(stderr, "doorconsole: %s\n", warning.c_str());
  const net::ip::address address = net::ip::make_address(options.address);
  tcp::acceptor acceptor(context.io);
  beast::error_code ec;
  const tcp::endpoint wanted(address, static_cast<unsigned short>(options.port));
  acceptor.open(wanted.protocol(), ec);
  // Lets a restarted server bind while old connections on the port are still in TIME_WAIT. Each
  // step runs only if the ones before it worked, so ec keeps the first error.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(wanted, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "doorconsole: cannot listen on %s: %s\n",
                 host_port(address, options.port).c_str(), ec.message().c_str());
    return 1;
  }
  // Read back from the socket, because the option may have been 0.
  const int port = acceptor.local_endpoint().port();
  const std::string here = host_port(address, port);
  context.hosts.push_back(here);
  if (address.is_loopback()) context.hosts.push_back("localhost:" + std::to_string(port));
  if (!options.origin.empty()) {
    context.origin = options.origin;
    context.hosts.push_back(options.origin.substr(options.origin.find("//") + 2));
  }
  context.login = serve_random_hex(16);
  if (!address.is_loopback()) {
    std::printf(
        "doorconsole: listening on %s, beyond this host: serve it to others only "
        "through a reverse proxy with TLS\n",
        here.c_str());
  }
  context.base = options.origin.empty() ? "http://" + here : options.origin;
  std::printf("doorconsole: serving the consoles at %s/\n", context.base.c_str());
  std::printf("doorconsole: sign in once at %s/login?t=%s\n", context.base.c_str(),
              context.login.c_str());
  std::fflush(stdout);

  // Must be there before the first accept, since the WebSocket routes use it.
  context.list = serve_list_make(context);
  net::signal_set signals(context.io, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) { context.io.stop(); });
  accept_next(context, acceptor);
  context.io.run();
  serve_list_stop(context.list);
  // _Exit does not flush stdio, so it is done by hand.
  std::fflush(stdout);
  std::_Exit(0);  // the sessions still open go with the process
}
