// doorconsole serve: what its network pieces share (Boost.Beast on
// Boost.Asio, one thread): the server's state, the limits, the entry points
// of the HTTP routes, the console bridge and the node list.
#pragma once

#include <sys/types.h>

#include <utility>  // std::exchange, which Boost 1.74's coroutines use unincluded

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doorconsole/doorconsole.h"
#include "doorconsole/serve.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using ServeRequest = http::request<http::empty_body>;

// A request's head, and a message from a browser, at most this long.
inline constexpr size_t SERVE_HEADER_MAX = 8192;
inline constexpr size_t SERVE_MESSAGE_MAX = 16384;
// A browser that has this much output not taken yet is dropped (it is
// slow or gone); the door's output is never held for it.
inline constexpr size_t SERVE_BROWSER_QUEUE_MAX = 1 << 20;
// Keys a browser may send in a second, and keys the door may leave
// untaken, before the browser is dropped.
inline constexpr size_t SERVE_KEYS_PER_SECOND = 65536;
inline constexpr size_t SERVE_DOOR_QUEUE_MAX = 65536;
// Connections served at once; more are closed as they come.
inline constexpr int SERVE_CONNECTIONS_MAX = 64;
// How long a request's head may take to arrive.
inline constexpr std::chrono::seconds SERVE_REQUEST_TIME{30};

// A tab's WebSocket: pinged when quiet and closed when a minute passes
// without an answer (a browser that vanished), messages up to `message_max`.
inline void serve_websocket_setup(websocket::stream<beast::tcp_stream> &ws, size_t message_max) {
  websocket::stream_base::timeout timeouts =
      websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.idle_timeout = std::chrono::seconds(60);
  timeouts.keep_alive_pings = true;
  ws.set_option(timeouts);
  ws.read_message_max(message_max);
}

struct ServeList;

struct ServeContext {
  net::io_context io{1};
  std::string token;
  std::string base;                // the address the browser sees, "http://127.0.0.1:8023"
  std::string login;               // the one-time sign-in code, a new one once spent
  std::vector<std::string> hosts;  // the Host values this server answers to
  std::string origin;              // a reverse proxy's public origin, or empty
  std::map<std::string, ServeFile> files;
  ServeList *list = nullptr;
  int connections = 0;
};

// One connection counted against SERVE_CONNECTIONS_MAX while it lives.
struct ServeCounted {
  explicit ServeCounted(ServeContext &c) : context(c) { ++context.connections; }
  ~ServeCounted() { --context.connections; }
  ServeCounted(const ServeCounted &) = delete;
  ServeCounted &operator=(const ServeCounted &) = delete;
  ServeContext &context;
};

// Reads requests on an accepted connection and answers them.
void serve_http_start(ServeContext &context, tcp::socket socket);

// The WebSocket of one node's console: OUTPUT to the browser, its keys as
// KEYS to the door, in `mode` (attach, takeover or view).
void serve_bridge_start(ServeContext &context, beast::tcp_stream stream,
                        const ServeRequest &request, const DoorFound &door, uint8_t mode);

// The node list and its pages: made once, before the server runs.
ServeList *serve_list_make(ServeContext &context);
// Ends the look at the doors (the thread), for the end of the server.
void serve_list_stop(ServeList *list);
// The WebSocket that is sent the list whenever it changes, and every page.
void serve_list_start(ServeContext &context, beast::tcp_stream stream, const ServeRequest &request);
// The running door of process `pid` as last found; false when there is none.
bool serve_list_door(const ServeList *list, pid_t pid, DoorFound *door);
