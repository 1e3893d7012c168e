// doorconsole serve: the HTTP side: the sign-in, the token on every request,
// the Host and Origin checks, the page's files and the WebSocket upgrades.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "doorconsole/serve_net.h"

namespace {

// Each accepted socket gets an HttpSession that reads one request at a time and takes it down a
// fixed row of checks: Host, method, the sign-in route, the cookie, then a WebSocket upgrade or a
// lookup among the loaded files. A refusal is a plain-text answer that also ends the connection,
// while a page file may leave it open for another request. The session lives through the shared
// pointers its pending handlers hold. An upgrade that passes moves the stream out to the node list
// or the bridge.
constexpr const char *COOKIE = "doorconsole";

// The headers every answer carries: nothing cached, framed or guessed.
void common_headers(http::response<http::string_body> &res) {
  res.set(http::field::server, "doorconsole");
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  res.set("Referrer-Policy", "no-referrer");
  // Inline styles are let through, inline scripts are not: scripts fall back to default-src
  // 'self'.
  res.set("Content-Security-Policy",
          "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
          "frame-ancestors 'none'");
}

http::response<http::string_body> text_answer(http::status status, const ServeRequest &req,
                                              const std::string &text) {
  http::response<http::string_body> res{status, req.version()};
  common_headers(res);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(false);
  res.body() = text + "\n";
  // Works out Content-Length from the body, so it has to come after the body is set.
  res.prepare_payload();
  return res;
}

bool host_known(const ServeContext &c, const ServeRequest &req) {
  const std::string host(req[http::field::host]);
  for (const std::string &h : c.hosts) {
    if (h == host) return true;
  }
  return false;
}

// A WebSocket must come from the page this server served: the origin of
// the Host it was asked under, or the reverse proxy's.
bool origin_allowed(const ServeContext &c, const ServeRequest &req) {
  const std::string origin(req[http::field::origin]);
  if (!c.origin.empty()) return origin == c.origin;
  return origin == "http://" + std::string(req[http::field::host]);
}

bool signed_in(const ServeContext &c, const ServeRequest &req) {
  return serve_same_secret(serve_cookie(std::string(req[http::field::cookie]), COOKIE), c.token);
}

// The one-time address: sets the cookie, then is spent.
http::response<http::string_body> sign_in(ServeContext &c, const ServeRequest &req) {
  const std::string code = serve_query(std::string(req.target()), "t");
  // A wrong or missing code leaves the stored one unspent.
  if (!serve_same_secret(code, c.login)) {
    return text_answer(http::status::forbidden, req,
                       "refused: this sign-in address is wrong or has been used; "
                       "the next one is in what doorconsole serve printed last");
  }
  // Spent; the next browser signs in with a new one, printed where the first was.
  c.login = serve_random_hex(16);
  std::printf("doorconsole: signed in; the next sign-in address: %s/login?t=%s\n", c.base.c_str(),
              c.login.c_str());
  std::fflush(stdout);
  http::response<http::string_body> res{http::status::see_other, req.version()};
  common_headers(res);
  res.set(http::field::location, "/");
  // Secure is added only under an https origin, since a browser would not send such a cookie back
  // over plain http.
  res.set(http::field::set_cookie, std::string(COOKIE) + "=" + c.token +
                                       "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000" +
                                       (c.origin.starts_with("https:") ? "; Secure" : ""));
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

std::string target_path(const ServeRequest &req) {
  const std::string target(req.target());
  // Without a '?' find gives npos and the whole target is returned.
  return target.substr(0, target.find('?'));
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ServeContext &c, tcp::socket socket)
      : context_(c), counted_(c), stream_(std::move(socket)) {}

  void read() {
    // A Beast parser takes a single message, so each request needs a new one, with its limits set
    // again.
    parser_.emplace();
    parser_->header_limit(SERVE_HEADER_MAX);
    parser_->body_limit(0);
    // The deadline runs on through the answer's write; a kept connection gets a fresh one here.
    stream_.expires_after(SERVE_REQUEST_TIME);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

 private:
  void on_read(beast::error_code ec, size_t) {
    if (ec) return close();  // garbage, too long, too slow or gone: dropped
    ServeRequest req = parser_->release();
    // Checked before the sign-in route, so a request under a foreign host name cannot spend the
    // code.
    if (!host_known(context_, req)) {
      return answer(text_answer(http::status::misdirected_request, req,
                                "refused: this server does not serve that host name"));
    }
    const std::string path = target_path(req);
    if (req.method() != http::verb::get) {
      return answer(text_answer(http::status::method_not_allowed, req, "only GET is served"));
    }
    // Comes before the cookie check, because a browser signing in has no cookie yet.
    if (path == "/login") return answer(sign_in(context_, req));
    if (!signed_in(context_, req)) {
      return answer(text_answer(http::status::forbidden, req,
                                "refused: sign in first with the address doorconsole serve "
                                "printed"));
    }
    if (websocket::is_upgrade(req)) return upgrade(req, path);
    const auto file = context_.files.find(path);
    if (file == context_.files.end()) {
      return answer(text_answer(http::status::not_found, req, "not found"));
    }
    http::response<http::string_body> res{http::status::ok, req.version()};
    common_headers(res);
    res.set(http::field::content_type, file->second.type);
    res.body() = file->second.body;
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    answer(std::move(res));
  }

  void upgrade(const ServeRequest &req, const std::string &path) {
    if (!origin_allowed(context_, req)) {
      return answer(
          text_answer(http::status::forbidden, req, "refused: a WebSocket from another origin"));
    }
    // The request's deadline must be off before the WebSocket's own timeouts take over, or it
    // would cut the tab off.
    stream_.expires_never();
    if (path == "/ws/list") {
      return serve_list_start(context_, std::move(stream_), req);
    }
    const std::string mode = serve_query(std::string(req.target()), "mode");
    // Text without digits gives 0, which the test below refuses; "12x" reads as 12.
    const long pid =
        std::strtol(serve_query(std::string(req.target()), "pid").c_str(), nullptr, 10);
    DoorFound door;
    // The pid must belong to a door the last look found, so a request cannot name just any
    // process.
    if (path != "/ws/node" || (mode != "a" && mode != "t" && mode != "v") || pid <= 0 ||
        !serve_list_door(context_.list, static_cast<pid_t>(pid), &door)) {
      return answer(text_answer(http::status::not_found, req, "no such console"));
    }
    serve_bridge_start(context_, std::move(stream_), req, door, static_cast<uint8_t>(mode[0]));
  }

  void answer(http::response<http::string_body> res) {
    auto self = shared_from_this();
    // async_write only refers to the message, so the handler shares ownership until the write is
    // over.
    auto owned = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(stream_, *owned, [self, owned](beast::error_code ec, size_t) {
      if (ec || !owned->keep_alive()) return self->close();
      self->read();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  ServeContext &context_;
  // For a list tab the new session takes its own slot before this one is given back.
  ServeCounted counted_;
  beast::tcp_stream stream_;
  // Kept between requests: bytes of a next request that came early wait here.
  beast::flat_buffer buffer_{SERVE_HEADER_MAX};
  std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace

void serve_http_start(ServeContext &context, tcp::socket socket) {
  // Tested before the session exists, because its constructor takes the slot: with 64 held, the
  // 65th socket is closed unanswered.
  if (context.connections >= SERVE_CONNECTIONS_MAX) {
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  std::make_shared<HttpSession>(context, std::move(socket))->read();
}
