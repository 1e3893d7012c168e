// doorconsole serve: one node's console in a browser tab: a WebSocket
// bridged to a connection on the door's console socket. The door's OUTPUT
// (what its renderer draws for an 80 x 25 terminal, UTF-8) goes to xterm.js
// as binary messages; what xterm.js sends back goes to the door as KEYS for
// its own key decoder. Notices and the session's end go as JSON texts.
#include <deque>

#include "doorconsole/serve_net.h"
#include "platform/host/host.h"

namespace {

// Carries one browser session: door bytes become frames and then WebSocket messages, and browser
// messages become KEYS frames for the door. accept leads to on_accept, which connects to the door
// and starts two read loops that run side by side. Each direction has a queue with a byte limit
// and one write under way at a time. Pending handlers hold a shared pointer, so the object lives
// until the last has run. closed_ is the shared end mark: once set, reading stops and nothing new
// is queued for the browser.
class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  Bridge(ServeContext &c, beast::tcp_stream stream, const DoorFound &door, uint8_t mode)
      : counted_(c), ws_(std::move(stream)), door_(c.io), found_(door), mode_(mode) {}

  void accept(const ServeRequest &req) {
    serve_websocket_setup(ws_, SERVE_MESSAGE_MAX);
    ws_.async_accept(req, beast::bind_front_handler(&Bridge::on_accept, shared_from_this()));
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) return;
    std::string error;
    if (!client_connect(found_.path, mode_, &link_, &error)) {
      // The browser side is already open, so the reason can be shown; finish() leaves the closing
      // to the write handler while this message is queued.
      to_browser(false, "{\"end\":" + serve_json_string(error) + "}");
      return finish();
    }
    door_.assign(link_.fd);
    // With two owners, client_close and door_ would both close the same descriptor.
    link_.fd = -1;  // the descriptor is door_'s now
    read_door();
    read_browser();
  }

  void read_door() {
    door_.async_read_some(net::buffer(door_in_),
                          beast::bind_front_handler(&Bridge::on_door, shared_from_this()));
  }

  void on_door(beast::error_code ec, size_t n) {
    // finish() may have run from the browser's side while this read was pending; its result no
    // longer matters.
    if (closed_) return;
    if (ec) {
      to_browser(false, "{\"end\":\"the door has ended\"}");
      return finish();
    }
    link_.in.append(door_in_, n);
    uint8_t type = 0;
    std::string payload;
    // A read may end within a frame or hold several. The rest of a partial frame stays in link_.in
    // for the next read.
    for (;;) {
      const int got = console_frame_take(link_.in, CONSOLE_FRAMES_FROM_DOOR, &type, &payload);
      if (got == CONSOLE_FRAME_PARTIAL) break;
      if (got == CONSOLE_FRAME_BAD) {
        to_browser(false, "{\"end\":\"the door sent something that is not a console frame\"}");
        return finish();
      }
      if (!take_frame(type, payload)) return finish();
      // take_frame can return true and still have ended the session, when to_browser ran over its
      // queue limit.
      if (closed_) return;
    }
    read_door();
  }

  // False when the session is over.
  bool take_frame(uint8_t type, const std::string &payload) {
    if (type == CONSOLE_FRAME_OUTPUT) to_browser(true, payload);
    // A notice is not shown at once but kept as the reason for an END that follows.
    if (type == CONSOLE_FRAME_NOTICE) notice_ = client_printable(payload);
    if (type == CONSOLE_FRAME_TRANSFER) {
      ConsoleTransfer t;
      const std::string text =
          console_frame_transfer_decode(payload, &t)
              ? std::string(t.sending ? "sending " : "receiving ") + client_printable(t.file) +
                    (t.sending ? " to" : " from") + " the caller by " +
                    client_printable(t.protocol) +
                    ": the transfer is running; the door's screen is back when it ends"
              : std::string("the transfer has ended");
      to_browser(false, "{\"notice\":" + serve_json_string(text) + "}");
    }
    if (type == CONSOLE_FRAME_END) {
      const uint8_t how = console_frame_end_decode(payload);
      // A door that ended gets the fixed text; any other END gives the last notice. With a notice
      // "taken over" and CONSOLE_END_TAKEN_OVER the browser reads "taken over; the door goes on".
      std::string why = how == CONSOLE_END_DOOR_ENDED ? "the door has ended" : notice_;
      if (how == CONSOLE_END_TAKEN_OVER) why += "; the door goes on";
      to_browser(false, "{\"end\":" + serve_json_string(why) + "}");
      return false;
    }
    return true;
  }

  void read_browser() {
    ws_.async_read(from_browser_,
                   beast::bind_front_handler(&Bridge::on_browser, shared_from_this()));
  }

  // The browser's keys; garbage, a message over the limit or a flood drop
  // the browser, never the door.
  void on_browser(beast::error_code ec, size_t) {
    if (closed_) return;
    if (ec) return finish();
    const auto now = std::chrono::steady_clock::now();
    // The count starts anew with the first message at least a second after the window opened, so
    // the windows follow the traffic and not the clock.
    if (now - window_start_ >= std::chrono::seconds(1)) {
      window_start_ = now;
      window_keys_ = 0;
    }
    // Text messages and a watcher's keys count too, although they are dropped below.
    window_keys_ += from_browser_.size();
    if (window_keys_ > SERVE_KEYS_PER_SECOND) return finish();
    // A watcher's keys would be dropped by the door: they are dropped here.
    if (ws_.got_binary() && from_browser_.size() > 0 && mode_ != CONSOLE_MODE_VIEW) {
      const std::string keys = beast::buffers_to_string(from_browser_.data());
      std::string frames;
      console_frame_append(frames, CONSOLE_FRAME_KEYS, keys);
      to_door(frames);
      if (closed_) return;
    }
    // async_read appends to the buffer, so without this the next message would carry the old keys
    // again.
    from_browser_.consume(from_browser_.size());
    read_browser();
  }

  void to_door(const std::string &bytes) {
    // The total covers the frame being written as well as those waiting, since bytes are taken off
    // only when their write is done.
    door_bytes_ += bytes.size();
    if (door_bytes_ > SERVE_DOOR_QUEUE_MAX) return finish();
    door_out_.push_back(bytes);
    // A size of 1 means no write was under way. With more, the running write's handler goes on to
    // the next, so two writes cannot mix their bytes.
    if (door_out_.size() == 1) write_door();
  }

  void write_door() {
    // The buffer only points at the front string, which must stay in the queue until the handler
    // runs; adding at the back of a deque does not move it.
    net::async_write(door_, net::buffer(door_out_.front()),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (self->closed_) return;
                       if (ec) return self->finish();
                       self->door_bytes_ -= self->door_out_.front().size();
                       self->door_out_.pop_front();
                       if (!self->door_out_.empty()) self->write_door();
                     });
  }

  void to_browser(bool binary, const std::string &message) {
    if (closed_) return;
    browser_bytes_ += message.size();
    // The message that passes the limit is not queued, but those before it are still sent before
    // the close.
    if (browser_bytes_ > SERVE_BROWSER_QUEUE_MAX) return finish();  // slow or gone
    browser_out_.emplace_back(binary, message);
    if (browser_out_.size() == 1) write_browser();
  }

  void write_browser() {
    // Binary or text is a setting of the stream, not of a message, so it is set again before each
    // write.
    ws_.binary(browser_out_.front().first);
    ws_.async_write(net::buffer(browser_out_.front().second),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      if (ec) return self->finish_now();
                      self->browser_bytes_ -= self->browser_out_.front().second.size();
                      self->browser_out_.pop_front();
                      // This goes on after closed_ is set, so that the end's reason still reaches
                      // the browser.
                      if (!self->browser_out_.empty()) return self->write_browser();
                      // finish() found messages waiting and left the close to this handler, after
                      // the last of them.
                      if (self->closed_) self->close_browser();
                    });
  }

  // Ends the session: the door's connection at once, the browser's once
  // what it is owed has gone (the end's reason last).
  void finish() {
    if (closed_) return;
    closed_ = true;
    close_door();
    // An empty queue means no write handler is coming that could close the browser's side.
    if (browser_out_.empty()) close_browser();
  }

  void finish_now() {
    closed_ = true;
    close_door();
    beast::error_code ignored;
    // After a failed write a closing handshake has no use, so the socket is closed directly and
    // the queue is left unsent.
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void close_door() {
    beast::error_code ignored;
    // Closing cancels the pending read and write; their handlers still run and return on closed_.
    door_.close(ignored);
    client_close(link_);
  }

  void close_browser() {
    // The handler does nothing but hold the object until the closing handshake is over.
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) {});
  }

  ServeCounted counted_;
  websocket::stream<beast::tcp_stream> ws_;
  net::posix::stream_descriptor door_;
  DoorFound found_;
  uint8_t mode_;
  DoorLink link_;
  std::string notice_;
  // A member and not a local, because the read fills it after read_door has returned.
  char door_in_[16384] = {};
  beast::flat_buffer from_browser_;
  std::deque<std::pair<bool, std::string>> browser_out_;
  size_t browser_bytes_ = 0;
  std::deque<std::string> door_out_;
  size_t door_bytes_ = 0;
  std::chrono::steady_clock::time_point window_start_{};
  size_t window_keys_ = 0;
  bool closed_ = false;
};

}  // namespace

void serve_bridge_start(ServeContext &context, beast::tcp_stream stream,
                        const ServeRequest &request, const DoorFound &door, uint8_t mode) {
  // accept calls shared_from_this, so a shared pointer must own the bridge first. This one is gone
  // after the line, and the pending handler keeps the object alive.
  std::make_shared<Bridge>(context, std::move(stream), door, mode)->accept(request);
}
